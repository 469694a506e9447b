#pragma once
#include <exception>

namespace velmo {

// Thrown at the await point of a task whose handle was cancelled.
class CancellationError : public std::exception {
public:
    const char* what() const noexcept override { return "cancelled"; }
};

} // namespace velmo

#pragma once
#include <exception>
#include <string>

namespace velmo {

// A JSON value that does not have the shape a wire record requires. Thrown by
// every record decoder; the API client reports it as APIError::decoding. The
// text names the offending member path for debugging and is never shown.
class DecodingError : public std::exception {
public:
    explicit DecodingError(std::string reason) : m_reason(std::move(reason)) {}
    const char* what() const noexcept override { return m_reason.c_str(); }

private:
    std::string m_reason;
};

} // namespace velmo

#pragma once

#include <string>
#include <utility>
#include <variant>

namespace vesk::json {

// The failure side of a Result: one message text, shown to the user as it stands.
struct Failure {
    std::string message;
};

// A value or a message. The runtime reports failures as values, never by throwing.
template <class T>
class [[nodiscard]] Result {
public:
    Result(T value) : m_state(std::in_place_index<0>, std::move(value)) {}
    Result(Failure failure) : m_state(std::in_place_index<1>, std::move(failure)) {}

    bool ok() const { return m_state.index() == 0; }
    explicit operator bool() const { return ok(); }

    // Only after ok().
    T& value() & { return *std::get_if<0>(&m_state); }
    const T& value() const& { return *std::get_if<0>(&m_state); }
    T&& value() && { return std::move(*std::get_if<0>(&m_state)); }

    // Only after !ok().
    const std::string& error() const { return std::get_if<1>(&m_state)->message; }

private:
    std::variant<T, Failure> m_state;
};

}  // namespace vesk::json

#pragma once
// Field-wise hashing of wire records, consistent with their operator==:
// doubles hash by value (0 and -0 alike), an empty optional apart from every value.
#include <QHash>

#include <optional>
#include <vector>

namespace velmo::detail {

template <class T>
size_t hashField(const T& value, size_t seed);
template <class T>
size_t hashField(const std::optional<T>& value, size_t seed);
template <class T>
size_t hashField(const std::vector<T>& values, size_t seed);

template <class T>
size_t hashField(const T& value, size_t seed)
{
    using ::qHash; // Qt's overloads for scalars and QString, beside the records' own
    return qHash(value, seed);
}

template <class T>
size_t hashField(const std::optional<T>& value, size_t seed)
{
    return value ? hashField(*value, ::qHash(true, seed)) : ::qHash(false, seed);
}

template <class T>
size_t hashField(const std::vector<T>& values, size_t seed)
{
    seed = ::qHash(values.size(), seed);
    for (const T& value : values)
        seed = hashField(value, seed);
    return seed;
}

template <class... Fields>
size_t hashFields(size_t seed, const Fields&... fields)
{
    ((seed = hashField(fields, seed * 31 + 0x9e3779b9)), ...);
    return seed;
}

} // namespace velmo::detail

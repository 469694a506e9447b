/*
 * Builds compact JSON text by appending to m_text, with separate() deciding before each key or
 * value whether a comma goes first. m_first and m_afterKey are its only state, so callers must
 * pair begin and end calls and give each value in an object a key.
 */
#include "chart/model/detail/JsonWriter.h"

#include <charconv>
#include <cmath>

namespace velmo::chart::detail {

// A value right after its key takes no comma; otherwise a comma goes before every entry of a
// container but the first.
void JsonWriter::separate()
{
    if (m_afterKey)
        m_afterKey = false;
    else if (!m_first)
        m_text += ',';
    m_first = false;
}

void JsonWriter::open(char bracket)
{
    separate();
    m_text += bracket;
    m_first = true;
}

// Clearing m_first means the next sibling gets a comma, as the closed container was itself an
// entry of its parent.
void JsonWriter::close(char bracket)
{
    m_text += bracket;
    m_first = false;
}

void JsonWriter::key(std::string_view name)
{
    separate();
    quoted(name);
    m_text += ':';
    m_afterKey = true;
}

void JsonWriter::key(const QString& name)
{
    const QByteArray utf8 = name.toUtf8();
    key(std::string_view(utf8.constData(), std::size_t(utf8.size())));
}

void JsonWriter::number(double value)
{
    // Checked before separate(), so a rejected number leaves the writer's state as it was.
    if (!std::isfinite(value))
        throw NonFiniteNumber();
    separate();
    // Shortest text that reads back to the same double.
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    m_text.append(buffer, result.ptr);
}

void JsonWriter::integer(std::uint64_t value)
{
    separate();
    // The largest uint64 has 20 digits, which fit in 24 bytes.
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    m_text.append(buffer, result.ptr);
}

void JsonWriter::boolean(bool value)
{
    separate();
    m_text += value ? "true" : "false";
}

void JsonWriter::string(std::string_view utf8)
{
    separate();
    quoted(utf8);
}

void JsonWriter::string(const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    string(std::string_view(utf8.constData(), std::size_t(utf8.size())));
}

void JsonWriter::quoted(std::string_view utf8)
{
    static constexpr char hex[] = "0123456789abcdef";
    m_text += '"';
    for (const char ch : utf8) {
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
        case '"': m_text += "\\\""; break;
        case '\\': m_text += "\\\\"; break;
        case '\n': m_text += "\\n"; break;
        case '\r': m_text += "\\r"; break;
        case '\t': m_text += "\\t"; break;
        default:
            if (c < 0x20) {
                m_text += "\\u00";
                m_text += hex[c >> 4];
                m_text += hex[c & 0xF];
            } else {
                m_text += ch;
            }
        }
    }
    m_text += '"';
}

} // namespace velmo::chart::detail

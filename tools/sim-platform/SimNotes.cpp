// Alert notes as a platform that keeps its texts in UTF-16 serves them: cut
// at a count of UTF-16 units, whatever character the cut falls in.
#include "tools/sim-platform/SimPlatform.h"
#include "tools/sim-platform/SimDetail.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace velmo::sim {

using nlohmann::json;
using namespace detail;

namespace {

// The UTF-16 units of a well-formed UTF-8 text.
std::u16string utf16Of(const std::string& text)
{
    std::u16string units;
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const int length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        char32_t code = length == 1 ? lead : lead & (0x7F >> length);
        for (int k = 1; k < length && i + std::size_t(k) < text.size(); ++k)
            code = code << 6 | (static_cast<unsigned char>(text[i + std::size_t(k)]) & 0x3F);
        i += std::size_t(length);
        if (code >= 0x10000) {
            code -= 0x10000;
            units += char16_t(0xD800 + (code >> 10));
            units += char16_t(0xDC00 + (code & 0x3FF));
        } else {
            units += char16_t(code);
        }
    }
    return units;
}

// The first `count` units as the inside of a JSON string, ASCII as itself
// and every other unit as its own \u escape, halves of a pair included.
std::string escapedPrefix(const std::u16string& units, std::size_t count)
{
    std::string out;
    for (std::size_t i = 0; i < std::min(count, units.size()); ++i) {
        const char16_t unit = units[i];
        if (unit == u'"' || unit == u'\\') {
            out += '\\';
            out += char(unit);
        } else if (unit >= 0x20 && unit < 0x7F) {
            out += char(unit);
        } else {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", unsigned(unit));
            out += escape;
        }
    }
    return out;
}

std::string placeholder(std::size_t index) { return "@@sim-note-" + std::to_string(index) + "@@"; }

// Moves every string member "note" out of `value` into `notes`, leaving a placeholder.
void takeNotes(json& value, std::vector<std::string>& notes)
{
    if (value.is_object()) {
        for (auto it = value.begin(); it != value.end(); ++it) {
            if (it.key() == "note" && it.value().is_string()) {
                notes.push_back(it.value().get<std::string>());
                it.value() = placeholder(notes.size() - 1);
            } else {
                takeNotes(it.value(), notes);
            }
        }
    } else if (value.is_array()) {
        for (json& element : value)
            takeNotes(element, notes);
    }
}

} // namespace

void SimPlatform::setNoteCut(std::size_t utf16Units)
{
    std::lock_guard lock(m_mutex);
    m_noteCut = utf16Units;
}

void SimPlatform::applyNoteCut(httplib::Response& res) const
{
    std::size_t units = 0;
    {
        std::lock_guard lock(m_mutex);
        units = m_noteCut;
    }
    if (units == 0 || res.get_header_value("Content-Type") != kJson)
        return;
    json body = json::parse(res.body, nullptr, false);
    std::vector<std::string> notes;
    takeNotes(body, notes);
    if (notes.empty())
        return;
    std::string text = body.dump();
    for (std::size_t k = 0; k < notes.size(); ++k) {
        const std::string mark = json(placeholder(k)).dump();
        const std::size_t at = text.find(mark);
        if (at != std::string::npos)
            text.replace(at, mark.size(), '"' + escapedPrefix(utf16Of(notes[k]), units) + '"');
    }
    res.set_content(text, kJson);
}

} // namespace velmo::sim

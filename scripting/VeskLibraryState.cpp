// The indicators' chart state under the setting "vesk.chart.state": one JSON
// object keyed by bundle id, each entry {"on", "hidden", "inputs", "colors"?}.
#include "scripting/VeskLibrary.h"

#include "core/detail/Json.h"

#include <nlohmann/json.hpp>

namespace velmo {

namespace {

// Builds an Entry from one stored value, or returns nullopt. That happens when the value is not an
// object, lacks a boolean "on" or "hidden" or a string "inputs", or has a "colors" that is neither
// null nor an object whose every value is a whole number in 0..0xFFFFFFFF. An absent or null
// "colors" leaves entry.colors unset, which save() then omits.
std::optional<VeskLibrary::Entry> readEntry(const nlohmann::json& value)
{
    if (!value.is_object())
        return std::nullopt;
    const auto on = value.find("on");
    const auto hidden = value.find("hidden");
    const auto inputs = value.find("inputs");
    if (on == value.end() || !on->is_boolean() || hidden == value.end() || !hidden->is_boolean() ||
        inputs == value.end() || !inputs->is_string())
        return std::nullopt;
    VeskLibrary::Entry entry;
    entry.on = on->get<bool>();
    entry.hidden = hidden->get<bool>();
    entry.inputs = QString::fromStdString(inputs->get<std::string>());
    if (const auto colors = value.find("colors"); colors != value.end() && !colors->is_null()) {
        if (!colors->is_object())
            return std::nullopt;
        std::map<QString, std::uint32_t> map;
        for (auto it = colors->begin(); it != colors->end(); ++it) {
            const nlohmann::json& c = it.value();
            // Two branches are needed because the JSON library keeps non-negative integers as
            // unsigned and negative ones as signed. For example, 16711680 passes the first branch,
            // -1 fails both, and 1.5 fails both; any failing colour drops the whole entry, not
            // just that key.
            if (c.is_number_unsigned() && c.get<std::uint64_t>() <= 0xFFFFFFFFull)
                map[QString::fromStdString(it.key())] = static_cast<std::uint32_t>(c.get<std::uint64_t>());
            else if (c.is_number_integer() && c.get<std::int64_t>() >= 0 && c.get<std::int64_t>() <= 0xFFFFFFFFll)
                map[QString::fromStdString(it.key())] = static_cast<std::uint32_t>(c.get<std::int64_t>());
            else
                return std::nullopt;
        }
        entry.colors = std::move(map);
    }
    return entry;
}

} // namespace

void VeskLibrary::load()
{
    // With nothing stored, m_entries stays as it was and m_unreadable stays empty.
    const std::optional<QByteArray> stored = m_defaults.data(QString::fromLatin1(kStateKey));
    if (!stored)
        return;
    const nlohmann::json parsed =
        detail::parseJson(std::string_view(stored->constData(), std::size_t(stored->size())));
    // Text that does not parse, or parses to something other than an object, loads no entries; its
    // raw bytes are kept so save() can set them aside before overwriting the key.
    if (parsed.is_discarded() || !parsed.is_object()) {
        m_unreadable = *stored;
        return;
    }
    // One malformed entry costs only itself; the value as stored is kept aside.
    for (auto it = parsed.begin(); it != parsed.end(); ++it) {
        // Readable entries load even beside bad ones, keyed by bundle id; one bad entry marks the
        // whole stored text as unreadable.
        if (std::optional<Entry> entry = readEntry(it.value()))
            m_entries.insert(QString::fromStdString(it.key()), std::move(*entry));
        else
            m_unreadable = *stored;
    }
}

void VeskLibrary::save()
{
    nlohmann::json object = nlohmann::json::object();
    for (auto it = m_entries.constBegin(); it != m_entries.constEnd(); ++it) {
        nlohmann::json entry{{"on", it->on}, {"hidden", it->hidden}, {"inputs", it->inputs.toStdString()}};
        if (it->colors) {
            nlohmann::json colors = nlohmann::json::object();
            for (const auto& [key, value] : *it->colors)
                colors[key.toStdString()] = value & 0xFFFFFF;
            entry["colors"] = std::move(colors);
        }
        object[it.key().toStdString()] = std::move(entry);
    }
    std::string text;
    try {
        // dump() can throw, for instance on strings that are not valid UTF-8. Returning here
        // writes neither key and leaves m_unreadable set for the next save.
        text = object.dump();
    } catch (const std::exception&) {
        return; // not encodable: the stored value stays
    }
    // The set-aside copy is written under the key plus ".unreadable" before the main key is
    // replaced. It is then cleared, so later saves do not write it again.
    if (m_unreadable) {
        m_defaults.setData(QString::fromLatin1(kStateKey) + QStringLiteral(".unreadable"), *m_unreadable);
        m_unreadable.reset();
    }
    m_defaults.setData(QString::fromLatin1(kStateKey), QByteArray::fromStdString(text));
}

} // namespace velmo

/*
 * Implements IndicatorSettings from the two X-macro lists in its header. VELMO_INDICATOR_FIELDS
 * drives decode and encode field by field, and VELMO_INDICATOR_KEYS drives switchFor and
 * builtInIndicatorKeys, so a field or key added to a list reaches those functions with no further
 * code. readField and writeField send doubles through the finite-number helpers and every other
 * type through the generic conversion.
 */
#include "chart/model/IndicatorSettings.h"

#include "chart/model/detail/RecordJson.h"


namespace velmo::chart {

using detail::Json;
using detail::OrderedJson;

namespace {

template <class T>
T readField(const Json& value)
{
    if constexpr (std::is_same_v<T, double>)
        return detail::finiteNumber(value);
    else
        return velmo::detail::decode<T>(value);
}

template <class T>
auto writeField(T value)
{
    if constexpr (std::is_same_v<T, double>)
        return detail::number(value);
    else
        return value;
}

} // namespace

QStringList IndicatorSettings::lowerPaneIDs() const
{
    QStringList ids;
    // This pane list is written out by hand rather than taken from VELMO_INDICATOR_KEYS, so a new
    // lower pane must be added here as well to appear.
    const std::pair<const char*, bool> panes[] = {{"rsi", rsiOn},   {"macd", macdOn},         {"stoch", stochOn},
                                                  {"atr", atrOn},   {"cci", cciOn},           {"williams", williamsOn},
                                                  {"roc", rocOn},   {"vol", volOn}};
    for (const auto& [key, on] : panes) {
        if (on)
            ids.append(QString::fromLatin1(key));
    }
    return ids;
}

// Returns a pointer into this record, valid only while the record lives. Each key is compared in
// turn.
bool* IndicatorSettings::switchFor(QStringView key)
{
#define VELMO_INDICATOR_SWITCH(text, field) \
    if (key == QLatin1String(text))         \
        return &field;
    VELMO_INDICATOR_KEYS(VELMO_INDICATOR_SWITCH)
#undef VELMO_INDICATOR_SWITCH
    return nullptr;
}

std::optional<IndicatorSettings> IndicatorSettings::decode(const QByteArray& data)
{
    const std::optional<Json> value = detail::parse(data);
    // Unparseable data or a non-object value gives none before any field is read.
    if (!value || !value->is_object())
        return std::nullopt;
    try {
        IndicatorSettings settings;
// Each field name is stringized as its key. A missing or unreadable field throws DecodingError,
// which is caught below, so the whole record gives none.
#define VELMO_INDICATOR_READ(type, name, initial) \
    settings.name = detail::requiredWith(*value, #name, readField<type>);
        VELMO_INDICATOR_FIELDS(VELMO_INDICATOR_READ)
#undef VELMO_INDICATOR_READ
        return settings;
    } catch (const DecodingError&) {
        return std::nullopt;
    }
}

std::optional<QByteArray> IndicatorSettings::encode() const
{
    try {
        // Keys keep insertion order, so the stored text lists the fields in declaration order.
        OrderedJson out = OrderedJson::object();
#define VELMO_INDICATOR_WRITE(type, name, initial) out[#name] = writeField<type>(name);
        VELMO_INDICATOR_FIELDS(VELMO_INDICATOR_WRITE)
#undef VELMO_INDICATOR_WRITE
        return detail::dump(out);
    } catch (const detail::NonFiniteNumber&) {
        return std::nullopt;
    }
}

const QStringList& builtInIndicatorKeys()
{
    // Built once, on the first call, from the key list.
    static const QStringList keys = {
#define VELMO_INDICATOR_KEY(text, field) QString::fromLatin1(text),
        VELMO_INDICATOR_KEYS(VELMO_INDICATOR_KEY)
#undef VELMO_INDICATOR_KEY
    };
    return keys;
}

} // namespace velmo::chart

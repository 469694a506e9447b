#include "core/detail/CandleReply.h"

#include <algorithm>
#include <array>
#include <bitset>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace velmo::detail {

namespace {

// The envelope's members the reply is read for; any other is skipped.
enum class RootKey { ok, data, error, maintenance, other };

RootKey rootKey(std::string_view key)
{
    if (key == "ok")
        return RootKey::ok;
    if (key == "data")
        return RootKey::data;
    if (key == "error")
        return RootKey::error;
    if (key == "maintenance")
        return RootKey::maintenance;
    return RootKey::other;
}

// The failure of `check` as a value: the reader keeps the first bad bar's
// error and reads on, because a later fault of the text itself wins over it,
// as it does when the whole text is parsed first.
template <class Check>
std::optional<DecodingError> failureOf(Check&& check)
{
    try {
        check();
    } catch (const DecodingError& error) {
        return error;
    }
    return std::nullopt;
}

// nlohmann's event interface over the text. What a member's decoder looks at
// is kept as a small value: the scalar itself, or an empty container of the
// member's kind (its contents are skipped), so the member rules of Json.h
// judge it with their own messages. Duplicate keys: the last one wins, as in
// a parsed object.
class CandleReplyReader {
public:
    explicit CandleReplyReader(std::size_t bodySize) : m_bodySize(bodySize) {}

    bool null() { return scalar(Json(nullptr)); }
    bool boolean(bool value) { return scalar(Json(value)); }
    bool number_integer(Json::number_integer_t value) { return scalar(Json(value)); }
    bool number_unsigned(Json::number_unsigned_t value) { return scalar(Json(value)); }
    bool number_float(Json::number_float_t value, const Json::string_t&) { return scalar(Json(value)); }
    bool string(Json::string_t& value) { return scalar(Json(std::move(value))); }
    bool binary(Json::binary_t& value) { return scalar(Json(Json::binary(std::move(value)))); }
    bool start_object(std::size_t) { return open(Json::value_t::object); }
    bool start_array(std::size_t) { return open(Json::value_t::array); }
    bool end_object() { return close(); }
    bool end_array() { return close(); }
    bool key(Json::string_t& key);
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }

    // After a parse of the whole text: the envelope, or the error decodeEnvelope would give.
    Envelope<std::vector<Candle>> envelope();

private:
    bool scalar(Json value);
    bool open(Json::value_t kind);
    bool close();
    void startSkip() { m_skip = 1; }
    void rootValue(Json value);
    void finishBar();
    void failBar(const std::optional<DecodingError>& error);

    std::size_t m_bodySize;
    std::size_t m_depth = 0; // containers open, bounded as in parseJson
    std::size_t m_skip = 0;  // containers open inside one being skipped
    bool m_started = false;
    std::optional<Json> m_root; // set when the root is not an object
    bool m_inRoot = false;
    bool m_inData = false;
    bool m_inBar = false;
    RootKey m_rootKey = RootKey::other;
    std::array<std::optional<Json>, 3> m_rootMembers; // ok, error, maintenance

    // The last "data" member: `m_data` holds its value unless it is an array.
    std::optional<Json> m_data;
    std::vector<Candle> m_bars;
    std::size_t m_barIndex = 0;
    std::optional<DecodingError> m_barError;

    int m_field = -1; // index into Candle::keys of the bar's member being read
    std::array<Json, Candle::keys.size()> m_fields;
    std::bitset<Candle::keys.size()> m_present;
};

std::optional<Json>* rootSlot(std::array<std::optional<Json>, 3>& members, RootKey key)
{
    switch (key) {
    case RootKey::ok: return &members[0];
    case RootKey::error: return &members[1];
    case RootKey::maintenance: return &members[2];
    default: return nullptr;
    }
}

bool CandleReplyReader::key(Json::string_t& key)
{
    if (m_skip > 0)
        return true;
    if (m_inBar) {
        const auto found = std::find(Candle::keys.begin(), Candle::keys.end(), key);
        m_field = found == Candle::keys.end() ? -1 : int(found - Candle::keys.begin());
    } else if (m_inRoot) {
        m_rootKey = rootKey(key);
    }
    return true;
}

bool CandleReplyReader::scalar(Json value)
{
    if (m_skip > 0)
        return true;
    if (!m_started) {
        m_started = true;
        m_root = std::move(value);
    } else if (m_inBar) {
        if (m_field >= 0) {
            m_fields[std::size_t(m_field)] = std::move(value);
            m_present.set(std::size_t(m_field));
        }
    } else if (m_inData) {
        if (!m_barError)
            failBar(failureOf([&] { requireObject(value); }));
    } else if (m_inRoot) {
        rootValue(std::move(value));
    }
    return true;
}

// A member of the envelope: a scalar, or an empty container standing for one.
void CandleReplyReader::rootValue(Json value)
{
    if (m_rootKey == RootKey::data) {
        m_data = std::move(value);
        m_bars.clear();
        m_barError.reset();
    } else if (auto* slot = rootSlot(m_rootMembers, m_rootKey)) {
        *slot = std::move(value);
    }
}

bool CandleReplyReader::open(Json::value_t kind)
{
    if (++m_depth > kMaxJsonDepth)
        return false;
    if (m_skip > 0) {
        ++m_skip;
        return true;
    }
    if (!m_started) {
        m_started = true;
        if (kind == Json::value_t::object)
            m_inRoot = true;
        else {
            m_root = Json(kind);
            startSkip();
        }
    } else if (m_inBar) {
        if (m_field >= 0) {
            m_fields[std::size_t(m_field)] = Json(kind);
            m_present.set(std::size_t(m_field));
        }
        startSkip();
    } else if (m_inData) {
        if (kind == Json::value_t::object && !m_barError) {
            m_inBar = true;
            m_field = -1;
            m_present.reset();
        } else {
            if (!m_barError)
                failBar(failureOf([&] { requireObject(Json(kind)); }));
            startSkip();
        }
    } else if (m_inRoot) {
        if (m_rootKey == RootKey::data && kind == Json::value_t::array) {
            rootValue(Json(kind));
            m_inData = true;
            m_barIndex = 0;
            // About what a reply of this size holds (bounded by the reply's own
            // bound); envelope() trims what is left over.
            m_bars.reserve(std::min<std::size_t>(m_bodySize / 64, std::size_t(1) << 20));
        } else {
            rootValue(Json(kind));
            startSkip();
        }
    }
    return true;
}

bool CandleReplyReader::close()
{
    --m_depth;
    if (m_skip > 0) {
        --m_skip;
        return true;
    }
    if (m_inBar) {
        m_inBar = false;
        finishBar();
    } else if (m_inData) {
        m_inData = false;
    } else if (m_inRoot) {
        m_inRoot = false;
    }
    return true;
}

void CandleReplyReader::finishBar()
{
    std::array<const Json*, Candle::keys.size()> members{};
    for (std::size_t k = 0; k < members.size(); ++k)
        members[k] = m_present.test(k) ? &m_fields[k] : nullptr;
    failBar(failureOf([&] { m_bars.push_back(Candle::fromMembers(members)); }));
}

void CandleReplyReader::failBar(const std::optional<DecodingError>& error)
{
    if (error)
        m_barError = failureOf([&] { rethrowWithin(*error, m_barIndex); });
    ++m_barIndex;
}

Envelope<std::vector<Candle>> CandleReplyReader::envelope()
{
    if (m_root)
        requireObject(*m_root);
    Envelope<std::vector<Candle>> envelope;
    envelope.ok = requiredValue<bool>(m_rootMembers[0] ? &*m_rootMembers[0] : nullptr, "ok");
    if (m_data && m_data->is_array()) {
        if (m_barError)
            rethrowWithin(*m_barError, "data");
        if (m_bars.capacity() > m_bars.size() + m_bars.size() / 8)
            m_bars.shrink_to_fit();
        envelope.data = std::move(m_bars);
    } else {
        envelope.data = optionalValue<std::vector<Candle>>(m_data ? &*m_data : nullptr, "data");
    }
    envelope.error = optionalValue<QString>(m_rootMembers[1] ? &*m_rootMembers[1] : nullptr, "error");
    envelope.maintenance = optionalValue<bool>(m_rootMembers[2] ? &*m_rootMembers[2] : nullptr, "maintenance");
    return envelope;
}

} // namespace

Envelope<std::vector<Candle>> decodeCandleEnvelope(const QByteArray& body)
{
    const std::string_view text(body.constData(), std::size_t(body.size()));
    CandleReplyReader reader(text.size());
    if (!readRepairedJson<Json>(text, reader))
        throwUnparsableBody();
    return reader.envelope();
}

} // namespace velmo::detail

#include "core/DoubtFile.h"

#include "core/SaveFile.h"
#include "core/detail/Json.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>

#include <algorithm>
#include <array>
#include <cmath>
#include <concepts>
#include <type_traits>
#include <string_view>
#include <utility>

namespace velmo {

namespace {

using detail::Json;

// The file's layout; a file of another version is not read.
constexpr int kVersion = 1;

constexpr std::array<std::pair<DoubtAct, std::string_view>, 7> kActs{{
    {DoubtAct::place, "place"},
    {DoubtAct::save, "save"},
    {DoubtAct::close, "close"},
    {DoubtAct::cancel, "cancel"},
    {DoubtAct::start, "start"},
    {DoubtAct::stop, "stop"},
    {DoubtAct::stopAll, "stopAll"},
}};
constexpr std::array<std::pair<Doubt::Stage, std::string_view>, 2> kStages{{
    {Doubt::Stage::sent, "sent"},
    {Doubt::Stage::lost, "lost"},
}};

template <class T, class Of>
concept Fields = std::same_as<std::remove_const_t<T>, Of>;

// Every field of a Doubt, with its key: the one list both ways go through.
// A field a file of the first layout lacks is read as none (an optional).
template <Fields<Doubt> D, class Visit>
void eachField(D& doubt, Visit&& visit)
{
    visit("id", doubt.id);
    visit("server", doubt.account.server);
    visit("login", doubt.account.login);
    visit("act", doubt.act);
    visit("record", doubt.record);
    visit("what", doubt.what);
    visit("stage", doubt.stage);
    visit("deadlineMs", doubt.deadlineMs);
    visit("leftMs", doubt.leftMs);
    visit("wish", doubt.wish);
    visit("basis", doubt.basis);
}

template <Fields<TradeBasis> B, class Visit>
void eachField(B& basis, Visit&& visit)
{
    visit("terms", basis.terms);
    visit("earlier", basis.earlier);
    visit("heldBefore", basis.heldBefore);
    visit("taken", basis.taken);
}

template <Fields<Taken> T, class Visit>
void eachField(T& taken, Visit&& visit)
{
    visit("positions", taken.positions);
    visit("orders", taken.orders);
    visit("deals", taken.deals);
}

template <Fields<TradeTerms> T, class Visit>
void eachField(T& terms, Visit&& visit)
{
    visit("order", terms.order);
    visit("id", terms.id);
    visit("volume", terms.volume);
}

template <Fields<OrderSent> O, class Visit>
void eachField(O& sent, Visit&& visit)
{
    visit("symbol", sent.symbol);
    visit("side", sent.side);
    visit("volume", sent.volume);
    visit("comment", sent.comment);
    visit("kind", sent.kind);
    visit("price", sent.price);
}

template <Fields<Earlier> E, class Visit>
void eachField(E& earlier, Visit&& visit)
{
    visit("positions", earlier.positions);
    visit("pending", earlier.pending);
    visit("deals", earlier.deals);
    visit("leftAt", earlier.leftAt);
}

template <Fields<Earlier::HeldPosition> P, class Visit>
void eachField(P& position, Visit&& visit)
{
    visit("id", position.id);
    visit("symbol", position.symbol);
    visit("side", position.side);
    visit("volume", position.volume);
    visit("openedAt", position.openedAt);
}

template <Fields<Earlier::HeldOrder> O, class Visit>
void eachField(O& order, Visit&& visit)
{
    visit("id", order.id);
    visit("symbol", order.symbol);
    visit("side", order.side);
    visit("kind", order.kind);
    visit("volume", order.volume);
}

struct AnyField {
    template <class Member>
    void operator()(std::string_view, Member&) const
    {
    }
};

// A value with fields of its own, written as an object.
template <class T>
concept Record = requires(T& value) { eachField(value, AnyField()); };

template <class Enum, std::size_t N>
Json named(const std::array<std::pair<Enum, std::string_view>, N>& names, Enum value)
{
    for (const auto& [e, name] : names) {
        if (e == value)
            return std::string(name);
    }
    // A value the table lacks is written as null, which no reading takes.
    return nullptr;
}

template <class Enum, std::size_t N>
Enum fromName(const std::array<std::pair<Enum, std::string_view>, N>& names, const Json* value,
              std::string_view key)
{
    const QString text = detail::requiredValue<QString>(value, key);
    for (const auto& [e, name] : names) {
        if (text == QLatin1String(name.data(), qsizetype(name.size())))
            return e;
    }
    throw DecodingError(std::string(key) + ": unknown name");
}

Json written(const std::uint64_t& v) { return v; }
Json written(const std::int64_t& v) { return v; }
Json written(const bool& v) { return v; }
Json written(const QString& v) { return v.toStdString(); }
Json written(const double& v) { return v; }
Json written(const DoubtAct& v) { return named(kActs, v); }
Json written(const Doubt::Stage& v) { return named(kStages, v); }
template <class T>
Json written(const std::optional<T>& v);
template <class T>
Json written(const std::vector<T>& v);

template <Record T>
Json written(const T& v)
{
    Json object = Json::object();
    eachField(v, [&](std::string_view key, const auto& member) { object[std::string(key)] = written(member); });
    return object;
}

template <class T>
Json written(const std::optional<T>& v)
{
    return v ? written(*v) : Json(nullptr);
}

template <class T>
Json written(const std::vector<T>& v)
{
    Json list = Json::array();
    for (const T& item : v)
        list.push_back(written(item));
    return list;
}

void read(const Json* value, std::string_view key, std::uint64_t& into)
{
    const std::int64_t n = detail::requiredValue<std::int64_t>(value, key);
    if (n < 0)
        throw DecodingError(std::string(key) + ": negative");
    into = std::uint64_t(n);
}

void read(const Json* value, std::string_view key, std::int64_t& into)
{
    into = detail::requiredValue<std::int64_t>(value, key);
}

void read(const Json* value, std::string_view key, bool& into)
{
    into = detail::requiredValue<bool>(value, key);
}

void read(const Json* value, std::string_view key, QString& into)
{
    into = detail::requiredValue<QString>(value, key);
    if (into.size() > DoubtFile::kMaxTextLength)
        throw DecodingError(std::string(key) + ": too long");
}

void read(const Json* value, std::string_view key, double& into)
{
    into = detail::requiredValue<double>(value, key);
    if (!std::isfinite(into) || into < 0)
        throw DecodingError(std::string(key) + ": out of range");
}

void read(const Json* value, std::string_view key, DoubtAct& into) { into = fromName(kActs, value, key); }

void read(const Json* value, std::string_view key, Doubt::Stage& into) { into = fromName(kStages, value, key); }

template <class T>
void read(const Json* value, std::string_view key, std::optional<T>& into);
template <class T>
void read(const Json* value, std::string_view key, std::vector<T>& into);

template <Record T>
void read(const Json* value, std::string_view key, T& into)
{
    if (!value || !value->is_object())
        throw DecodingError(std::string(key) + ": not an object");
    eachField(into, [&](std::string_view field, auto& member) { read(detail::member(*value, field), field, member); });
}

// An optional field: absent or null is none.
template <class T>
void read(const Json* value, std::string_view key, std::optional<T>& into)
{
    if (value == nullptr || value->is_null()) {
        into.reset();
        return;
    }
    T held{};
    read(value, key, held);
    into = std::move(held);
}

template <class T>
void read(const Json* value, std::string_view key, std::vector<T>& into)
{
    if (!value || !value->is_array())
        throw DecodingError(std::string(key) + ": not a list");
    into.clear();
    into.reserve(value->size());
    for (const Json& item : *value) {
        T held{};
        read(&item, key, held);
        into.push_back(std::move(held));
    }
}

// The terms a request's act takes: a new order's for a placing, a record's for a close or a cancel, none for the rest.
bool termsFit(const Doubt& doubt)
{
    if (!doubt.basis)
        return true;
    const bool order = doubt.basis->terms.order.has_value();
    switch (doubt.act) {
    case DoubtAct::place: return order;
    case DoubtAct::close:
    case DoubtAct::cancel: return !order;
    case DoubtAct::save:
    case DoubtAct::start:
    case DoubtAct::stop:
    case DoubtAct::stopAll: return false;
    }
    return false;
}

Doubt decodeEntry(const Json& value)
{
    detail::requireObject(value);
    Doubt doubt;
    eachField(doubt, [&](std::string_view key, auto& member) { read(detail::member(value, key), key, member); });
    if (!termsFit(doubt))
        throw DecodingError("basis: not the act's terms");
    return doubt;
}

} // namespace

QString DoubtFile::path(const QString& folder, const AccountKey& account)
{
    const QByteArray key = (account.server + u'\n' + account.login).toUtf8();
    const QByteArray hash = QCryptographicHash::hash(key, QCryptographicHash::Sha256).toHex().left(24);
    return QDir(folder).filePath(QStringLiteral("requests-in-doubt-") + QString::fromLatin1(hash) +
                                 QStringLiteral(".json"));
}

QByteArray DoubtFile::encode(const std::vector<Doubt>& entries)
{
    const auto text = [](const std::vector<Doubt>& kept) {
        Json list = Json::array();
        for (const Doubt& doubt : kept) {
            Json entry = Json::object();
            eachField(doubt,
                      [&](std::string_view key, const auto& member) { entry[std::string(key)] = written(member); });
            list.push_back(std::move(entry));
        }
        const Json file{{"version", kVersion}, {"requests", std::move(list)}};
        return QByteArray::fromStdString(file.dump());
    };
    QByteArray bytes = text(entries);
    if (bytes.size() <= kMaxBytes)
        return bytes;
    // An account with a long history gives long bases. A file the reader would refuse
    // loses every entry: the largest bases go instead, and their entries load as an
    // earlier build's do (never called done).
    std::vector<Doubt> kept = entries;
    const auto weight = [](const Doubt& doubt) {
        return doubt.basis ? doubt.basis->earlier.deals.size() + doubt.basis->earlier.positions.size() +
                                 doubt.basis->earlier.pending.size() + 1
                           : 0;
    };
    while (bytes.size() > kMaxBytes) {
        const auto heaviest = std::max_element(kept.begin(), kept.end(),
                                               [&](const Doubt& a, const Doubt& b) { return weight(a) < weight(b); });
        if (heaviest == kept.end() || !heaviest->basis)
            break;
        heaviest->basis.reset();
        bytes = text(kept);
    }
    return bytes;
}

std::optional<std::vector<Doubt>> DoubtFile::decode(const QByteArray& bytes, const AccountKey& account)
{
    if (bytes.size() > kMaxBytes)
        return std::nullopt;
    const Json file = detail::parseJson(std::string_view(bytes.constData(), std::size_t(bytes.size())));
    if (!file.is_object())
        return std::nullopt;
    try {
        if (detail::requiredValue<std::int64_t>(detail::member(file, "version"), "version") != kVersion)
            return std::nullopt;
        const Json* list = detail::member(file, "requests");
        if (!list || !list->is_array() || list->size() > kMaxEntries)
            return std::nullopt;
        std::vector<Doubt> entries;
        entries.reserve(list->size());
        for (const Json& value : *list) {
            Doubt doubt = decodeEntry(value);
            // Another account's entry in this account's file: not this file.
            if (doubt.account != account)
                return std::nullopt;
            entries.push_back(std::move(doubt));
        }
        return entries;
    } catch (const DecodingError&) {
        return std::nullopt;
    }
}

std::optional<QString> DoubtFile::save(const QString& folder, const AccountKey& account,
                                       const std::vector<Doubt>& entries)
{
    const QString file = path(folder, account);
    if (entries.empty()) {
        QFile gone(file);
        if (!gone.exists() || gone.remove())
            return std::nullopt;
        return gone.errorString();
    }
    if (!QDir().mkpath(folder))
        return QStringLiteral("The folder %1 could not be made.").arg(folder);
    return saveFile(file, encode(entries), true);
}

std::vector<Doubt> DoubtFile::load(const QString& folder, const AccountKey& account)
{
    QFile file(path(folder, account));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // One byte over the limit is enough to know it is too large.
    const QByteArray bytes = file.read(kMaxBytes + 1);
    return decode(bytes, account).value_or(std::vector<Doubt>());
}

} // namespace velmo

#include "core/DoubtFile.h"

#include "core/SaveFile.h"
#include "core/detail/Json.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>

#include <array>
#include <cmath>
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

// Every field of a Doubt, with its key: the one list both ways go through.
template <class D, class Visit>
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
}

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
Json written(const QString& v) { return v.toStdString(); }
Json written(const double& v) { return v; }
Json written(const DoubtAct& v) { return named(kActs, v); }
Json written(const Doubt::Stage& v) { return named(kStages, v); }
Json written(const std::optional<DoubtAct>& v) { return v ? named(kActs, *v) : Json(nullptr); }

void read(const Json* value, std::string_view key, std::uint64_t& into)
{
    const std::int64_t n = detail::requiredValue<std::int64_t>(value, key);
    if (n < 0)
        throw DecodingError(std::string(key) + ": negative");
    into = std::uint64_t(n);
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

// An optional field: absent or null is none.
void read(const Json* value, std::string_view key, std::optional<DoubtAct>& into)
{
    if (value == nullptr || value->is_null())
        into.reset();
    else
        into = fromName(kActs, value, key);
}

Doubt decodeEntry(const Json& value)
{
    detail::requireObject(value);
    Doubt doubt;
    eachField(doubt, [&](std::string_view key, auto& member) { read(detail::member(value, key), key, member); });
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
    Json list = Json::array();
    for (const Doubt& doubt : entries) {
        Json entry = Json::object();
        eachField(doubt, [&](std::string_view key, const auto& member) { entry[std::string(key)] = written(member); });
        list.push_back(std::move(entry));
    }
    const Json file{{"version", kVersion}, {"requests", std::move(list)}};
    return QByteArray::fromStdString(file.dump());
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

#include "core/Defaults.h"
#include "core/SaveFile.h"
#include "core/detail/Json.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>

#include <algorithm>
#include <cmath>
#include <utility>

namespace velmo {

namespace {

using nlohmann::json;

// Bytes and non-finite doubles have no JSON form of their own; they are kept
// as one-key tagged objects. Everything else is the plain JSON value.
constexpr const char* kDataTag = "$data";
constexpr const char* kDoubleTag = "$double";

// Settings files are small; a huge one is not ours.
constexpr qint64 kMaxFileBytes = 64 * 1024 * 1024;

// What follows a settings file's name in the name of a copy set aside.
const QString kUnsavedSuffix = QStringLiteral(".unsaved-");
// More copies than this in one second are not made.
constexpr int kMaxCopiesPerSecond = 100;

bool isTagged(const json& v, const char* tag)
{
    return v.is_object() && v.size() == 1 && v.contains(tag) && v[tag].is_string();
}

std::string key8(const QString& key) { return key.toStdString(); }

QString saveFailureNotice(const QString& reason)
{
    return QStringLiteral("Settings could not be saved: ") + reason
        + QStringLiteral(". Your changes are kept until they can be.");
}

} // namespace

Defaults& Defaults::standard()
{
    static Defaults store(standardPath());
    return store;
}

QString Defaults::standardPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
        + QStringLiteral("/velmo-terminal/defaults.json");
}

Defaults::Defaults(QString filePath)
    : m_path(std::move(filePath)), m_retry(new QTimer(this))
{
    m_retry->setSingleShot(true);
    connect(m_retry, &QTimer::timeout, this, [this] {
        // Each retry that fails waits twice as long for the next.
        m_retryMs = std::min(std::max(m_retryMs, kFirstRetryMs) * 2, kMaxRetryMs);
        saveUnsaved();
    });
    m_unreadable = !read();
    if (!m_unreadable)
        return;
    QString movedTo;
    if (setAsideUnreadable(&movedTo)) {
        // Still in place: the first write tries again, and says so if it cannot.
        post(QStringLiteral("The settings file could not be read. The terminal started from its defaults."));
        return;
    }
    post(QStringLiteral("The settings file could not be read and was set aside as ") + QFileInfo(movedTo).fileName()
         + QStringLiteral(". The terminal started from its defaults."));
}

bool Defaults::read()
{
    QFile file(m_path);
    if (!file.exists())
        return true;
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxFileBytes)
        return false;
    const QByteArray bytes = file.readAll();
    json parsed = detail::parseJson(std::string_view(bytes.constData(), std::size_t(bytes.size())));
    if (parsed.is_discarded() || !parsed.is_object())
        return false;
    m_values = std::move(parsed);
    return true;
}

std::optional<QString> Defaults::setAsideUnreadable(QString* movedTo)
{
    const QString aside = m_path + QStringLiteral(".unreadable-")
        + QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-hhmmss-zzz"));
    QFile damaged(m_path);
    // Gone meanwhile: nothing is in the way any more.
    if (damaged.exists() && !damaged.rename(aside))
        return damaged.errorString();
    m_unreadable = false;
    if (movedTo)
        *movedTo = aside;
    return std::nullopt;
}

const nlohmann::json* Defaults::find(const QString& key) const
{
    const auto it = m_values.find(key8(key));
    return it == m_values.end() ? nullptr : &*it;
}

bool Defaults::contains(const QString& key) const { return find(key) != nullptr; }

std::optional<bool> Defaults::boolValue(const QString& key) const
{
    const json* v = find(key);
    if (v && v->is_boolean())
        return v->get<bool>();
    return std::nullopt;
}

std::optional<std::int64_t> Defaults::integer(const QString& key) const
{
    const json* v = find(key);
    if (v && v->is_number_integer()) {
        if (v->is_number_unsigned() && v->get<std::uint64_t>() > std::uint64_t(INT64_MAX))
            return std::nullopt;
        return v->get<std::int64_t>();
    }
    return std::nullopt;
}

std::optional<double> Defaults::doubleValue(const QString& key) const
{
    const json* v = find(key);
    if (!v)
        return std::nullopt;
    if (v->is_number())
        return v->get<double>();
    if (isTagged(*v, kDoubleTag)) {
        const std::string& text = (*v)[kDoubleTag].get_ref<const std::string&>();
        if (text == "nan")
            return std::nan("");
        if (text == "inf")
            return HUGE_VAL;
        if (text == "-inf")
            return -HUGE_VAL;
    }
    return std::nullopt;
}

std::optional<QString> Defaults::string(const QString& key) const
{
    const json* v = find(key);
    if (v && v->is_string())
        return QString::fromStdString(v->get_ref<const std::string&>());
    return std::nullopt;
}

std::optional<QStringList> Defaults::stringList(const QString& key) const
{
    const json* v = find(key);
    if (!v || !v->is_array())
        return std::nullopt;
    QStringList list;
    list.reserve(int(v->size()));
    for (const json& item : *v) {
        if (!item.is_string())
            return std::nullopt;
        list.append(QString::fromStdString(item.get_ref<const std::string&>()));
    }
    return list;
}

std::optional<QByteArray> Defaults::data(const QString& key) const
{
    const json* v = find(key);
    if (!v || !isTagged(*v, kDataTag))
        return std::nullopt;
    const std::string& text = (*v)[kDataTag].get_ref<const std::string&>();
    auto decoded = QByteArray::fromBase64Encoding(QByteArray::fromStdString(text),
                                                  QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    return *decoded;
}

std::optional<QHash<QString, std::int64_t>> Defaults::integerMap(const QString& key) const
{
    const json* v = find(key);
    if (!v || !v->is_object() || isTagged(*v, kDataTag) || isTagged(*v, kDoubleTag))
        return std::nullopt;
    QHash<QString, std::int64_t> map;
    for (const auto& [name, item] : v->items()) {
        if (!item.is_number_integer())
            return std::nullopt;
        // An unsigned value above the int64 range keeps its low bits, which is all a reader may use.
        map.insert(QString::fromStdString(name), item.is_number_unsigned()
                                                     ? static_cast<std::int64_t>(item.get<std::uint64_t>())
                                                     : item.get<std::int64_t>());
    }
    return map;
}

bool Defaults::setBool(const QString& key, bool value) { return store(key, value); }
bool Defaults::setInteger(const QString& key, std::int64_t value) { return store(key, value); }

bool Defaults::setDouble(const QString& key, double value)
{
    if (std::isfinite(value))
        return store(key, value);
    const char* text = std::isnan(value) ? "nan" : (value > 0 ? "inf" : "-inf");
    return store(key, json{{kDoubleTag, text}});
}

bool Defaults::setString(const QString& key, const QString& value) { return store(key, value.toStdString()); }

bool Defaults::setStringList(const QString& key, const QStringList& value)
{
    json list = json::array();
    for (const QString& item : value)
        list.push_back(item.toStdString());
    return store(key, std::move(list));
}

bool Defaults::setData(const QString& key, const QByteArray& value)
{
    return store(key, json{{kDataTag, value.toBase64().toStdString()}});
}

bool Defaults::setIntegerMap(const QString& key, const QHash<QString, std::int64_t>& value)
{
    json map = json::object();
    for (auto it = value.cbegin(); it != value.cend(); ++it)
        map[it.key().toStdString()] = it.value();
    return store(key, std::move(map));
}

bool Defaults::remove(const QString& key)
{
    if (m_values.erase(key8(key)) == 0 && !m_unsaved)
        return true;
    return save();
}

bool Defaults::store(const QString& key, nlohmann::json value)
{
    json& slot = m_values[key8(key)];
    // Compare with the type: 1 and 1.0 are equal to nlohmann but not to our getters.
    if (slot.type() == value.type() && slot == value && !m_unsaved)
        return true;
    slot = std::move(value);
    return save();
}

bool Defaults::saveUnsaved() { return !m_unsaved || save(); }

QStringList Defaults::takeNotices() { return std::exchange(m_notices, {}); }

void Defaults::post(QString notice)
{
    m_notices.append(std::move(notice));
    Q_EMIT noticePosted();
}

bool Defaults::save()
{
    if (const std::optional<QString> failure = write()) {
        m_unsaved = true;
        m_saveFailure = failure;
        if (!m_failureNotice) {
            m_failureNotice = saveFailureNotice(*failure);
            post(*m_failureNotice);
        }
        // Space may come back with no further change to write: try again by itself.
        if (!m_retry->isActive())
            m_retry->start(m_retryMs == 0 ? kFirstRetryMs : m_retryMs);
        return false;
    }
    m_unsaved = false;
    m_saveFailure.reset();
    m_retry->stop();
    m_retryMs = 0;
    if (m_failureNotice) {
        // Not told yet: it no longer holds.
        m_notices.removeOne(*m_failureNotice);
        m_failureNotice.reset();
    }
    return true;
}

std::optional<QString> Defaults::write()
{
    // A folder that cannot be made shows in the reason the save gives.
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    if (m_unreadable) {
        if (std::optional<QString> failure = setAsideUnreadable())
            return failure;
    }
    return saveFile(m_path, document(), true);
}

QByteArray Defaults::document() const
{
    // Invalid UTF-8 cannot come from QString, but replace rather than throw if it ever does.
    const std::string text = m_values.dump(2, ' ', false, json::error_handler_t::replace);
    return QByteArray(text.data(), qsizetype(text.size()));
}

QStringList Defaults::asideNames() const
{
    const QString name = QFileInfo(m_path).fileName();
    QString state = qEnvironmentVariable("XDG_STATE_HOME");
    if (!QDir::isAbsolutePath(state))
        state = QDir::homePath() + QStringLiteral("/.local/state");
    return {m_path, state + QStringLiteral("/velmo-terminal/") + name,
            QDir::homePath() + QStringLiteral("/velmo-terminal-") + name};
}

std::optional<QString> Defaults::saveCopyAside()
{
    const QByteArray bytes = document();
    const QString stamp = kUnsavedSuffix + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-hhmmss"));
    for (const QString& name : asideNames()) {
        QDir().mkpath(QFileInfo(name).absolutePath());
        // The name is claimed before the copy is written over it, so two
        // copies in one second, or two terminals at once, never share one.
        for (int n = 1; n <= kMaxCopiesPerSecond; ++n) {
            const QString place = name + stamp + (n == 1 ? QString() : u'-' + QString::number(n));
            QFile claim(place);
            if (!claim.open(QIODevice::WriteOnly | QIODevice::NewOnly,
                            QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
                const QFileInfo taken(place);
                if (taken.exists() || taken.isSymLink())
                    continue;
                break; // this folder takes no file
            }
            claim.close();
            if (!saveFile(place, bytes, true))
                return QFileInfo(place).absoluteFilePath();
            QFile::remove(place);
            break;
        }
    }
    return std::nullopt;
}

void Defaults::tellCopiesAside()
{
    QStringList found;
    for (const QString& name : asideNames()) {
        const QFileInfo info(name);
        const QDir folder = info.absoluteDir();
        // The copies this store makes, and the one undated copy beside the file an older terminal made.
        const QRegularExpression copyName(QRegularExpression::anchoredPattern(
            QRegularExpression::escape(info.fileName()) + QStringLiteral("\\.unsaved(-[0-9]{8}-[0-9]{6}(-[0-9]+)?)?")));
        const QStringList candidates =
            folder.entryList({info.fileName() + QStringLiteral(".unsaved*")}, QDir::Files, QDir::Name);
        for (const QString& copy : candidates) {
            if (copyName.match(copy).hasMatch())
                found.append(folder.absoluteFilePath(copy));
        }
    }
    found.removeDuplicates();
    const QStringList told = stringList(toldCopiesKey).value_or(QStringList());
    QStringList untold;
    for (const QString& copy : found) {
        if (!told.contains(copy))
            untold.append(copy);
    }
    if (untold.isEmpty())
        return;
    post(untold.size() == 1
             ? QStringLiteral("A change to your settings from an earlier run could not be saved. It was kept aside in ")
                   + untold.front() + u'.'
             : QStringLiteral("Changes to your settings from earlier runs could not be saved. They were kept aside in ")
                   + untold.join(QStringLiteral(", ")) + u'.');
    // Only the copies still there: one the trader removed is forgotten.
    setStringList(toldCopiesKey, found);
}

} // namespace velmo

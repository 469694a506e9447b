#include "core/Defaults.h"
#include "core/SaveFile.h"
#include "core/detail/FileAside.h"
#include "core/detail/Json.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <ctime>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velmo {

namespace {

using detail::FileKind;
using detail::readRegularFile;
using nlohmann::json;

// Bytes and non-finite doubles have no JSON form of their own; they are kept
// as one-key tagged objects. Everything else is the plain JSON value.
constexpr const char* kDataTag = "$data";
constexpr const char* kDoubleTag = "$double";

// Settings files are small; a huge one is not ours.
constexpr qint64 kMaxFileBytes = 64 * 1024 * 1024;

// What follows a settings file's name in the name of a copy set aside.
const QString kUnsavedSuffix = QStringLiteral(".unsaved-");
// How often a write whose file is replaced under it reads, merges and tries again.
constexpr int kMaxWriteAttempts = 5;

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

// The canonical path of a folder that may not exist yet: its deepest
// existing ancestor resolved, the rest as spelled.
QString canonicalFolder(const QString& folder)
{
    QString path = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    QString rest;
    for (;;) {
        const QString canonical = QFileInfo(path).canonicalFilePath();
        if (!canonical.isEmpty())
            return QDir::cleanPath(canonical + rest);
        const qsizetype slash = path.lastIndexOf(u'/');
        if (slash <= 0)
            return QDir::cleanPath(path + rest);
        rest = path.mid(slash) + rest;
        path = path.left(slash);
    }
}

// "defaults.json" becomes "defaults-<tag>.json".
QString taggedName(const QString& fileName, const QString& tag)
{
    const qsizetype dot = fileName.lastIndexOf(u'.');
    return dot > 0 ? fileName.left(dot) + u'-' + tag + fileName.mid(dot) : fileName + u'-' + tag;
}

// "permission denied": the system's reason, to follow a colon.
QString systemReason(int error)
{
    QString reason = qt_error_string(error);
    if (!reason.isEmpty())
        reason[0] = reason[0].toLower();
    return reason;
}

// The settings document in `bytes`, or a discarded value.
json parseSettings(const QByteArray& bytes)
{
    if (bytes.size() > kMaxFileBytes)
        return json(json::value_t::discarded);
    json parsed = detail::parseJson(std::string_view(bytes.constData(), std::size_t(bytes.size())));
    return parsed.is_object() ? parsed : json(json::value_t::discarded);
}

// A copy the trader has put in place already is no news.
bool holdsAlready(const QString& copy, const json& values)
{
    QByteArray bytes;
    struct stat info {};
    if (readRegularFile(copy, kMaxFileBytes, &bytes, &info) != FileKind::regular)
        return false;
    const json parsed = parseSettings(bytes);
    return !parsed.is_discarded() && parsed == values;
}

std::int64_t nanoseconds(const timespec& time) { return std::int64_t(time.tv_sec) * 1'000'000'000 + time.tv_nsec; }

// Now, on the clock a file's change time is taken from.
std::int64_t nowNs()
{
    timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return nanoseconds(now);
}

// "velmo.appearance" or "velmo.appearance, watchWidth".
QString keyList(const std::vector<std::string>& keys)
{
    QStringList names;
    for (const std::string& key : keys)
        names.append(QString::fromStdString(key));
    return names.join(QStringLiteral(", "));
}

// mkdir -p with POSIX calls alone.
void makeFolders(const std::string& folder)
{
    for (std::size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1)) {
        const std::string part = folder.substr(0, slash);
        if (::mkdir(part.c_str(), 0777) != 0 && errno != EEXIST)
            return;
        if (slash == std::string::npos)
            return;
    }
}

bool writeAll(int fd, const std::string& bytes)
{
    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        written += std::size_t(n);
    }
    return ::fsync(fd) == 0;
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
    QString refusal;
    const Reading reading = read(&refusal);
    if (reading == Reading::refused) {
        // Not damaged, only closed to this run (another user's file): left
        // for whoever may read it; the first write puts a copy aside.
        post(QStringLiteral("The settings file ") + m_path + QStringLiteral(" could not be read: ") + refusal
             + QStringLiteral(". The terminal left it as it is and started from its defaults."));
        return;
    }
    if (reading == Reading::notAFile) {
        // Left as it is: whatever put it there may be using it. The first
        // write finds it still in the way and writes to a copy aside.
        post(QStringLiteral("The settings file ") + m_path
             + QStringLiteral(" is not a regular file, so the terminal left it as it is and started from its "
                              "defaults."));
        return;
    }
    m_unreadable = reading == Reading::notSettings;
    if (!m_unreadable)
        return;
    // Moved aside here or before the first write: no file is there to keep.
    m_onDisk.reset();
    QString movedTo;
    if (setAsideUnreadable(&movedTo)) {
        // Still in place: the first write tries again, and says so if it cannot.
        post(QStringLiteral("The settings file could not be read. The terminal started from its defaults."));
        return;
    }
    post(QStringLiteral("The settings file could not be read and was set aside as ") + QFileInfo(movedTo).fileName()
         + QStringLiteral(". The terminal started from its defaults."));
}

Defaults::Reading Defaults::read(QString* refusal)
{
    const Reading reading = readDocument(&m_values, &m_onDisk, refusal);
    // Not read: nothing on disk is known to be the store's.
    if (reading != Reading::document && reading != Reading::absent)
        m_onDisk.reset();
    m_base = m_values;
    return reading;
}

Defaults::Reading Defaults::readDocument(nlohmann::json* values, std::optional<FileIdentity>* identity,
                                         QString* refusal) const
{
    QByteArray bytes;
    struct stat info {};
    int error = 0;
    switch (readRegularFile(m_path, kMaxFileBytes, &bytes, &info, &error)) {
    case FileKind::absent:
        *values = json::object();
        identity->reset();
        return Reading::absent;
    case FileKind::other:
        return Reading::notAFile;
    case FileKind::refused:
        if (refusal)
            *refusal = systemReason(error);
        return Reading::refused;
    case FileKind::regular:
        break;
    }
    json parsed = parseSettings(bytes);
    if (parsed.is_discarded())
        return Reading::notSettings;
    *values = std::move(parsed);
    *identity = FileIdentity{std::uint64_t(info.st_dev), std::uint64_t(info.st_ino), std::int64_t(info.st_size),
                             nanoseconds(info.st_mtim), nanoseconds(info.st_ctim)};
    return Reading::document;
}

std::optional<Defaults::FileIdentity> Defaults::identityOnDisk(bool* known) const
{
    struct stat info {};
    if (::stat(QFile::encodeName(m_path).constData(), &info) != 0) {
        // Gone is a change; a folder that cannot be looked into tells nothing.
        if (known)
            *known = errno == ENOENT;
        return std::nullopt;
    }
    if (known)
        *known = true;
    return FileIdentity{std::uint64_t(info.st_dev), std::uint64_t(info.st_ino), std::int64_t(info.st_size),
                        nanoseconds(info.st_mtim), nanoseconds(info.st_ctim)};
}

std::optional<QString> Defaults::setAsideUnreadable(QString* movedTo)
{
    if (std::optional<QString> failure = detail::setAsideUnreadable(m_path, movedTo))
        return failure;
    m_unreadable = false;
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
    const bool held = m_values.erase(key8(key)) > 0;
    if (!held && !m_unsaved && !changedOnDisk())
        return true;
    // The later act, whatever the store held: the file may hold the key by now.
    m_pending[key8(key)] = nowNs();
    return save();
}

bool Defaults::store(const QString& key, nlohmann::json value)
{
    const auto it = m_values.find(key8(key));
    // Compare with the type: 1 and 1.0 are equal to nlohmann but not to our getters.
    const bool same = it != m_values.end() && it->type() == value.type() && *it == value;
    // Nothing to write only while the file is still the one the store wrote or read.
    if (same && !m_unsaved && !changedOnDisk())
        return true;
    // The later act, whatever the store held: a hand edit since may say otherwise.
    m_values[key8(key)] = std::move(value);
    m_pending[key8(key)] = nowNs();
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
        // Ready for an ending past Qt's own (AbruptEnd).
        m_lastResort = prepareLastResort();
        return false;
    }
    m_unsaved = false;
    m_saveFailure.reset();
    m_lastResort.reset();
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
    // A file replaced between the store's look and its rename (an editor's
    // save) calls the rename off: it is caught up with as any other change.
    const SaveFileOptions options{.userOnly = true, .mayReplace = [this] { return !changedOnDisk(); }};
    for (int attempt = 0; attempt < kMaxWriteAttempts; ++attempt) {
        QString refusal;
        if (const Reading reading = catchUpWithDisk(&refusal); reading != Reading::document)
            return keepBesideForeignFile(reading, refusal);
        m_foreign.reset();
        const std::optional<SaveFailure> failure = saveFile(m_path, document(), options);
        if (failure && !failure->calledOff)
            return failure->reason;
        if (!failure) {
            m_onDisk = identityOnDisk();
            m_base = m_values;
            m_pending.clear();
            return std::nullopt;
        }
    }
    return QStringLiteral("the settings file kept changing while the terminal wrote it");
}

bool Defaults::changedOnDisk() const
{
    bool known = false;
    const std::optional<FileIdentity> now = identityOnDisk(&known);
    return known && now != m_onDisk;
}

Defaults::Reading Defaults::catchUpWithDisk(QString* refusal)
{
    if (!changedOnDisk())
        return Reading::document;
    json onDisk;
    std::optional<FileIdentity> read;
    const Reading reading = readDocument(&onDisk, &read, refusal);
    if (reading != Reading::document && reading != Reading::absent)
        return reading;
    const json base = std::exchange(m_base, onDisk);
    const std::int64_t fileChangedNs = read ? read->changedNs : nowNs();
    // The trader's edit stands; what this store changed goes on top, key by
    // key, unless the file changed that key after the store did.
    std::vector<std::string> gaveWay;
    for (const auto& pending : m_pending) {
        const std::string& key = pending.first;
        const std::int64_t changedNs = pending.second;
        const auto valueIn = [&key](const json& document) {
            const auto it = document.find(key);
            return it == document.end() ? std::nullopt : std::optional<json>(*it);
        };
        const std::optional<json> theirs = valueIn(onDisk);
        const bool theirsIsLater = fileChangedNs > changedNs && theirs != valueIn(base);
        if (theirsIsLater && key != key8(toldCopiesKey)) {
            if (theirs != valueIn(m_values))
                gaveWay.push_back(key);
            continue;
        }
        if (const auto it = m_values.find(key); it != m_values.end())
            onDisk[key] = *it;
        else
            onDisk.erase(key);
    }
    keepToldCopies(onDisk);
    m_values = std::move(onDisk);
    m_onDisk = read;
    if (!gaveWay.empty())
        post(gaveWay.size() == 1
                 ? QStringLiteral("The settings file was changed after your change to ") + keyList(gaveWay)
                       + QStringLiteral(" in the terminal, so the file's value was kept.")
                 : QStringLiteral("The settings file was changed after your changes to ") + keyList(gaveWay)
                       + QStringLiteral(" in the terminal, so the file's values were kept."));
    return Reading::document;
}

void Defaults::keepToldCopies(nlohmann::json& onDisk) const
{
    // A copy told in this run stays told when the trader puts an older document in place.
    const std::string told = key8(toldCopiesKey);
    const auto ours = m_values.find(told);
    if (ours == m_values.end() || !ours->is_array())
        return;
    if (!onDisk.contains(told) || !onDisk[told].is_array())
        onDisk[told] = json::array();
    for (const json& copy : *ours) {
        if (std::find(onDisk[told].begin(), onDisk[told].end(), copy) == onDisk[told].end())
            onDisk[told].push_back(copy);
    }
}

std::optional<QString> Defaults::keepBesideForeignFile(Reading reading, const QString& refusal)
{
    const std::optional<FileIdentity> now = identityOnDisk();
    // The same file still in the way: its copy aside, told already, follows the store.
    if (m_foreign && m_foreign->identity == now) {
        if (std::optional<QString> failure = saveFile(m_foreign->copy, document(), true))
            return failure;
        return std::nullopt;
    }
    const std::optional<QString> copy = saveCopyAside();
    if (!copy)
        return QStringLiteral("the settings file was changed and cannot be read as settings, and no copy could be "
                              "written");
    m_foreign = ForeignFile{now, *copy};
    // Told here: the next start need not tell it again once the file takes the list.
    json& told = m_values[key8(toldCopiesKey)];
    if (!told.is_array())
        told = json::array();
    told.push_back(copy->toStdString());
    m_pending[key8(toldCopiesKey)] = nowNs();
    // The changes stay pending: once the file reads again they go on top of it.
    post((reading == Reading::refused
              ? QStringLiteral("The settings file cannot be read: ") + refusal
                    + QStringLiteral(", so it was left as it is. The terminal's settings were written to ")
              : QStringLiteral("The settings file was changed outside the terminal and cannot be read as settings, so "
                               "it was left as it is. The terminal's settings were written to "))
         + *copy + QStringLiteral(" instead."));
    return std::nullopt;
}

QByteArray Defaults::document() const
{
    // Invalid UTF-8 cannot come from QString, but replace rather than throw if it ever does.
    const std::string text = m_values.dump(2, ' ', false, json::error_handler_t::replace);
    return QByteArray(text.data(), qsizetype(text.size()));
}

QString Defaults::folderTag(const QString& settingsFolder)
{
    const QByteArray hash =
        QCryptographicHash::hash(canonicalFolder(settingsFolder).toUtf8(), QCryptographicHash::Sha256);
    return QString::fromLatin1(hash.toHex().left(12));
}

QString Defaults::stateFolder()
{
    QString state = qEnvironmentVariable("XDG_STATE_HOME");
    if (!QDir::isAbsolutePath(state))
        state = QDir::homePath() + QStringLiteral("/.local/state");
    return QDir::cleanPath(state + QStringLiteral("/velmo-terminal"));
}

QStringList Defaults::asideNames() const
{
    const QFileInfo file(m_path);
    // Shared by every settings folder: the name says which one a copy belongs to.
    const QString shared = taggedName(file.fileName(), folderTag(file.absolutePath()));
    return {file.absoluteFilePath(), QDir::cleanPath(stateFolder() + u'/' + shared),
            QDir::cleanPath(QDir::homePath() + QStringLiteral("/velmo-terminal-") + shared)};
}

Defaults::LastResort Defaults::prepareLastResort() const
{
    const QByteArray bytes = document();
    LastResort resort{bytes.toStdString(), {}, m_saveFailure.value_or(QString()).toStdString()};
    for (const QString& name : asideNames())
        resort.names.push_back(QFile::encodeName(name).toStdString());
    return resort;
}

std::optional<QString> Defaults::saveCopyAside()
{
    LastResort resort = prepareLastResort();
    if (const std::optional<std::string> copy = writeCopyAside(resort))
        return QFile::decodeName(QByteArray::fromStdString(*copy));
    return std::nullopt;
}

std::optional<std::string> Defaults::writeCopyAside(const LastResort& resort)
{
    // Formatted here, not by Qt: an exit handler may run after Qt's own statics are gone.
    char date[32] = {};
    const std::time_t now = std::time(nullptr);
    std::tm local {};
    if (!::localtime_r(&now, &local) || std::strftime(date, sizeof date, "%Y%m%d-%H%M%S", &local) == 0)
        return std::nullopt;
    const std::string stamp = kUnsavedSuffix.toStdString() + date;
    for (const std::string& name : resort.names) {
        const std::size_t slash = name.rfind('/');
        if (slash != std::string::npos && slash > 0)
            makeFolders(name.substr(0, slash));
        // The name is claimed as the copy is made, so two copies in one
        // second, or two terminals at once, never share one.
        for (int n = 1; n <= kMaxCopiesPerSecond; ++n) {
            const std::string place = name + stamp + (n == 1 ? std::string() : '-' + std::to_string(n));
            const int fd = ::open(place.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
            if (fd < 0) {
                if (errno == EEXIST)
                    continue;
                break; // this folder takes no file
            }
            const bool written = writeAll(fd, resort.document);
            if (::close(fd) == 0 && written)
                return place;
            ::unlink(place.c_str());
            break;
        }
    }
    return std::nullopt;
}

void Defaults::tellCopiesAside()
{
    QStringList found;
    const QStringList names = asideNames();
    for (const QString& name : names) {
        const QFileInfo info(name);
        const QDir folder = info.absoluteDir();
        // The copies this store makes, and beside the file the one undated
        // copy an older terminal made. Copies an older terminal left in the
        // shared places name no folder: they are left alone, untold.
        const QString undated = name == names.front() ? QStringLiteral("?") : QString();
        const QRegularExpression copyName(QRegularExpression::anchoredPattern(
            QRegularExpression::escape(info.fileName()) + QStringLiteral("\\.unsaved(-[0-9]{8}-[0-9]{6}(-[0-9]+)?)")
            + undated));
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
        if (!told.contains(copy) && !holdsAlready(copy, m_values))
            untold.append(copy);
    }
    if (untold.isEmpty())
        return;
    // Safe while the terminal runs too: before its next write it reads the
    // file again and keeps what the trader put there.
    const QString target = QDir::toNativeSeparators(m_path);
    post(untold.size() == 1
             ? QStringLiteral("A change to your settings from an earlier run could not be saved. It was kept aside in ")
                   + untold.front() + QStringLiteral(". To use it, copy it over ") + target
                   + QStringLiteral("; the terminal takes it up at its next start.")
             : QStringLiteral("Changes to your settings from earlier runs could not be saved. They were kept aside in ")
                   + untold.join(QStringLiteral(", ")) + QStringLiteral(". To use one, copy it over ") + target
                   + QStringLiteral("; the terminal takes it up at its next start."));
    // Only the copies still there: one the trader removed is forgotten.
    setStringList(toldCopiesKey, found);
}

} // namespace velmo

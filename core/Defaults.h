#pragma once
// The terminal's settings store: typed values under the keys the terminal
// uses ("velmo.session", "watchWidth", ...), kept as one JSON document in the
// user's config folder. The file is read when the store is made and
// rewritten atomically on every change. Before each write the store checks
// that the file is still the one it last read or wrote: one the trader or
// another program changed (or removed) is read again and only the keys the
// store changed since are put on top of it; one that no longer reads as
// settings, or that this run may not read, is left alone and the store's
// own document goes to a copy aside, which the trader is told of. Every
// setter call is an act of its own: a value equal to the store's is written
// still when the file changed since, so the later act wins. A file replaced
// while the store writes (between its look and its rename) calls the
// rename off and is caught up with in the same way. What cannot be written is kept in memory and
// tried again with the next change, on a timer that backs off, and at quit;
// the trader is told. The file holds the login and the account: it is made
// readable by its owner only.
#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <cstdint>
#include <optional>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace velmo {

class Defaults : public QObject {
    Q_OBJECT
public:
    // The store of the running terminal, at standardPath().
    static Defaults& standard();
    // "<config folder>/velmo-terminal/defaults.json".
    static QString standardPath();

    // Reads the file; one that does not read as settings is moved aside at
    // once, so no later write replaces it, and the trader is told. One this
    // run may not read (another user's, no permission) is left where it is,
    // the run starts from the defaults, and the trader is told why.
    explicit Defaults(QString filePath);

    // Each getter gives no value for a missing key or for a value stored with another type.
    std::optional<bool> boolValue(const QString& key) const;
    std::optional<std::int64_t> integer(const QString& key) const;
    // Integers read as doubles too, as a number typed into a JSON file by hand would be.
    std::optional<double> doubleValue(const QString& key) const;
    std::optional<QString> string(const QString& key) const;
    std::optional<QStringList> stringList(const QString& key) const;
    std::optional<QByteArray> data(const QString& key) const;
    // A map from text to integer; none when any value is not an integer.
    std::optional<QHash<QString, std::int64_t>> integerMap(const QString& key) const;

    bool contains(const QString& key) const;

    // Setters return false when the file could not be written; the value is
    // kept in memory either way, so the running terminal stays consistent,
    // and any later call (a change or not) tries to write it again.
    bool setBool(const QString& key, bool value);
    bool setInteger(const QString& key, std::int64_t value);
    bool setDouble(const QString& key, double value);
    bool setString(const QString& key, const QString& value);
    bool setStringList(const QString& key, const QStringList& value);
    bool setData(const QString& key, const QByteArray& value);
    bool setIntegerMap(const QString& key, const QHash<QString, std::int64_t>& value);
    bool remove(const QString& key);

    const QString& filePath() const { return m_path; }
    // The terminal's folder for what lasts between runs but is no setting:
    // $XDG_STATE_HOME/velmo-terminal, ~/.local/state/velmo-terminal without it.
    static QString stateFolder();

    // True while the file lacks a change that could not be written.
    bool hasUnsavedChanges() const { return m_unsaved; }
    // Writes what a failed save left behind (the terminal calls it at quit);
    // true when the file now holds everything.
    bool saveUnsaved();
    // Why the last save failed, while a change is held back.
    const std::optional<QString>& saveFailure() const { return m_saveFailure; }
    // A last resort at quit: the whole document written where the user's
    // data lasts, beside the file, else in the user's state folder
    // ($XDG_STATE_HOME/velmo-terminal, ~/.local/state/velmo-terminal without
    // it), else in the home folder; never the runtime folder, which goes at
    // log-out. Each copy gets a name of its own, "defaults.json.unsaved-"
    // and the time, so no copy replaces an earlier one; in the two shared
    // places the name also carries the settings folder's tag
    // ("defaults-<tag>.json.unsaved-..."), so that only a terminal on that
    // folder tells it. Returns where it went, or nothing when no place could
    // take it.
    std::optional<QString> saveCopyAside();
    // Tells the copies an earlier run set aside for this settings folder,
    // once each: the ones told are remembered in the store, and the copies
    // are left to the trader.
    void tellCopiesAside();
    // What an ending that can no longer rely on Qt needs to set the held-back
    // change aside: made while the change is held, in plain bytes.
    struct LastResort {
        // The whole document.
        std::string document;
        // Each place a copy may go, best first, as a native name the dated suffix is added to.
        std::vector<std::string> names;
        // Why the last save failed, UTF-8.
        std::string reason;
    };
    // Set while a change is held back, else none.
    const std::optional<LastResort>& lastResort() const { return m_lastResort; }
    // Writes `resort`'s copy with POSIX calls alone (safe from an exit
    // handler): the same places and names as saveCopyAside(). Returns the
    // copy's native path, or nothing when no place took it.
    static std::optional<std::string> writeCopyAside(const LastResort& resort);
    // The settings folder's tag in the names of copies set aside in shared
    // places: a short stable hash of its canonical path.
    static QString folderTag(const QString& settingsFolder);
    // Where tellCopiesAside() remembers the copies it told.
    static inline const QString toldCopiesKey = QStringLiteral("settingsCopiesTold");
    // How long the first retry of a held-back change waits; each failed retry doubles it, up to kMaxRetryMs.
    static constexpr int kFirstRetryMs = 1000;
    static constexpr int kMaxRetryMs = 60000;

    // Passes a text to whoever shows the store's notices.
    void tell(QString notice) { post(std::move(notice)); }

    // Texts to tell the trader once each: a settings file that could not be
    // read, or the first of a run of failed saves. A save that succeeds drops
    // an untold failure and lets the next failure be told again.
    QStringList takeNotices();

Q_SIGNALS:
    // A notice is waiting for takeNotices().
    void noticePosted();

private:
    // What tells one version of the file from another: a file replaced,
    // rewritten in place, grown or touched differs in one of these.
    struct FileIdentity {
        std::uint64_t device = 0;
        std::uint64_t inode = 0;
        std::int64_t size = 0;
        std::int64_t modifiedNs = 0;
        // When the file last changed in any way (ctime): what a change of the store's is compared with.
        std::int64_t changedNs = 0;
        bool operator==(const FileIdentity&) const = default;
    };
    enum class Reading {
        // No file at the path: an empty document.
        absent,
        document,
        // A regular file that does not read as settings.
        notSettings,
        // Not a regular file (a FIFO, socket, device or folder): never opened.
        notAFile,
        // A regular file this run may not read (another user's): not damaged, only closed to it.
        refused,
    };
    // None when there is no file at the path; `known` is false when the
    // path cannot be looked at (a folder in the way, no access).
    std::optional<FileIdentity> identityOnDisk(bool* known = nullptr) const;
    // `refusal` is why a refused file could not be read.
    Reading read(QString* refusal = nullptr);
    // Parses the file at the path into `values` when it is a settings document (or absent).
    Reading readDocument(nlohmann::json* values, std::optional<FileIdentity>* identity,
                         QString* refusal = nullptr) const;
    // Whether the file is no longer the one this store last read or wrote.
    bool changedOnDisk() const;
    // Before a write: when the file is no longer the one last read or
    // written, takes what it holds now and puts the store's own changes on
    // top. `document` when caught up; else how the file read.
    Reading catchUpWithDisk(QString* refusal);
    // Puts into `onDisk` the copies this store told of, so they stay told.
    void keepToldCopies(nlohmann::json& onDisk) const;
    // The store's document goes to a copy aside while the file on disk is one it cannot read.
    std::optional<QString> keepBesideForeignFile(Reading reading, const QString& refusal);
    LastResort prepareLastResort() const;
    bool store(const QString& key, nlohmann::json value);
    bool save();
    std::optional<QString> write();
    std::optional<QString> setAsideUnreadable(QString* movedTo = nullptr);
    void post(QString notice);
    const nlohmann::json* find(const QString& key) const;
    QByteArray document() const;
    // Each place a copy may go, best first, as a name the copy's suffix is added to.
    QStringList asideNames() const;

    QString m_path;
    nlohmann::json m_values = nlohmann::json::object();
    // The file existed but could not be read and is still in the way: it
    // is moved aside before anything is written over it.
    bool m_unreadable = false;
    bool m_unsaved = false;
    QStringList m_notices;
    std::optional<QString> m_saveFailure;
    QTimer* m_retry = nullptr;
    int m_retryMs = 0;
    // The failure notice waiting in m_notices, or told already, until a save succeeds.
    std::optional<QString> m_failureNotice;
    // The file as this store last read or wrote it; none when there was none.
    std::optional<FileIdentity> m_onDisk;
    // The document as the file held it when this store last read or wrote
    // it: a key the file holds otherwise now was changed by someone else.
    nlohmann::json m_base = nlohmann::json::object();
    // The keys this store set or removed since it last read or wrote the
    // file, each with when it did (ns, on the clock the file's times use).
    std::map<std::string, std::int64_t> m_pending;
    // A file on disk that does not read as settings, and the copy aside that
    // holds the store's document meanwhile.
    struct ForeignFile {
        std::optional<FileIdentity> identity;
        QString copy;
    };
    std::optional<ForeignFile> m_foreign;
    std::optional<LastResort> m_lastResort;
};

} // namespace velmo

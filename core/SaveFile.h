#pragma once
// The one way the terminal writes a file: the new bytes go to a temporary
// file beside the target, which replaces the target only when every byte was
// written. A full disk, a file-size limit or a failing device leaves the old
// file exactly as it was.
#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

namespace velmo {

struct SaveFileOptions {
    // A new file is readable and writable by its owner alone from its first byte.
    bool userOnly = false;
    // Asked once every byte is on disk, just before the new file takes the
    // target's place: false leaves the target as it is.
    std::function<bool()> mayReplace;
};

struct SaveFailure {
    // The file system's reason; empty when the save was called off.
    QString reason;
    // mayReplace said no.
    bool calledOff = false;
};

// Writes `bytes` to `path` (the folder must exist); nothing when it was
// saved. A file that exists keeps its owner, group and mode, or is left as
// it is when they cannot be kept (a user other than its owner may not give
// a file away), so a run as the superuser never takes a user's file.
std::optional<SaveFailure> saveFile(const QString& path, const QByteArray& bytes, const SaveFileOptions& options);
// The same; the reason when the file could not be written.
std::optional<QString> saveFile(const QString& path, const QByteArray& bytes, bool userOnly = false);

} // namespace velmo

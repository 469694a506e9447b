#pragma once
// Files the terminal reads at a launch or a sign-in, and may find in a state
// it cannot use: read without ever waiting on them, and one that cannot be
// used moved out of the way under a name that says so, never removed.
#include <QByteArray>
#include <QString>

#include <optional>

#include <sys/stat.h>

namespace velmo::detail {

enum class FileKind { absent, regular, other };

// Reads `path` without ever waiting on it: only a regular file is opened,
// non-blocking, and looked at again once open, so a FIFO, device or socket
// put in its place (before the look or between look and open) holds neither
// the open nor the read. Reads up to one chunk past `maxBytes`, so a larger
// file shows as such. `info` describes what was read.
FileKind readRegularFile(const QString& path, QByteArray* bytes, struct stat* info, qint64 maxBytes);

// Moves the file at `path` aside as "<path>.unreadable-<UTC time>", whatever
// kind of file it is (a rename never opens it); `movedTo` gets the new path.
// Returns why it could not be moved; nothing when it was, or is gone.
std::optional<QString> setAsideUnreadable(const QString& path, QString* movedTo = nullptr);

} // namespace velmo::detail

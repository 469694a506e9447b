#pragma once
// Reading a file the terminal finds at launch without ever waiting on it.
#include <QByteArray>
#include <QString>

#include <sys/stat.h>

namespace velmo::detail {

enum class FileKind {
    absent,
    regular,
    // Not a regular file (a FIFO, socket, device or folder): never opened.
    other,
    // A regular file that could not be opened or read (no permission, a failing device).
    refused,
};

// Only a regular file is opened, non-blocking, and looked at again once
// open, so a FIFO, device or socket put in its place (before the look or
// between look and open) holds neither the open nor the read. Reads until
// the end or past `maxBytes`. `info` describes what was read; `error` is the
// errno of a refusal.
FileKind readRegularFile(const QString& path, qint64 maxBytes, QByteArray* bytes, struct stat* info,
                         int* error = nullptr);

} // namespace velmo::detail

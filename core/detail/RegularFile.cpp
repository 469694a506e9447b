/*
 * Reads a file only once stat shows it is regular, then opens it non-blocking and checks the open
 * descriptor again with fstat before reading it in 64 KiB chunks. The outcome is absent, other,
 * refused or regular. The bytes are cleared first, so an absent or non-regular file leaves them
 * empty.
 */
#include "core/detail/RegularFile.h"

#include <QFile>

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

namespace velmo::detail {

FileKind readRegularFile(const QString& path, qint64 maxBytes, QByteArray* bytes, struct stat* info, int* error)
{
    const QByteArray native = QFile::encodeName(path);
    bytes->clear();
    if (::stat(native.constData(), info) != 0)
        return FileKind::absent;
    if (!S_ISREG(info->st_mode))
        return FileKind::other;
    const int fd = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        if (error)
            *error = errno;
        return FileKind::refused;
    }
    // The version read is the one open, whatever replaces it meanwhile.
    const bool regular = ::fstat(fd, info) == 0 && S_ISREG(info->st_mode);
    char chunk[64 * 1024];
    int failed = 0;
    // Reading stops once the size exceeds maxBytes, so the buffer can hold up to one chunk more
    // than the limit: with maxBytes 10, a 100 KiB file yields 65536 bytes.
    while (regular && bytes->size() <= maxBytes) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            failed = errno;
        if (n <= 0)
            break;
        bytes->append(chunk, qsizetype(n));
    }
    ::close(fd);
    if (!regular)
        return FileKind::other;
    if (failed != 0) {
        if (error)
            *error = failed;
        return FileKind::refused;
    }
    return FileKind::regular;
}

} // namespace velmo::detail

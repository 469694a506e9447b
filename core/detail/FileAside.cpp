#include "core/detail/FileAside.h"

#include <QDateTime>
#include <QFile>

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

namespace velmo::detail {

FileKind readRegularFile(const QString& path, QByteArray* bytes, struct stat* info, qint64 maxBytes)
{
    const QByteArray native = QFile::encodeName(path);
    bytes->clear();
    if (::stat(native.constData(), info) != 0)
        return FileKind::absent;
    if (!S_ISREG(info->st_mode))
        return FileKind::other;
    const int fd = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return FileKind::regular;
    // The version read is the one open, whatever replaces it meanwhile.
    const bool regular = ::fstat(fd, info) == 0 && S_ISREG(info->st_mode);
    char chunk[64 * 1024];
    while (regular && bytes->size() <= maxBytes) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        bytes->append(chunk, qsizetype(n));
    }
    ::close(fd);
    return regular ? FileKind::regular : FileKind::other;
}

std::optional<QString> setAsideUnreadable(const QString& path, QString* movedTo)
{
    const QString aside = path + QStringLiteral(".unreadable-")
        + QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-hhmmss-zzz"));
    // rename(2) itself: QFile::rename falls back to copying, which would open a FIFO.
    if (::rename(QFile::encodeName(path).constData(), QFile::encodeName(aside).constData()) != 0) {
        // Gone meanwhile: nothing is in the way any more.
        if (errno == ENOENT)
            return std::nullopt;
        return qt_error_string(errno);
    }
    if (movedTo)
        *movedTo = aside;
    return std::nullopt;
}

} // namespace velmo::detail

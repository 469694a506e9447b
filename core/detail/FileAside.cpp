#include "core/detail/FileAside.h"

#include <QDateTime>
#include <QFile>

#include <cerrno>

#include <cstdio>

namespace velmo::detail {

std::optional<QString> setAsideUnreadable(const QString& path, QString* movedTo)
{
    const QString aside = path + QStringLiteral(".unreadable-")
        + QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-hhmmss-zzz"));
    // rename(2) itself: QFile::rename falls back to copying, which would open a FIFO.
    if (std::rename(QFile::encodeName(path).constData(), QFile::encodeName(aside).constData()) != 0) {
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

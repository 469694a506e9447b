#include "core/SaveFile.h"

#include <QFileInfo>
#include <QSaveFile>

namespace velmo {

std::optional<QString> saveFile(const QString& path, const QByteArray& bytes, bool userOnly)
{
    const bool existed = QFileInfo::exists(path);
    QSaveFile file(path);
    // Unbuffered: a buffered write is only flushed inside commit(), which
    // renames over the target even when that flush failed.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return file.errorString();
    // The temporary file becomes the target: its mode is the new file's.
    if (userOnly && !existed && !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        const QString reason = file.errorString();
        file.cancelWriting();
        return reason;
    }
    const auto abandon = [&file] {
        const QString reason = file.errorString();
        file.cancelWriting();
        return reason;
    };
    qint64 written = 0;
    while (written < bytes.size()) {
        // A write cut short by a full disk reports its error on the next try.
        const qint64 n = file.write(bytes.constData() + written, bytes.size() - written);
        if (n <= 0)
            return abandon();
        written += n;
    }
    if (!file.flush() || file.error() != QFileDevice::NoError)
        return abandon();
    if (!file.commit())
        return file.errorString();
    return std::nullopt;
}

} // namespace velmo

#include "core/SaveFile.h"

#include <QFile>
#include <QSaveFile>

#include <cerrno>

#include <sys/stat.h>
#include <unistd.h>

namespace velmo {

namespace {

// Gives the new file the owner, group and mode of the one it replaces.
std::optional<QString> takeOwnerAndMode(int fd, const struct stat& replaced)
{
    struct stat made {};
    if (::fstat(fd, &made) != 0)
        return qt_error_string(errno);
    if ((made.st_uid != replaced.st_uid || made.st_gid != replaced.st_gid)
        && ::fchown(fd, replaced.st_uid, replaced.st_gid) != 0) {
        if (errno != EPERM)
            return qt_error_string(errno);
        return made.st_uid != replaced.st_uid
            ? QStringLiteral("the file belongs to user %1, and this run cannot write it without taking it from them")
                  .arg(replaced.st_uid)
            : QStringLiteral("the file belongs to group %1, and this run cannot write it without taking it from that "
                             "group")
                  .arg(replaced.st_gid);
    }
    // After the owner: a change of owner may clear the set-id bits.
    if (::fchmod(fd, replaced.st_mode & 07777) != 0)
        return qt_error_string(errno);
    return std::nullopt;
}

} // namespace

std::optional<SaveFailure> saveFile(const QString& path, const QByteArray& bytes, const SaveFileOptions& options)
{
    // What the new file replaces, through any link, as QSaveFile resolves it.
    struct stat replaced {};
    const bool existed = ::stat(QFile::encodeName(path).constData(), &replaced) == 0;
    QSaveFile file(path);
    const auto abandon = [&file](QString reason) {
        file.cancelWriting();
        return SaveFailure{std::move(reason), false};
    };
    // Unbuffered: a buffered write is only flushed inside commit(), which
    // renames over the target even when that flush failed.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return SaveFailure{file.errorString(), false};
    // The temporary file becomes the target: its owner and mode are the new file's.
    if (existed && S_ISREG(replaced.st_mode)) {
        if (std::optional<QString> reason = takeOwnerAndMode(int(file.handle()), replaced))
            return abandon(*reason);
    } else if (options.userOnly && !existed
               && !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        return abandon(file.errorString());
    }
    qint64 written = 0;
    while (written < bytes.size()) {
        // A write cut short by a full disk reports its error on the next try.
        const qint64 n = file.write(bytes.constData() + written, bytes.size() - written);
        if (n <= 0)
            return abandon(file.errorString());
        written += n;
    }
    if (!file.flush() || file.error() != QFileDevice::NoError)
        return abandon(file.errorString());
    if (options.mayReplace) {
        // On disk first, so that little but the rename is left after the question.
        if (::fsync(int(file.handle())) != 0)
            return abandon(qt_error_string(errno));
        if (!options.mayReplace()) {
            file.cancelWriting();
            return SaveFailure{QString(), true};
        }
    }
    if (!file.commit())
        return SaveFailure{file.errorString(), false};
    return std::nullopt;
}

std::optional<QString> saveFile(const QString& path, const QByteArray& bytes, bool userOnly)
{
    if (std::optional<SaveFailure> failure = saveFile(path, bytes, SaveFileOptions{.userOnly = userOnly, .mayReplace = {}}))
        return failure->reason;
    return std::nullopt;
}

} // namespace velmo

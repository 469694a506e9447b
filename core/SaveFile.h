#pragma once
// The one way the terminal writes a file: the new bytes go to a temporary
// file beside the target, which replaces the target only when every byte was
// written. A full disk, a file-size limit or a failing device leaves the old
// file exactly as it was.
#include <QByteArray>
#include <QString>

#include <optional>

namespace velmo {

// Writes `bytes` to `path` (the folder must exist). Returns the file system's
// reason when the file could not be written; nothing when it was saved. A
// file that exists keeps its permissions; with `userOnly` a new one is
// readable and writable by its owner alone from its first byte.
std::optional<QString> saveFile(const QString& path, const QByteArray& bytes, bool userOnly = false);

} // namespace velmo

#pragma once
// A file the terminal reads at a launch or a sign-in and cannot use is moved
// out of the way under a name that says so, never removed.
#include "core/detail/RegularFile.h"

#include <QString>

#include <optional>

namespace velmo::detail {

// Moves the file at `path` aside as "<path>.unreadable-<UTC time>", whatever
// kind of file it is (a rename never opens it); `movedTo` gets the new path.
// Returns why it could not be moved; nothing when it was, or is gone.
std::optional<QString> setAsideUnreadable(const QString& path, QString* movedTo = nullptr);

} // namespace velmo::detail

/*
 * Keeps one function-local center, created on first use, and emits posted() through it.
 */
#include "core/NotificationCenter.h"

namespace velmo {

NotificationCenter& NotificationCenter::instance()
{
    static NotificationCenter center;
    return center;
}

// Posts go through instance(), so each call reaches the same receivers.
void NotificationCenter::post(const QString& name) { Q_EMIT instance().posted(name); }

} // namespace velmo

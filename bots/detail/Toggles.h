#pragma once
// What the bots store's session and its end both read of a start or a stop.
#include "bots/BotsStore.h"
#include "core/detail/Names.h"

#include <QStringList>

namespace velmo::detail {

// The platform's record already shows the intent. A stop is shown only by a
// bot that says "stopped": one starting (or in any state not known here) may
// yet run, and a stop too many is harmless.
inline bool shows(const BotInstance& record, BotsStore::Toggle wanted)
{
    if (wanted == BotsStore::Toggle::starting)
        return record.running;
    return !record.running && record.state == QLatin1String("stopped");
}

inline DoubtAct doubtAct(BotsStore::Toggle toggle)
{
    return toggle == BotsStore::Toggle::starting ? DoubtAct::start : DoubtAct::stop;
}

inline BotsStore::Toggle toggleOf(DoubtAct act)
{
    return act == DoubtAct::start ? BotsStore::Toggle::starting : BotsStore::Toggle::stopping;
}

inline QString recordOf(const QString& id) { return QStringLiteral("bot:") + id; }

} // namespace velmo::detail

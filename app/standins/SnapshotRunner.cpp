/*
 * When snapshotRequest accepts the arguments, writes a notice to standard error and ends the
 * process with status 0; otherwise returns at once.
 */
#include "app/standins/SnapshotRunner.h"

#include "app/ShellRules.h"

#include <cstdio>
#include <cstdlib>

namespace velmo::terminal {

void SnapshotRunner::runIfAsked(const QStringList& arguments)
{
    if (!snapshotRequest(arguments))
        return;
    std::fputs("velmo-terminal: the snapshot mode is not built yet; nothing was rendered\n", stderr);
    std::exit(0);
}

} // namespace velmo::terminal

#pragma once
// Stand-in for the developer snapshot mode until it is built: with a usable
// "--icons" or "--snapshot" flag it says that it cannot render yet and ends
// the process with status 0; otherwise it returns at once.
#include <QStringList>

namespace velmo::terminal {

class SnapshotRunner {
public:
    SnapshotRunner() = delete;
    static void runIfAsked(const QStringList& arguments);
};

} // namespace velmo::terminal

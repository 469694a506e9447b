#pragma once
// Work that several signals of one turn of the event loop each ask for, done
// once after all of them: one account state or quotes batch changes several
// lists, each with its own signal, and a view that rebuilds from all of them
// rebuilds once. The run is a posted event of the owner's, so it comes before
// the paints the turn asked for (posted at a lower priority), and it goes
// with the owner when that goes first.
#include <functional>

class QObject;

namespace velmo {

class EndOfTurn {
public:
    // A member of `owner`, or otherwise gone no earlier than it.
    EndOfTurn(QObject& owner, std::function<void()> work);

    // One run at the end of this turn; asking again before it runs changes nothing.
    void request();
    // The work now, in place of a run asked for and not yet made.
    void runNow();
    bool requested() const { return m_requested; }

private:
    QObject& m_owner;
    std::function<void()> m_work;
    bool m_requested = false;
};

} // namespace velmo

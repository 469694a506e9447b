#pragma once
// The trading requests whose replies were lost while the account did not
// show them. Every account state the session installs is asked about each of
// them for a while (the model's timing: two minutes); one that shows is told
// as a notice ("Buy 0.10 EURUSD was placed after all: ..."), for the window
// to show wherever the trader is. A watch ends when its request shows, when
// its time is up, or with the session it was sent in.
//
// Owned by TerminalModel; main thread only.
#include "core/TradeOutcome.h"

#include <QObject>
#include <QSet>
#include <QString>

#include <cstdint>
#include <vector>

namespace velmo {

class TerminalModel;

class TradeWatch : public QObject {
    Q_OBJECT
public:
    TradeWatch(TerminalModel& model, int spanMs);

    // Follows `intent` from now on; `heldBefore` when the account showed
    // what it asks before it was sent (then it is never called done).
    // Returns the watch's id.
    std::uint64_t watch(TradeIntent intent, bool heldBefore);
    bool watching(std::uint64_t id) const;
    // Whether a request doing `act` to `what` ("Buy 0.10 EURUSD") is followed now.
    bool watching(TradeAct act, const QString& what) const;
    // Tells that the account shows a request whose reply was lost;
    // `watched` when the watch found it, after its control let go.
    void tell(const QString& text, bool watched = false);
    // A position (`position`) or pending order the account shows for one
    // new order of this session: no other order's watch counts it.
    void claim(bool position, std::int64_t id);
    bool claimed(bool position, std::int64_t id) const;

Q_SIGNALS:
    // A notice for the trader: a request whose reply was lost shows on the
    // account; `watched` when found by the watch, the trader perhaps away.
    void told(const QString& text, bool watched);
    // The watch `id` is over: its request showed (`shown`, told just before),
    // or its time ran out or its session ended.
    void ended(std::uint64_t id, bool shown);

private:
    struct Entry {
        std::uint64_t id = 0;
        TradeIntent intent;
        bool heldBefore = false;
        std::uint64_t generation = 0;
    };
    // Asks the account about every watched request.
    void look();
    void expire(std::uint64_t id);

    TerminalModel& m_model;
    int m_spanMs;
    std::vector<Entry> m_entries;
    std::uint64_t m_lastId = 0;
    // Taken records, of the session `m_claimGeneration`.
    QSet<std::int64_t> m_claimedPositions;
    QSet<std::int64_t> m_claimedOrders;
    std::uint64_t m_claimGeneration = 0;
};

} // namespace velmo

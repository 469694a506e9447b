#pragma once
// The trading requests whose replies were lost while the account did not
// show them, one per entry of the register of requests in doubt (by its id).
// Every account state installed while an entry's account is signed in is
// asked about it; one that shows is told as a notice ("Buy 0.10 EURUSD was
// placed after all: ..."), for the window to show wherever the trader is. A
// watch ends when its request shows or when the register lets its entry go
// (its time is up); a sign-out, an expired session or a switch of account
// only pauses it. As a session ends with requests in doubt the trader is told
// which, and again with what the account shows at the next sign-in to it.
//
// Owned by TerminalModel; main thread only.
#include "core/RequestsInDoubt.h"
#include "core/TradeOutcome.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace velmo {

class TerminalModel;

class TradeWatch : public QObject {
    Q_OBJECT
public:
    TradeWatch(TerminalModel& model, int spanMs);

    // Follows the register's entry `doubt` from now on, its reply lost, for
    // the watch's span; `heldBefore` when the account showed what it asks
    // before it was sent (then it is never called done); `carried` when its
    // session ended before the account could be looked at; `likeShown` when
    // its control has told a sight only like it (TradeIntent::likenessOnly).
    // Returns `doubt`.
    std::uint64_t watch(std::uint64_t doubt, TradeIntent intent, bool heldBefore, bool carried = false,
                        bool likeShown = false);
    // Follows an entry an earlier run kept, with the evidence its basis
    // builds, as a watch carried over an ended session: at the first state
    // of the next sign-in to its account, what that shows is told. One kept
    // without a basis has nothing to look for: never called done, it is told
    // as still not known.
    void resume(const Doubt& doubt);
    bool watching(std::uint64_t id) const;
    // Whether a request doing `act` to `what` ("Buy 0.10 EURUSD") of the
    // signed-in account is followed now.
    bool watching(TradeAct act, const QString& what) const;
    // Tells that the account shows a request whose reply was lost;
    // `watched` when the watch found it, after its control let go.
    void tell(const QString& text, bool watched = false);
    // What the account shows for one request (a position, a pending order or
    // a deal of the signed-in account): no other request's watch counts it.
    enum class Record { position, order, deal };
    void claim(Record kind, std::int64_t id);
    bool claimed(Record kind, std::int64_t id) const;

Q_SIGNALS:
    // A notice for the trader: a request whose reply was lost shows on the
    // account; `watched` when found by the watch, the trader perhaps away.
    void told(const QString& text, bool watched);
    // The watch `id` is over: its request showed (`shown`, told just before),
    // or its time ran out.
    void ended(std::uint64_t id, bool shown);

private:
    struct Entry {
        std::uint64_t id = 0;
        TradeIntent intent;
        bool heldBefore = false;
        // Told as not known when its session ended: at the first state of
        // the next sign-in to its account, what that shows is told too.
        bool carried = false;
        // What the account last showed like it that another cause could
        // explain, as told: told again only when it changes.
        std::optional<QString> shows;
        // A sight only like it has been told: the next is told as another.
        bool likeShown = false;
    };
    // Asks the account about every watched request of the signed-in account.
    void look();
    // The session is ending: says which requests are still in doubt.
    void sessionEnding();
    void left(const Doubt& doubt, bool expired);
    // The entry's evidence built from its basis as the register holds it now.
    void weigh(Entry& entry, const Doubt& doubt) const;
    QString claimKey(const std::optional<AccountKey>& account, Record kind, std::int64_t id) const;

    TerminalModel& m_model;
    int m_spanMs;
    std::vector<Entry> m_entries;
    // The session generation a state was last installed in: the lists
    // belong to the signed-in account only once it has one.
    std::uint64_t m_stateGeneration = 0;
    bool m_stateSeen = false;
    // Taken records, by account.
    QSet<QString> m_claimed;
};

} // namespace velmo

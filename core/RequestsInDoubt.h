#pragma once
// The requests whose outcome the terminal does not know: a trading request
// from the moment it leaves until its reply, its evidence on the account or
// the end of its watch; a bot's start or stop whose reply was lost, until the
// platform's list of instances settles it.
//
// Kept per account (server and login), not per session or per control: a
// 401, a sign-out and a sign-in again, or a switch away and back leaves an
// entry in place, so that every control can ask before it sends a like
// request, and the trader is told at the next sign-in what may still happen.
// A lost request's watch runs only while its account is the current one and
// has been read: away, and back until its first account state, it is paused
// with the time it has left; it resumes for that time, and at least a short
// grace, so the first account state after the return still has a look at it.
//
// The register only keeps and times the entries; whoever sent a request
// settles it. It also keeps, until they are told at the next sign-in to
// their account, the records a bulk command did not send when a session's
// end stopped it (BulkNotSent). Owned by TerminalModel; main thread only.
#include "core/SessionRecords.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace velmo {

// The account a request went to.
struct AccountKey {
    QString server;
    QString login;

    static AccountKey of(const Session& session) { return {session.serverName, session.login}; }
    bool operator==(const AccountKey&) const = default;
};

// What a request does. A like request is the same act on the same record.
enum class DoubtAct { place, save, close, cancel, start, stop, stopAll };

// A new order as it was sent.
struct OrderSent {
    QString symbol;
    QString side;
    double volume = 0;
    // The comment sent; none when none was.
    std::optional<QString> comment;
    // A pending order's kind and price; none for a market order.
    std::optional<QString> kind;
    std::optional<double> price;

    bool operator==(const OrderSent&) const = default;
};

// What a trading request asks: a new order as sent, or the position a close
// takes `volume` of (all of it when none), or the order a cancel removes.
struct TradeTerms {
    std::optional<OrderSent> order;
    std::int64_t id = 0;
    std::optional<double> volume;

    bool operator==(const TradeTerms&) const = default;
};

// The account as a trading request left it, as much as the checks of its
// evidence weigh later states against: the positions and pending orders of
// its symbol and side, and the deals then; grown, while the request is in
// flight or in doubt, by what later states show that other causes explain
// (RequestsInDoubt::grow).
struct Earlier {
    struct HeldPosition {
        std::int64_t id = 0;
        QString symbol;
        QString side;
        double volume = 0;
        std::int64_t openedAt = 0;

        bool operator==(const HeldPosition&) const = default;
    };
    struct HeldOrder {
        std::int64_t id = 0;
        QString symbol;
        QString side;
        QString kind;
        double volume = 0;

        bool operator==(const HeldOrder&) const = default;
    };
    std::vector<HeldPosition> positions;
    std::vector<HeldOrder> pending;
    // Only those of the symbol and side: a deal of another never weighs.
    std::vector<std::int64_t> deals;
    // When the request left, on the platform's clock (epoch ms): a deal
    // closed before it is none of its doing. None in a file an earlier build wrote.
    std::optional<std::int64_t> leftAt;

    bool operator==(const Earlier&) const = default;
};

// What other requests of the terminal took on the account since a request
// left (TradeWatch::claim): never its own, in this run or the next.
struct Taken {
    std::vector<std::int64_t> positions;
    std::vector<std::int64_t> orders;
    std::vector<std::int64_t> deals;

    bool operator==(const Taken&) const = default;
};

// What the evidence of a trading request is built from: kept with its entry,
// so that a run after a relaunch looks for what the run that sent it would.
struct TradeBasis {
    TradeTerms terms;
    Earlier earlier;
    // The account showed what the request asks before it was sent: never called done.
    bool heldBefore = false;
    // None in a file an earlier build wrote.
    std::optional<Taken> taken;

    bool operator==(const TradeBasis&) const = default;
};

struct Doubt {
    enum class Stage {
        sent, // on its way: no reply yet
        lost, // its reply was lost: the account (or the list of instances) decides
    };

    std::uint64_t id = 0;
    AccountKey account;
    DoubtAct act = DoubtAct::place;
    // What it acts on, so that like requests meet: "position:<id>",
    // "order:<id>", "bot:<instance id>", or for a new order
    // "new:<symbol>:<side>:<volume>" (RequestsInDoubt::newOrderRecord()).
    QString record;
    // The trader's words for it: "Buy 0.10 EURUSD", "0.2 of Buy 0.5 EURUSD", "Grid US500".
    QString what;
    Stage stage = Stage::sent;
    // Clock time (ms) at which a lost request's watch ends while it runs; 0 while sent or paused.
    double deadlineMs = 0;
    // The trader's newest press on the record while this is in doubt (a
    // bot's Stop pressed behind its start): it outlives the session, and is
    // told and offered when the entry settles, never sent on its own.
    std::optional<DoubtAct> wish = std::nullopt;
    // A lost request's watch while paused: the time (ms) it has left.
    double leftMs = 0;
    // A new order's, a close's or a cancel's evidence; none for an edit's or
    // a bot's, nor in a file a build before it wrote (then it is never called done).
    std::optional<TradeBasis> basis = std::nullopt;

    bool operator==(const Doubt&) const = default;
};

// The records a bulk command had not sent yet when a session's end stopped
// it: told as the session ends and again at the next sign-in to the account.
struct BulkNotSent {
    enum class Command { closeAll, closeProfitable, closeLosing, cancelAll };
    enum class Cause { quit, signOut, sessionEnd };

    AccountKey account;
    Command command = Command::closeAll;
    Cause cause = Cause::quit;
    // The symbols of the records not sent, in the command's order.
    std::vector<QString> symbols;
    // How many more were not sent than are named: past what the register's file keeps.
    std::uint64_t more = 0;

    bool operator==(const BulkNotSent&) const = default;

    // "XAUUSD, USDJPY and GBPUSD were not closed: Close All was stopped by the quit."
    QString text() const;
};

class RequestsInDoubt : public QObject {
    Q_OBJECT
public:
    // `graceMs`: how long at least an entry's watch runs on after the first
    // account state of a return to its account. `clockMs`: a steady clock in
    // milliseconds (the process's when empty), for tests.
    explicit RequestsInDoubt(int graceMs = 15'000, std::function<double()> clockMs = {}, QObject* parent = nullptr);

    // "new:EURUSD:buy:0.1": the record of a new order, for like orders to meet.
    static QString newOrderRecord(const QString& symbol, const QString& side, double volume);

    // The account signed in; none while signed out. Its watches wait for accountRead().
    void setCurrent(std::optional<AccountKey> account);
    const std::optional<AccountKey>& current() const { return m_current; }
    // A state of the current account was installed: its watches run (on
    // the first since setCurrent(), each for its time left, at least the grace).
    void accountRead();

    // A request leaves; returns its id.
    std::uint64_t enter(AccountKey account, DoubtAct act, QString record, QString what,
                        std::optional<TradeBasis> basis = std::nullopt);
    // Its reply was lost: watched for `spanMs` (while its account is current and read).
    void lose(std::uint64_t id, int spanMs);
    // Its reply came, or the account settled it: out of the register. Unknown ids are ignored.
    void settle(std::uint64_t id);
    // The trader's newest press on the entry's record. Unknown ids are ignored.
    void setWish(std::uint64_t id, std::optional<DoubtAct> wish);
    // Every basis of `account`'s entries, in flight or in doubt, grows by what
    // `grow` adds to it (true when it added anything): the one way what the
    // account showed since a request left joins its evidence, written as
    // every other change.
    void grow(const AccountKey& account, const std::function<bool(TradeBasis&)>& grow);

    const Doubt* find(std::uint64_t id) const;
    // The entries of `account`, oldest first.
    std::vector<Doubt> of(const AccountKey& account) const;
    // The oldest like request in doubt on `account`: the same act on the same
    // record (a new order: the same symbol, side and volume), other than `except`.
    std::optional<Doubt> like(const AccountKey& account, DoubtAct act, const QString& record,
                              std::uint64_t except = 0) const;
    // Whether a like request of entry `id` is on its way (no reply yet): what
    // the account shows that is like it may be that one's, which takes its
    // own when answered.
    bool likeOnItsWay(std::uint64_t id) const;
    bool empty() const { return m_entries.empty(); }

    // A bulk command's records a session's end kept it from sending.
    void keepNotSent(BulkNotSent notSent);
    // Those of `account`, oldest first.
    std::vector<BulkNotSent> notSentOf(const AccountKey& account) const;
    // Those of `account`, out of the register: they are being told.
    std::vector<BulkNotSent> takeNotSent(const AccountKey& account);

    // --- kept between runs (DoubtFile) ---
    // The accounts that have entries or records not sent.
    std::vector<AccountKey> accounts() const;
    // The entries of `account` as the next run takes them up: each lost and
    // paused, its leftMs the time its watch has left; one still sent, whose
    // reply this run will not see, has the whole `sentSpanMs`.
    std::vector<Doubt> kept(const AccountKey& account, int sentSpanMs) const;
    // Takes up entries an earlier run kept (leftMs: the time left, spent from
    // the first account state read on their account) under ids of this
    // register; returns them as entered.
    std::vector<Doubt> resume(std::vector<Doubt> kept);

Q_SIGNALS:
    // After every entry, loss, settlement or expiry, a change of what a bulk
    // command did not send, and a change of the
    // signed-in account (views that ask before a send look again, a question
    // whose doubt is gone or belongs to another account is withdrawn).
    void changed();
    // An entry left the register: `expired` when its watch ran out, else settled.
    void left(const velmo::Doubt& doubt, bool expired);

private:
    void arm();
    void expire();
    // Whether the watches of `d` spend their time now.
    bool running(const Doubt& d) const;

    std::function<double()> m_clockMs;
    int m_graceMs;
    std::optional<AccountKey> m_current;
    // A state of the current account has been installed since it became current.
    bool m_read = false;
    std::vector<Doubt> m_entries;
    std::vector<BulkNotSent> m_notSent;
    std::uint64_t m_lastId = 0;
    QTimer m_timer;
};

} // namespace velmo

#pragma once
// A trading request whose reply is lost may still have changed the account.
// Every control that places, changes, closes or cancels runs its request
// here: a reply or a refusal the platform answered ends it as before, while a
// time-out, a cut connection or a reply not the platform's own is checked
// against the account. What the account shows ends the control as a reply
// would, told as a notice; what it does not show yet is never called not
// done: the control says so and the model's TradeWatch keeps looking.
#include "core/AccountState.h"
#include "core/RequestsInDoubt.h"

#include <QPointer>
#include <QString>

#include <QCoroTask>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace velmo {

class TerminalModel;

// What a trading request does to the account.
enum class TradeAct { place, save, close, cancel };

// The register's act of a trading request, and back (none for a bot's).
DoubtAct doubtActOf(TradeAct act);
std::optional<TradeAct> tradeActOf(DoubtAct act);

// What a request meant, for the checks and the texts: "<what> was placed"
// ("Buy 0.10 EURUSD was placed"); `what` is capitalised where it opens a sentence.
struct TradeIntent {
    TradeIntent() = default;
    TradeIntent(QString what, TradeAct act, std::function<bool(const TerminalModel&)> tookEffect,
                std::function<void(TerminalModel&)> claim = {})
        : what(std::move(what)), act(act), tookEffect(std::move(tookEffect)), claim(std::move(claim))
    {
    }

    QString what;
    TradeAct act = TradeAct::place;
    // Whether an account state shows the request as done.
    std::function<bool(const TerminalModel&)> tookEffect;
    // Marks what the account shows for it as taken (a new order's record, a
    // partial close's deal), so that no other request's watch counts it.
    std::function<void(TerminalModel&)> claim;
    // What it acts on, for like requests to meet in the register of requests
    // in doubt: "position:<id>", "order:<id>", or a new order's record.
    QString record;
    // The question's ask when a like request is in doubt: "Send another?".
    QString another;
    // Told instead of the plain "was <done>" when the account says more: a
    // cancel that became a fill, a close by the position's own stop loss.
    std::function<std::optional<QString>(const TerminalModel&)> verdict;
    // What the account shows like the request's work that another known cause
    // could explain (a pending order's fill, a take-profit deal): told as it
    // is, never as done, and the request stays in doubt. None when nothing is.
    std::function<std::optional<QString>(const TerminalModel&)> otherwise;
    // What the checks above are built from (a new order's, a close's or a
    // cancel's), kept in the register so that a later run builds them again.
    std::optional<TradeBasis> basis;
    // What tookEffect sees is only like the request (a new order sent without
    // a comment): another client's may look the same, so a sight is told as
    // like it (tradetext::alike), taken, and the request stays watched.
    bool likenessOnly = false;
};

struct TradeOutcome {
    enum class Kind {
        done,       // the reply came and was installed
        refused,    // the platform answered no, or the request never left: ready again
        tookEffect, // no reply, but the account shows it done: ends as a reply would
        mayHave,    // no reply; the account shows what was asked, but showed it before the
                    // request too: ends as a reply would, never called done
        notYet,     // no reply, and the account does not show it (or the session ended
                    // before it could): TradeWatch follows it
        dropped,    // the request was cancelled before it left: nothing to show
    };
    Kind kind = Kind::done;
    // What the control shows (refused, notYet), or the notice already told
    // for it (tookEffect, mayHave); empty for done and dropped.
    QString text;
    // notYet: the TradeWatch entry that follows the request.
    std::uint64_t watch = 0;
};

// Called while the outcome is open, with the line to show; the control stays
// off meanwhile. First "checking", then, while the account cannot be read,
// "may have gone through" until an account state says which.
using TradeProgress = std::function<void(const QString& text)>;

// Sends `request` (already running) through TerminalModel::installReply and
// ends as above. While the outcome is unknown it waits for the next account
// state the model installs (the poll brings one), however long that takes
// within the session. A request the account shows is told through the
// model's TradeWatch; one it does not show is handed to it.
QCoro::Task<TradeOutcome> runTrade(QPointer<TerminalModel> model, QCoro::Task<AccountState> request,
                                   TradeIntent intent, TradeProgress progress);

// The question to put before sending `asked` while a like request is in
// doubt on the signed-in account ("The first Buy 0.10 EURUSD may still be
// placed. Send another?"); none when there is none.
std::optional<QString> resendQuestion(const TerminalModel& model, const TradeIntent& asked);

// The texts, for each control alike.
namespace tradetext {
QString checking(const TradeIntent& intent);
QString unknown(const TradeIntent& intent);
QString tookEffect(const TradeIntent& intent);
QString mayHave(const TradeIntent& intent);
// "Buy 0.10 EURUSD is not on the account yet: the platform may still place it."
QString notYet(const TradeIntent& intent);
// "Buy 0.10 EURUSD was placed after all: the account shows it."
QString afterAll(const TradeIntent& intent);
// "The account shows a new Buy 0.1 EURUSD position, which the fill of the Buy
// limit 0.1 EURUSD order could explain: Buy 0.1 EURUSD may still be placed."
QString otherwise(const TradeIntent& intent, const QString& shows, const QString& cause);
// "The account shows a Buy 0.1 EURUSD like the one sent: if it is another's,
// the order may still be placed."; `again` for each like sight after the first.
QString alike(const TradeIntent& intent, bool again);
// "The first Buy 0.10 EURUSD may still be placed. Send another?"
QString sendAnother(const QString& what);
// "The first close of 0.2 of Buy 0.5 EURUSD may still go through. " followed by `another`.
QString again(TradeAct firstAct, const QString& firstWhat, const QString& another);
// "Buy 0.01 EURUSD was sent and its outcome is not known yet."
QString sentUnknown(TradeAct act, const QString& what);
// "Buy 0.10 EURUSD was not placed: Not enough money.": the platform's own
// refusal, answered after the session that sent it ended.
QString refused(const TradeIntent& intent, const QString& reason);
// The question sheet's title and its yes: "Send Another Order?", "Send Another".
QString againTitle(TradeAct act);
QString againButton(TradeAct act);
} // namespace tradetext

// The account as a request left it, and the checks of what it did.
namespace evidence {
// "Buy 0.10 EURUSD"
QString order(const QString& side, double volume, const QString& symbol);
// "the Buy limit 0.10 EURUSD order"
QString pendingOrder(const PendingOrder& order);

using velmo::OrderSent;

// The account as a request about `symbol` and `side` leaves it, and when.
Earlier earlier(const TerminalModel& model, const QString& symbol, const QString& side);
// Every check below weighs what the account shows against the other known
// causes of the same sight since the request left: a pending order of the
// account then that is gone now, unlisted as cancelled (its fill); a deal
// whose reason is no manual close (a stop loss, take profit, ladder level,
// stop-out, a broker's or a bot's close); a deal of another position that
// shrank or went; a record a bot owns. A sight that another cause could
// explain as well never settles the request (TradeIntent::otherwise).

// The intent of a new order, "Buy 0.10 EURUSD": the account shows it as a
// position (market) or pending order not in `before` that matches `sent`,
// its comment the one sent (none sent: none held), that no bot owns and that
// no other order has taken (TradeWatch::claim). A pending order also shows
// as its fill. Such positions count only beyond those the fills of the
// account's earlier pending orders could have opened.
TradeIntent placing(const Earlier& before, OrderSent sent);
TradeIntent placing(const TerminalModel& before, OrderSent sent);

// Closing position `id`: `volume` of it, or all of it when none. A partial
// close shows when this position fell by exactly that volume, beyond what
// other causes took, with a manual close deal of that volume, new since
// `before`, that fits it and that no other close has taken; a full close as
// the position gone, told as closed by what closed it when a deal says.
TradeIntent closing(const Earlier& before, std::int64_t id, std::optional<double> volume);
TradeIntent closing(const TerminalModel& before, std::int64_t id, std::optional<double> volume);
// Cancelling pending order `id`: shows as the order in the account's order
// history, or as the order gone with no fill of it to be seen; an order that
// became a position (no bot's) or a deal (of no earlier position) instead is
// told so.
TradeIntent cancelling(const Earlier& before, std::int64_t id);
TradeIntent cancelling(const TerminalModel& before, std::int64_t id);
// What `now` shows of a request's symbol and side that another cause
// explains joins the account as the request left it in `basis`, so that
// what it does later is weighed as that of the records then: each pending
// order but one that may be the request's own (its fill, or part of it, may
// open a like position), and each position another request of the trader
// took (TradeWatch::claim; its close deals are that request's). Returns
// whether `basis` grew. Run through RequestsInDoubt::grow for every state
// installed and every record taken while a request is in flight or in doubt.
bool grow(TradeBasis& basis, const TerminalModel& now);
// The intent of a request `act` kept from `basis`, as the builders above
// made it when it was sent; none when the terms are not the act's.
std::optional<TradeIntent> rebuilt(TradeAct act, const TradeBasis& basis);

// What an edit carries besides the price of a pending order.
struct EditSent {
    std::optional<double> sl;
    std::optional<double> tp;
    // The ladder sent; an empty one clears it.
    std::vector<TpLevel> levels;
    // The comment, sent only when it changed.
    std::optional<QString> comment;
};
// The position holds every value the edit sent, the trailing distance included.
std::function<bool(const TerminalModel&)> positionSaved(std::int64_t id, EditSent sent,
                                                        std::optional<double> trailDistance);
std::function<bool(const TerminalModel&)> pendingSaved(std::int64_t id, double price, EditSent sent);
// A change of a position or pending order, "The change to Buy 0.5 EURUSD".
TradeIntent savingPosition(const Position& position, EditSent sent, std::optional<double> trailDistance);
TradeIntent savingPending(const PendingOrder& order, double price, EditSent sent);

std::function<bool(const TerminalModel&)> positionGone(std::int64_t id);
std::function<bool(const TerminalModel&)> pendingGone(std::int64_t id);
} // namespace evidence

} // namespace velmo

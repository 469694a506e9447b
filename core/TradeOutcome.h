#pragma once
// A trading request whose reply is lost may still have changed the account.
// Every control that places, changes, closes or cancels runs its request
// here: a reply or a refusal the platform answered ends it as before, while a
// time-out, a cut connection or a reply not the platform's own is checked
// against the account before the control is ready again, so a request that
// may have gone through is never offered as if it had failed.
#include "core/AccountState.h"

#include <QPointer>
#include <QString>

#include <QCoroTask>

#include <cstdint>
#include <functional>
#include <optional>

namespace velmo {

class TerminalModel;

// What a request meant, for the check and the texts: "<what> was <verb>"
// ("Buy 0.10 EURUSD was placed"); `what` is capitalised where it opens a sentence.
struct TradeIntent {
    QString what;
    QString verb;
    // Whether an account state shows the request as done.
    std::function<bool(const TerminalModel&)> tookEffect;
};

struct TradeOutcome {
    enum class Kind {
        done,       // the reply came and was installed
        refused,    // the platform answered no, or the request never left: ready again
        tookEffect, // no reply, but the account shows it done
        noEffect,   // no reply, and the account shows it not done: ready again
        dropped,    // the session ended or the request was cancelled: nothing to show
    };
    Kind kind = Kind::done;
    // What the control shows; empty for done and dropped.
    QString text;
};

// Called while the outcome is open, with the line to show; the control stays
// off meanwhile. First "checking", then, while the account cannot be read,
// "may have gone through" until an account state says which.
using TradeProgress = std::function<void(const QString& text)>;

// Sends `request` (already running) through TerminalModel::installReply and
// ends as above. While the outcome is unknown it waits for the next account
// state the model installs (the poll brings one), however long that takes
// within the session.
QCoro::Task<TradeOutcome> runTrade(QPointer<TerminalModel> model, QCoro::Task<AccountState> request,
                                   TradeIntent intent, TradeProgress progress);

// The texts, for each control alike.
namespace tradetext {
QString checking(const TradeIntent& intent);
QString unknown(const TradeIntent& intent);
QString tookEffect(const TradeIntent& intent);
QString noEffect(const TradeIntent& intent, const QString& reason);
} // namespace tradetext

// The account as a request left it, and the checks of what it did.
namespace evidence {
// "Buy 0.10 EURUSD"
QString order(const QString& side, double volume, const QString& symbol);
// "the Buy limit 0.10 EURUSD order"
QString pendingOrder(const PendingOrder& order);
// A position (market) or pending order not in `before` of this symbol, side and volume.
std::function<bool(const TerminalModel&)> newOrder(const TerminalModel& before, bool pending, QString symbol,
                                                   QString side, double volume);
std::function<bool(const TerminalModel&)> positionGone(std::int64_t id);
// Closing `closed` of a position of `volume`: gone, or that much smaller.
std::function<bool(const TerminalModel&)> positionReduced(std::int64_t id, double volume, double closed);
std::function<bool(const TerminalModel&)> pendingGone(std::int64_t id);
std::function<bool(const TerminalModel&)> positionStops(std::int64_t id, std::optional<double> sl,
                                                        std::optional<double> tp);
std::function<bool(const TerminalModel&)> pendingSaved(std::int64_t id, double price, std::optional<double> sl,
                                                       std::optional<double> tp);
} // namespace evidence

} // namespace velmo

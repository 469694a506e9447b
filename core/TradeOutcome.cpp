#include "core/TradeOutcome.h"

#include "core/APIError.h"
#include "core/Fmt.h"
#include "core/TaskHandle.h"
#include "core/TerminalModel.h"

#include <QSet>

#include <algorithm>
#include <cmath>

namespace velmo {

namespace {

// How often an open outcome looks whether a new account state has come.
constexpr int kWatchMs = 500;

bool near(double a, double b) { return std::abs(a - b) <= 1e-6 * std::max(1.0, std::abs(b)); }

// A price the platform may have rounded to the instrument's digits.
bool samePrice(std::optional<double> held, std::optional<double> sent)
{
    if (!held || !sent)
        return held.has_value() == sent.has_value();
    return std::abs(*held - *sent) <= 1e-5 * std::max(1.0, std::abs(*sent));
}

template <class Record>
const Record* findId(const std::vector<Record>& records, std::int64_t id)
{
    const auto at = std::find_if(records.begin(), records.end(), [id](const Record& r) { return r.id == id; });
    return at == records.end() ? nullptr : &*at;
}

template <class Record>
QSet<std::int64_t> idsOf(const std::vector<Record>& records)
{
    QSet<std::int64_t> ids;
    for (const Record& r : records)
        ids.insert(r.id);
    return ids;
}

} // namespace

namespace tradetext {

namespace {
// `what` at the start of a sentence.
QString opening(const QString& what) { return what.isEmpty() ? what : what.front().toUpper() + what.mid(1); }
} // namespace

QString checking(const TradeIntent& intent)
{
    return QStringLiteral("No reply from the platform: %1 may have been %2. Checking the account…")
        .arg(intent.what, intent.verb);
}

QString unknown(const TradeIntent& intent)
{
    return QStringLiteral("%1 may have been %2. Waiting for the account to show whether it was.")
        .arg(opening(intent.what), intent.verb);
}

QString tookEffect(const TradeIntent& intent)
{
    return QStringLiteral("%1 was %2: the platform's reply was lost, the account shows it.")
        .arg(opening(intent.what), intent.verb);
}

QString noEffect(const TradeIntent& intent, const QString& reason)
{
    return QStringLiteral("%1 was not %2: %3").arg(opening(intent.what), intent.verb, reason);
}

} // namespace tradetext

QCoro::Task<TradeOutcome> runTrade(QPointer<TerminalModel> model, QCoro::Task<AccountState> request,
                                   TradeIntent intent, TradeProgress progress)
{
    if (!model)
        co_return TradeOutcome{TradeOutcome::Kind::dropped, {}};
    // The session the request is sent in: what it finds later belongs to it only.
    const std::uint64_t generation = model->sessionGeneration();
    std::exception_ptr failure;
    bool installed = false;
    try {
        installed = co_await model->installReply(std::move(request));
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure)
        co_return TradeOutcome{installed ? TradeOutcome::Kind::done : TradeOutcome::Kind::dropped, {}};
    if (!model || isCancellationError(failure))
        co_return TradeOutcome{TradeOutcome::Kind::dropped, {}};
    QString reason = localizedDescription(failure);
    if (reason.isEmpty())
        reason = QStringLiteral("Request failed.");
    if (!outcomeUnknown(failure))
        co_return TradeOutcome{TradeOutcome::Kind::refused, reason};

    if (model->sessionGeneration() != generation)
        co_return TradeOutcome{TradeOutcome::Kind::dropped, {}};
    if (progress)
        progress(tradetext::checking(intent));
    TerminalModel::Confirmation seen = co_await model->confirm(intent.tookEffect);
    if (seen == TerminalModel::Confirmation::unknown) {
        if (!model || model->sessionGeneration() != generation)
            co_return TradeOutcome{TradeOutcome::Kind::dropped, {}};
        if (progress)
            progress(tradetext::unknown(intent));
        // The poll keeps fetching the account; the first state it installs decides.
        const std::uint64_t states = model->statesSeen();
        const CancelTokenPtr never = std::make_shared<CancelToken>();
        for (;;) {
            co_await sleep(never, kWatchMs);
            if (!model || model->sessionGeneration() != generation)
                co_return TradeOutcome{TradeOutcome::Kind::dropped, {}};
            if (model->statesSeen() != states)
                break;
        }
        seen = intent.tookEffect(*model) ? TerminalModel::Confirmation::tookEffect
                                         : TerminalModel::Confirmation::noEffect;
    }
    if (seen == TerminalModel::Confirmation::tookEffect)
        co_return TradeOutcome{TradeOutcome::Kind::tookEffect, tradetext::tookEffect(intent)};
    co_return TradeOutcome{TradeOutcome::Kind::noEffect, tradetext::noEffect(intent, reason)};
}

namespace evidence {

QString order(const QString& side, double volume, const QString& symbol)
{
    return (side == u"sell" ? QStringLiteral("Sell ") : QStringLiteral("Buy ")) + Fmt::lots(volume) + u' ' + symbol;
}

QString pendingOrder(const PendingOrder& pending)
{
    const QString title = order(pending.side, pending.volume, pending.symbol);
    const qsizetype space = title.indexOf(u' ');
    return QStringLiteral("the ") + title.left(space) + u' ' + pending.kind + title.mid(space) +
           QStringLiteral(" order");
}

std::function<bool(const TerminalModel&)> newOrder(const TerminalModel& before, bool pending, QString symbol,
                                                   QString side, double volume)
{
    if (pending) {
        return [known = idsOf(before.pending()), symbol, side, volume](const TerminalModel& m) {
            return std::any_of(m.pending().begin(), m.pending().end(), [&](const PendingOrder& o) {
                return !known.contains(o.id) && o.symbol == symbol && o.side == side && near(o.volume, volume);
            });
        };
    }
    return [known = idsOf(before.positions()), symbol, side, volume](const TerminalModel& m) {
        return std::any_of(m.positions().begin(), m.positions().end(), [&](const Position& p) {
            return !known.contains(p.id) && p.symbol == symbol && p.side == side && near(p.volume, volume);
        });
    };
}

std::function<bool(const TerminalModel&)> positionGone(std::int64_t id)
{
    return [id](const TerminalModel& m) { return findId(m.positions(), id) == nullptr; };
}

std::function<bool(const TerminalModel&)> positionReduced(std::int64_t id, double volume, double closed)
{
    return [id, volume, closed](const TerminalModel& m) {
        const Position* p = findId(m.positions(), id);
        return !p || p->volume <= volume - closed + 1e-9 * std::max(1.0, volume);
    };
}

std::function<bool(const TerminalModel&)> pendingGone(std::int64_t id)
{
    return [id](const TerminalModel& m) { return findId(m.pending(), id) == nullptr; };
}

std::function<bool(const TerminalModel&)> positionStops(std::int64_t id, std::optional<double> sl,
                                                        std::optional<double> tp)
{
    return [id, sl, tp](const TerminalModel& m) {
        const Position* p = findId(m.positions(), id);
        return p && samePrice(p->sl, sl) && samePrice(p->tp, tp);
    };
}

std::function<bool(const TerminalModel&)> pendingSaved(std::int64_t id, double price, std::optional<double> sl,
                                                       std::optional<double> tp)
{
    return [id, price, sl, tp](const TerminalModel& m) {
        const PendingOrder* o = findId(m.pending(), id);
        return o && samePrice(o->price, price) && samePrice(o->sl, sl) && samePrice(o->tp, tp);
    };
}

} // namespace evidence

} // namespace velmo

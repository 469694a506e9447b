#include "core/TradeOutcome.h"

#include "core/APIClient.h"
#include "core/APIError.h"
#include "core/Fmt.h"
#include "core/TaskHandle.h"
#include "core/TerminalModel.h"
#include "core/TradeWatch.h"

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

// A record no bot owns: the trader's own, or another client's.
template <class Record>
bool nobodysBot(const Record& r)
{
    return (!r.botInstanceId || r.botInstanceId->isEmpty()) && (!r.magic || *r.magic == 0);
}

// The comment as the platform keeps it, for comparing what was sent.
QString keptComment(const std::optional<QString>& comment)
{
    return APIClient::commentText(comment.value_or(QString())).normalized(QString::NormalizationForm_C);
}

bool sameComment(const std::optional<QString>& held, const std::optional<QString>& sent)
{
    return !sent || keptComment(held) == keptComment(sent);
}

bool sameLadder(const std::optional<std::vector<TpLevel>>& held, const std::vector<TpLevel>& sent)
{
    const std::vector<TpLevel> none;
    const std::vector<TpLevel>& levels = held ? *held : none;
    return std::equal(levels.begin(), levels.end(), sent.begin(), sent.end(), [](const TpLevel& a, const TpLevel& b) {
        return samePrice(a.price, b.price) && near(a.volume, b.volume);
    });
}

bool sameSide(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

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

QString participle(TradeAct act)
{
    switch (act) {
    case TradeAct::place: return QStringLiteral("placed");
    case TradeAct::save: return QStringLiteral("saved");
    case TradeAct::close: return QStringLiteral("closed");
    case TradeAct::cancel: return QStringLiteral("cancelled");
    }
    return {};
}

QString infinitive(TradeAct act)
{
    switch (act) {
    case TradeAct::place: return QStringLiteral("place");
    case TradeAct::save: return QStringLiteral("save");
    case TradeAct::close: return QStringLiteral("close");
    case TradeAct::cancel: return QStringLiteral("cancel");
    }
    return {};
}

} // namespace

QString checking(const TradeIntent& intent)
{
    return QStringLiteral("No reply from the platform: %1 may have been %2. Checking the account…")
        .arg(intent.what, participle(intent.act));
}

QString unknown(const TradeIntent& intent)
{
    return QStringLiteral("%1 may have been %2. Waiting for the account to show whether it was.")
        .arg(opening(intent.what), participle(intent.act));
}

QString tookEffect(const TradeIntent& intent)
{
    return QStringLiteral("%1 was %2: the platform's reply was lost, the account shows it.")
        .arg(opening(intent.what), participle(intent.act));
}

QString mayHave(const TradeIntent& intent)
{
    return QStringLiteral("%1 may have been %2: the platform's reply was lost, and the account showed the same "
                          "before it was sent.")
        .arg(opening(intent.what), participle(intent.act));
}

QString notYet(const TradeIntent& intent)
{
    const QString state =
        intent.act == TradeAct::place ? QStringLiteral("on the account") : participle(intent.act);
    return QStringLiteral("%1 is not %2 yet: the platform may still %3 it.")
        .arg(opening(intent.what), state, infinitive(intent.act));
}

QString afterAll(const TradeIntent& intent)
{
    return QStringLiteral("%1 was %2 after all: the account shows it.")
        .arg(opening(intent.what), participle(intent.act));
}

QString sendAnother(const QString& what)
{
    return QStringLiteral("The first %1 may still be placed. Send another?").arg(what);
}

} // namespace tradetext

QCoro::Task<TradeOutcome> runTrade(QPointer<TerminalModel> model, QCoro::Task<AccountState> request,
                                   TradeIntent intent, TradeProgress progress)
{
    if (!model)
        co_return TradeOutcome{TradeOutcome::Kind::dropped, {}};
    // The session the request is sent in: what it finds later belongs to it only.
    const std::uint64_t generation = model->sessionGeneration();
    // An account that already shows what is asked cannot tell whether the request did it.
    const bool heldBefore = intent.tookEffect && intent.tookEffect(*model);
    std::exception_ptr failure;
    bool installed = false;
    try {
        installed = co_await model->installReply(std::move(request));
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) {
        if (!installed)
            co_return TradeOutcome{TradeOutcome::Kind::dropped, {}};
        if (intent.claim)
            intent.claim(*model);
        co_return TradeOutcome{TradeOutcome::Kind::done, {}};
    }
    if (!model || isCancellationError(failure))
        co_return TradeOutcome{TradeOutcome::Kind::dropped, {}};
    if (!outcomeUnknown(failure)) {
        QString reason = localizedDescription(failure);
        if (reason.isEmpty())
            reason = QStringLiteral("Request failed.");
        co_return TradeOutcome{TradeOutcome::Kind::refused, reason};
    }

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
    if (seen == TerminalModel::Confirmation::tookEffect) {
        TradeOutcome outcome = heldBefore ? TradeOutcome{TradeOutcome::Kind::mayHave, tradetext::mayHave(intent)}
                                          : TradeOutcome{TradeOutcome::Kind::tookEffect, tradetext::tookEffect(intent)};
        if (intent.claim)
            intent.claim(*model);
        model->tradeWatch().tell(outcome.text);
        co_return outcome;
    }
    const QString text = tradetext::notYet(intent);
    const std::uint64_t watch = model->tradeWatch().watch(std::move(intent), heldBefore);
    co_return TradeOutcome{TradeOutcome::Kind::notYet, text, watch};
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

TradeIntent placing(const TerminalModel& before, OrderSent sent)
{
    QString what = order(sent.side, sent.volume, sent.symbol);
    // The newest record that may be this order, and whether it is a position.
    auto find = [positions = idsOf(before.positions()), orders = idsOf(before.pending()),
                 sent = std::move(sent)](const TerminalModel& m) -> std::optional<std::pair<bool, std::int64_t>> {
        const TradeWatch& watch = m.tradeWatch();
        const auto ours = [&](const auto& r) {
            return r.symbol == sent.symbol && sameSide(r.side, sent.side) && near(r.volume, sent.volume) &&
                   nobodysBot(r) && sameComment(r.comment, sent.comment);
        };
        std::optional<std::pair<bool, std::int64_t>> found;
        for (const Position& p : m.positions()) {
            if (!positions.contains(p.id) && !watch.claimed(true, p.id) && ours(p) && (!found || p.id > found->second))
                found = std::pair(true, p.id);
        }
        // A market order opens a position; a pending order may have filled into one already.
        if (found || !sent.price)
            return found;
        for (const PendingOrder& o : m.pending()) {
            const bool kind = !sent.kind || o.kind.compare(*sent.kind, Qt::CaseInsensitive) == 0;
            if (!orders.contains(o.id) && !watch.claimed(false, o.id) && ours(o) && samePrice(o.price, sent.price) &&
                kind && (!found || o.id > found->second))
                found = std::pair(false, o.id);
        }
        return found;
    };
    return TradeIntent{std::move(what), TradeAct::place, [find](const TerminalModel& m) { return find(m).has_value(); },
                       [find](TerminalModel& m) {
                           if (const auto record = find(m))
                               m.tradeWatch().claim(record->first, record->second);
                       }};
}

std::function<bool(const TerminalModel&)> positionSaved(std::int64_t id, EditSent sent,
                                                        std::optional<double> trailDistance)
{
    return [id, sent = std::move(sent), trailDistance](const TerminalModel& m) {
        const Position* p = findId(m.positions(), id);
        return p && samePrice(p->sl, sent.sl) && samePrice(p->tp, sent.tp) &&
               samePrice(p->trailDistance, trailDistance) && sameLadder(p->tps, sent.levels) &&
               sameComment(p->comment, sent.comment);
    };
}

std::function<bool(const TerminalModel&)> pendingSaved(std::int64_t id, double price, EditSent sent)
{
    return [id, price, sent = std::move(sent)](const TerminalModel& m) {
        const PendingOrder* o = findId(m.pending(), id);
        return o && samePrice(o->price, price) && samePrice(o->sl, sent.sl) && samePrice(o->tp, sent.tp) &&
               sameLadder(o->tps, sent.levels) && sameComment(o->comment, sent.comment);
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

} // namespace evidence

} // namespace velmo

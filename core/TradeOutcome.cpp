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

// An edit's comment: one not sent leaves whatever the record holds.
bool sameComment(const std::optional<QString>& held, const std::optional<QString>& sent)
{
    return !sent || keptComment(held) == keptComment(sent);
}

// A new order's comment: none sent is a value too, and only a record without
// one is the order (another client's look-alike with a comment is not).
bool commentAsSent(const std::optional<QString>& held, const std::optional<QString>& sent)
{
    return keptComment(held) == keptComment(sent);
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

QString otherwise(const TradeIntent& intent, const QString& shows, const QString& cause)
{
    return QStringLiteral("The account shows %1, which %2 could explain: %3 may still be %4.")
        .arg(shows, cause, intent.what, participle(intent.act));
}

QString alike(const TradeIntent& intent, bool again)
{
    return again ? QStringLiteral("The account shows another %1 like the one sent: if it is another's too, the order "
                                  "may still be placed.")
                         .arg(intent.what)
                 : QStringLiteral("The account shows a %1 like the one sent: if it is another's, the order may still "
                                  "be placed.")
                         .arg(intent.what);
}

QString sendAnother(const QString& what)
{
    return QStringLiteral("The first %1 may still be placed. Send another?").arg(what);
}

namespace {

// The request as words inside a sentence: "Buy 0.10 EURUSD", "close of 0.2
// of Buy 0.5 EURUSD", "change to Buy 0.5 EURUSD".
QString request(TradeAct act, const QString& what)
{
    switch (act) {
    case TradeAct::place: return what;
    case TradeAct::save:
        return what.startsWith(QStringLiteral("The ")) ? what.mid(4) : QStringLiteral("change to ") + what;
    case TradeAct::close: return QStringLiteral("close of ") + what;
    case TradeAct::cancel: return QStringLiteral("cancel of ") + what;
    }
    return what;
}

} // namespace

QString again(TradeAct firstAct, const QString& firstWhat, const QString& another)
{
    const QString still = firstAct == TradeAct::place  ? QStringLiteral("be placed")
                          : firstAct == TradeAct::save ? QStringLiteral("be saved")
                                                       : QStringLiteral("go through");
    return QStringLiteral("The first %1 may still %2. %3").arg(request(firstAct, firstWhat), still, another);
}

QString refused(const TradeIntent& intent, const QString& reason)
{
    return QStringLiteral("%1 was not %2: %3").arg(opening(intent.what), participle(intent.act),
                                                  reason.isEmpty() ? QStringLiteral("Request failed.") : reason);
}

QString sentUnknown(TradeAct act, const QString& what)
{
    const QString words = request(act, what);
    return QStringLiteral("%1 was sent and its outcome is not known yet.")
        .arg(act == TradeAct::place ? opening(words) : QStringLiteral("The ") + words);
}

QString againTitle(TradeAct act)
{
    switch (act) {
    case TradeAct::place: return QStringLiteral("Send Another Order?");
    case TradeAct::save: return QStringLiteral("Save Again?");
    case TradeAct::close: return QStringLiteral("Close Again?");
    case TradeAct::cancel: return QStringLiteral("Cancel Again?");
    }
    return {};
}

QString againButton(TradeAct act)
{
    switch (act) {
    case TradeAct::place: return QStringLiteral("Send Another");
    case TradeAct::save: return QStringLiteral("Save Again");
    case TradeAct::close: return QStringLiteral("Close Again");
    case TradeAct::cancel: return QStringLiteral("Cancel Again");
    }
    return {};
}

} // namespace tradetext

DoubtAct doubtActOf(TradeAct act)
{
    switch (act) {
    case TradeAct::place: return DoubtAct::place;
    case TradeAct::save: return DoubtAct::save;
    case TradeAct::close: return DoubtAct::close;
    case TradeAct::cancel: return DoubtAct::cancel;
    }
    return DoubtAct::place;
}

std::optional<TradeAct> tradeActOf(DoubtAct act)
{
    switch (act) {
    case DoubtAct::place: return TradeAct::place;
    case DoubtAct::save: return TradeAct::save;
    case DoubtAct::close: return TradeAct::close;
    case DoubtAct::cancel: return TradeAct::cancel;
    case DoubtAct::start:
    case DoubtAct::stop:
    case DoubtAct::stopAll: return std::nullopt;
    }
    return std::nullopt;
}

std::optional<QString> resendQuestion(const TerminalModel& model, const TradeIntent& asked)
{
    const RequestsInDoubt& doubts = model.requestsInDoubt();
    if (!doubts.current() || asked.record.isEmpty())
        return std::nullopt;
    const std::optional<Doubt> first = doubts.like(*doubts.current(), doubtActOf(asked.act), asked.record);
    if (!first)
        return std::nullopt;
    return tradetext::again(asked.act, first->what, asked.another);
}

QCoro::Task<TradeOutcome> runTrade(QPointer<TerminalModel> model, QCoro::Task<AccountState> request,
                                   TradeIntent intent, TradeProgress progress)
{
    if (!model)
        co_return TradeOutcome{TradeOutcome::Kind::dropped, {}};
    // An account that already shows what is asked cannot tell whether the request did it.
    const bool heldBefore = intent.tookEffect && intent.tookEffect(*model);
    // In the register from the moment it leaves: every control asks about it
    // before a like request, whatever becomes of this session or this run.
    std::uint64_t doubt = 0;
    if (const std::optional<Session>& session = model->session()) {
        std::optional<TradeBasis> basis = intent.basis;
        if (basis)
            basis->heldBefore = heldBefore;
        doubt = model->requestsInDoubt().enter(AccountKey::of(*session), doubtActOf(intent.act), intent.record,
                                               intent.what, std::move(basis));
    }
    // The session the request is sent in: what it finds later belongs to it only.
    const std::uint64_t generation = model->sessionGeneration();
    const auto ended = [&] { return model->sessionGeneration() != generation; };
    const auto settle = [&] {
        if (model)
            model->requestsInDoubt().settle(doubt);
    };
    // The evidence as its basis in the register stands now: grown by every
    // state installed since the request left, not only the one it left on.
    const auto weighed = [&]() -> TradeIntent& {
        const Doubt* entry = doubt && model ? model->requestsInDoubt().find(doubt) : nullptr;
        if (entry && entry->basis && entry->basis != intent.basis) {
            if (std::optional<TradeIntent> now = evidence::rebuilt(intent.act, *entry->basis))
                intent = std::move(*now);
        }
        return intent;
    };
    // What shows is this request's doing; not while a like one is on its way,
    // which may have done it and takes its own when answered.
    const auto shown = [&](const TerminalModel& m) {
        return !(doubt && m.requestsInDoubt().likeOnItsWay(doubt)) && weighed().tookEffect(m);
    };
    // The session ended before the account could tell: nothing is said not
    // done; the request stays in doubt for the next sign-in to its account.
    const auto carried = [&]() -> TradeOutcome {
        const QString text = tradetext::sentUnknown(intent.act, intent.what);
        const std::uint64_t watch = doubt ? model->tradeWatch().watch(doubt, std::move(intent), heldBefore, true) : 0;
        return TradeOutcome{TradeOutcome::Kind::notYet, text, watch};
    };
    std::exception_ptr failure;
    std::exception_ptr refusedLate;
    bool installed = false;
    try {
        installed = co_await model->installReply(std::move(request), &refusedLate);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!model)
        co_return TradeOutcome{TradeOutcome::Kind::dropped, {}};
    if (refusedLate) {
        // Refused after its session ended: no longer in doubt, and told where the trader is now.
        settle();
        model->tradeWatch().tell(tradetext::refused(intent, localizedDescription(refusedLate)));
        co_return TradeOutcome{TradeOutcome::Kind::dropped, {}};
    }
    if (!failure) {
        if (!installed)
            co_return carried();
        if (intent.claim)
            intent.claim(*model);
        settle();
        co_return TradeOutcome{TradeOutcome::Kind::done, {}};
    }
    if (ended())
        co_return carried();
    if (isCancellationError(failure)) {
        settle();
        co_return TradeOutcome{TradeOutcome::Kind::dropped, {}};
    }
    if (!outcomeUnknown(failure)) {
        settle();
        QString reason = localizedDescription(failure);
        if (reason.isEmpty())
            reason = QStringLiteral("Request failed.");
        co_return TradeOutcome{TradeOutcome::Kind::refused, reason};
    }

    if (progress)
        progress(tradetext::checking(intent));
    TerminalModel::Confirmation seen =
        co_await model->confirm(shown);
    if (!model)
        co_return TradeOutcome{TradeOutcome::Kind::dropped, {}};
    if (seen == TerminalModel::Confirmation::unknown) {
        if (ended())
            co_return carried();
        if (progress)
            progress(tradetext::unknown(intent));
        // The poll keeps fetching the account; the first state it installs decides.
        const std::uint64_t states = model->statesSeen();
        const CancelTokenPtr never = std::make_shared<CancelToken>();
        for (;;) {
            co_await sleep(never, kWatchMs);
            if (!model)
                co_return TradeOutcome{TradeOutcome::Kind::dropped, {}};
            if (ended())
                co_return carried();
            if (model->statesSeen() != states)
                break;
        }
        seen = shown(*model) ? TerminalModel::Confirmation::tookEffect
                                            : TerminalModel::Confirmation::noEffect;
    }
    weighed();
    if (seen == TerminalModel::Confirmation::tookEffect) {
        // Read before the claim: what it claims is part of what it says.
        const std::optional<QString> verdict = intent.verdict ? intent.verdict(*model) : std::nullopt;
        if (intent.claim)
            intent.claim(*model);
        if (intent.likenessOnly && !heldBefore) {
            // Taken, but never called done: the request may still land, and the watch tells it if it does.
            const QString text = tradetext::alike(intent, false);
            const std::uint64_t watch =
                doubt ? model->tradeWatch().watch(doubt, std::move(intent), heldBefore, false, true) : 0;
            co_return TradeOutcome{TradeOutcome::Kind::notYet, text, watch};
        }
        TradeOutcome outcome =
            heldBefore ? TradeOutcome{TradeOutcome::Kind::mayHave, tradetext::mayHave(intent)}
                       : TradeOutcome{TradeOutcome::Kind::tookEffect, verdict.value_or(tradetext::tookEffect(intent))};
        settle();
        model->tradeWatch().tell(outcome.text);
        co_return outcome;
    }
    // Something like it that another cause could explain is said as it is.
    const std::optional<QString> shows = intent.otherwise ? intent.otherwise(*model) : std::nullopt;
    const QString text = shows.value_or(tradetext::notYet(intent));
    const std::uint64_t watch = doubt ? model->tradeWatch().watch(doubt, std::move(intent), heldBefore) : 0;
    co_return TradeOutcome{TradeOutcome::Kind::notYet, text, watch};
}

namespace evidence {

QString order(const QString& side, double volume, const QString& symbol)
{
    return (side == u"sell" ? QStringLiteral("Sell ") : QStringLiteral("Buy ")) + Fmt::lots(volume) + u' ' + symbol;
}

namespace {

// "the Buy limit 0.10 EURUSD order", of a pending order now or as it was.
template <class Order>
QString pendingWords(const Order& pending)
{
    const QString title = order(pending.side, pending.volume, pending.symbol);
    const qsizetype space = title.indexOf(u' ');
    return QStringLiteral("the ") + title.left(space) + u' ' + pending.kind + title.mid(space) +
           QStringLiteral(" order");
}

} // namespace

QString pendingOrder(const PendingOrder& pending) { return pendingWords(pending); }

Earlier earlier(const TerminalModel& model, const QString& symbol, const QString& side)
{
    const auto weighed = [&](const auto& r) { return r.symbol == symbol && sameSide(r.side, side); };
    Earlier then;
    for (const Position& p : model.positions()) {
        if (weighed(p))
            then.positions.push_back({p.id, p.symbol, p.side, p.volume, p.openedAt});
    }
    for (const PendingOrder& o : model.pending()) {
        if (weighed(o))
            then.pending.push_back({o.id, o.symbol, o.side, o.kind, o.volume});
    }
    for (const Deal& d : model.history()) {
        if (weighed(d))
            then.deals.push_back(d.id);
    }
    then.leftAt = std::int64_t(model.serverNowMs());
    return then;
}

namespace {

// What a request of these terms sent on `before` is checked by.
TradeBasis basisOf(std::optional<OrderSent> order, std::int64_t id, std::optional<double> volume,
                   const Earlier& before)
{
    TradeBasis basis;
    basis.terms.order = std::move(order);
    basis.terms.id = id;
    basis.terms.volume = volume;
    basis.earlier = before;
    return basis;
}

// An Earlier as the checks read it.
struct Then {
    std::vector<Earlier::HeldPosition> positions;
    std::vector<Earlier::HeldOrder> pending;
    QSet<std::int64_t> deals;
    std::optional<std::int64_t> leftAt;

    explicit Then(const Earlier& e)
        : positions(e.positions), pending(e.pending), deals(e.deals.begin(), e.deals.end()), leftAt(e.leftAt)
    {
    }

    // A deal that may be the request's doing: not listed then, and closed
    // after it left (a history that lists an old deal late is no evidence).
    bool fresh(const Deal& d) const { return !deals.contains(d.id) && (!leftAt || d.closedAt >= *leftAt); }
};

// The trader's own close, as the history's "Manual Close" reads it.
bool manualClose(const Deal& d) { return d.reason == u"manual" || d.reason.isEmpty(); }

// A deal that may close (part of) position `p`: the same symbol and side,
// and the same opening time when the deal carries one.
template <class HeldPosition>
bool fits(const Deal& d, const HeldPosition& p)
{
    return d.symbol == p.symbol && sameSide(d.side, p.side) && (!d.openedAt || *d.openedAt == p.openedAt);
}

template <class A, class B>
bool alike(const A& a, const B& b)
{
    return a.symbol == b.symbol && sameSide(a.side, b.side) && near(a.volume, b.volume);
}

// The other known causes of what an account state shows since `before`,
// that every request's evidence is weighed against.
struct Explanations {
    // Pending orders of then that shrank, or are gone unlisted as cancelled,
    // and how much of each may have filled since.
    struct Fill {
        Earlier::HeldOrder order;
        double volume = 0;
    };
    std::vector<Fill> fills;
    // New deals that are no manual close: a stop loss, a take profit, a
    // ladder level, a stop-out, the broker's or a bot's.
    std::vector<Deal> platformCloses;
    // New deals that an earlier position, now smaller or gone, explains.
    std::vector<Deal> ofEarlierPositions;
};

Explanations explanations(const Then& before, const TerminalModel& now)
{
    Explanations found;
    for (const Earlier::HeldOrder& o : before.pending) {
        const bool cancelled = std::any_of(now.orderHistory().begin(), now.orderHistory().end(),
                                           [&](const CancelledOrder& c) { return c.id == o.id; });
        // A partial fill leaves the order listed with less to fill.
        const PendingOrder* left = findId(now.pending(), o.id);
        const double filled = left ? o.volume - left->volume : cancelled ? 0 : o.volume;
        if (filled > 1e-9 * std::max(1.0, o.volume))
            found.fills.push_back({o, filled});
    }
    for (const Deal& d : now.history()) {
        if (before.deals.contains(d.id))
            continue;
        if (!manualClose(d))
            found.platformCloses.push_back(d);
        const bool earlier = std::any_of(before.positions.begin(), before.positions.end(), [&](const auto& p) {
            const Position* left = findId(now.positions(), p.id);
            return fits(d, p) && (!left || left->volume < p.volume - 1e-9 * std::max(1.0, p.volume));
        });
        if (earlier)
            found.ofEarlierPositions.push_back(d);
    }
    return found;
}

// "Take Profit" as a cause: "its take profit", "a Stop Out deal".
QString closedBy(const Deal& d)
{
    if (d.reason == u"sl")
        return QStringLiteral("its stop loss");
    if (d.reason == u"tp")
        return QStringLiteral("its take profit");
    return QStringLiteral("a %1 deal").arg(d.reasonLabel());
}

} // namespace

TradeIntent placing(const TerminalModel& before, OrderSent sent)
{
    const Earlier then = earlier(before, sent.symbol, sent.side);
    return placing(then, std::move(sent));
}

TradeIntent placing(const Earlier& before, OrderSent sent)
{
    TradeBasis basis = basisOf(sent, 0, std::nullopt, before);
    QString what = order(sent.side, sent.volume, sent.symbol);
    QString record = RequestsInDoubt::newOrderRecord(sent.symbol, sent.side, sent.volume);
    struct Sight {
        // The newest record that may be this order, and whether it is a position.
        std::optional<std::pair<bool, std::int64_t>> own;
        // A like position that a fill explains as well: the fill.
        std::optional<Earlier::HeldOrder> fill;
    };
    auto look = [earlier = Then(before), sent = std::move(sent)](const TerminalModel& m) -> Sight {
        const TradeWatch& watch = m.tradeWatch();
        const QSet<std::int64_t> positions = idsOf(earlier.positions);
        // New positions of the order's symbol, side and volume, and those of them that may be the order.
        std::vector<const Position*> like;
        std::vector<const Position*> ours;
        for (const Position& p : m.positions()) {
            if (positions.contains(p.id) || watch.claimed(TradeWatch::Record::position, p.id) || !alike(p, sent))
                continue;
            like.push_back(&p);
            if (nobodysBot(p) && commentAsSent(p.comment, sent.comment))
                ours.push_back(&p);
        }
        // Each fill of the order's volume opens one like position: those no candidate of ours are their first.
        std::size_t filled = 0;
        std::optional<Earlier::HeldOrder> cause;
        for (const Explanations::Fill& f : explanations(earlier, m).fills) {
            const auto opens = sent.volume > 0 ? std::size_t(std::floor(f.volume / sent.volume + 1e-6)) : 0;
            if (opens > 0 && !cause)
                cause = f.order;
            filled += opens;
        }
        const std::size_t others = like.size() - ours.size();
        const std::size_t filledOurs = filled > others ? filled - others : 0;
        Sight sight;
        if (ours.size() > filledOurs) {
            const Position* newest = *std::max_element(
                ours.begin(), ours.end(), [](const Position* a, const Position* b) { return a->id < b->id; });
            sight.own = std::pair(true, newest->id);
            return sight;
        }
        if (!ours.empty())
            sight.fill = cause;
        // A market order opens a position; a pending order may still wait as one.
        if (!sent.price)
            return sight;
        const QSet<std::int64_t> orders = idsOf(earlier.pending);
        for (const PendingOrder& o : m.pending()) {
            const bool kind = !sent.kind || o.kind.compare(*sent.kind, Qt::CaseInsensitive) == 0;
            if (!orders.contains(o.id) && !watch.claimed(TradeWatch::Record::order, o.id) && alike(o, sent) &&
                nobodysBot(o) && commentAsSent(o.comment, sent.comment) && samePrice(o.price, sent.price) && kind &&
                (!sight.own || o.id > sight.own->second))
                sight.own = std::pair(false, o.id);
        }
        return sight;
    };
    TradeIntent intent{std::move(what), TradeAct::place,
                       [look](const TerminalModel& m) { return look(m).own.has_value(); },
                       [look](TerminalModel& m) {
                           if (const auto own = look(m).own)
                               m.tradeWatch().claim(own->first ? TradeWatch::Record::position
                                                               : TradeWatch::Record::order,
                                                    own->second);
                       }};
    intent.otherwise = [look, what = intent.what](const TerminalModel& m) -> std::optional<QString> {
        const Sight sight = look(m);
        if (sight.own || !sight.fill)
            return std::nullopt;
        return tradetext::otherwise({what, TradeAct::place, {}}, QStringLiteral("a new %1 position").arg(what),
                                    QStringLiteral("the fill of ") + pendingWords(*sight.fill));
    };
    intent.record = std::move(record);
    intent.another = QStringLiteral("Send another?");
    intent.basis = std::move(basis);
    // Without a comment nothing tells the order from another client's like it.
    intent.likenessOnly = keptComment(intent.basis->terms.order->comment).isEmpty();
    return intent;
}

namespace {

QString positionWords(const std::optional<Earlier::HeldPosition>& p)
{
    return p ? order(p->side, p->volume, p->symbol) : QStringLiteral("the position");
}

} // namespace

TradeIntent closing(const TerminalModel& before, std::int64_t id, std::optional<double> volume)
{
    const Position* found = findId(before.positions(), id);
    return closing(found ? earlier(before, found->symbol, found->side) : Earlier(), id, volume);
}

TradeIntent closing(const Earlier& before, std::int64_t id, std::optional<double> volume)
{
    const TradeBasis basis = basisOf(std::nullopt, id, volume, before);
    const auto* found = findId(before.positions, id);
    const std::optional<Earlier::HeldPosition> held = found ? std::optional(*found) : std::nullopt;
    const QString whole = positionWords(held);
    const QString record = QStringLiteral("position:") + QString::number(id);
    const Then earlier(before);
    if (volume && held && *volume < held->volume - 1e-9 * std::max(1.0, held->volume)) {
        const double closed = *volume;
        struct Sight {
            // The manual close deal of exactly this close.
            std::optional<std::int64_t> own;
            // What else took part of the position: a deal no manual close.
            std::optional<Deal> other;
        };
        // The position fell by what each deal that fits it took: claimed by
        // another close, or no manual close, that part is another cause's.
        auto look = [held = *held, closed, earlier](const TerminalModel& m) -> Sight {
            Sight sight;
            const Position* now = findId(m.positions(), held.id);
            if (!now)
                return sight;
            double fall = held.volume - now->volume;
            const QSet<std::int64_t> others = [&] {
                QSet<std::int64_t> ids;
                for (const Deal& d : explanations(earlier, m).platformCloses)
                    ids.insert(d.id);
                return ids;
            }();
            std::optional<std::int64_t> candidate;
            for (const Deal& d : m.history()) {
                if (!earlier.fresh(d) || !fits(d, held))
                    continue;
                if (others.contains(d.id)) {
                    fall -= d.volume;
                    sight.other = d;
                } else if (m.tradeWatch().claimed(TradeWatch::Record::deal, d.id)) {
                    fall -= d.volume;
                } else if (!candidate && near(d.volume, closed)) {
                    candidate = d.id;
                }
            }
            if (candidate && near(fall, closed))
                sight.own = candidate;
            return sight;
        };
        TradeIntent intent{Fmt::lots(closed) + QStringLiteral(" of ") + whole, TradeAct::close,
                           [look, id](const TerminalModel& m) {
                               // Gone without it: nothing is left for this close to do.
                               return look(m).own.has_value() || findId(m.positions(), id) == nullptr;
                           },
                           [look](TerminalModel& m) {
                               if (const auto d = look(m).own)
                                   m.tradeWatch().claim(TradeWatch::Record::deal, *d);
                           }};
        intent.verdict = [look, closed, whole](const TerminalModel& m) -> std::optional<QString> {
            if (look(m).own)
                return std::nullopt;
            return QStringLiteral("%1 is closed in full: %2 of it can no longer be closed.")
                .arg(tradetext::opening(whole), Fmt::lots(closed));
        };
        intent.otherwise = [look, held = *held, what = intent.what](const TerminalModel& m) -> std::optional<QString> {
            const Sight sight = look(m);
            const Position* now = findId(m.positions(), held.id);
            if (sight.own || !sight.other || !now)
                return std::nullopt;
            return tradetext::otherwise(
                {what, TradeAct::close, {}},
                QStringLiteral("%1 down to %2").arg(order(held.side, held.volume, held.symbol), Fmt::lots(now->volume)),
                QStringLiteral("a %1 deal of %2").arg(sight.other->reasonLabel(), Fmt::lots(sight.other->volume)));
        };
        intent.record = record;
        intent.another = QStringLiteral("Close another %1?").arg(Fmt::lots(closed));
        intent.basis = basis;
        return intent;
    }
    TradeIntent intent{whole, TradeAct::close, positionGone(id)};
    if (held) {
        // Gone, nothing is left for the close to do; what closed it is told when a deal says.
        intent.verdict = [held = *held, earlier, whole](const TerminalModel& m) -> std::optional<QString> {
            for (const Deal& d : explanations(earlier, m).platformCloses) {
                if (fits(d, held))
                    return QStringLiteral("%1 was closed by %2: the account shows it.")
                        .arg(tradetext::opening(whole), closedBy(d));
            }
            return std::nullopt;
        };
    }
    intent.record = record;
    intent.another = QStringLiteral("Send another close?");
    intent.basis = basis;
    return intent;
}

TradeIntent cancelling(const TerminalModel& before, std::int64_t id)
{
    const PendingOrder* found = findId(before.pending(), id);
    return cancelling(found ? earlier(before, found->symbol, found->side) : Earlier(), id);
}

TradeIntent cancelling(const Earlier& before, std::int64_t id)
{
    const auto* found = findId(before.pending, id);
    const std::optional<Earlier::HeldOrder> held = found ? std::optional(*found) : std::nullopt;
    const QString what = held ? pendingWords(*held) : QStringLiteral("the order");
    // Filled instead: a new position no bot owns and no other request took
    // (or, already closed, such a deal no earlier position explains) of its
    // symbol, side and volume.
    auto fill = [held, earlier = Then(before), id](const TerminalModel& m) -> std::optional<QString> {
        if (!held || findId(m.pending(), id))
            return std::nullopt;
        const QSet<std::int64_t> positions = idsOf(earlier.positions);
        for (const Position& p : m.positions()) {
            if (!positions.contains(p.id) && alike(p, *held) && nobodysBot(p) &&
                !m.tradeWatch().claimed(TradeWatch::Record::position, p.id))
                return QStringLiteral("a %1 position is open.").arg(Fmt::lots(p.volume));
        }
        const Explanations others = explanations(earlier, m);
        for (const Deal& d : m.history()) {
            const bool explained = std::any_of(others.ofEarlierPositions.begin(), others.ofEarlierPositions.end(),
                                               [&](const Deal& e) { return e.id == d.id; });
            if (earlier.fresh(d) && alike(d, *held) && nobodysBot(d) && !explained &&
                !m.tradeWatch().claimed(TradeWatch::Record::deal, d.id))
                return QStringLiteral("its %1 position is already closed.").arg(Fmt::lots(d.volume));
        }
        return std::nullopt;
    };
    // Listed as cancelled; or, where the platform lists none, gone with no fill of it to be seen.
    const auto cancelled = [id, fill](const TerminalModel& m) {
        const bool listed = std::any_of(m.orderHistory().begin(), m.orderHistory().end(),
                                        [id](const CancelledOrder& c) { return c.id == id; });
        return listed || (!findId(m.pending(), id) && !fill(m));
    };
    TradeIntent intent{what, TradeAct::cancel,
                       [cancelled, fill](const TerminalModel& m) { return cancelled(m) || fill(m).has_value(); }};
    intent.verdict = [cancelled, fill, what](const TerminalModel& m) -> std::optional<QString> {
        if (cancelled(m))
            return std::nullopt;
        const std::optional<QString> filled = fill(m);
        if (!filled)
            return std::nullopt;
        return QStringLiteral("%1 was filled before it could be cancelled: %2")
            .arg(tradetext::opening(what), *filled);
    };
    intent.record = QStringLiteral("order:") + QString::number(id);
    intent.another = QStringLiteral("Send another cancel?");
    intent.basis = basisOf(std::nullopt, id, std::nullopt, before);
    return intent;
}

bool grow(TradeBasis& basis, const TerminalModel& now)
{
    Earlier& then = basis.earlier;
    const TradeTerms& terms = basis.terms;
    // The symbol and side the request weighs: its order's, or those of the record it acts on.
    std::optional<std::pair<QString, QString>> of;
    if (terms.order)
        of = std::pair(terms.order->symbol, terms.order->side);
    else if (const auto* p = findId(then.positions, terms.id))
        of = std::pair(p->symbol, p->side);
    else if (const auto* o = findId(then.pending, terms.id))
        of = std::pair(o->symbol, o->side);
    if (!of)
        return false;
    const auto weighed = [&](const auto& r) { return r.symbol == of->first && sameSide(r.side, of->second); };
    const TradeWatch& watch = now.tradeWatch();
    // A pending order of the new order's own terms may be it, unless another request took it.
    const auto mayBeOwn = [&](const PendingOrder& o) {
        const std::optional<OrderSent>& sent = terms.order;
        return sent && sent->price && alike(o, *sent) && samePrice(o.price, sent->price) &&
               (!sent->kind || o.kind.compare(*sent->kind, Qt::CaseInsensitive) == 0) &&
               commentAsSent(o.comment, sent->comment) && nobodysBot(o) &&
               !watch.claimed(TradeWatch::Record::order, o.id);
    };
    bool grew = false;
    for (const PendingOrder& o : now.pending()) {
        if (weighed(o) && !findId(then.pending, o.id) && !mayBeOwn(o)) {
            then.pending.push_back({o.id, o.symbol, o.side, o.kind, o.volume});
            grew = true;
        }
    }
    for (const Position& p : now.positions()) {
        if (weighed(p) && !findId(then.positions, p.id) && watch.claimed(TradeWatch::Record::position, p.id)) {
            then.positions.push_back({p.id, p.symbol, p.side, p.volume, p.openedAt});
            grew = true;
        }
    }
    return grew;
}

std::optional<TradeIntent> rebuilt(TradeAct act, const TradeBasis& basis)
{
    const TradeTerms& terms = basis.terms;
    std::optional<TradeIntent> intent;
    if (act == TradeAct::place && terms.order)
        intent = placing(basis.earlier, *terms.order);
    else if (act == TradeAct::close && !terms.order)
        intent = closing(basis.earlier, terms.id, terms.volume);
    else if (act == TradeAct::cancel && !terms.order)
        intent = cancelling(basis.earlier, terms.id);
    if (intent)
        intent->basis = basis;
    return intent;
}

TradeIntent savingPosition(const Position& position, EditSent sent, std::optional<double> trailDistance)
{
    TradeIntent intent{QStringLiteral("The change to ") + order(position.side, position.volume, position.symbol),
                       TradeAct::save, positionSaved(position.id, std::move(sent), trailDistance)};
    intent.record = QStringLiteral("position:") + QString::number(position.id);
    intent.another = QStringLiteral("Save this change too?");
    return intent;
}

TradeIntent savingPending(const PendingOrder& pending, double price, EditSent sent)
{
    TradeIntent intent{QStringLiteral("The change to ") + pendingOrder(pending), TradeAct::save,
                       pendingSaved(pending.id, price, std::move(sent))};
    intent.record = QStringLiteral("order:") + QString::number(pending.id);
    intent.another = QStringLiteral("Save this change too?");
    return intent;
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

std::function<bool(const TerminalModel&)> pendingGone(std::int64_t id)
{
    return [id](const TerminalModel& m) { return findId(m.pending(), id) == nullptr; };
}

} // namespace evidence

} // namespace velmo

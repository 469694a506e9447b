/*
 * Sends the chart's own requests to the account: a dragged position level, a moved pending order
 * or alert, a picked pending-order level, a close and a cancel. Each commit looks the record up
 * again by id, rounds the price to the chart's digits and drops prices that cannot be sent, builds
 * a TradeIntent and asks mayGo, which may hold the request behind the resend question and replay
 * the same commit on a yes. The request then goes to run(), which drives it detached through
 * drive(), flashes failures other than cancellations and calls a `done` step. The pending-order
 * and alert moves keep their dragged preview until the request ends. ownPreview and previewChanged
 * share a PreviewOwner so that this `done` step clears the preview only while no newer drag has
 * taken it.
 */
#include "chart/ui/ChartCommits.h"

#include "core/APIError.h"
#include "core/AccountState.h"
#include "core/Fmt.h"
#include "core/MarketRecords.h"
#include "core/TerminalModel.h"
#include "core/TradeOutcome.h"
#include "core/detail/ChangeTo.h"
#include "core/RequestsInDoubt.h"
#include "design/VLConfirmSheet.h"
#include "design/VLScrim.h"
#include "trading/AlertRules.h"

#include <QTimer>

#include <algorithm>
#include <cmath>

namespace velmo::chart {

namespace {

// Nothing at or below zero, and nothing that JSON would write as null (which
// the platform reads as "clear the level").
bool sendable(double price) { return std::isfinite(price) && price > 0; }

// Linear search; a record gone since the drag began gives nullopt, and each commit then stops
// without sending.
template <typename Record>
std::optional<Record> byId(const std::vector<Record>& records, std::int64_t id)
{
    const auto found = std::find_if(records.begin(), records.end(), [&](const Record& r) { return r.id == id; });
    if (found == records.end())
        return std::nullopt;
    return *found;
}

// Only the ladder's first level takes the price: {1.10, 1.12} at 1.11 becomes {1.11, 1.12}. An
// absent or empty ladder comes back unchanged.
std::optional<std::vector<TpLevel>> withFirstPrice(std::optional<std::vector<TpLevel>> tps, double price)
{
    if (tps && !tps->empty())
        tps->front().price = price;
    return tps;
}

// Sends a change of a position or pending order. A lost reply is never called
// not saved: what the account shows is the model's notice, what it does not
// show yet is said in the chart's notice while the model's watch follows it.
// True when the change is on the account.
QCoro::Task<bool> changeAccount(QPointer<TerminalModel> model, QPointer<ChartCommits> commits,
                                QCoro::Task<AccountState> request, TradeIntent intent)
{
    // The QPointer lets progress texts that arrive after the commits object is destroyed go
    // nowhere instead of into a dead object.
    TradeProgress progress = [commits](const QString& text) {
        if (commits)
            commits->flash(text);
    };
    const TradeOutcome outcome = co_await runTrade(model, std::move(request), std::move(intent), std::move(progress));
    // Done, took effect and may-have all count as on the account. Refused and not-yet show the
    // outcome's own text. Dropped shows nothing.
    switch (outcome.kind) {
    case TradeOutcome::Kind::done:
    case TradeOutcome::Kind::tookEffect:
    case TradeOutcome::Kind::mayHave:
        co_return true;
    case TradeOutcome::Kind::refused:
    case TradeOutcome::Kind::notYet:
        if (commits)
            commits->flash(outcome.text);
        break;
    case TradeOutcome::Kind::dropped:
        break;
    }
    co_return false;
}

// An absent ladder goes into the intent as an empty vector; the last level field is left default.
TradeIntent positionChange(const Position& p, const LevelRequest& request)
{
    return evidence::savingPosition(p, {request.sl, request.tp, request.tps.value_or(std::vector<TpLevel>{}), {}},
                                    request.trailDistance);
}

TradeIntent pendingChange(const PendingOrder& o, double price, const LevelRequest& request)
{
    return evidence::savingPending(o, price, {request.sl, request.tp, request.tps.value_or(std::vector<TpLevel>{}), {}});
}

// `owner` holds while the alert's preview is still the one this move left.
QCoro::Task<void> replaceAlertAt(QPointer<TerminalModel> model, QPointer<ChartViewModel> chart,
                                 QPointer<ChartCommits> commits, Alert old, QString op, double price,
                                 AwaitScope owner)
{
    // Copied before `old` is moved into replaceAlert below, because the drag check after the await
    // needs the old id.
    const QString symbol = old.symbol;
    const std::int64_t oldId = old.id;
    // Nothing of an ended session is shown; the selection and a line being
    // dragged follow the replacement only on the chart it was moved on.
    AwaitScope session;
    session.session(model);
    AwaitScope sameChart;
    sameChart.alive(chart).same([chart] { return chart ? chart->symbol() : QString(); });
    const TerminalModel::AlertReplacement result =
        co_await model->replaceAlert(std::move(old), symbol, std::move(op), price);
    // Once the session has ended, neither the selection nor the not-removed notice is touched.
    if (!session.current())
        co_return;
    if (sameChart.current()) {
        chart->setSelectedAlertID(result.alert.id);
        // A drag of the same line started meanwhile goes on, on the new alert.
        if (const auto& drag = chart->alertDrag(); drag && drag->id == oldId && !owner.current())
            chart->setAlertDrag(ChartViewModel::AlertDrag{result.alert.id, drag->price});
    }
    // This notice does not depend on the chart check, so it is shown even after the chart has
    // turned to another symbol.
    if (!result.oldRemoved && commits)
        commits->flash(oldAlertNotRemovedText());
}

QCoro::Task<void> setPendingLevel(QPointer<ChartViewModel> chart, std::int64_t orderId, QCoro::Task<bool> reply)
{
    // The order is selected only on the chart it was picked on.
    AwaitScope sameChart;
    sameChart.alive(chart).same([chart] { return chart ? chart->symbol() : QString(); });
    // One await per statement: GCC 12 miscompiles co_await inside a condition.
    const bool installed = co_await std::move(reply);
    // A verdict of not on the account leaves the selection alone.
    if (!installed || !sameChart.current())
        co_return;
    chart->setSelectedPendingID(orderId);
}

} // namespace

// Throws away the verdict. Only setPendingLevel acts on it.
QCoro::Task<void> applyReply(QCoro::Task<bool> reply) { co_await std::move(reply); }

// Example: digits 1, p 0.25 gives scale 10, round(2.5) = 3, so the result is 0.3.
double roundPrice(double p, int digits)
{
    const double scale = std::pow(10.0, double(digits));
    // std::round takes halves away from zero.
    return std::round(p * scale) / scale;
}

// Volume is appended only when it is present and positive, so a zero volume leaves the "V:" part
// out.
QString readoutLine(const Candle& candle, int digits)
{
    const auto price = [&](double v) { return Fmt::price(v, digits); };
    QString text = QStringLiteral("O: ") + price(candle.o) + QStringLiteral("  H: ") + price(candle.h) +
                   QStringLiteral("  L: ") + price(candle.l) + QStringLiteral("  C: ") + price(candle.c);
    if (candle.v && *candle.v > 0)
        text += QStringLiteral("  V: ") + Fmt::grouped(*candle.v);
    return text;
}

// Three cases. A ladder index that lies inside the position's ladder moves that one level and
// sends tp as null. Otherwise an sl drag moves sl. Anything else, including an index outside the
// ladder, sets tp and the ladder's first level together. Example: tpIndex 1 on a three-level
// ladder changes only levels[1].
LevelRequest positionLevelRequest(const Position& p, const ChartViewModel::LevelDrag& drag, double price)
{
    // The sign is tested before the size_t cast, because a negative index would otherwise wrap to
    // a huge value and could never be below size().
    if (drag.tpIndex && p.tps && *drag.tpIndex >= 0 && std::size_t(*drag.tpIndex) < p.tps->size()) {
        std::vector<TpLevel> levels = *p.tps;
        levels[std::size_t(*drag.tpIndex)].price = price;
        return {.sl = p.sl, .tp = std::nullopt, .trailDistance = p.trailDistance, .tps = std::move(levels)};
    }
    if (drag.kind == ChartViewModel::LevelKind::sl)
        return {.sl = price, .tp = p.tp, .trailDistance = p.trailDistance, .tps = p.tps};
    return {.sl = p.sl, .tp = price, .trailDistance = p.trailDistance, .tps = withFirstPrice(p.tps, price)};
}

// Trail distance always goes out empty for orders. A take profit on an order with a ladder moves
// the ladder's first level and keeps tp. Without a ladder, it sets tp.
LevelRequest pendingLevelRequest(const PendingOrder& o, double price, bool isSL)
{
    if (isSL)
        return {.sl = price, .tp = o.tp, .trailDistance = std::nullopt, .tps = o.tps};
    if (o.tps && !o.tps->empty())
        return {.sl = o.sl, .tp = o.tp, .trailDistance = std::nullopt, .tps = withFirstPrice(o.tps, price)};
    return {.sl = o.sl, .tp = price, .trailDistance = std::nullopt, .tps = o.tps};
}

// Example: with bid 1.1000, a price of 1.1000 gives "above" and 1.0990 gives "below".
QString alertDirection(double price, std::optional<double> bid, const QString& currentOp)
{
    if (!bid)
        return currentOp;
    return price >= *bid ? QStringLiteral("above") : QStringLiteral("below");
}

ChartCommits::ChartCommits(TerminalModel& model, ChartViewModel& chart, QObject* parent)
    : QObject(parent), m_model(model), m_chart(chart), m_resend(model)
{
    // Each ask, rewording or withdrawal of the resend question brings its sheet in line.
    connect(&m_resend, &ResendQuestion::changed, this, &ChartCommits::showQuestion);
    // Every change of either drag preview is checked against the preview the last commit left for
    // that kind.
    connect(&chart, &ChartViewModel::pendingDragChanged, this,
            [this] { previewChanged(m_pendingPreview, m_chart.pendingDrag()); });
    connect(&chart, &ChartViewModel::alertDragChanged, this,
            [this] { previewChanged(m_alertPreview, m_chart.alertDrag()); });
}

void ChartCommits::showQuestion()
{
    // The sheet on show goes with the question it asked; a new wording is asked anew.
    if (m_questionSheet)
        VLDesign::VLScrim::dismiss(std::exchange(m_questionSheet, nullptr));
    // The sheet needs a widget parent to sit over. Without one, only questionChanged tells the
    // outside about the question.
    auto* over = qobject_cast<QWidget*>(parent());
    if (m_resend.text() && over) {
        const QPointer<ChartCommits> self(this);
        auto* sheet = VLDesign::VLConfirmSheet::ask(over, tradetext::againTitle(m_resend.act()), *m_resend.text(),
                                                    tradetext::againButton(m_resend.act()), [self](bool send) {
                                                        // The pointer is cleared before answering. If the
                                                        // answer makes the question change again,
                                                        // showQuestion then finds no sheet to dismiss: this
                                                        // one is already closing.
                                                        if (self && self->m_questionSheet) {
                                                            self->m_questionSheet = nullptr;
                                                            self->answerResend(send);
                                                        }
                                                    });
        m_questionSheet = sheet;
    }
    Q_EMIT questionChanged();
}

AwaitScope ChartCommits::ownPreview(PreviewOwner& owner, const ChartViewModel::AlertDrag& drag)
{
    // Remembers the exact preview the commit leaves. Any later difference counts as a newer
    // drag's.
    owner.left = drag;
    AwaitScope scope;
    // The check fails once this object is gone or once previewChanged invalidates the counter.
    scope.alive(this).latest(owner.counter);
    return scope;
}

void ChartCommits::previewChanged(PreviewOwner& owner, const std::optional<ChartViewModel::AlertDrag>& now)
{
    // Once the preview moves off what the commit left, even back to the same
    // value later, it is a new drag's.
    if (now != owner.left) {
        owner.left.reset();
        owner.counter.invalidate();
    }
}

void ChartCommits::commitLevel(const ChartViewModel::LevelDrag& drag)
{
    const std::optional<Position> position = byId(m_model.positions(), drag.posID);
    if (!position)
        return;
    // Rounded before the sendable test, so the test applies to the price that would actually go
    // out.
    const double price = roundPrice(drag.price, m_digits);
    if (!sendable(price))
        return;
    const LevelRequest request = positionLevelRequest(*position, drag, price);
    TradeIntent intent = positionChange(*position, request);
    // The replay captures the drag by value and runs the whole commit again on a yes. It therefore
    // re-reads the position and rebuilds the request from the account as it then is.
    if (!mayGo(intent, [this, drag] { commitLevel(drag); }))
        return;
    run(applyReply(changeAccount(
        &m_model, this,
        m_model.api().modifyPosition(position->id, request.sl, request.tp, request.trailDistance, request.tps, std::nullopt),
        std::move(intent))));
}

void ChartCommits::commitPendingMove(const ChartViewModel::AlertDrag& drag)
{
    const std::optional<PendingOrder> order = byId(m_model.pending(), drag.id);
    const double price = roundPrice(drag.price, m_digits);
    // Unlike a level drag, a failed move clears the preview, so the order's line returns to where
    // the account has it.
    if (!order || !sendable(price)) {
        m_chart.setPendingDrag(std::nullopt);
        return;
    }
    QPointer<ChartViewModel> chart(&m_chart);
    // Only the order price moves; its stop loss, take profit and ladder are sent as they are.
    const LevelRequest request{.sl = order->sl, .tp = order->tp, .trailDistance = std::nullopt, .tps = order->tps};
    TradeIntent intent = pendingChange(*order, price, request);
    if (!mayGo(intent, [this, drag] { commitPendingMove(drag); })) {
        // Nothing is sent until the answer: the order shows where it is.
        m_chart.setPendingDrag(std::nullopt);
        return;
    }
    run(applyReply(changeAccount(
            &m_model, this, m_model.api().modifyPending(order->id, price, order->sl, order->tp, order->tps, std::nullopt),
            std::move(intent))),
        [chart, owner = ownPreview(m_pendingPreview, drag)] {
            if (chart && owner.current())
                chart->setPendingDrag(std::nullopt);
        });
}

void ChartCommits::commitAlertMove(const ChartViewModel::AlertDrag& drag)
{
    const std::optional<Alert> alert = byId(m_model.alerts(), drag.id);
    const double price = roundPrice(drag.price, m_digits);
    if (!alert || !sendable(price)) {
        m_chart.setAlertDrag(std::nullopt);
        return;
    }
    // The direction comes from the current bid of the alert's symbol. Without a quote the alert
    // keeps its own op.
    std::optional<double> bid;
    const auto quote = m_model.quotes().constFind(alert->symbol);
    if (quote != m_model.quotes().constEnd())
        bid = quote->bid;
    QString op = alertDirection(price, bid, alert->op);
    QPointer<ChartViewModel> chart(&m_chart);
    // The same scope is used in two places. Inside the request it decides whether a drag of the
    // old line passes to the new alert; here it decides the preview's clearing.
    const AwaitScope owner = ownPreview(m_alertPreview, drag);
    run(replaceAlertAt(&m_model, chart, this, *alert, std::move(op), price, owner), [chart, owner] {
        if (chart && owner.current())
            chart->setAlertDrag(std::nullopt);
    });
}

void ChartCommits::commitPendLevelSet(std::int64_t orderId, double price, bool isSL)
{
    // The picked price is used as given; this path does not round it.
    const std::optional<PendingOrder> order = byId(m_model.pending(), orderId);
    if (!order || !sendable(price))
        return;
    const LevelRequest request = pendingLevelRequest(*order, price, isSL);
    // The order keeps its own price; only its levels change.
    TradeIntent intent = pendingChange(*order, order->price, request);
    if (!mayGo(intent, [this, orderId, price, isSL] { commitPendLevelSet(orderId, price, isSL); }))
        return;
    // The order is selected only after the account reports the change.
    run(setPendingLevel(&m_chart, order->id,
                        changeAccount(&m_model, this,
                                      m_model.api().modifyPending(order->id, order->price, request.sl, request.tp,
                                                                  request.tps, std::nullopt),
                                      std::move(intent))));
}

void ChartCommits::commitClose(std::int64_t positionId)
{
    TradeIntent intent = evidence::closing(m_model, positionId, std::nullopt);
    if (!mayGo(intent, [this, positionId] { commitClose(positionId); }))
        return;
    run(applyReply(
        changeAccount(&m_model, this, m_model.api().closePosition(positionId, std::nullopt), std::move(intent))));
}

void ChartCommits::commitCancel(std::int64_t orderId)
{
    TradeIntent intent = evidence::cancelling(m_model, orderId);
    if (!mayGo(intent, [this, orderId] { commitCancel(orderId); }))
        return;
    run(applyReply(changeAccount(&m_model, this, m_model.api().cancelPending(orderId), std::move(intent))));
}

void ChartCommits::run(QCoro::Task<void> operation, std::function<void()> done)
{
    // Detached: the frame ends by itself and checks the commits object after the wait.
    AwaitScope session;
    session.session(&m_model);
    drive(QPointer<ChartCommits>(this), std::move(session), std::move(operation), std::move(done));
}

QCoro::Task<void> ChartCommits::drive(QPointer<ChartCommits> self, AwaitScope session, QCoro::Task<void> operation,
                                      std::function<void()> done)
{
    // Any exception is held until after the `self` check, so nothing is flashed through a
    // destroyed object.
    std::exception_ptr failure;
    try {
        co_await std::move(operation);
    } catch (...) {
        failure = std::current_exception();
    }
    // A destroyed commits object also skips `done`.
    if (!self)
        co_return;
    // A failure of an ended session is nobody's to read now.
    if (failure && !isCancellationError(failure) && session.current())
        self->flash(localizedDescription(failure));
    // `done` runs after a failure too, so a preview is released either way.
    if (self && done)
        done();
}

void ChartCommits::flash(const QString& text)
{
    // The signal fires only when the stored notice actually changes. Flashing the text already
    // shown stays silent but still schedules its own clear.
    if (velmo::detail::changeTo(m_notice, std::optional(text)))
        Q_EMIT noticeChanged();
    // Each flash clears only its own text: a newer text keeps its full time.
    auto clear = [self = QPointer<ChartCommits>(this), text] {
        if (!self || self->m_notice != text)
            return;
        self->m_notice.reset();
        Q_EMIT self->noticeChanged();
    };
    // The test hook, when set, takes the place of the single-shot timer.
    if (m_noticeTimer)
        m_noticeTimer(m_noticeDuration, std::move(clear));
    else
        QTimer::singleShot(m_noticeDuration, this, std::move(clear));
}

} // namespace velmo::chart

/*
 * Implements the editor states behind the modify sheets: PositionEditorModel for an open position
 * and PendingEditorModel for a pending order, both built on OrderSheetState, which holds the stop,
 * ladder and comment texts. Each keeps the copy taken when the sheet opened, and start() fills the
 * fields from it. The text methods turn that copy into display strings; the position editor also
 * uses the model's live position and quote. save, close and cancel run their checks, build a
 * TradeIntent and pass it to mayGo with a lambda that re-enters the same method, then set busy and
 * send one API request through run.
 */
#include "trading/OrderEditors.h"

#include "core/APIClient.h"
#include "core/Fmt.h"
#include "core/TerminalModel.h"
#include "trading/TicketCommentField.h"

#include <algorithm>

namespace velmo {

// --- position editor ---

PositionEditorModel::PositionEditorModel(TerminalModel& model, Position opened, QObject* parent)
    : OrderSheetState(model, parent), m_opened(std::move(opened))
{
}

// Input is normalised by Fmt::decimalInput before it is stored; assign emits stateChanged only
// when the stored value actually changes.
void PositionEditorModel::setTrailText(const QString& text) { assign(m_trailText, Fmt::decimalInput(text)); }
void PositionEditorModel::setPartial(double lots) { assign(m_partial, lots); }
void PositionEditorModel::setConfirmingPartial(bool confirming) { assign(m_confirmingPartial, confirming); }

Position PositionEditorModel::live() const
{
    // A linear search by id; when the model no longer lists the position, the copy taken at
    // opening is returned, so the texts still have a position to show.
    for (const Position& p : model().positions()) {
        if (p.id == m_opened.id)
            return p;
    }
    return m_opened;
}

// Empty for a symbol the model has no spec for; closed() and sliderStep() both handle that case.
std::optional<SymbolSpec> PositionEditorModel::spec() const { return model().spec(m_opened.symbol); }
std::optional<Quote> PositionEditorModel::quote() const { return quoteOf(m_opened.symbol); }

bool PositionEditorModel::closed() const
{
    // Closed only when a spec exists and says the market is not open; a missing spec counts as
    // open, so saving is not blocked by it.
    const std::optional<SymbolSpec> s = spec();
    return s && !s->open;
}

// The side is compared in lower case, so "BUY" and "Buy" both match; any other side is treated as
// a sell.
bool PositionEditorModel::isBuy() const { return m_opened.side.toLower() == u"buy"; }

void PositionEditorModel::start()
{
    // The trail field is filled only when the position has a trail distance; otherwise it stays
    // empty.
    startStops(m_opened.sl, m_opened.tp, digits());
    if (m_opened.trailDistance)
        setTrailText(velmo::trailText(*m_opened.trailDistance));
    startLadderAndComment(m_opened.tps, m_opened.comment);
}

void PositionEditorModel::setSlToEntry() { setSlText(velmo::priceText(m_opened.openPrice, digits())); }

// Uses the live volume, so after a partial close the header shows the remaining lots, while
// partialSummary and the slider still use the opened volume.
QString PositionEditorModel::lotsText() const { return Fmt::lots(live().volume) + QStringLiteral(" lots"); }

QString PositionEditorModel::profitText() const
{
    const double pnl = live().pnl;
    // Only a positive result gets a "+" prefix; zero and losses are shown as Fmt::grouped formats
    // them, followed by the account currency.
    return (pnl > 0 ? QStringLiteral("+") : QString()) + Fmt::grouped(pnl) + u' ' + model().currency();
}

PositionEditorModel::Tone PositionEditorModel::profitTone() const
{
    const double pnl = live().pnl;
    // Exactly zero gives the neutral text tone.
    return pnl > 0 ? Tone::up : pnl < 0 ? Tone::down : Tone::text;
}

QString PositionEditorModel::openedText() const
{
    // openedAt is in milliseconds, so it is divided by 1000 to get the seconds the formatter
    // takes.
    return Fmt::tradeStamp().string(static_cast<double>(m_opened.openedAt) / 1000.0);
}

QString PositionEditorModel::openForText(double nowSeconds) const
{
    // For example, openedAt 1,000,000 ms and nowSeconds 1,060 give a 60-second duration.
    return Fmt::duration(nowSeconds - static_cast<double>(m_opened.openedAt) / 1000.0);
}

std::array<PositionEditorModel::PriceCell, 3> PositionEditorModel::priceCells() const
{
    const std::int64_t d = digits();
    const std::optional<Quote> q = quote();
    const QString dash = QStringLiteral("—");
    const bool buy = isBuy();
    // The current cell shows the bid for a buy and the ask for a sell, and the spread is ask minus
    // bid; without a quote both cells show a dash.
    return {PriceCell{QStringLiteral("Open"), Fmt::price(m_opened.openPrice, d)},
            PriceCell{buy ? QStringLiteral("Current (Bid)") : QStringLiteral("Current (Ask)"),
                      q ? Fmt::price(buy ? q->bid : q->ask, d) : dash},
            PriceCell{QStringLiteral("Spread"), q ? Fmt::price(q->ask - q->bid, d) : dash}};
}

QString PositionEditorModel::partialSummary() const
{
    // The negated comparison also catches zero, negative values and NaN, all of which show as
    // "Off".
    if (!(m_partial > 0))
        return QStringLiteral("Off");
    return Fmt::lots(m_partial) + QStringLiteral(" of ") + Fmt::lots(m_opened.volume) + QStringLiteral(" lots");
}

// The minimum of 0.01 keeps the slider range non-empty even if the opened volume is zero.
double PositionEditorModel::sliderMaximum() const { return std::max(0.01, m_opened.volume); }

double PositionEditorModel::sliderStep() const
{
    const std::optional<SymbolSpec> s = spec();
    // Without a spec, or with a lot step below 0.01, the step is 0.01.
    return std::max(0.01, s ? s->lotStep : 0.01);
}

QString PositionEditorModel::closeButtonTitle() const
{
    return QStringLiteral("Close ") + Fmt::lots(m_partial) + QStringLiteral(" Lots");
}

QString PositionEditorModel::confirmTitle() const
{
    return QStringLiteral("Close ") + Fmt::lots(m_partial) + QStringLiteral(" of ") + Fmt::lots(m_opened.volume) +
           u' ' + m_opened.symbol + u'?';
}

QString PositionEditorModel::saveTitle() const
{
    return busy() ? QStringLiteral("Saving…") : QStringLiteral("Save Changes");
}

std::optional<QString> PositionEditorModel::typedProblem() const
{
    // Problems from the base fields are reported first; the trailing-stop text is checked only
    // when they have none.
    if (auto problem = OrderSheetState::typedProblem())
        return problem;
    return unreadableField(m_trailText, QStringLiteral("Trailing stop"));
}

void PositionEditorModel::save()
{
    // The sheet's buttons keep to this too; the check here makes it hold for any caller.
    // A field that does not read is never sent as null: that would remove the stop.
    if (busy() || typedProblem())
        return;
    // Returning false from readLadder ends the save; an empty result skips the ladder check and is
    // sent as an empty ladder.
    std::optional<std::vector<TpLevel>> levels;
    if (!readLadder(levels))
        return;
    const Position now = live();
    if (levels) {
        // The ladder is checked against the live volume and against the bid for a buy or the ask
        // for a sell; without a quote, the check is skipped.
        if (const std::optional<Quote> q = quote()) {
            const QString side = now.side.toLower();
            const double ref = side == u"buy" ? q->bid : q->ask;
            if (std::optional<QString> message = validateTpLadder(side, *levels, ref, now.volume)) {
                setProblem(std::move(message));
                return;
            }
        }
    }
    const std::optional<double> sl = readStrict(slText());
    const std::optional<double> tp = tpSent(levels);
    const std::optional<double> trail = readStrict(m_trailText);
    // The comment sent is whatever TicketCommentField::change derives from the typed text and the
    // opened comment.
    const std::optional<QString> comment = TicketCommentField::change(commentText(), m_opened.comment);
    std::vector<TpLevel> ladder = levels.value_or(std::vector<TpLevel>{});
    TradeIntent intent = evidence::savingPosition(now, {sl, tp, ladder, comment}, trail);
    // When mayGo holds the request back, the lambda later runs save() from the top, so every check
    // repeats against the fields as they are then.
    if (!mayGo(intent, [this] { save(); }))
        return;
    // busy is set and any old problem is cleared before the request is sent; the request always
    // targets the opened id.
    setBusy(true);
    setProblem(std::nullopt);
    run(model().api().modifyPosition(m_opened.id, sl, tp, trail, std::move(ladder), comment), std::move(intent));
}

void PositionEditorModel::close(double volume)
{
    // Only busy is checked here; the volume is passed on as given.
    if (busy())
        return;
    TradeIntent intent = evidence::closing(model(), m_opened.id, volume);
    if (!mayGo(intent, [this, volume] { close(volume); }))
        return;
    setBusy(true);
    setProblem(std::nullopt);
    run(model().api().closePosition(m_opened.id, volume), std::move(intent));
}

// --- pending-order editor ---


PendingEditorModel::PendingEditorModel(TerminalModel& model, PendingOrder opened, QObject* parent)
    : OrderSheetState(model, parent), m_opened(std::move(opened))
{
}

void PendingEditorModel::setPriceText(const QString& text) { assign(m_priceText, Fmt::decimalInput(text)); }

// The pending editor stores no spec, so the digits are looked up from the model on each call.
std::int64_t PendingEditorModel::digits() const { return digitsOf(model().spec(m_opened.symbol)); }
bool PendingEditorModel::isBuy() const { return m_opened.side.toLower() == u"buy"; }
// The kind is compared in lower case; any kind other than "stop" is titled a Limit.
bool PendingEditorModel::isStop() const { return m_opened.kind.toLower() == u"stop"; }

void PendingEditorModel::start()
{
    const std::int64_t d = digits();
    setPriceText(velmo::priceText(m_opened.price, d));
    startStops(m_opened.sl, m_opened.tp, d);
    startLadderAndComment(m_opened.tps, m_opened.comment);
}

QString PendingEditorModel::titleText() const
{
    return m_opened.symbol + (isStop() ? QStringLiteral(" Stop") : QStringLiteral(" Limit"));
}

QString PendingEditorModel::lotsText() const { return Fmt::lots(m_opened.volume) + QStringLiteral(" lots"); }

QString PendingEditorModel::saveTitle() const
{
    return busy() ? QStringLiteral("Saving…") : QStringLiteral("Save Order");
}

bool PendingEditorModel::priceOk() const
{
    // The price must read strictly and be above zero, so both "0" and unreadable text fail.
    const std::optional<double> price = readStrict(m_priceText);
    return price && *price > 0;
}

std::optional<QString> PendingEditorModel::typedProblem() const
{
    // Unlike the position editor, the order price is checked before the base fields.
    if (auto problem = unreadableField(m_priceText, QStringLiteral("Order price")))
        return problem;
    return OrderSheetState::typedProblem();
}

void PendingEditorModel::save()
{
    if (busy() || typedProblem())
        return;
    // A price that does not read ends the save here without setting a problem.
    const std::optional<double> price = readStrict(m_priceText);
    if (!price)
        return;
    std::optional<std::vector<TpLevel>> levels;
    if (!readLadder(levels))
        return;
    if (levels) {
        // The ladder is checked against the order's own entry price and its opened volume, not
        // against a live quote.
        if (std::optional<QString> message =
                validateTpLadder(m_opened.side.toLower(), *levels, *price, m_opened.volume)) {
            setProblem(std::move(message));
            return;
        }
    }
    const std::optional<double> sl = readStrict(slText());
    const std::optional<double> tp = tpSent(levels);
    const std::optional<QString> comment = TicketCommentField::change(commentText(), m_opened.comment);
    std::vector<TpLevel> ladder = levels.value_or(std::vector<TpLevel>{});
    TradeIntent intent = evidence::savingPending(m_opened, *price, {sl, tp, ladder, comment});
    if (!mayGo(intent, [this] { save(); }))
        return;
    setBusy(true);
    setProblem(std::nullopt);
    run(model().api().modifyPending(m_opened.id, *price, sl, tp, std::move(ladder), comment), std::move(intent));
}

void PendingEditorModel::cancel()
{
    if (busy())
        return;
    TradeIntent intent = evidence::cancelling(model(), m_opened.id);
    // As in save, the lambda re-enters cancel, which checks busy again before sending.
    if (!mayGo(intent, [this] { cancel(); }))
        return;
    setBusy(true);
    run(model().api().cancelPending(m_opened.id), std::move(intent));
}

} // namespace velmo

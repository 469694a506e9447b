#include "trading/OrderEditors.h"

#include "core/APIClient.h"
#include "core/Fmt.h"
#include "core/TerminalModel.h"
#include "trading/TicketCommentField.h"

#include <algorithm>

namespace velmo {

namespace {

void replaceLadder(TpLadder& ladder, const std::optional<std::vector<TpLevel>>& levels)
{
    const TpLadder fresh(levels.value_or(std::vector<TpLevel>{}));
    ladder.setRows(fresh.rows());
    ladder.setOn(fresh.on());
}

std::optional<Quote> quoteOf(const TerminalModel& model, const QString& symbol)
{
    const auto it = model.quotes().constFind(symbol);
    if (it == model.quotes().constEnd())
        return std::nullopt;
    return *it;
}

// Reads the ladder; a faulty row becomes the problem and ends the save.
bool readLadder(const TpLadder& ladder, std::optional<std::vector<TpLevel>>& levels, TicketRequestState& sheet)
{
    try {
        levels = ladder.read();
        return true;
    } catch (const TpLadderError& error) {
        sheet.setProblem(error.message());
        return false;
    }
}

} // namespace

// --- position editor ---

PositionEditorModel::PositionEditorModel(TerminalModel& model, Position opened, QObject* parent)
    : TicketRequestState(model, parent), m_opened(std::move(opened))
{
    connect(&m_ladder, &TpLadder::onChanged, this, &PositionEditorModel::stateChanged);
}

template <class T>
void PositionEditorModel::assign(T& field, const T& value)
{
    if (field == value)
        return;
    field = value;
    Q_EMIT stateChanged();
}

void PositionEditorModel::setSlText(const QString& text) { assign(m_slText, Fmt::decimalInput(text)); }
void PositionEditorModel::setTpText(const QString& text) { assign(m_tpText, Fmt::decimalInput(text)); }
void PositionEditorModel::setTrailText(const QString& text) { assign(m_trailText, Fmt::decimalInput(text)); }
void PositionEditorModel::setCommentText(const QString& text) { assign(m_commentText, text); }
void PositionEditorModel::setPartial(double lots) { assign(m_partial, lots); }
void PositionEditorModel::setConfirmingPartial(bool confirming) { assign(m_confirmingPartial, confirming); }

Position PositionEditorModel::live() const
{
    for (const Position& p : model().positions()) {
        if (p.id == m_opened.id)
            return p;
    }
    return m_opened;
}

std::optional<SymbolSpec> PositionEditorModel::spec() const { return model().spec(m_opened.symbol); }
std::optional<Quote> PositionEditorModel::quote() const { return quoteOf(model(), m_opened.symbol); }

bool PositionEditorModel::closed() const
{
    const std::optional<SymbolSpec> s = spec();
    return s && !s->open;
}

bool PositionEditorModel::isBuy() const { return m_opened.side.toLower() == u"buy"; }

void PositionEditorModel::start()
{
    const std::int64_t d = digits();
    if (m_opened.sl)
        setSlText(velmo::priceText(*m_opened.sl, d));
    if (m_opened.tp)
        setTpText(velmo::priceText(*m_opened.tp, d));
    if (m_opened.trailDistance)
        setTrailText(velmo::trailText(*m_opened.trailDistance));
    replaceLadder(m_ladder, m_opened.tps);
    setCommentText(graphemePrefix(m_opened.comment.value_or(QString()), TicketCommentField::maxCharacters));
}

void PositionEditorModel::setSlToEntry() { setSlText(velmo::priceText(m_opened.openPrice, digits())); }

QString PositionEditorModel::lotsText() const { return Fmt::lots(live().volume) + QStringLiteral(" lots"); }

QString PositionEditorModel::profitText() const
{
    const double pnl = live().pnl;
    return (pnl > 0 ? QStringLiteral("+") : QString()) + Fmt::grouped(pnl) + u' ' + model().currency();
}

PositionEditorModel::Tone PositionEditorModel::profitTone() const
{
    const double pnl = live().pnl;
    return pnl > 0 ? Tone::up : pnl < 0 ? Tone::down : Tone::text;
}

QString PositionEditorModel::openedText() const
{
    return Fmt::tradeStamp().string(static_cast<double>(m_opened.openedAt) / 1000.0);
}

QString PositionEditorModel::openForText(double nowSeconds) const
{
    return Fmt::duration(nowSeconds - static_cast<double>(m_opened.openedAt) / 1000.0);
}

std::array<PositionEditorModel::PriceCell, 3> PositionEditorModel::priceCells() const
{
    const std::int64_t d = digits();
    const std::optional<Quote> q = quote();
    const QString dash = QStringLiteral("—");
    const bool buy = isBuy();
    return {PriceCell{QStringLiteral("Open"), Fmt::price(m_opened.openPrice, d)},
            PriceCell{buy ? QStringLiteral("Current (Bid)") : QStringLiteral("Current (Ask)"),
                      q ? Fmt::price(buy ? q->bid : q->ask, d) : dash},
            PriceCell{QStringLiteral("Spread"), q ? Fmt::price(q->ask - q->bid, d) : dash}};
}

QString PositionEditorModel::partialSummary() const
{
    if (!(m_partial > 0))
        return QStringLiteral("Off");
    return Fmt::lots(m_partial) + QStringLiteral(" of ") + Fmt::lots(m_opened.volume) + QStringLiteral(" lots");
}

double PositionEditorModel::sliderMaximum() const { return std::max(0.01, m_opened.volume); }

double PositionEditorModel::sliderStep() const
{
    const std::optional<SymbolSpec> s = spec();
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

void PositionEditorModel::save()
{
    // The sheet's buttons keep to this too; the check here makes it hold for any caller.
    if (busy())
        return;
    std::optional<std::vector<TpLevel>> levels;
    if (!readLadder(m_ladder, levels, *this))
        return;
    const Position now = live();
    if (levels) {
        if (const std::optional<Quote> q = quote()) {
            const QString side = now.side.toLower();
            const double ref = side == u"buy" ? q->bid : q->ask;
            if (std::optional<QString> message = validateTpLadder(side, *levels, ref, now.volume)) {
                setProblem(std::move(message));
                return;
            }
        }
    }
    setBusy(true);
    setProblem(std::nullopt);
    const std::optional<double> sl = readStrict(m_slText);
    const std::optional<double> tp = readStrict(m_tpText);
    const std::optional<double> trail = readStrict(m_trailText);
    const std::optional<QString> comment = TicketCommentField::change(m_commentText, m_opened.comment);
    const bool ladderLevels = levels && !levels->empty();
    const std::optional<double> tpSent = ladderLevels ? std::optional(levels->front().price) : tp;
    run(model().api().modifyPosition(m_opened.id, sl, tpSent, trail, levels.value_or(std::vector<TpLevel>{}),
                                     comment));
}

void PositionEditorModel::close(double volume)
{
    if (busy())
        return;
    setBusy(true);
    setProblem(std::nullopt);
    run(model().api().closePosition(m_opened.id, volume));
}

// --- pending-order editor ---

PendingEditorModel::PendingEditorModel(TerminalModel& model, PendingOrder opened, QObject* parent)
    : TicketRequestState(model, parent), m_opened(std::move(opened))
{
    connect(&m_ladder, &TpLadder::onChanged, this, &PendingEditorModel::stateChanged);
}

template <class T>
void PendingEditorModel::assign(T& field, const T& value)
{
    if (field == value)
        return;
    field = value;
    Q_EMIT stateChanged();
}

void PendingEditorModel::setPriceText(const QString& text) { assign(m_priceText, Fmt::decimalInput(text)); }
void PendingEditorModel::setSlText(const QString& text) { assign(m_slText, Fmt::decimalInput(text)); }
void PendingEditorModel::setTpText(const QString& text) { assign(m_tpText, Fmt::decimalInput(text)); }
void PendingEditorModel::setCommentText(const QString& text) { assign(m_commentText, text); }

std::int64_t PendingEditorModel::digits() const { return digitsOf(model().spec(m_opened.symbol)); }
bool PendingEditorModel::isBuy() const { return m_opened.side.toLower() == u"buy"; }
bool PendingEditorModel::isStop() const { return m_opened.kind.toLower() == u"stop"; }

void PendingEditorModel::start()
{
    const std::int64_t d = digits();
    setPriceText(velmo::priceText(m_opened.price, d));
    if (m_opened.sl)
        setSlText(velmo::priceText(*m_opened.sl, d));
    if (m_opened.tp)
        setTpText(velmo::priceText(*m_opened.tp, d));
    replaceLadder(m_ladder, m_opened.tps);
    setCommentText(graphemePrefix(m_opened.comment.value_or(QString()), TicketCommentField::maxCharacters));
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
    const std::optional<double> price = readStrict(m_priceText);
    return price && *price > 0;
}

void PendingEditorModel::save()
{
    if (busy())
        return;
    const std::optional<double> price = readStrict(m_priceText);
    if (!price)
        return;
    std::optional<std::vector<TpLevel>> levels;
    if (!readLadder(m_ladder, levels, *this))
        return;
    if (levels) {
        if (std::optional<QString> message =
                validateTpLadder(m_opened.side.toLower(), *levels, *price, m_opened.volume)) {
            setProblem(std::move(message));
            return;
        }
    }
    setBusy(true);
    setProblem(std::nullopt);
    const std::optional<double> sl = readStrict(m_slText);
    const std::optional<double> tp = readStrict(m_tpText);
    const bool ladderLevels = levels && !levels->empty();
    const std::optional<double> tpSent = ladderLevels ? std::optional(levels->front().price) : tp;
    const std::optional<QString> comment = TicketCommentField::change(m_commentText, m_opened.comment);
    run(model().api().modifyPending(m_opened.id, *price, sl, tpSent, levels.value_or(std::vector<TpLevel>{}),
                                    comment));
}

void PendingEditorModel::cancel()
{
    if (busy())
        return;
    setBusy(true);
    run(model().api().cancelPending(m_opened.id));
}

} // namespace velmo

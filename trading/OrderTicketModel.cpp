/*
 * The state behind the New Order sheet: the chosen symbol, the side, the volume as a number and as
 * text, and the pending switch, kind and price. configure() seeds these from the symbol it was
 * given, the watchlist, the symbol list, the spec and an optional chart price. The volume methods
 * keep the number and the text in step within the spec's limits. The const helpers derive each
 * line the sheet shows from the spec and quote of the chosen symbol. submit() checks the fields,
 * asks mayGo(), then either posts a pending order or places a market order through run().
 */
#include "trading/OrderTicketModel.h"

#include "core/APIClient.h"
#include "core/Fmt.h"
#include "core/TerminalModel.h"
#include "core/TradeWatch.h"
#include "trading/TicketTextField.h"

#include <cmath>
#include <utility>

namespace velmo {

namespace {

// Fallbacks used while the chosen symbol has no spec.
constexpr double kDefaultStep = 0.01;
constexpr double kDefaultMin = 0.01;
constexpr double kDefaultMax = 100;

// Without a spec, clean() gets no lot limits.
std::optional<TicketTextField::LotLimits> lotLimits(const std::optional<SymbolSpec>& spec)
{
    if (!spec)
        return std::nullopt;
    return TicketTextField::LotLimits{.maxLot = spec->maxLot, .lotStep = spec->lotStep};
}

} // namespace

OrderTicketModel::OrderTicketModel(TerminalModel& model, QString symbol, std::optional<double> initialPrice,
                                   QObject* parent)
    : OrderSheetState(model, parent), m_symbol(std::move(symbol)), m_initialPrice(initialPrice)
{
}

void OrderTicketModel::setChosen(const QString& chosen) { assign(m_chosen, chosen); }
void OrderTicketModel::setSide(const QString& side) { assign(m_side, side); }
void OrderTicketModel::setVolume(double volume) { assign(m_volume, volume); }
void OrderTicketModel::setPending(bool pending) { assign(m_pending, pending); }
void OrderTicketModel::setPendKind(const QString& kind) { assign(m_pendKind, kind); }
void OrderTicketModel::setPriceText(const QString& text) { assign(m_priceText, Fmt::decimalInput(text)); }

// Spec and quote always follow m_chosen. m_symbol only seeds it in configure().
std::optional<SymbolSpec> OrderTicketModel::spec() const { return model().spec(m_chosen); }

std::optional<Quote> OrderTicketModel::quote() const { return quoteOf(m_chosen); }

void OrderTicketModel::configure()
{
    const TerminalModel& m = model();
    QString chosen = m_symbol;
    // Tries the given symbol, then the first watchlist entry, then the first symbol. If all are
    // empty, nothing is chosen and canSubmit() stays false.
    if (chosen.isEmpty() && !m.watchlist().isEmpty())
        chosen = m.watchlist().front();
    if (chosen.isEmpty() && !m.symbols().empty())
        chosen = m.symbols().front().sym;
    setChosen(chosen);

    const std::optional<SymbolSpec> s = spec();
    // Sets the number and its text together, so the entry starts at the minimum lot.
    const double volume = s ? s->minLot : defaultVolume;
    setVolume(volume);
    assign(m_volumeText, Fmt::lots(volume));

    // A missing, zero, negative or NaN price leaves a market order. The `!(p > 0)` form also
    // rejects NaN.
    if (!m_initialPrice || !(*m_initialPrice > 0))
        return;
    const double p = *m_initialPrice;
    setPending(true);
    const std::optional<Quote> q = quote();
    if (q && q->ask > 0)
        setSide(p > q->ask ? QStringLiteral("sell") : QStringLiteral("buy"));
    setPriceText(Fmt::price(p, digits()));
    bool stop = false;
    // For example, a buy at exactly an ask of 1.1000 becomes a stop, and a buy below the ask
    // becomes a limit. A sell at or below the bid becomes a stop.
    if (m_side == u"buy")
        stop = q && q->ask > 0 && p >= q->ask;
    else
        stop = q && q->bid > 0 && q->bid >= p;
    setPendKind(stop ? QStringLiteral("stop") : QStringLiteral("limit"));
}

void OrderTicketModel::adjustVolume(double steps)
{
    const std::optional<SymbolSpec> s = spec();
    const double step = s ? s->lotStep : kDefaultStep;
    const double low = s ? s->minLot : kDefaultMin;
    const double high = s ? s->maxLot : kDefaultMax;
    double v = m_volume;
    // The result is snapped to the step grid. At step 0.01, volume 0.05 plus one step gives
    // round(6)·0.01 = 0.06, and 0.053 also lands on 0.06. A step that is not positive or not
    // finite leaves the volume unsnapped.
    if (step > 0 && std::isfinite(step))
        v = std::round((steps * step + m_volume) / step) * step;
    // A value at or below the minimum becomes exactly the minimum, and a value above the maximum
    // becomes the maximum.
    if (v <= low)
        v = low;
    if (v > high)
        v = high;
    setVolume(v);
    assign(m_volumeText, Fmt::lots(v));
}

void OrderTicketModel::typeVolume(const QString& text)
{
    const std::optional<SymbolSpec> s = spec();
    // The cleaned text is kept even when it does not read. The number then keeps its last readable
    // value.
    const QString cleaned = TicketTextField::clean(text, false, lotLimits(s));
    assign(m_volumeText, cleaned);
    const std::optional<double> v = readStrict(cleaned);
    if (!v)
        return;
    // Over the maximum, both the number and the text are capped. A value below the minimum is left
    // for submit() to raise.
    if (s && *v > s->maxLot) {
        setVolume(s->maxLot);
        assign(m_volumeText, Fmt::lots(s->maxLot));
        return;
    }
    setVolume(*v);
}

bool OrderTicketModel::isClosed() const
{
    const std::optional<SymbolSpec> s = spec();
    // With no spec, the market counts as open.
    return s && !s->open;
}

std::optional<QString> OrderTicketModel::typedProblem() const
{
    if (auto problem = unreadableField(m_volumeText, QStringLiteral("Volume")))
        return problem;
    if (m_pending) {
        if (auto problem = unreadableField(m_priceText, QStringLiteral("Order price")))
            return problem;
    }
    return OrderSheetState::typedProblem();
}

bool OrderTicketModel::canSubmit() const
{
    // `!(m_volume > 0)` also rejects NaN.
    if (m_chosen.isEmpty() || !(m_volume > 0) || isClosed() || typedProblem())
        return false;
    if (m_pending) {
        // typedProblem() only catches text that fails to read. This check also rejects an empty,
        // zero or negative price.
        const std::optional<double> price = readStrict(m_priceText);
        return price && *price > 0;
    }
    return true;
}

std::optional<QString> OrderTicketModel::pendingHint() const
{
    const std::optional<Quote> q = quote();
    if (!m_pending || !q)
        return std::nullopt;
    const bool buy = m_side == u"buy";
    // A buy is measured against the ask, a sell against the bid.
    const QString p = Fmt::price(buy ? q->ask : q->bid, digits());
    if (buy && m_pendKind == u"limit")
        return QStringLiteral("A buy limit must sit below the current ask (") + p + QStringLiteral(").");
    if (buy && m_pendKind == u"stop")
        return QStringLiteral("A buy stop must sit above the current ask (") + p + QStringLiteral(").");
    if (m_side == u"sell" && m_pendKind == u"limit")
        return QStringLiteral("A sell limit must sit above the current bid (") + p + QStringLiteral(").");
    if (m_side == u"sell" && m_pendKind == u"stop")
        return QStringLiteral("A sell stop must sit below the current bid (") + p + QStringLiteral(").");
    return std::nullopt;
}

QString OrderTicketModel::sendTitle() const
{
    // While busy, the title tells the account check apart from the send itself.
    if (busy())
        return checking() ? QStringLiteral("Checking the Account…") : QStringLiteral("Sending…");
    return (m_side == u"buy" ? QStringLiteral("Buy ") : QStringLiteral("Sell ")) + Fmt::lots(m_volume) + u' ' +
           m_chosen;
}

std::optional<QString> OrderTicketModel::fillsLine() const
{
    const std::optional<Quote> q = quote();
    // A pending order does not fill now, so it gets no fill line.
    if (m_pending || !q)
        return std::nullopt;
    return QStringLiteral("Fills now at about ") + Fmt::price(m_side == u"buy" ? q->ask : q->bid, digits());
}

std::optional<QString> OrderTicketModel::limitsLine() const
{
    const std::optional<SymbolSpec> s = spec();
    if (!s)
        return std::nullopt;
    return QStringLiteral("Min ") + Fmt::lots(s->minLot) + QStringLiteral(" · Max ") + Fmt::lots(s->maxLot) +
           QStringLiteral(" · Step ") + Fmt::lots(s->lotStep);
}

QString OrderTicketModel::sidePrice(const QString& side) const
{
    const std::optional<Quote> q = quote();
    if (!q)
        return QStringLiteral("—");
    return Fmt::price(side == u"buy" ? q->ask : q->bid, digits());
}

QString OrderTicketModel::instrumentTitle() const
{
    return m_chosen.isEmpty() ? QStringLiteral("Select Instrument") : m_chosen;
}

QString OrderTicketModel::instrumentName() const
{
    const std::optional<SymbolSpec> s = spec();
    return s ? s->name : QString();
}

nlohmann::json OrderTicketModel::pendingBody(const QString& symbol, const QString& side, const QString& kind,
                                             double price, double volume, std::optional<double> sl,
                                             std::optional<double> tp, const std::optional<std::vector<TpLevel>>& tps,
                                             const std::optional<QString>& comment)
{
    // The optional stops, ladder and comment are added only when present.
    nlohmann::json body{{"type", "pending"},   {"symbol", symbol.toStdString()}, {"side", side.toStdString()},
                        {"pendKind", kind.toStdString()}, {"limitPrice", price}, {"volume", volume}};
    if (sl)
        body["sl"] = *sl;
    if (tp)
        body["tp"] = *tp;
    if (tps)
        body["tps"] = APIClient::ladderJson(*tps);
    if (comment)
        body["comment"] = comment->toStdString();
    return body;
}

void OrderTicketModel::submit()
{
    // The send button waits for every field to read and for the request
    // before to end; so does any other caller.
    if (busy() || typedProblem())
        return;
    const std::optional<SymbolSpec> s = spec();
    // A closed market becomes the shown problem instead of a silent refusal.
    if (s && !s->open) {
        setProblem(QStringLiteral("Market is closed for ") + m_chosen + u'.');
        return;
    }
    if (s) {
        // Clamps the volume as adjustVolume() does: at or below the minimum goes to the minimum,
        // above the maximum goes to the maximum.
        if (m_volume <= s->minLot)
            setVolume(s->minLot);
        if (m_volume > s->maxLot)
            setVolume(s->maxLot);
    }
    std::optional<std::vector<TpLevel>> levels;
    // A faulty ladder row is already set as the problem, so nothing is sent.
    if (!readLadder(levels))
        return;
    const std::optional<double> sl = readStrict(slText());
    const std::optional<double> tp = tpSent(levels);
    // The ladder is checked against the order price when pending, else against the side's ask or
    // bid. With neither available, the ladder check is skipped.
    std::optional<double> reference;
    if (m_pending) {
        reference = readStrict(m_priceText);
    } else if (const std::optional<Quote> q = quote()) {
        reference = m_side == u"buy" ? q->ask : q->bid;
    }
    if (levels && reference) {
        if (std::optional<QString> message = validateTpLadder(m_side, *levels, *reference, m_volume)) {
            setProblem(std::move(message));
            return;
        }
    }
    std::optional<QString> comment;
    // An empty trimmed comment sends no comment.
    if (QString cut = APIClient::commentText(commentText()); !cut.isEmpty())
        comment = std::move(cut);
    // Asked before anything is shown busy: the answer sends it afresh.
    if (!mayGo(evidence::placing(model(), {m_chosen, m_side, m_volume, comment, std::nullopt, std::nullopt}),
               [this] { submit(); }))
        return;
    // Clears an earlier problem only once the question is past.
    setProblem(std::nullopt);
    setBusy(true);

    evidence::OrderSent sent{m_chosen, m_side, m_volume, comment, std::nullopt, std::nullopt};
    if (m_pending) {
        const std::optional<double> price = readStrict(m_priceText);
        // Empty price text passes typedProblem() but fails to read here, so the busy state is
        // undone.
        if (!price) {
            setProblem(QStringLiteral("Enter an order price."));
            setBusy(false);
            return;
        }
        nlohmann::json body =
            pendingBody(m_chosen, m_side, m_pendKind, *price, m_volume, sl, tp, levels, comment);
        // Only a pending send records the kind and price.
        sent.kind = m_pendKind;
        sent.price = *price;
        run(model().api().post<AccountState>(QStringLiteral("/client/orders"), std::move(body), true),
            evidence::placing(model(), std::move(sent)));
    } else {
        // A market order carries the same stops, ladder and comment through placeMarketOrder().
        run(model().api().placeMarketOrder(m_chosen, m_side, m_volume, sl, tp, std::nullopt, levels, comment),
            evidence::placing(model(), std::move(sent)));
    }
}

} // namespace velmo

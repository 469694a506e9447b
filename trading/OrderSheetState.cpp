/*
 * Holds the stop-loss, take-profit and comment texts and the take-profit ladder that the ticket
 * and both editors share, on top of the request state. Each setter goes through assign(), so
 * stateChanged() fires only on a real change, and the ladder's own signals are relayed as that
 * same signal. typedProblem() and shownProblem() decide what the problem line shows. The start
 * helpers seed an editor as it opens, and readLadder() and tpSent() give the values a send uses.
 */
#include "trading/OrderSheetState.h"

#include "core/Fmt.h"
#include "core/Graphemes.h"
#include "core/TerminalModel.h"
#include "trading/TicketCommentField.h"

namespace velmo {

OrderSheetState::OrderSheetState(TerminalModel& model, QObject* parent) : TicketRequestState(model, parent)
{
    // Switching the ladder on or off is relayed like any typed edit, so a sheet following
    // stateChanged() redraws on it.
    connect(&m_ladder, &TpLadder::onChanged, this, &OrderSheetState::stateChanged);
    // Rows entered on the ladder decide whether the typed take profit counts.
    connect(&m_ladder, &TpLadder::rowsChanged, this, &OrderSheetState::stateChanged);
}

void OrderSheetState::setSlText(const QString& text) { assign(m_slText, Fmt::decimalInput(text)); }
void OrderSheetState::setTpText(const QString& text) { assign(m_tpText, Fmt::decimalInput(text)); }
void OrderSheetState::setCommentText(const QString& text) { assign(m_commentText, text); }

std::optional<QString> OrderSheetState::typedProblem() const
{
    // Stop loss is checked first, so when both stop texts fail to read, the stop loss is the one
    // named.
    if (auto problem = unreadableField(m_slText, QStringLiteral("Stop loss")))
        return problem;
    // Levels entered on the ladder take the place of the typed take profit.
    if (!m_ladder.entered())
        return unreadableField(m_tpText, QStringLiteral("Take profit"));
    return std::nullopt;
}

std::optional<QString> OrderSheetState::shownProblem() const
{
    if (auto typed = typedProblem())
        return typed;
    return problem();
}

std::optional<Quote> OrderSheetState::quoteOf(const QString& symbol) const
{
    const auto& quotes = model().quotes();
    const auto it = quotes.constFind(symbol);
    if (it == quotes.constEnd())
        return std::nullopt;
    return *it;
}

void OrderSheetState::startStops(std::optional<double> sl, std::optional<double> tp, std::int64_t digits)
{
    if (sl)
        setSlText(priceText(*sl, digits));
    if (tp)
        setTpText(priceText(*tp, digits));
}

void OrderSheetState::startLadderAndComment(const std::optional<std::vector<TpLevel>>& levels,
                                            const std::optional<QString>& comment)
{
    // Building a throwaway ladder and copying its rows and switch into m_ladder keeps the same
    // object, and with it the connections made in the constructor.
    const TpLadder fresh(levels.value_or(std::vector<TpLevel>{}));
    m_ladder.setRows(fresh.rows());
    m_ladder.setOn(fresh.on());
    // A missing comment becomes empty text, and a long one is cut to the field's grapheme limit.
    setCommentText(graphemePrefix(comment.value_or(QString()), TicketCommentField::maxCharacters));
}

bool OrderSheetState::readLadder(std::optional<std::vector<TpLevel>>& levels)
{
    // A faulty row throws TpLadderError. `levels` is then left as the caller passed it.
    try {
        levels = m_ladder.read();
        return true;
    } catch (const TpLadderError& error) {
        setProblem(error.message());
        return false;
    }
}

std::optional<double> OrderSheetState::tpSent(const std::optional<std::vector<TpLevel>>& levels) const
{
    // A ladder with one or more levels wins. A missing or empty ladder falls back to the typed
    // take profit, which gives nullopt when it does not read.
    if (levels && !levels->empty())
        return levels->front().price;
    return readStrict(m_tpText);
}

} // namespace velmo

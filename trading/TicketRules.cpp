/*
 * Holds the shared rules of the order sheets and the request state behind them. Typed numbers are
 * read strictly; prices use Fmt; trailing distances are written in plain decimals.
 * TicketRequestState::run wraps a request in runTrade and hands it to drive(), a detached
 * coroutine that reaches the sheet only through a QPointer. Once the outcome arrives, drive clears
 * checking, then either asks for dismissal or sets the problem (and, for notYet, stores a watch
 * id), and finally clears busy. A later TradeWatch::ended for that stored id closes the sheet if
 * it is idle.
 */
#include "trading/TicketRules.h"

#include "core/APIError.h"
#include "core/Fmt.h"
#include "core/TerminalModel.h"
#include "core/RequestsInDoubt.h"
#include "core/TradeWatch.h"
#include "core/detail/ChangeTo.h"

#include <array>
#include <charconv>
#include <cmath>
#include <string_view>

namespace velmo {

// The length cap comes before parsing, so an over-long paste is refused without reading it.
std::optional<double> readStrict(const QString& text)
{
    // A field holds a price or a lot size: anything this long is no number.
    if (text.size() > 64)
        return std::nullopt;
    return Fmt::readTyped(text);
}

std::optional<QString> unreadableField(const QString& text, const QString& field)
{
    // An empty field is not "not a number"; callers deal with emptiness on their own.
    if (text.isEmpty() || readStrict(text))
        return std::nullopt;
    return field + QStringLiteral(" is not a number.");
}

QString priceText(double price, std::int64_t digits) { return Fmt::price(price, digits); }

// Example: 1234567 becomes "1.23457e+06" in scientific form, which reads back as 1234570 with
// exponent 6 and 0 decimals, giving "1234570". 1e-05 becomes "1.00000e-05", with exponent -5 and
// 10 decimals, giving "0.0000100000" and, after trimming, "0.00001".
QString trailText(double distance)
{
    if (!std::isfinite(distance))
        return {};
    if (distance == 0)
        return QStringLiteral("0");
    // Six significant digits, then written out in plain decimals.
    std::array<char, 64> sci{};
    auto [end, ec] = std::to_chars(sci.data(), sci.data() + sci.size(), distance, std::chars_format::scientific, 5);
    if (ec != std::errc())
        return {};
    double rounded = 0;
    std::from_chars(sci.data(), end, rounded);
    const int exponent = static_cast<int>(std::floor(std::log10(std::fabs(rounded))));
    const int decimals = std::max(0, 5 - exponent);
    // A subnormal distance needs about 330 fixed characters, which fits in 400.
    std::array<char, 400> plain{};
    auto [plainEnd, plainEc] =
        std::to_chars(plain.data(), plain.data() + plain.size(), rounded, std::chars_format::fixed, decimals);
    if (plainEc != std::errc())
        return {};
    QString text = QString::fromLatin1(plain.data(), plainEnd - plain.data());
    // Zeros are trimmed only after a point, so "1234570" keeps its last digit.
    if (text.contains(u'.')) {
        while (text.endsWith(u'0'))
            text.chop(1);
        if (text.endsWith(u'.'))
            text.chop(1);
    }
    return text;
}

std::int64_t digitsOf(const std::optional<SymbolSpec>& spec) { return spec ? spec->digits : 5; }

TicketRequestState::TicketRequestState(TerminalModel& model, QObject* parent)
    : QObject(parent), m_model(&model), m_resend(model)
{
    connect(&m_resend, &ResendQuestion::changed, this, &TicketRequestState::questionChanged);
    // Any end of the watched request clears m_watch; only a shown request closes the sheet, and
    // only while no newer request keeps it busy.
    connect(&model.tradeWatch(), &TradeWatch::ended, this, [this](std::uint64_t id, bool shown) {
        if (id != m_watch)
            return;
        m_watch = 0;
        // Found after all: the sheet ends as a reply would have ended it.
        if (shown && !m_busy)
            Q_EMIT dismissRequested();
    });
}

void TicketRequestState::setBusy(bool busy)
{
    if (detail::changeTo(m_busy, busy))
        Q_EMIT busyChanged(busy);
}

void TicketRequestState::setProblem(std::optional<QString> problem)
{
    if (detail::changeTo(m_problem, std::move(problem)))
        Q_EMIT problemChanged();
}

void TicketRequestState::run(QCoro::Task<AccountState> request, TradeIntent intent)
{
    const QPointer<TicketRequestState> self(this);
    // The progress callback holds a QPointer, so it does nothing once the sheet is deleted;
    // otherwise the lost-reply check shows as the problem with checking set.
    TradeProgress progress = [self](const QString& text) {
        if (!self)
            return;
        self->m_checking = true;
        self->setProblem(text);
    };
    // Detached: the frame ends by itself and re-checks the sheet after the wait.
    drive(self, runTrade(m_model, std::move(request), std::move(intent), std::move(progress)));
}

// Static and given a QPointer, so the coroutine never touches a deleted sheet after the await.
QCoro::Task<void> TicketRequestState::drive(QPointer<TicketRequestState> sheet, QCoro::Task<TradeOutcome> outcome)
{
    TradeOutcome result;
    try {
        result = co_await std::move(outcome);
    } catch (...) {
        // An exception becomes a refusal, so busy is still cleared and the reason shown.
        result = {TradeOutcome::Kind::refused, localizedDescription(std::current_exception())};
    }
    if (!sheet)
        co_return;
    sheet->m_checking = false;
    switch (result.kind) {
    case TradeOutcome::Kind::done:
    case TradeOutcome::Kind::dropped:    // the session it belonged to is over
    case TradeOutcome::Kind::tookEffect: // the account shows it: told as a notice
    case TradeOutcome::Kind::mayHave:
        Q_EMIT sheet->dismissRequested();
        // A slot of dismissRequested may delete the sheet, so it is checked again before setBusy.
        if (!sheet)
            co_return;
        break;
    case TradeOutcome::Kind::notYet:
        // Kept for the TradeWatch::ended handler set up in the constructor.
        sheet->m_watch = result.watch;
        sheet->setProblem(result.text);
        break;
    case TradeOutcome::Kind::refused:
        sheet->setProblem(result.text);
        break;
    }
    // Runs after the problem is set, so the problem is already in place when busyChanged(false) is
    // emitted.
    sheet->setBusy(false);
}

} // namespace velmo

#pragma once
// What the three order sheets share beneath their widgets: the strict reading
// of typed numbers, the texts the editors start from, and the request state
// (busy, problem, dismiss) with the one way a trading request is run.
#include "core/AccountState.h"
#include "core/MarketRecords.h"
#include "core/ResendQuestion.h"
#include "core/TradeOutcome.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <QCoroTask>

#include <cstdint>
#include <functional>
#include <optional>

namespace velmo {

class APIClient;
class TerminalModel;

// The whole text as one decimal number, in any script's digits (Fmt::readTyped):
// an empty text, a lone point, a blank or anything left over give none. Zero
// and negative numbers read.
std::optional<double> readStrict(const QString& text);
// "<field> is not a number." when `text` holds something that does not read;
// none for an empty or readable text. A field that shows text is never sent
// as if it were empty or held its last good value.
std::optional<QString> unreadableField(const QString& text, const QString& field);
// A price with `digits` decimals, as the editors fill their fields.
QString priceText(double price, std::int64_t digits);
// A trailing distance: six significant digits, never in exponent form, so the
// decimal field keeps the number (1e-05 -> "0.00001", 1234567 -> "1234570").
QString trailText(double distance);
// The instrument's price digits, 5 without an instrument.
std::int64_t digitsOf(const std::optional<SymbolSpec>& spec);

// The request half of an order sheet. A request sets busy and clears the
// problem; its reply is installed in the model and asks the sheet to close;
// a refusal lands in problem. A request whose reply was lost keeps the sheet
// busy while the account is checked (runTrade): when the account shows it,
// the sheet closes as a reply would close it (the model tells the notice);
// when it does not, problem says so and the sheet is ready again, and should
// the account show it later while the sheet is still open and idle, the
// sheet closes then. The request outlives the sheet: a reply that comes
// after the sheet is gone is still installed, unless the session it belongs
// to has ended meanwhile. A request like one still in doubt (the model's
// register) is sent only once the trader has answered a question for it; a
// question whose doubt is settled meanwhile is withdrawn.
class TicketRequestState : public QObject {
    Q_OBJECT
public:
    explicit TicketRequestState(TerminalModel& model, QObject* parent = nullptr);

    TerminalModel& model() const { return *m_model; }
    bool busy() const { return m_busy; }
    void setBusy(bool busy);
    const std::optional<QString>& problem() const { return m_problem; }
    void setProblem(std::optional<QString> problem);
    // While busy: the reply was lost and the account is being looked at.
    bool checking() const { return m_checking; }

    // The question put before sending a request like one still in doubt:
    // "The first Buy 0.10 EURUSD may still be placed. Send another?"
    const std::optional<QString>& resendQuestion() const { return m_resend.text(); }
    // What the question would send, for its sheet's title and button.
    TradeAct questionAct() const { return m_resend.act(); }
    // The trader's answer: yes sends the request after all, no leaves the sheet as it is.
    void answerResend(bool send) { m_resend.answer(send); }

Q_SIGNALS:
    void busyChanged(bool busy);
    void problemChanged();
    void questionChanged();
    // A request went through: the presenter closes the sheet.
    void dismissRequested();

protected:
    // Starts `request` (already running) and returns at once.
    void run(QCoro::Task<AccountState> request, TradeIntent intent);
    // Whether `intent` may go now: no like request is in doubt, or the
    // trader has just said yes to it. Otherwise asks, and `again` runs on a
    // yes (the control's own send, which reads its fields afresh).
    bool mayGo(const TradeIntent& intent, std::function<void()> again) { return m_resend.mayGo(intent, std::move(again)); }

private:

    static QCoro::Task<void> drive(QPointer<TicketRequestState> sheet, QCoro::Task<TradeOutcome> outcome);

    TerminalModel* m_model;
    bool m_busy = false;
    bool m_checking = false;
    std::optional<QString> m_problem;
    // The last request whose lost reply the account did not show, while the
    // model's TradeWatch follows it; 0 otherwise.
    std::uint64_t m_watch = 0;
    ResendQuestion m_resend;
};

} // namespace velmo

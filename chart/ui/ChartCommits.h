#pragma once
// The chart's requests to the account: a dragged stop loss, take profit or
// ladder level, a moved pending order or alert, a picked pending-order level.
// Each looks up the current record, sends, installs the returned account state
// and reports a failure in the chart's notice for three seconds. A change of a
// position or pending order whose reply is lost is checked against the account
// as the order sheets check theirs, and never reported as not saved. A
// request like one still in doubt on the account (the model's register) goes
// only after the trader says yes to a question, shown over the chart.
#include "chart/model/ChartViewModel.h"
#include "core/AccountState.h"
#include "core/AwaitScope.h"
#include "core/MarketRecords.h"
#include "core/ResendQuestion.h"
#include "core/TradeOutcome.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QWidget>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>
#include <vector>

namespace velmo {
class TerminalModel;
} // namespace velmo

namespace velmo::chart {

// p rounded to `digits` decimals, halves away from zero.
double roundPrice(double p, int digits);
// The bar readout: "O: …  H: …  L: …  C: …" and "  V: …" when there is volume.
QString readoutLine(const Candle& candle, int digits);

// Awaits a request's verdict (true: it is on the account) for ChartCommits::run().
QCoro::Task<void> applyReply(QCoro::Task<bool> reply);

// The fields of a position or pending-order modify request. Empty optionals
// go out as null; `tps` absent leaves out the "tps" key.
struct LevelRequest {
    std::optional<double> sl;
    std::optional<double> tp;
    std::optional<double> trailDistance;
    std::optional<std::vector<TpLevel>> tps;
    bool operator==(const LevelRequest&) const = default;
};
// What a drag of `drag` to the rounded price `price` asks of position `p`.
LevelRequest positionLevelRequest(const Position& p, const ChartViewModel::LevelDrag& drag, double price);
// What a picked stop loss (isSL) or take profit at `price` asks of order `o`.
LevelRequest pendingLevelRequest(const PendingOrder& o, double price, bool isSL);
// "above" when the price is at or above the bid, else "below"; without a bid the alert's own op.
QString alertDirection(double price, std::optional<double> bid, const QString& currentOp);

class ChartCommits : public QObject {
    Q_OBJECT
public:
    ChartCommits(TerminalModel& model, ChartViewModel& chart, QObject* parent = nullptr);

    void setDigits(int digits) { m_digits = digits; }
    int digits() const { return m_digits; }

    void commitLevel(const ChartViewModel::LevelDrag& drag);
    void commitPendingMove(const ChartViewModel::AlertDrag& drag);
    void commitAlertMove(const ChartViewModel::AlertDrag& drag);
    void commitPendLevelSet(std::int64_t orderId, double price, bool isSL);
    // Closes a position or cancels a pending order, checked against the
    // account as a change is when its reply is lost.
    void commitClose(std::int64_t positionId);
    void commitCancel(std::int64_t orderId);

    // Runs `operation` to its end on the main thread; a failure other than a
    // cancellation is flashed. `done` runs afterwards either way (while the
    // commits object lives). The operation must re-check what it touches
    // after its own awaits.
    void run(QCoro::Task<void> operation, std::function<void()> done = {});

    // Shows `text` as the notice; it goes after the notice duration unless a
    // newer text replaced it.
    void flash(const QString& text);
    const std::optional<QString>& notice() const { return m_notice; }

    // The question put before a request like one still in doubt ("The first
    // close of Buy 0.3 EURUSD may still go through. Send another close?");
    // withdrawn when that doubt is settled first.
    const std::optional<QString>& resendQuestion() const { return m_resend.text(); }
    // The trader's answer: yes sends the request, no drops it.
    void answerResend(bool send) { m_resend.answer(send); }
    // Tests shorten the three seconds.
    void setNoticeDuration(std::chrono::milliseconds duration) { m_noticeDuration = duration; }
    // Runs `clear` once `after` has passed; a timer on this object unless a
    // test steps the notice's time itself.
    using NoticeTimer = std::function<void(std::chrono::milliseconds after, std::function<void()> clear)>;
    void setNoticeTimer(NoticeTimer timer) { m_noticeTimer = std::move(timer); }

Q_SIGNALS:
    void noticeChanged();
    void questionChanged();

private:
    // Whether `intent` may go now; else asks, and `again` sends on a yes.
    bool mayGo(const TradeIntent& intent, std::function<void()> again) { return m_resend.mayGo(intent, std::move(again)); }
    // The question was asked, worded anew or withdrawn: its sheet follows.
    void showQuestion();

    static QCoro::Task<void> drive(QPointer<ChartCommits> self, AwaitScope session, QCoro::Task<void> operation,
                                   std::function<void()> done);
    // A dropped line's preview stays until its request ends, and then goes
    // only if it is still the one that commit left: a newer drag of the line
    // (or a newer commit) owns it from then on.
    struct PreviewOwner {
        RequestCounter counter;
        std::optional<ChartViewModel::AlertDrag> left;
    };
    // Takes the preview `drag` for a commit; the check holds while it is still that commit's.
    AwaitScope ownPreview(PreviewOwner& owner, const ChartViewModel::AlertDrag& drag);
    static void previewChanged(PreviewOwner& owner, const std::optional<ChartViewModel::AlertDrag>& now);

    TerminalModel& m_model;
    ChartViewModel& m_chart;
    int m_digits = 5;
    std::optional<QString> m_notice;
    std::chrono::milliseconds m_noticeDuration{3000};
    NoticeTimer m_noticeTimer;
    PreviewOwner m_pendingPreview;
    PreviewOwner m_alertPreview;
    ResendQuestion m_resend;
    QPointer<QWidget> m_questionSheet;
};

} // namespace velmo::chart

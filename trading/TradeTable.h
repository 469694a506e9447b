#pragma once
// The Trade tab: open positions, then pending orders, one painted row each,
// live, with Modify / Close / Cancel. Close and Cancel go to the platform and
// install the account state that comes back; a refusal, or a lost reply the
// account does not show yet, is reported through actionFailed() and the row
// stays; a lost reply the account shows ends with actionSettled() (the model
// tells the notice). A close or cancel like one still in doubt (the model's
// register) is asked about first; the question goes if that doubt settles.
#include "core/ResendQuestion.h"
#include "core/TradeOutcome.h"
#include "trading/PanelTableView.h"

#include "design/VLConfirmSheet.h"

#include <QPointer>

#include <QTimer>

#include <functional>

namespace velmo {

class TerminalModel;

class TradeTable : public PanelTableView {
    Q_OBJECT
public:
    TradeTable(TerminalModel& model, std::function<void(const Position&)> onModify,
               std::function<void(const PendingOrder&)> onModifyOrder, std::vector<Column> columns,
               QWidget* parent = nullptr);

    // What a row shows: a caption, a position or an order (index into the model's list).
    struct RowRef {
        enum class Kind { positionsCaption, position, ordersCaption, order };
        Kind kind;
        int index;
    };
    RowRef rowRef(int row) const;
    std::int64_t digitsFor(const QString& symbol) const;
    // The close and cancel requests, as the row buttons start them.
    void closePosition(std::int64_t id);
    void cancelOrder(std::int64_t id);
    // The question before a close or cancel like one still in doubt, while it shows.
    VLDesign::VLConfirmSheet* resendQuestion() const { return m_question; }
    // One duration tick: repaints the duration column of the rows in view.
    void tick();
    // The duration tick's timer: it runs only while a position is listed.
    const QTimer& durationClock() const { return m_clock; }
    // The clock the durations are measured with, in seconds since 1970; the
    // system clock unless set. A still picture sets a fixed one.
    void setClock(std::function<double()> nowSeconds);

Q_SIGNALS:
    void actionStarted();
    void actionFailed(const QString& message);
    // A request whose reply was lost turned out done: the line it left goes.
    void actionSettled();

protected:
    int rows() const override;
    std::optional<QString> sectionTitle(int row) const override;
    std::vector<CellText> rowCells(int row) const override;
    std::vector<RowButtonSpec> rowButtons(int row) const override;
    QString rowId(int row) const override;
    QString emptyText() const override;
    void buttonPressed(int row, int button) override;
    void rowMenu(int row, QPoint globalPos) override;

private:
    bool marketOpen(const QString& symbol) const;
    void send(bool close, std::int64_t id);
    // The question was asked, worded anew or withdrawn: its sheet follows.
    void showQuestion();

    TerminalModel& m_model;
    std::function<void(const Position&)> m_onModify;
    std::function<void(const PendingOrder&)> m_onModifyOrder;
    QTimer m_clock;
    std::function<double()> m_nowSeconds;
    ResendQuestion m_resend;
    QPointer<VLDesign::VLConfirmSheet> m_question;
};

} // namespace velmo

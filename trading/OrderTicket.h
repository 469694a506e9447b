#pragma once
// The "New Order" sheet: a self-contained widget the shell presents over the
// window. It shows and edits an OrderTicketModel; the close button and a
// successful send ask the presenter to close it (dismissRequested()).
#include "trading/OrderTicketModel.h"

#include <QPointer>
#include <QWidget>

#include <optional>

class QLabel;
class QLineEdit;

namespace VLDesign {
class VLModal;
class VLSwitch;
class WebSegmented;
} // namespace VLDesign

namespace velmo {

class InstrumentChooser;
class MarketClosedNotice;
class TicketCommentField;
class TicketProblem;
class TicketRow;
class TicketTextField;
class TpLadderCard;

namespace detail {
class AnchoredPanel;
class ClickableCard;
class DealButton;
class FilledButton;
class StepButton;
} // namespace detail

class OrderTicket : public QWidget {
    Q_OBJECT
public:
    static constexpr qreal sheetWidth = 440;

    // `model` must outlive the sheet. Sets itself up (configure()) at once:
    // every opening builds a fresh sheet.
    OrderTicket(TerminalModel& model, const QString& symbol, std::optional<double> initialPrice,
                QWidget* parent = nullptr);
    // Takes an open instrument chooser with it (it floats over the window).
    ~OrderTicket() override;

    OrderTicketModel& state() { return *m_state; }
    VLDesign::VLModal* modal() const { return m_modal; }

    // The parts, for tests and focus order.
    detail::ClickableCard* instrumentCard() const { return m_instrument; }
    detail::DealButton* sellButton() const { return m_sell; }
    detail::DealButton* buyButton() const { return m_buy; }
    QLineEdit* volumeEntry() const { return m_volumeEntry; }
    detail::StepButton* minusButton() const { return m_minus; }
    detail::StepButton* plusButton() const { return m_plus; }
    VLDesign::VLSwitch* pendingSwitch() const { return m_pendingSwitch; }
    TicketTextField* priceField() const { return m_priceField; }
    TicketTextField* slField() const { return m_slField; }
    TicketTextField* tpField() const { return m_tpField; }
    TicketRow* tpRow() const { return m_tpRow; }
    TpLadderCard* ladderCard() const { return m_ladderCard; }
    TicketCommentField* commentField() const { return m_comment; }
    TicketProblem* problemLine() const { return m_problem; }
    MarketClosedNotice* closedNotice() const { return m_closed; }
    detail::FilledButton* sendButton() const { return m_send; }
    QLabel* fillsLabel() const { return m_fills; }
    // The open instrument chooser, or nullptr.
    InstrumentChooser* chooser() const;
    void openChooser();

Q_SIGNALS:
    void dismissRequested();

protected:
    bool event(QEvent* event) override;

private:
    QWidget* buildInstrument();
    QWidget* buildSides();
    QWidget* buildVolume();
    QWidget* buildPending();
    QWidget* buildProtection();
    QWidget* buildComment();
    QWidget* buildFooter();
    // Writes every shown value from the state and the model.
    void sync();
    // Only what follows the quote; cheap, for every quote the model stores.
    void syncQuote();
    void applyEnvironment();

    OrderTicketModel* m_state;
    VLDesign::VLModal* m_modal = nullptr;
    detail::ClickableCard* m_instrument = nullptr;
    QLabel* m_code = nullptr;
    QLabel* m_name = nullptr;
    detail::DealButton* m_sell = nullptr;
    detail::DealButton* m_buy = nullptr;
    MarketClosedNotice* m_closed = nullptr;
    QLabel* m_volumeTitle = nullptr;
    QLabel* m_limits = nullptr;
    detail::StepButton* m_minus = nullptr;
    detail::StepButton* m_plus = nullptr;
    QLineEdit* m_volumeEntry = nullptr;
    QLabel* m_pendingTitle = nullptr;
    VLDesign::VLSwitch* m_pendingSwitch = nullptr;
    QWidget* m_pendingBody = nullptr;
    VLDesign::WebSegmented* m_kind = nullptr;
    TicketTextField* m_priceField = nullptr;
    QLabel* m_hint = nullptr;
    TicketTextField* m_slField = nullptr;
    TicketTextField* m_tpField = nullptr;
    TicketRow* m_tpRow = nullptr;
    TpLadderCard* m_ladderCard = nullptr;
    TicketCommentField* m_comment = nullptr;
    TicketProblem* m_problem = nullptr;
    detail::FilledButton* m_send = nullptr;
    QLabel* m_fills = nullptr;
    QLabel* m_risk = nullptr;
    QPointer<detail::AnchoredPanel> m_chooserPanel;
    std::optional<Quote> m_shownQuote;
};

} // namespace velmo

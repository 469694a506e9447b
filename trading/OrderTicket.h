#pragma once
// The "New Order" sheet: a self-contained widget the shell presents over the
// window. It shows and edits an OrderTicketModel; the close button and a
// successful send ask the presenter to close it (dismissRequested()).
#include "design/VLConfirmSheet.h"
#include "trading/OrderSheet.h"
#include "trading/OrderTicketModel.h"

#include <QPointer>

#include <optional>

class QLabel;
class QLineEdit;

namespace VLDesign {
class VLSwitch;
class WebSegmented;
} // namespace VLDesign

namespace velmo {

class InstrumentChooser;
class MarketClosedNotice;

namespace detail {
class AnchoredPanel;
class ClickableCard;
class DealButton;
class FilledButton;
class StepButton;
} // namespace detail

class OrderTicket : public OrderSheet {
    Q_OBJECT
public:
    // `model` must outlive the sheet. Sets itself up (configure()) at once:
    // every opening builds a fresh sheet.
    OrderTicket(TerminalModel& model, const QString& symbol, std::optional<double> initialPrice,
                QWidget* parent = nullptr);
    // Takes an open instrument chooser and an open question with it (they
    // float over the window).
    ~OrderTicket() override;

    OrderTicketModel& state() { return *m_state; }

    // The parts, for tests and focus order.
    detail::ClickableCard* instrumentCard() const { return m_instrument; }
    detail::DealButton* sellButton() const { return m_sell; }
    detail::DealButton* buyButton() const { return m_buy; }
    QLineEdit* volumeEntry() const { return m_volumeEntry; }
    detail::StepButton* minusButton() const { return m_minus; }
    detail::StepButton* plusButton() const { return m_plus; }
    VLDesign::VLSwitch* pendingSwitch() const { return m_pendingSwitch; }
    VLDesign::WebSegmented* kindSegments() const { return m_kind; }
    TicketTextField* priceField() const { return m_priceField; }
    MarketClosedNotice* closedNotice() const { return m_closed; }
    detail::FilledButton* sendButton() const { return m_send; }
    QLabel* fillsLabel() const { return m_fills; }
    // The open instrument chooser, or nullptr.
    InstrumentChooser* chooser() const;
    void openChooser();

private:
    QWidget* buildInstrument();
    QWidget* buildSides();
    QWidget* buildVolume();
    QWidget* buildPending();
    QWidget* buildProtection();
    QWidget* buildFooter();
    // Writes every shown value from the state and the model.
    void sync() override;
    // Only what follows the quote; cheap, for every quote the model stores.
    void syncQuote();
    void applyEnvironment() override;

    OrderTicketModel* m_state;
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
    detail::FilledButton* m_send = nullptr;
    QLabel* m_fills = nullptr;
    QLabel* m_risk = nullptr;
    QPointer<detail::AnchoredPanel> m_chooserPanel;
    std::optional<Quote> m_shownQuote;
};

} // namespace velmo

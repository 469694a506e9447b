#pragma once
// The shell's modify sheets: "Modify" for an open position (ModifySheet) and
// "Edit Order" for a pending order (ModifyOrderSheet). Self-contained widgets
// over PositionEditorModel and PendingEditorModel; the close button and a
// successful request ask the presenter to close them (dismissRequested()).
#include "core/AccountState.h"
#include "design/VLConfirmSheet.h"
#include "trading/OrderSheet.h"

#include <QPointer>

#include <array>
#include <functional>
#include <optional>

class QAbstractButton;
class QHBoxLayout;
class QLabel;
class QTimer;

namespace VLDesign {
class VLButton;
class VLConfirmSheet;
class VLSlider;
} // namespace VLDesign

namespace velmo {

class MarketClosedNotice;
class PendingEditorModel;
class PositionEditorModel;
class SideTag;
class TerminalModel;

namespace detail {
class FilledButton;
class PlainTextButton;

// "Save …" and "Saving…" sharing one footer place: each keeps its fixed
// title, and the one shown follows busy.
class SaveButtons {
public:
    SaveButtons() = default;
    SaveButtons(const QString& title, std::function<void()> save);
    void addTo(QHBoxLayout& row, int stretch) const;
    VLDesign::VLButton* shown(bool busy) const { return busy ? m_saving : m_save; }
    void sync(bool busy, bool enabled) const;

private:
    VLDesign::VLButton* m_save = nullptr;
    VLDesign::VLButton* m_saving = nullptr;
};
} // namespace detail

class ModifySheet : public OrderSheet {
    Q_OBJECT
public:
    // `model` must outlive the sheet; `position` is the copy it edits. The
    // fields are filled from it at once: every opening builds a fresh sheet.
    ModifySheet(TerminalModel& model, const Position& position, QWidget* parent = nullptr);
    // Takes a showing confirmation with it (it is presented over the window).
    ~ModifySheet() override;

    PositionEditorModel& state() { return *m_state; }
    TicketTextField* trailField() const { return m_trail; }
    VLDesign::VLSlider* slider() const { return m_slider; }
    detail::FilledButton* partialButton() const { return m_partialButton; }
    // The footer button shown now: "Save Changes", or "Saving…" while busy.
    VLDesign::VLButton* saveButton() const;
    MarketClosedNotice* closedNotice() const { return m_closed; }
    QAbstractButton* entryButton() const;
    // The partial-close confirmation while it shows, else nullptr.
    VLDesign::VLConfirmSheet* confirmation() const { return m_confirm; }

private:
    QWidget* buildHeader();
    QWidget* buildPrices();
    QWidget* buildProtection();
    QWidget* buildPartial();
    void sync() override;
    void syncLive();
    void syncClock();
    void syncConfirmation();
    void applyEnvironment() override;

    PositionEditorModel* m_state;
    SideTag* m_side = nullptr;
    QLabel* m_symbol = nullptr;
    QLabel* m_lots = nullptr;
    QLabel* m_profit = nullptr;
    QLabel* m_openedTitle = nullptr;
    QLabel* m_opened = nullptr;
    QLabel* m_openForTitle = nullptr;
    QLabel* m_openFor = nullptr;
    std::array<QLabel*, 3> m_cellTitles{};
    std::array<QLabel*, 3> m_cellValues{};
    detail::PlainTextButton* m_entry = nullptr;
    TicketTextField* m_trail = nullptr;
    QLabel* m_partialTitle = nullptr;
    QLabel* m_partialSummary = nullptr;
    VLDesign::VLSlider* m_slider = nullptr;
    detail::FilledButton* m_partialButton = nullptr;
    MarketClosedNotice* m_closed = nullptr;
    detail::SaveButtons m_save;
    QTimer* m_clock = nullptr;
    QPointer<VLDesign::VLConfirmSheet> m_confirm;
    std::optional<Quote> m_shownQuote;
};

class ModifyOrderSheet : public OrderSheet {
    Q_OBJECT
public:
    ModifyOrderSheet(TerminalModel& model, const PendingOrder& order, QWidget* parent = nullptr);

    PendingEditorModel& state() { return *m_state; }
    TicketTextField* priceField() const { return m_price; }
    VLDesign::VLButton* cancelButton() const { return m_cancel; }
    // "Save Order", or "Saving…" while busy.
    VLDesign::VLButton* saveButton() const;

private:
    void sync() override;
    void applyEnvironment() override;

    PendingEditorModel* m_state;
    SideTag* m_side = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_lots = nullptr;
    TicketTextField* m_price = nullptr;
    VLDesign::VLButton* m_cancel = nullptr;
    detail::SaveButtons m_save;
};

} // namespace velmo

#pragma once
// The shell's modify sheets: "Modify" for an open position (ModifySheet) and
// "Edit Order" for a pending order (ModifyOrderSheet). Self-contained widgets
// over PositionEditorModel and PendingEditorModel; the close button and a
// successful request ask the presenter to close them (dismissRequested()).
#include "core/AccountState.h"
#include "design/VLConfirmSheet.h"

#include <QPointer>
#include <QWidget>

#include <array>
#include <optional>

class QAbstractButton;
class QLabel;
class QTimer;

namespace VLDesign {
class VLButton;
class VLConfirmSheet;
class VLModal;
class VLSlider;
} // namespace VLDesign

namespace velmo {

class MarketClosedNotice;
class PendingEditorModel;
class PositionEditorModel;
class SideTag;
class TerminalModel;
class TicketCommentField;
class TicketProblem;
class TicketRow;
class TicketTextField;
class TpLadderCard;

namespace detail {
class FilledButton;
class PlainTextButton;
} // namespace detail

class ModifySheet : public QWidget {
    Q_OBJECT
public:
    static constexpr qreal sheetWidth = 440;

    // `model` must outlive the sheet; `position` is the copy it edits. The
    // fields are filled from it at once: every opening builds a fresh sheet.
    ModifySheet(TerminalModel& model, const Position& position, QWidget* parent = nullptr);
    // Takes a showing confirmation with it (it is presented over the window).
    ~ModifySheet() override;

    PositionEditorModel& state() { return *m_state; }
    VLDesign::VLModal* modal() const { return m_modal; }
    TicketTextField* slField() const { return m_sl; }
    TicketTextField* tpField() const { return m_tp; }
    TicketTextField* trailField() const { return m_trail; }
    TicketRow* tpRow() const { return m_tpRow; }
    TpLadderCard* ladderCard() const { return m_ladderCard; }
    TicketCommentField* commentField() const { return m_comment; }
    VLDesign::VLSlider* slider() const { return m_slider; }
    detail::FilledButton* partialButton() const { return m_partialButton; }
    // The footer button shown now: "Save Changes", or "Saving…" while busy.
    VLDesign::VLButton* saveButton() const;
    TicketProblem* problemLine() const { return m_problem; }
    MarketClosedNotice* closedNotice() const { return m_closed; }
    QAbstractButton* entryButton() const;
    // The partial-close confirmation while it shows, else nullptr.
    VLDesign::VLConfirmSheet* confirmation() const { return m_confirm; }

Q_SIGNALS:
    void dismissRequested();

protected:
    bool event(QEvent* event) override;

private:
    QWidget* buildHeader();
    QWidget* buildPrices();
    QWidget* buildProtection();
    QWidget* buildPartial();
    void sync();
    void syncLive();
    void syncClock();
    void syncConfirmation();
    void applyEnvironment();

    PositionEditorModel* m_state;
    VLDesign::VLModal* m_modal = nullptr;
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
    TicketTextField* m_sl = nullptr;
    detail::PlainTextButton* m_entry = nullptr;
    TicketTextField* m_tp = nullptr;
    TicketRow* m_tpRow = nullptr;
    TpLadderCard* m_ladderCard = nullptr;
    TicketTextField* m_trail = nullptr;
    TicketCommentField* m_comment = nullptr;
    QLabel* m_partialTitle = nullptr;
    QLabel* m_partialSummary = nullptr;
    VLDesign::VLSlider* m_slider = nullptr;
    detail::FilledButton* m_partialButton = nullptr;
    MarketClosedNotice* m_closed = nullptr;
    TicketProblem* m_problem = nullptr;
    VLDesign::VLButton* m_save = nullptr;
    VLDesign::VLButton* m_saving = nullptr;
    QTimer* m_clock = nullptr;
    QPointer<VLDesign::VLConfirmSheet> m_confirm;
    std::optional<Quote> m_shownQuote;
};

class ModifyOrderSheet : public QWidget {
    Q_OBJECT
public:
    static constexpr qreal sheetWidth = 440;

    ModifyOrderSheet(TerminalModel& model, const PendingOrder& order, QWidget* parent = nullptr);

    PendingEditorModel& state() { return *m_state; }
    VLDesign::VLModal* modal() const { return m_modal; }
    TicketTextField* priceField() const { return m_price; }
    TicketTextField* slField() const { return m_sl; }
    TicketTextField* tpField() const { return m_tp; }
    TicketRow* tpRow() const { return m_tpRow; }
    TicketCommentField* commentField() const { return m_comment; }
    VLDesign::VLButton* cancelButton() const { return m_cancel; }
    // "Save Order", or "Saving…" while busy.
    VLDesign::VLButton* saveButton() const;
    TicketProblem* problemLine() const { return m_problem; }

Q_SIGNALS:
    void dismissRequested();

protected:
    bool event(QEvent* event) override;

private:
    void sync();
    void applyEnvironment();

    PendingEditorModel* m_state;
    VLDesign::VLModal* m_modal = nullptr;
    SideTag* m_side = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_lots = nullptr;
    TicketTextField* m_price = nullptr;
    TicketTextField* m_sl = nullptr;
    TicketTextField* m_tp = nullptr;
    TicketRow* m_tpRow = nullptr;
    TpLadderCard* m_ladderCard = nullptr;
    TicketCommentField* m_comment = nullptr;
    TicketProblem* m_problem = nullptr;
    VLDesign::VLButton* m_cancel = nullptr;
    VLDesign::VLButton* m_save = nullptr;
    VLDesign::VLButton* m_saving = nullptr;
};

} // namespace velmo

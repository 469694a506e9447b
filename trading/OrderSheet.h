#pragma once
// What the new-order ticket and the two editor sheets share as widgets: the
// modal at the sheets' width whose close button asks to be dismissed, the
// stop-loss, take-profit (with its ladder) and comment parts tied to the
// state, the problem line, and following the state and the environment.
#include "design/VLConfirmSheet.h"

#include <QPointer>
#include <QWidget>

class QBoxLayout;

namespace VLDesign {
class VLModal;
} // namespace VLDesign

namespace velmo {

class OrderSheetState;
class TicketRequestState;
class TicketCommentField;
class TicketProblem;
class TicketRow;
class TicketTextField;
class TpLadderCard;

class OrderSheet : public QWidget {
    Q_OBJECT
public:
    static constexpr qreal sheetWidth = 440;

    VLDesign::VLModal* modal() const { return m_modal; }
    TicketTextField* slField() const { return m_sl; }
    TicketTextField* tpField() const { return m_tp; }
    TicketRow* tpRow() const { return m_tpRow; }
    TpLadderCard* ladderCard() const { return m_ladderCard; }
    TicketCommentField* commentField() const { return m_comment; }
    TicketProblem* problemLine() const { return m_problem; }
    // The question before sending a request like one still in doubt, while
    // it shows; else nullptr.
    VLDesign::VLConfirmSheet* resendQuestion() const { return m_question; }

Q_SIGNALS:
    void dismissRequested();

protected:
    explicit OrderSheet(QWidget* parent);
    ~OrderSheet() override;
    bool event(QEvent* event) override;
    // Writes every shown value from the state, on each change of it.
    virtual void sync() = 0;
    // Takes the colours from the environment, on each change of it.
    virtual void applyEnvironment() = 0;

    // The parts every sheet shows, filled from `state`, their edits going to
    // it; the ladder card splits `ladderVolume`. The sheet lays them out.
    void buildParts(OrderSheetState& state, double ladderVolume);
    // The comment field on a card of its own.
    QWidget* buildCommentCard();
    // Shows `content` over a full-width `footer` in the titled modal and
    // follows `state` from now on.
    void present(OrderSheetState& state, const QString& title, const QList<QWidget*>& content, QWidget* footer);
    // A block across the footer, laid out by `layout` without margins.
    static QWidget* footerBlock(QBoxLayout* layout);

    void syncStops(const OrderSheetState& state);
    // The problem line shows the state's problem (a field that does not read
    // first) unless the market is closed.
    void syncProblem(const OrderSheetState& state, bool closed);

private:
    void revealProblem();
    // Shows, words again or withdraws the state's question.
    void syncQuestion(TicketRequestState& state);

    VLDesign::VLModal* m_modal = nullptr;
    TicketTextField* m_sl = nullptr;
    TicketTextField* m_tp = nullptr;
    TicketRow* m_tpRow = nullptr;
    TpLadderCard* m_ladderCard = nullptr;
    TicketCommentField* m_comment = nullptr;
    TicketProblem* m_problem = nullptr;
    QPointer<VLDesign::VLConfirmSheet> m_question;
    QString m_questionText;
};

} // namespace velmo

/*
 * Provides the base widget shared by the modify sheets. A subclass calls buildParts to create the
 * stop, take-profit, ladder, comment and problem widgets bound to an OrderSheetState, places them
 * in its own layout, and then calls present, which wraps the content in a VLModal and connects the
 * state's signals to the virtual sync. Typed edits flow into the state through signal connections;
 * sync flows back through syncStops and syncProblem. The state's resend question is mirrored as a
 * confirmation sheet that is withdrawn whenever the question goes away or its wording changes.
 */
#include "trading/OrderSheet.h"

#include "design/EnvironmentValues.h"
#include "design/VLConfirmSheet.h"
#include "design/VLModal.h"
#include "design/VLScrim.h"
#include "trading/OrderSheetState.h"
#include "trading/TicketBlocks.h"
#include "trading/TicketCommentField.h"
#include "trading/TicketTextField.h"
#include "trading/TpLadderCard.h"

#include <QEvent>
#include <QVBoxLayout>

namespace velmo {

namespace {

constexpr qreal kCommentCardPadding = 14;
// Room kept under a problem line scrolled into view.
constexpr int kProblemMargin = 12;

} // namespace

OrderSheet::OrderSheet(QWidget* parent) : QWidget(parent) {}

OrderSheet::~OrderSheet()
{
    // A question still on screen is dismissed with the sheet, because it is presented over the
    // window rather than inside the sheet.
    if (m_question)
        VLDesign::VLScrim::dismiss(m_question);
}

bool OrderSheet::event(QEvent* event)
{
    // Rerunning applyEnvironment on environment changes, on polish and on reparenting keeps the
    // styling in step with whichever environment the sheet now sits in.
    if (event->type() == VLDesign::Environment::changeEventType() || event->type() == QEvent::Polish ||
        event->type() == QEvent::ParentChange)
        applyEnvironment();
    return QWidget::event(event);
}

void OrderSheet::buildParts(OrderSheetState& state, double ladderVolume)
{
    m_sl = new TicketTextField(QStringLiteral("None"), state.slText(), true);
    m_tp = new TicketTextField(QStringLiteral("None"), state.tpText(), true);
    m_tpRow = new TicketRow(QStringLiteral("Take Profit"), m_tp);
    m_ladderCard = new TpLadderCard(state.ladder(), ladderVolume, state.tpText());
    m_comment = new TicketCommentField(state.commentText());
    m_problem = new TicketProblem(QString());
    // These connections go only from the fields to the state; syncStops writes state changes back
    // to the fields.
    connect(m_sl, &TicketTextField::textChanged, &state, &OrderSheetState::setSlText);
    connect(m_tp, &TicketTextField::textChanged, &state, &OrderSheetState::setTpText);
    connect(m_comment, &TicketCommentField::textChanged, &state, &OrderSheetState::setCommentText);
}

QWidget* OrderSheet::buildCommentCard()
{
    auto* card = new TicketCard(kCommentCardPadding);
    card->stack()->addWidget(m_comment);
    return card;
}

void OrderSheet::present(OrderSheetState& state, const QString& title, const QList<QWidget*>& content,
                         QWidget* footer)
{
    // The modal's close button asks the presenter to close the sheet through dismissRequested.
    m_modal = new VLDesign::VLModal(title, sheetWidth, [this] { Q_EMIT dismissRequested(); }, content,
                                    {{footer, VLDesign::FooterPlacement::fullWidth}});
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_modal);

    connect(&state, &OrderSheetState::stateChanged, this, &OrderSheet::sync);
    connect(&state, &TicketRequestState::busyChanged, this, &OrderSheet::sync);
    connect(&state, &TicketRequestState::problemChanged, this, &OrderSheet::sync);
    connect(&state, &TicketRequestState::dismissRequested, this, &OrderSheet::dismissRequested);
    // The lambda captures the state by reference, so the state must outlive this sheet.
    connect(&state, &TicketRequestState::questionChanged, this, [this, &state] { syncQuestion(state); });
}

void OrderSheet::syncQuestion(TicketRequestState& state)
{
    const std::optional<QString>& question = state.resendQuestion();
    // A question worded again (its first request settled, an older one still in doubt) is asked anew.
    if (m_question && (!question || m_questionText != *question)) {
        // m_question is cleared before dismissing, so the withdrawn sheet's callback finds it null
        // and its answer is ignored.
        const QPointer<VLDesign::VLConfirmSheet> withdrawn = std::exchange(m_question, nullptr);
        VLDesign::VLScrim::dismiss(withdrawn);
    }
    // Nothing is done when there is no question or when the same question is already showing.
    if (!question || m_question)
        return;
    // Guarded pointers let the answer callback do nothing if either the state or the sheet has
    // been destroyed first.
    const QPointer<TicketRequestState> asked(&state);
    const QPointer<OrderSheet> self(this);
    m_questionText = *question;
    m_question = VLDesign::VLConfirmSheet::ask(
        this, tradetext::againTitle(state.questionAct()), *question, tradetext::againButton(state.questionAct()),
        [asked, self](bool send) {
            // Only the question on show is answered: a withdrawn one says nothing.
            if (!asked || !self || !self->m_question)
                return;
            // The question is cleared before the answer is passed on, so a new question raised
            // while answering can be shown again.
            self->m_question = nullptr;
            asked->answerResend(send);
        });
}

QWidget* OrderSheet::footerBlock(QBoxLayout* layout)
{
    auto* block = new QWidget;
    block->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    block->setLayout(layout);
    layout->setContentsMargins(0, 0, 0, 0);
    return block;
}

void OrderSheet::syncStops(const OrderSheetState& state)
{
    m_sl->setText(state.slText());
    m_tp->setText(state.tpText());
    m_comment->setText(state.commentText());
    // The single take-profit row is hidden while the ladder is on, and the ladder card still
    // receives the typed take-profit.
    m_tpRow->setVisible(!state.ladder().on());
    m_ladderCard->setTypedTp(state.tpText());
}

void OrderSheet::syncProblem(const OrderSheetState& state, bool closed)
{
    const bool wasShown = !m_problem->isHidden();
    const QString before = m_problem->text();
    const std::optional<QString> problem = state.shownProblem();
    m_problem->setText(problem.value_or(QString()));
    // When the market is closed, the problem line stays hidden even if the state has a problem.
    m_problem->setVisible(!closed && problem.has_value());
    // A new problem is brought into view: at the foot of a long body it would
    // otherwise sit below the fold while the send button comes back.
    if (!m_problem->isHidden() && (!wasShown || m_problem->text() != before))
        revealProblem();
}

void OrderSheet::revealProblem()
{
    // Before present has built the modal, there is nothing to scroll.
    if (m_modal)
        m_modal->revealInBody(m_problem, kProblemMargin);
}

} // namespace velmo

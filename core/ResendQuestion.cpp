/*
 * Decides whether a trading request may go now or must first be put to the trader, because
 * resendQuestion finds a like request in doubt. mayGo either lets the intent through, or keeps its
 * act, record and words along with the control's retry callback and publishes the question text.
 * answer runs that callback with m_agreed set, so the retried mayGo passes without asking. reask
 * runs whenever the register changes and rewords or withdraws a pending question.
 */
#include "core/ResendQuestion.h"

#include "core/RequestsInDoubt.h"
#include "core/TerminalModel.h"

#include <utility>

namespace velmo {

ResendQuestion::ResendQuestion(TerminalModel& model, QObject* parent) : QObject(parent), m_model(model)
{
    connect(&model.requestsInDoubt(), &RequestsInDoubt::changed, this, &ResendQuestion::reask);
}

bool ResendQuestion::mayGo(const TradeIntent& intent, std::function<void()> again)
{
    // The flag is read and cleared at once, so a yes lets through only the first mayGo it reaches.
    if (std::exchange(m_agreed, false))
        return true;
    std::optional<QString> question = resendQuestion(m_model, intent);
    if (!question)
        return true;
    m_asked = TradeIntent{};
    m_asked.act = intent.act;
    m_asked.record = intent.record;
    m_asked.another = intent.another;
    m_again = std::move(again);
    set(std::move(question));
    return false;
}

void ResendQuestion::answer(bool send)
{
    if (!m_text)
        return;
    // Taken before the text is cleared, so a slot on changed that calls mayGo again cannot lose
    // the new callback.
    std::function<void()> again = std::exchange(m_again, {});
    set(std::nullopt);
    if (!send || !again)
        return;
    m_agreed = true;
    again();
    // Asked once: a yes that did not lead to a send is not kept for later.
    m_agreed = false;
}

void ResendQuestion::set(std::optional<QString> text)
{
    if (text == m_text)
        return;
    m_text = std::move(text);
    Q_EMIT changed();
}

void ResendQuestion::reask()
{
    if (!m_text)
        return;
    std::optional<QString> question = resendQuestion(m_model, m_asked);
    // The doubt is gone, so the question is withdrawn and its callback is dropped.
    if (!question)
        m_again = {};
    set(std::move(question));
}

} // namespace velmo

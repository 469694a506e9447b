#pragma once
// The question a control puts before a trading request like one still in
// doubt ("The first close of 0.2 of Buy 0.5 EURUSD may still go through.
// Close another 0.2?"): asked once, the request sent on a yes, and withdrawn
// or asked anew in other words when the register settles the doubt first, so
// that no answer is given to a question that no longer holds. The control
// shows the question (a sheet, a line) and passes the answer back.
//
// One per control; main thread only.
#include "core/TradeOutcome.h"

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace velmo {

class TerminalModel;

class ResendQuestion : public QObject {
    Q_OBJECT
public:
    explicit ResendQuestion(TerminalModel& model, QObject* parent = nullptr);

    // Whether `intent` may go now: no like request is in doubt, or the
    // trader has just said yes to it. Otherwise asks, and `again` runs on a
    // yes (the control's own send, which reads its fields afresh and comes
    // back here).
    bool mayGo(const TradeIntent& intent, std::function<void()> again);
    // The trader's answer: yes sends the request after all, no drops it.
    void answer(bool send);

    // The question asked now; none when none is.
    const std::optional<QString>& text() const { return m_text; }
    // What it would send, for its sheet's title and button.
    TradeAct act() const { return m_asked.act; }

Q_SIGNALS:
    // The question was asked, worded anew or withdrawn (answered included).
    void changed();

private:
    void set(std::optional<QString> text);
    // The register changed: a question whose doubt is gone is withdrawn.
    void reask();

    TerminalModel& m_model;
    std::optional<QString> m_text;
    // What the question is about: the act, the record and its words, no evidence.
    TradeIntent m_asked;
    std::function<void()> m_again;
    bool m_agreed = false;
};

} // namespace velmo

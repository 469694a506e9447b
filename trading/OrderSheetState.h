#pragma once
// What the new-order ticket and the two editors hold alike beneath their
// widgets: the stop-loss, take-profit and comment texts, the take-profit
// ladder, and one stateChanged() for every change of them or of a sheet's
// own fields.
#include "core/detail/ChangeTo.h"
#include "trading/TicketRules.h"
#include "trading/TpLadder.h"

#include <optional>
#include <vector>

namespace velmo {

class OrderSheetState : public TicketRequestState {
    Q_OBJECT
public:
    explicit OrderSheetState(TerminalModel& model, QObject* parent = nullptr);

    // --- setters emit stateChanged() only on a change ---
    const QString& slText() const { return m_slText; }
    void setSlText(const QString& text);
    const QString& tpText() const { return m_tpText; }
    void setTpText(const QString& text);
    const QString& commentText() const { return m_commentText; }
    void setCommentText(const QString& text);
    TpLadder& ladder() { return m_ladder; }
    const TpLadder& ladder() const { return m_ladder; }

    // The first field that shows text but does not read as a number; nothing
    // is sent while there is one.
    virtual std::optional<QString> typedProblem() const;
    // What the problem line shows: the typed problem, else the request's.
    std::optional<QString> shownProblem() const;

Q_SIGNALS:
    void stateChanged();

protected:
    template <class T>
    void assign(T& field, T value)
    {
        if (detail::changeTo(field, std::move(value)))
            Q_EMIT stateChanged();
    }

    std::optional<Quote> quoteOf(const QString& symbol) const;
    // An editor's stops as it opens: each one the order has, at `digits`.
    void startStops(std::optional<double> sl, std::optional<double> tp, std::int64_t digits);
    // An editor's ladder and comment as it opens.
    void startLadderAndComment(const std::optional<std::vector<TpLevel>>& levels,
                               const std::optional<QString>& comment);
    // Reads the ladder into `levels`; a faulty row becomes the problem and
    // the answer is false.
    bool readLadder(std::optional<std::vector<TpLevel>>& levels);
    // The single take-profit sent: the ladder's first level when it has one.
    std::optional<double> tpSent(const std::optional<std::vector<TpLevel>>& levels) const;

private:
    QString m_slText;
    QString m_tpText;
    QString m_commentText;
    TpLadder m_ladder;
};

} // namespace velmo

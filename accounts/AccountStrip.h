#pragma once
// The one-line summary of the account's money figures: five labelled figures
// from the left and the open profit at the right edge, 24 high on the sunken
// surface with a gridline along the bottom. It only draws what it is given.
#include "core/AccountState.h"

#include <QWidget>

#include <optional>

class QPainter;

namespace VLDesign {
class Palette;
}

namespace velmo {

class AccountStrip : public QWidget {
    Q_OBJECT
public:
    static constexpr int stripHeight = 24;

    AccountStrip(const Snapshot& snapshot, const QString& currency, QWidget* parent = nullptr);

    const Snapshot& snapshot() const { return m_snapshot; }
    const QString& currency() const { return m_currency; }
    // Redraws only on a change.
    void setFigures(const Snapshot& snapshot, const QString& currency);
    // Why the figures are not current (a failing or paused state fetch): the
    // figures dim and the reason shows after them, behind a warning dot,
    // until the next fetch succeeds. None while they are current.
    const std::optional<QString>& problem() const { return m_problem; }
    void setProblem(const std::optional<QString>& problem);

    // Where each group's label and value start, in this widget's coordinates:
    // the five left groups, then the open profit.
    struct GroupPlace {
        qreal labelX = 0;
        qreal valueX = 0;
        qreal right = 0;
    };
    std::vector<GroupPlace> groupPlaces() const;

    // The open profit's colour: up above zero, down below, text at zero.
    static QColor profitColour(double floating, const VLDesign::Palette& palette);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void paintProblem(QPainter& p, qreal left, qreal right, const VLDesign::Palette& palette);

    Snapshot m_snapshot;
    QString m_currency;
    std::optional<QString> m_problem;
};

} // namespace velmo

#pragma once
// One row of a grouped-list card: its content 12 pt in from both sides, at
// least 34 pt high, with a 1-pt gridline along its bottom edge from 12 pt in
// to the trailing edge unless it is the card's last row.
#include <QWidget>

class QHBoxLayout;

namespace velmo::chart {

class AppleRow : public QWidget {
    Q_OBJECT
public:
    static constexpr int minimumHeight = 34;
    static constexpr int inset = 12;

    explicit AppleRow(bool last, QWidget* parent = nullptr);

    bool isLast() const { return m_last; }
    // The row's content, laid out left to right.
    QHBoxLayout* content() const { return m_content; }
    // The separator's rectangle; empty for the last row.
    QRectF separatorRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_last;
    QHBoxLayout* m_content;
};

} // namespace velmo::chart

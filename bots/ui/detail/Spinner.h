#pragma once
// A small turning arc in the secondary text colour: the "still loading" mark.
// It turns only while shown, and stands still in snapshot mode.
#include <QBasicTimer>
#include <QWidget>

namespace velmo::botui {

class Spinner : public QWidget {
public:
    explicit Spinner(int side, QWidget* parent = nullptr);
    QSize sizeHint() const override { return {m_side, m_side}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    int m_side;
    int m_angle = 0;
    QBasicTimer m_timer;
};

} // namespace velmo::botui

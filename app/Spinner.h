#pragma once
// A small indeterminate progress spinner: twelve spokes turning while shown.
#include <QWidget>

class QTimer;

namespace velmo::terminal {

class Spinner : public QWidget {
    Q_OBJECT
public:
    explicit Spinner(QWidget* parent = nullptr);
    QSize sizeHint() const override { return {18, 18}; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QTimer* m_timer;
    int m_step = 0;
};

} // namespace velmo::terminal

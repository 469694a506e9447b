#pragma once
// A drag handle between two panes, 6 pt thick. A horizontal resizer is a
// vertical strip dragged left and right; a vertical one a horizontal strip
// dragged up and down. A drag starts after 10 pt of pointer travel and
// reports its translation along the axis as increments that add up to the
// whole translation (the first includes those 10 pt). Translations are taken
// in global coordinates, so a handle that moves with the drag stays steady.
#include <QPointF>
#include <QWidget>
#include <functional>

namespace VLDesign {

class Resizer : public QWidget {
    Q_OBJECT
public:
    static constexpr qreal minimumDragDistance = 10;

    Resizer(Qt::Orientation axis, std::function<void(qreal)> onDrag, QWidget* parent = nullptr);

    Qt::Orientation axis() const { return m_axis; }
    bool isActive() const { return m_active; }
    bool isHovering() const { return m_hovering; }
    // The grip (a 2 × 34 capsule across the strip) shows while hovered or dragged.
    bool gripShown() const { return m_active || m_hovering; }

    QSize sizeHint() const override;

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void endDrag();

    Qt::Orientation m_axis;
    std::function<void(qreal)> m_onDrag;
    bool m_active = false;
    bool m_hovering = false;
    qreal m_lastTranslation = 0;
    bool m_pressed = false;
    QPointF m_pressGlobal;
};

} // namespace VLDesign

#pragma once
// One row of a simple table: the caller's cells side by side (10 pt apart,
// 10 pt in from each end, from the left), `height` tall and as wide as
// offered. Background: the selection colour when selected, else the hover
// colour under the pointer, else none; a grid line along the bottom. A click
// anywhere in the row, empty parts included, calls `onTap` when set.
// Cells default to the table font in the main text colour (VLTableCell).
// For long lists paint rows with paintBackground() (VLTable does) instead of
// making a widget per row.
#include <QColor>
#include <QList>
#include <QWidget>
#include <functional>

class QHBoxLayout;

namespace VLDesign {

class Palette;

class VLRow : public QWidget {
    Q_OBJECT
public:
    static constexpr qreal defaultHeight = 24;

    // Selection wins over hover; transparent when neither.
    static QColor background(const Palette& palette, bool selected, bool hovering);
    // Background and bottom grid line of a row in `rect`.
    static void paintBackground(QPainter& painter, const QRectF& rect, const Palette& palette, bool selected,
                                bool hovering);

    // Takes ownership of the cells.
    VLRow(bool selected, qreal height, std::function<void()> onTap, const QList<QWidget*>& cells,
          QWidget* parent = nullptr);

    bool isSelected() const { return m_selected; }
    void setSelected(bool selected);
    bool isHovering() const { return m_hovering; }
    qreal rowHeight() const { return m_height; }

protected:
    bool event(QEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void setHovering(bool hovering);

    bool m_selected;
    qreal m_height;
    std::function<void()> m_onTap;
    bool m_hovering = false;
    bool m_pressed = false;
};

} // namespace VLDesign

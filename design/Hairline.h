#pragma once
// A one-point divider. Horizontal: 1 high, as wide as offered; vertical: 1
// wide, as tall as offered. Colour: the grid line colour when `grid`, else the
// soft border when `soft`, else the border.
#include <QWidget>

namespace VLDesign {

class Palette;

class Hairline : public QWidget {
    Q_OBJECT
public:
    explicit Hairline(bool soft = false, bool vertical = false, bool grid = false, QWidget* parent = nullptr);

    // The divider colour for these flags; `grid` wins over `soft`.
    static QColor color(const Palette& palette, bool soft, bool grid);

    bool soft() const { return m_soft; }
    void setSoft(bool soft);
    bool vertical() const { return m_vertical; }
    void setVertical(bool vertical);
    bool grid() const { return m_grid; }
    void setGrid(bool grid);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void applyOrientation();

    bool m_soft;
    bool m_vertical;
    bool m_grid;
};

} // namespace VLDesign

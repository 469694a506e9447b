#pragma once
// The rounded card look of the terminal's three panes: the view clipped to a
// rounded rectangle of radius 16 with a 1-point glassBorder stroke over it.
// The two glass shadows under a card are painted by whatever lies behind it
// (paintCardShadow), as they reach past the card's own rectangle.
#include <QWidget>

class QPainter;

namespace VLDesign {
class Palette;
}

namespace velmo::terminal {

class PanelCard : public QWidget {
    Q_OBJECT
public:
    static constexpr qreal radius = 16;

    // Takes ownership of `view`, which fills the card.
    explicit PanelCard(QWidget* view, QWidget* parent = nullptr);
    QWidget* view() const { return m_view; }

    // The card's shadows, painted under the card's rectangle `rect`.
    static void paintCardShadow(QPainter& painter, const QRectF& rect, const VLDesign::Palette& palette);
    // Off: the border strokes its whole outline at every paint instead of
    // the stretch near the repainted area (tests paint their reference
    // pictures this way).
    static void setBorderInParts(bool on);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* m_view;
    QWidget* m_border;
};

} // namespace velmo::terminal

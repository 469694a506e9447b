#pragma once
// A filled dot in a run state's colour with a faint halo. The widget takes
// size × size in a layout; the halo (a ring of 0.45 × size at 0.28 opacity,
// centred on the dot's outline) reaches 0.225 × size beyond that on every side
// and is drawn over the neighbours, unclipped by the dot's frame or its
// parent's (detail::Overflow paints the part beyond the frame). Painted lists
// draw it with paint().
#include <QColor>
#include <QPointer>
#include <QWidget>

namespace VLDesign {

class Palette;
namespace detail {
class Overflow;
}

class VLStatusDot : public QWidget {
    Q_OBJECT
public:
    enum class State { running, stopped, paused, error, pending };

    static QColor colour(State state, const Palette& palette);
    // How far the halo reaches past the dot's edge.
    static qreal haloReach(qreal size) { return 0.225 * size; }
    // Paints dot and halo centred on `centre`.
    static void paint(QPainter& painter, const QPointF& centre, State state, qreal size, const Palette& palette);

    explicit VLStatusDot(State state, qreal size = 8, QWidget* parent = nullptr);
    ~VLStatusDot() override;

    State state() const { return m_state; }
    void setState(State state);
    qreal dotSize() const { return m_size; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }
    // The companion that paints the halo beyond the dot's frame.
    QWidget* halo() const;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void paintDot(QPainter& painter) const;

    State m_state;
    qreal m_size;
    QPointer<detail::Overflow> m_halo;
};

} // namespace VLDesign

#pragma once
// The on/off switch: a 38 × 22 capsule track (accent when on, switchOff when
// off) with an 18-wide white knob 2 in from its end. A tap inside the capsule
// flips the value; a tap in the frame's corners outside it does nothing.
// Every change of the value, tapped or set, slides the knob and fades the
// track with Motion::toggle. No keyboard, hover or focus look.
#include <QColor>
#include <QWidget>

namespace VLDesign {

namespace detail {
class Fade;
}

class VLSwitch : public QWidget {
    Q_OBJECT
public:
    static constexpr int trackWidth = 38;
    static constexpr int trackHeight = 22;
    static constexpr int knobInset = 2;

    explicit VLSwitch(bool isOn, QWidget* parent = nullptr);

    bool isOn() const { return m_on; }
    // A programmatic write: emits isOnChanged() only on a change, never
    // isOnEdited(); animates like a tap.
    void setIsOn(bool on);
    // Whether `point` (widget coordinates) lies in the capsule.
    bool hitsTrack(const QPointF& point) const;
    // The track colour and knob centre drawn now, while the toggle animates too.
    QColor trackColor() const;
    QPointF knobCentre() const;

    QSize sizeHint() const override { return {trackWidth, trackHeight}; }

Q_SIGNALS:
    void isOnChanged(bool on);
    // The user tapped the switch; carries the new value.
    void isOnEdited(bool on);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_on;
    bool m_pressed = false;
    detail::Fade* m_toggle;
};

} // namespace VLDesign

#pragma once
// A horizontal slider over minimum…maximum that snaps to its step: a 4 pt
// track in the sheet tile border colour, the part up to the knob in the tint
// (the palette's accent unless one is set), and a white knob. A press or drag
// picks the nearest step; the arrow keys move one step. The last step always
// reaches the maximum, even when the range is not a whole number of steps.
#include <QColor>
#include <QWidget>

#include <optional>

namespace VLDesign {

class VLSlider : public QWidget {
    Q_OBJECT
public:
    static constexpr int sliderHeight = 22;

    VLSlider(double minimum, double maximum, double step, QWidget* parent = nullptr);
    // A new range keeps the value shown as near as the new steps allow.
    void setRange(double minimum, double maximum, double step);

    double minimum() const { return m_minimum; }
    double maximum() const { return m_maximum; }
    double step() const { return m_step; }
    int stepCount() const { return m_steps; }
    // The index of the step shown, 0…stepCount().
    int position() const { return m_position; }
    double value() const { return valueOf(m_position); }
    // Shows the step nearest `value` (within the range; a value that is not
    // finite shows the minimum). Sends nothing.
    void setValue(double value);
    void setPosition(int position);
    void setTint(std::optional<QColor> tint);

    // The value of step `position`, and the step a pointer at `x` picks.
    double valueOf(int position) const;
    int positionAt(qreal x) const;
    double valueAt(qreal x) const { return valueOf(positionAt(x)); }

    QSize sizeHint() const override { return {200, sliderHeight}; }
    QSize minimumSizeHint() const override { return {2 * sliderHeight, sliderHeight}; }

Q_SIGNALS:
    // The trader moved the knob to another step.
    void valueEdited(double value);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    int nearest(double value) const;
    void pick(int position);

    double m_minimum = 0;
    double m_maximum = 0;
    double m_step = 0;
    int m_steps = -1;
    int m_position = 0;
    std::optional<QColor> m_tint;
};

} // namespace VLDesign

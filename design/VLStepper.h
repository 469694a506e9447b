#pragma once
// The compact numeric stepper: a 102 × 31 strip of radius 4 outlined in
// borderSoft, holding a "−" cell (24 wide, surfaceRaised), the value (54
// wide on surface, vlControlStrong with tabular digits) and a "+" cell. A
// press moves the value by `step` and keeps it within [minimum, maximum]; a
// press at a bound writes the bound again. The stored value is the plain
// sum, never rounded; only the text is, by a printf-style `format` with one
// floating-point conversion ("%.2f" by default), always with a full stop.
#include <QString>
#include <QWidget>

namespace VLDesign {

class VLStepper : public QWidget {
    Q_OBJECT
public:
    static constexpr int buttonWidth = 24;
    static constexpr int valueWidth = 54;
    static constexpr int height = 31;

    static constexpr const char* defaultFormat = "%.2f";

    VLStepper(double value, double step = 0.01, double minimum = 0.01, double maximum = 100,
              const QString& format = QString::fromLatin1(defaultFormat), QWidget* parent = nullptr);

    double value() const { return m_value; }
    // A programmatic write: emits valueChanged() only on a change, never
    // valueEdited().
    void setValue(double value);
    double step() const { return m_step; }
    double minimum() const { return m_minimum; }
    double maximum() const { return m_maximum; }
    const QString& format() const { return m_format; }

    // value − step, or the lower bound where that falls below it.
    double decremented() const;
    // value + step, or the upper bound where that reaches or passes it.
    double incremented() const;
    void decrement();
    void increment();
    // The value as shown, formatted by `format`.
    QString text() const;
    // printf-style formatting of one double, without the locale: text around
    // one %f, %F, %e, %E, %g or %G conversion with optional flags (-+ 0#),
    // width and precision (up to 100), and %% for a percent sign. A format
    // without exactly one such conversion formats with "%.2f".
    static QString format(double value, const QString& format);

    QRect minusRect() const { return {0, 0, buttonWidth, height}; }
    QRect plusRect() const { return {buttonWidth + valueWidth, 0, buttonWidth, height}; }
    QSize sizeHint() const override { return {2 * buttonWidth + valueWidth, height}; }

Q_SIGNALS:
    void valueChanged(double value);
    // Every press, after the value was written (also when it stayed the same).
    void valueEdited(double value);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void press(double next);

    double m_value;
    double m_step;
    double m_minimum;
    double m_maximum;
    QString m_format;
    enum class Cell { none, minus, plus } m_pressed = Cell::none;
};

} // namespace VLDesign

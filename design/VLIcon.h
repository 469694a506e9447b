#pragma once
// The design module's line icons: drawings on a 24 × 24 grid kept as SVG path
// data plus circles, stroked in one colour. The stroke width is in points and
// does not grow with the icon; only the geometry scales.
#include <QColor>
#include <QPainterPath>
#include <QStringView>
#include <QWidget>
#include <array>
#include <optional>
#include <vector>

class QPainter;

namespace VLDesign {

class VLIcon : public QWidget {
    Q_OBJECT
public:
    enum class Name {
        indicators, drawTools, trash, pending, alert, settings, back, plus, chart, trade,
        history, account, bot, library, search, close, panel, play, stop, deploy,
        pullBack, flow, brain, branch, shield, bolt, clock, webhook, memory, cloud,
        key, copy, grid, zoomIn, zoomOut, undo, redo, check, warning, dot,
        chevronDown, chevronRight, drag, code, table, brush, pencil, sliders,
    };
    static constexpr int nameCount = 48;

    // A circle of the drawing, in grid units.
    struct Circle {
        qreal cx = 0;
        qreal cy = 0;
        qreal r = 0;
        bool operator==(const Circle&) const = default;
    };

    static constexpr qreal defaultSize = 14;
    static constexpr qreal defaultWeight = 1.8;

    // Every name, in declaration order.
    static const std::array<Name, nameCount>& allCases();
    // The case name as text ("chevronDown").
    static QString rawValue(Name name);
    // The name whose raw value is exactly `text`; none for anything else.
    static std::optional<Name> fromRawValue(QStringView text);
    // The drawing's path data strings, in drawing order.
    static const std::vector<const char*>& strokes(Name name);
    static const std::vector<Circle>& circles(Name name);
    // strokes() parsed, in grid units. Parsed once per process, not per paint.
    static const std::vector<QPainterPath>& strokePaths(Name name);

    // Draws `name` into the square of side min(w, h) centred in `rect`.
    static void paint(QPainter& painter, Name name, const QRectF& rect, qreal weight, const QColor& color);

    explicit VLIcon(Name name, qreal size = defaultSize, qreal weight = defaultWeight, QWidget* parent = nullptr);

    Name name() const { return m_name; }
    void setName(Name name);
    qreal iconSize() const { return m_size; }
    void setIconSize(qreal size);
    qreal weight() const { return m_weight; }
    void setWeight(qreal weight);
    // The stroke colour. Invalid (the default) means the widget's foreground
    // (its palette's WindowText), so the icon follows the text around it.
    QColor color() const { return m_color; }
    void setColor(const QColor& color);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Name m_name;
    qreal m_size;
    qreal m_weight;
    QColor m_color;
};

} // namespace VLDesign

/*
 * Holds a fixed table of line icons drawn on a 24-unit grid, each a list of SVG stroke paths plus
 * circles, and draws them with a round-capped pen. The table is indexed by the Name enum's value,
 * so its order must follow the enum; art() checks this in debug builds. Stroke strings are parsed
 * once into QPainterPaths on first use and cached; paint() fits a centred square into the target
 * rectangle and maps both paths and circles into it. The widget class only stores name, size,
 * weight and colour and forwards its paintEvent() to the static paint().
 */
#include "design/VLIcon.h"

#include "design/SVGParser.h"
#include "design/SVGPath.h"

#include <QPainter>
#include <QPen>
#include <cmath>

namespace VLDesign {

namespace {

using Name = VLIcon::Name;
using Circle = VLIcon::Circle;

// One icon: its enum value, the name used by rawValue() and fromRawValue(), path strings and
// circles in grid units.
struct Art {
    Name name;
    const char* raw;
    std::vector<const char*> strokes;
    std::vector<Circle> circles;
};

// Round caps turn a zero-length segment ("v.01") into a dot. A run such as
// "1.5.5" is one number token that does not convert: write "1.5 .5".
const std::array<Art, VLIcon::nameCount>& artwork()
{
    // Built once on first call; every entry must sit at the index of its own Name.
    static const std::array<Art, VLIcon::nameCount> table = {{
        {Name::indicators, "indicators", {"M3 17l6-6 4 4 8-8", "M14 7h7v7"}, {}},
        {Name::drawTools, "drawTools", {"M4 20l1-4L16 5a2.1 2.1 0 0 1 3 3L8 19z", "M14 7l3 3"}, {}},
        {Name::trash, "trash", {"M4 7h16", "M9 7V4.5h6V7", "M6 7l1 13h10l1-13"}, {}},
        {Name::pending, "pending", {"M12 7v5l3 2"}, {{12, 12, 9}}},
        {Name::alert, "alert", {"M6 16v-5a6 6 0 0 1 12 0v5l1.5 2h-15z", "M10 21h4"}, {}},
        {Name::settings, "settings",
         {"M12 3a9 9 0 1 0 0 18c1.1 0 2-.9 2-2 0-.5-.2-1-.5-1.3-.3-.4-.5-.8-.5-1.3 0-1.1 .9-2 2-2h2.4A4.6 4.6 0 0 0 21 "
          "9.8C21 6 17 3 12 3z"},
         {{7.5, 12, 1.1}, {10, 8, 1.1}, {15, 8.5, 1.1}}},
        {Name::back, "back", {"M15 5l-7 7 7 7"}, {}},
        {Name::plus, "plus", {"M12 5v14M5 12h14"}, {}},
        {Name::chart, "chart", {"M4 4v16h16", "M8 16v-5M12 16V7M16 16v-7M20 16v-3"}, {}},
        {Name::trade, "trade", {"M7 20V4M3 8l4-4 4 4M17 4v16M13 16l4 4 4-4"}, {}},
        {Name::history, "history", {"M3.5 12a8.5 8.5 0 1 0 2.5-6L3.5 8.5M3.5 4v4.5H8", "M12 8v4l3 2"}, {}},
        {Name::account, "account", {"M4 21c0-4.4 3.6-8 8-8s8 3.6 8 8"}, {{12, 8, 4}}},
        {Name::bot, "bot",
         {"M7 8h10a3 3 0 0 1 3 3v6a3 3 0 0 1-3 3H7a3 3 0 0 1-3-3v-6a3 3 0 0 1 3-3z", "M12 8V4.5M10 4h4",
          "M9.5 13v1.5M14.5 13v1.5"},
         {}},
        {Name::library, "library", {"M4 4h4v16H4z", "M10 4h4v16h-4zM15.5 6.2l3.4-.9 3 13.5-3.4 .9z"}, {}},
        {Name::search, "search", {"M16.2 16.2L21 21"}, {{11, 11, 7}}},
        {Name::close, "close", {"M6 6l12 12M18 6L6 18"}, {}},
        {Name::panel, "panel", {"M6 4h12a2 2 0 0 1 2 2v12a2 2 0 0 1-2 2H6a2 2 0 0 1-2-2V6a2 2 0 0 1 2-2z", "M4 14h16"}, {}},
        {Name::play, "play", {"M7 4.5v15L19.5 12z"}, {}},
        {Name::stop, "stop", {"M8 6h8a2 2 0 0 1 2 2v8a2 2 0 0 1-2 2H8a2 2 0 0 1-2-2V8a2 2 0 0 1 2-2z"}, {}},
        {Name::deploy, "deploy", {"M12 15V4", "M7 9l5-5 5 5", "M4 15v4a1 1 0 0 0 1 1h14a1 1 0 0 0 1-1v-4"}, {}},
        {Name::pullBack, "pullBack", {"M12 4v11", "M7 10l5 5 5-5", "M4 15v4a1 1 0 0 0 1 1h14a1 1 0 0 0 1-1v-4"}, {}},
        {Name::flow, "flow", {"M3 4h6v5H3z", "M15 15h6v5h-6z", "M6 9v4a2 2 0 0 0 2 2h7", "M12.5 12.5l2.5 2.5-2.5 2.5"},
         {}},
        {Name::brain, "brain",
         {"M11 5.5a2.5 2.5 0 0 0-5 0 3 3 0 0 0-2 5.2A3 3 0 0 0 5.5 16 2.5 2.5 0 0 0 8.5 19.5 2.5 2.5 0 0 0 11 "
          "18.5V5.5",
          "M13 5.5a2.5 2.5 0 0 1 5 0 3 3 0 0 1 2 5.2A3 3 0 0 1 18.5 16 2.5 2.5 0 0 1 15.5 19.5 2.5 2.5 0 0 1 13 "
          "18.5V5.5"},
         {}},
        {Name::branch, "branch", {"M6 3v18", "M6 16c0-4 3-7 7-7h5M15 6l3 3-3 3"}, {}},
        {Name::shield, "shield", {"M12 3l8 3v6c0 5-3.5 8-8 9-4.5-1-8-4-8-9V6z"}, {}},
        {Name::bolt, "bolt", {"M13 3L5 14h6l-1 7 8-11h-6z"}, {}},
        {Name::clock, "clock", {"M12 7v5h4"}, {{12, 12, 9}}},
        {Name::webhook, "webhook", {"M8.2 9.4C4.5 11 4 15 6.2 17.4", "M7.9 18.6C10 21 14 21 16.1 18.6", "M9.9 8.6C15 7 19.5 11.5 17.5 17.1"},
         {{9, 9, 0.9}, {17, 18, 0.9}, {7, 18, 0.9}}},
        {Name::memory, "memory",
         {"M7 7h10v10H7z", "M9.5 3v4M14.5 3v4M9.5 17v4M14.5 17v4", "M3 9.5h4M3 14.5h4M17 9.5h4M17 14.5h4"}, {}},
        {Name::cloud, "cloud", {"M7 19h10.5a4 4 0 0 0 .6-8A6 6 0 0 0 6.6 9.6 4.7 4.7 0 0 0 7 19z"}, {}},
        {Name::key, "key", {"M3.5 15.5a4 4 0 1 0 8 0 4 4 0 1 0-8 0z", "M10.5 12.5L20 3M16.5 6.5l3 3M14 9l2 2"}, {}},
        {Name::copy, "copy",
         {"M11 9h8a2 2 0 0 1 2 2v8a2 2 0 0 1-2 2h-8a2 2 0 0 1-2-2v-8a2 2 0 0 1 2-2z",
          "M5 15a2 2 0 0 1-2-2V5a2 2 0 0 1 2-2h8a2 2 0 0 1 2 2"},
         {}},
        {Name::grid, "grid", {"M4 4h6.5v6.5H4zM13.5 4H20v6.5h-6.5zM4 13.5h6.5V20H4zM13.5 13.5H20V20h-6.5z"}, {}},
        {Name::zoomIn, "zoomIn", {"M16.2 16.2L21 21", "M11 8v6M8 11h6"}, {{11, 11, 7}}},
        {Name::zoomOut, "zoomOut", {"M16.2 16.2L21 21", "M8 11h6"}, {{11, 11, 7}}},
        {Name::undo, "undo", {"M9 14L4 9l5-5", "M4 9h10.5a5.5 5.5 0 0 1 0 11H11"}, {}},
        {Name::redo, "redo", {"M15 14l5-5-5-5", "M20 9H9.5a5.5 5.5 0 0 0 0 11H13"}, {}},
        {Name::check, "check", {"M5 12.5l4.5 4.5L19 7"}, {}},
        {Name::warning, "warning",
         {"M10.3 4.2L2.7 17.5A2 2 0 0 0 4.4 20.5h15.2a2 2 0 0 0 1.7-3L13.7 4.2a2 2 0 0 0-3.4 0z", "M12 9.5v4M12 17v.01"},
         {}},
        {Name::dot, "dot", {}, {{12, 12, 4}}},
        {Name::chevronDown, "chevronDown", {"M6 9l6 6 6-6"}, {}},
        {Name::chevronRight, "chevronRight", {"M9 6l6 6-6 6"}, {}},
        {Name::drag, "drag", {"M8 6a1 1 0 1 0 2 0 1 1 0 1 0-2 0M14 6a1 1 0 1 0 2 0 1 1 0 1 0-2 0M8 12a1 1 0 1 0 2 0 1 1 0 1 0-2 0M14 12a1 1 0 1 0 2 0 1 1 0 1 0-2 0M8 18a1 1 0 1 0 2 0 1 1 0 1 0-2 0M14 18a1 1 0 1 0 2 0 1 1 0 1 0-2 0"}, {}},
        {Name::code, "code", {"M8 7l-5 5 5 5", "M16 7l5 5-5 5"}, {}},
        {Name::table, "table", {"M4 5h16v14H4z", "M4 10h16M4 14.5h16", "M10 10v9"}, {}},
        {Name::brush, "brush",
         {"M20 4c-3.5 1.5-7 5-8.5 7.5l1 1C15 11 18.5 7.5 20 4z",
          "M11.5 11.5c-2 0-3.5 1.5-3.5 3.5 0 1.5-1 3-3.5 4.5 3 .5 6.5 0 8-2 1-1.3 1-3 0-4.5z"},
         {}},
        {Name::pencil, "pencil", {"M14.5 5.5l3 3L9 17l-4 1 1-4z", "M12.5 7.5l3 3", "M4 21h16"}, {}},
        {Name::sliders, "sliders", {"M4 6h9M17 6h3", "M4 12h3M11 12h9", "M4 18h11M19 18h1"},
         {{15, 6, 2}, {9, 12, 2}, {17, 18, 2}}},
    }};
    return table;
}

const Art& art(Name name)
{
    const auto& table = artwork();
    const auto index = std::size_t(name);
    // Guards the table's order: an entry out of place or a missing name trips this in debug
    // builds.
    Q_ASSERT(index < table.size() && table[index].name == name);
    return table[index];
}

} // namespace

const std::array<VLIcon::Name, VLIcon::nameCount>& VLIcon::allCases()
{
    // Lists names by integer value 0 to nameCount - 1, the same indexing the table uses.
    static const std::array<Name, nameCount> names = [] {
        std::array<Name, nameCount> out{};
        for (int i = 0; i < nameCount; ++i)
            out[std::size_t(i)] = Name(i);
        return out;
    }();
    return names;
}

QString VLIcon::rawValue(Name name)
{
    return QString::fromLatin1(art(name).raw);
}

std::optional<VLIcon::Name> VLIcon::fromRawValue(QStringView text)
{
    // A linear, case-sensitive search over the table; an unknown text gives nullopt.
    for (const Art& a : artwork()) {
        if (text == QLatin1StringView(a.raw))
            return a.name;
    }
    return std::nullopt;
}

const std::vector<const char*>& VLIcon::strokes(Name name)
{
    return art(name).strokes;
}

const std::vector<VLIcon::Circle>& VLIcon::circles(Name name)
{
    return art(name).circles;
}

const std::vector<QPainterPath>& VLIcon::strokePaths(Name name)
{
    // Every stroke string is parsed on the first call for any name, then reused for all calls.
    static const std::array<std::vector<QPainterPath>, nameCount> parsed = [] {
        std::array<std::vector<QPainterPath>, nameCount> out;
        for (const Art& a : artwork()) {
            for (const char* data : a.strokes)
                out[std::size_t(a.name)].push_back(SVGParser::parsePath(QString::fromLatin1(data)));
        }
        return out;
    }();
    return parsed[std::size_t(name)];
}

void VLIcon::paint(QPainter& painter, Name name, const QRectF& rect, qreal weight, const QColor& color)
{
    // Icons stay square: the smaller side sets the size; a zero, negative or NaN size draws
    // nothing.
    const qreal size = std::min(rect.width(), rect.height());
    if (!(size > 0))
        return;
    const QRectF frame(rect.center() - QPointF(size, size) / 2, QSizeF(size, size));
    // Maps the 24-unit grid onto the centred square, so the icon scales without distortion.
    const QTransform fit = SVGPath::fitting(frame, 24);

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    // Pen width is in device units, not grid units, so lines keep their weight whatever the icon
    // size.
    QPen pen(color, weight, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    pen.setMiterLimit(10);
    painter.setPen(pen);
    for (const QPainterPath& path : strokePaths(name))
        painter.drawPath(fit.map(path));

    // Circles are drawn after the strokes with flat caps and miter joins.
    pen.setCapStyle(Qt::FlatCap);
    pen.setJoinStyle(Qt::MiterJoin);
    painter.setPen(pen);
    const QPointF centre = frame.center();
    for (const Circle& c : circles(name)) {
        // Circles are placed around the frame's centre, grid point 12,12; at size 48 a circle at
        // 11,11 radius 7 lands 2 left and 2 up of centre with radius 14.
        const QPointF at = centre + QPointF(c.cx - 12, c.cy - 12) * size / 24;
        const qreal radius = c.r * size / 24;
        painter.drawEllipse(at, radius, radius);
    }
    painter.restore();
}

VLIcon::VLIcon(Name name, qreal size, qreal weight, QWidget* parent)
    : QWidget(parent), m_name(name), m_size(size), m_weight(weight)
{
    // The widget is fixed to its icon's size, rounded up to whole pixels.
    setFixedSize(sizeHint());
}

void VLIcon::setName(Name name)
{
    if (name == m_name)
        return;
    m_name = name;
    update();
}

void VLIcon::setIconSize(qreal size)
{
    if (size == m_size)
        return;
    m_size = size;
    // Size affects the widget's geometry, so it is re-fixed; the other setters only repaint.
    setFixedSize(sizeHint());
    update();
}

void VLIcon::setWeight(qreal weight)
{
    if (weight == m_weight)
        return;
    m_weight = weight;
    update();
}

void VLIcon::setColor(const QColor& color)
{
    if (color == m_color)
        return;
    m_color = color;
    update();
}

QSize VLIcon::sizeHint() const
{
    // A size of 17.5 gives an 18-pixel widget; a negative size gives 0.
    const int side = int(std::ceil(std::max<qreal>(m_size, 0)));
    return {side, side};
}

void VLIcon::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // Without a valid colour of its own, the icon takes the widget palette's foreground colour.
    const QColor color = m_color.isValid() ? m_color : palette().color(foregroundRole());
    // The icon square is centred in the widget, so a fractional size sits evenly inside the
    // rounded-up widget: 17.5 in 18 is inset by 0.25 on each side.
    const QRectF frame(QPointF(width() - m_size, height() - m_size) / 2, QSizeF(m_size, m_size));
    paint(painter, m_name, frame, m_weight, color);
}

} // namespace VLDesign

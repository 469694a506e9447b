/*
 * Lays out and paints a row of text segments on top of SegmentedControl, which supplies the
 * options, the selection and the pressed index. layoutSegments measures each title in one bold
 * font, stores a rectangle per option and fixes the widget's size; it runs at construction and on
 * every optionsChanged. segmentRect exposes those rectangles to the base class, and paintEvent
 * draws from the same list.
 */
#include "design/VLSegmented.h"

#include "design/EnvironmentValues.h"
#include "design/FocusRing.h"
#include "design/detail/Fade.h"
#include "design/Fonts.h"
#include "design/RoundedRect.h"

#include <QFontMetricsF>
#include <QPainter>
#include <cmath>

namespace VLDesign {

namespace {

// Built on first use and shared by measuring and painting, so widths match the drawn text.
const QFont& titleFont()
{
    static const QFont font = Font::system(11, QFont::Bold);
    return font;
}

} // namespace

VLSegmented::VLSegmented(const Options& options, const QVariant& selection, QWidget* parent)
    : SegmentedControl(options, selection, parent)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    layoutSegments();
}

void VLSegmented::optionsChanged()
{
    layoutSegments();
}

void VLSegmented::layoutSegments()
{
    m_segments.clear();
    const QFontMetricsF metrics(titleFont());
    qreal x = trackPadding;
    for (const Option& option : options()) {
        // For instance a title 30.4 wide becomes 31 + 20 = 51; the first segment starts at x 2,
        // the next at 2 + 51 + 2 = 55.
        const qreal width = std::ceil(metrics.horizontalAdvance(option.title)) + 2 * titlePadding;
        m_segments.append(QRectF(x, trackPadding, width, segmentHeight));
        x += width + spacing;
    }
    setFixedSize(sizeHint());
}

QRectF VLSegmented::segmentRect(int index) const
{
    // An index outside the laid-out segments yields an empty rectangle.
    return index >= 0 && index < m_segments.size() ? m_segments[index] : QRectF();
}

QSize VLSegmented::sizeHint() const
{
    qreal width = 2 * trackPadding;
    for (const QRectF& segment : m_segments)
        width += segment.width();
    // Spacing only between segments: widths 51 and 40 give 4 + 91 + 2 = 97 by 26; no options gives
    // 4 by 26.
    if (m_segments.size() > 1)
        width += spacing * (m_segments.size() - 1);
    return {int(std::ceil(width)), segmentHeight + 2 * trackPadding};
}

void VLSegmented::paintEvent(QPaintEvent*)
{
    const Palette palette = Env::palette(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(roundedRectPath(rect(), 6), palette.borderSoft());
    painter.setFont(titleFont());
    for (int i = 0; i < m_segments.size(); ++i) {
        const bool selected = options()[i].value == selection();
        // The pressed segment is dimmed; opacity is reset after the loop so the focus ring draws
        // fully opaque.
        painter.setOpacity(i == pressedIndex() ? detail::pressedOpacity : 1.0);
        if (selected)
            painter.fillPath(roundedRectPath(m_segments[i], 4), palette.accent());
        painter.setPen(selected ? QColor(Qt::white) : palette.textTertiary());
        painter.drawText(m_segments[i], Qt::AlignCenter | Qt::TextSingleLine, options()[i].title);
    }
    painter.setOpacity(1);
    FocusRing::paint(painter, this);
}

} // namespace VLDesign

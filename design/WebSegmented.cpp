/*
 * Paints a segmented control on top of SegmentedControl, which holds the options, the selection
 * and the pressed index. segmentRect() divides the track width by shares() over the measured title
 * widths, and paintEvent() and the base class both use those rectangles. sizeHint() asks for the
 * titles' total width, so the widget's minimum is exactly its content.
 */
#include "design/WebSegmented.h"

#include "design/EnvironmentValues.h"
#include "design/FocusRing.h"
#include "design/detail/Fade.h"
#include "design/Fonts.h"
#include "design/RoundedRect.h"

#include <QFontMetricsF>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <numeric>

namespace VLDesign {

namespace {

const QFont& titleFont(bool selected)
{
    // Both fonts are built once and reused for every measurement and paint.
    static const QFont regular = Font::system(11.5);
    static const QFont semibold = Font::system(11.5, QFont::DemiBold);
    return selected ? semibold : regular;
}

// Shares `total` among segments whose content needs `wants`: equal shares,
// except that a segment whose content is wider than its share keeps that
// width and the others share what is left.
QList<qreal> shares(const QList<qreal>& wants, qreal total)
{
    // Repeats until no segment is newly fixed. Example: wants 30, 80, 20 with a total of 150 gives
    // a share of 50, so 80 is fixed; the next pass shares 70 between 2, giving 35, and the widths
    // are 35, 80, 35. Each unsettled pass fixes at least one segment, so the loop ends. When
    // everything is fixed, the widths equal the wants even if they exceed the total.
    QList<qreal> widths(wants.size(), 0);
    QList<bool> fixed(wants.size(), false);
    for (bool settled = false; !settled;) {
        settled = true;
        qreal left = total;
        int flexible = 0;
        for (int i = 0; i < wants.size(); ++i) {
            if (fixed[i])
                left -= wants[i];
            else
                ++flexible;
        }
        // Clamping at 0 keeps shares from going negative when the fixed segments already take more
        // than the total.
        const qreal share = flexible > 0 ? std::max<qreal>(0, left) / flexible : 0;
        for (int i = 0; i < wants.size(); ++i) {
            if (fixed[i]) {
                widths[i] = wants[i];
            } else if (wants[i] > share) {
                fixed[i] = true;
                settled = false;
            } else {
                widths[i] = share;
            }
        }
    }
    return widths;
}

} // namespace

WebSegmented::WebSegmented(const Options& options, const QVariant& selection, QWidget* parent)
    : SegmentedControl(options, selection, parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The height is fixed to the hint, so only the width follows the layout.
    setFixedHeight(sizeHint().height());
    FocusRing::mark(this, 5);
}

void WebSegmented::optionsChanged()
{
    update();
}

int WebSegmented::segmentHeight()
{
    // Heights use the semibold metrics for every segment, whether selected or not.
    return int(std::ceil(QFontMetricsF(titleFont(true)).height())) + 2 * verticalPadding;
}

QList<qreal> WebSegmented::titleWidths() const
{
    const QFontMetricsF regular(titleFont(false));
    const QFontMetricsF semibold(titleFont(true));
    QList<qreal> widths;
    for (const Option& option : options())
        widths.append(std::ceil(std::max(regular.horizontalAdvance(option.title),
                                         semibold.horizontalAdvance(option.title))));
    return widths;
}

QRectF WebSegmented::segmentRect(int index) const
{
    if (index < 0 || index >= options().size())
        return {};
    // The shares are recomputed on each call from the current width, so rectangles follow resizes
    // without any cached state.
    const QList<qreal> widths = shares(titleWidths(), width() - 2 * trackPadding);
    // A segment's x is the padding plus the sum of the widths of the segments before it.
    const qreal x = trackPadding + std::accumulate(widths.begin(), widths.begin() + index, qreal(0));
    return {x, qreal(trackPadding), widths[index], qreal(segmentHeight())};
}

QSize WebSegmented::sizeHint() const
{
    const QList<qreal> widths = titleWidths();
    const qreal content = std::accumulate(widths.begin(), widths.end(), qreal(0));
    return {int(std::ceil(content)) + 2 * trackPadding, segmentHeight() + 2 * trackPadding};
}

void WebSegmented::paintEvent(QPaintEvent*)
{
    const Palette palette = Env::palette(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(roundedRectPath(rect(), 5), palette.surfaceRaised());
    for (int i = 0; i < options().size(); ++i) {
        const bool selected = options()[i].value == selection();
        const QRectF segment = segmentRect(i);
        // Only the pressed segment is dimmed; the opacity is reset to 1 before the focus ring is
        // drawn.
        painter.setOpacity(i == pressedIndex() ? detail::pressedOpacity : 1.0);
        if (selected)
            painter.fillPath(roundedRectPath(segment, 4), palette.accent());
        painter.setFont(titleFont(selected));
        painter.setPen(selected ? QColor(Qt::white) : palette.textTertiary());
        painter.drawText(segment, Qt::AlignCenter | Qt::TextSingleLine, options()[i].title);
    }
    painter.setOpacity(1);
    FocusRing::paint(painter, this);
}

} // namespace VLDesign

/*
 * Implements the sheet building blocks declared in TicketBlocks.h, each painting itself from the
 * environment's palette. Every block repaints when the environment-change event arrives. TicketRow
 * instead re-sets its title label's colour on that event and on polish or parent change, because
 * the label keeps a colour rather than reading one at paint time. TicketNotice measures and paints
 * through the same textRect, so its height-for-width answer and its drawing agree.
 */
#include "trading/TicketBlocks.h"

#include "design/OneLineLabel.h"

#include "design/EnvironmentValues.h"
#include "design/Fonts.h"
#include "design/PaintedAccessible.h"
#include "design/RoundedRect.h"
#include "design/detail/TextEntry.h"

#include <QBoxLayout>
#include <QEvent>
#include <QFontMetricsF>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace velmo {

namespace {

// True for the three events after which the palette this widget sees may differ: an environment
// change, the first polish, or a move to a new parent.
bool isEnvironmentEvent(const QEvent* event)
{
    return event->type() == VLDesign::Environment::changeEventType() || event->type() == QEvent::Polish ||
           event->type() == QEvent::ParentChange;
}

// The gap between a notice's icon and its text; textRect and paintEvent both use it, so the
// measured and drawn widths match.
constexpr int kIconGap = 4;

} // namespace

// --- card ---

TicketCard::TicketCard(qreal padding, int spacing, bool vertical, QWidget* parent)
    : QWidget(parent),
      m_stack(new QBoxLayout(vertical ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight, this))
{
    // Layout margins are whole pixels, so the padding is rounded to the nearest one, e.g. 14.5
    // becomes 15.
    const int p = static_cast<int>(std::lround(padding));
    m_stack->setContentsMargins(p, p, p, p);
    m_stack->setSpacing(spacing);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

bool TicketCard::event(QEvent* event)
{
    if (event->type() == VLDesign::Environment::changeEventType())
        update();
    return QWidget::event(event);
}

void TicketCard::paintEvent(QPaintEvent*)
{
    const VLDesign::Palette palette = VLDesign::Env::palette(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(VLDesign::roundedRectPath(QRectF(rect()), cornerRadius), palette.sheetCard());
    painter.setPen(QPen(palette.sheetCardBorder(), 1));
    // The stroke runs half a pixel in from the edge so the whole 1-wide line lies inside the
    // widget; the radius shrinks by the same half pixel to stay concentric with the fill.
    painter.drawPath(VLDesign::roundedRectPath(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), cornerRadius - 0.5));
}

// --- row ---

TicketRow::TicketRow(const QString& title, QWidget* control, QWidget* parent)
    : QWidget(parent), m_title(new VLDesign::OneLineLabel(title, this)), m_control(control)
{
    // A long title is elided, never pushing the control off the row.
    m_title->setFont(VLDesign::Font::system(13));
    // Order in the row: title, a stretch, then the control with stretch factor 1000, so the
    // control grows first up to its 170 cap.
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(spacing);
    row->addWidget(m_title);
    row->addStretch(1);
    // The row becomes the control's parent and so owns it from here on.
    control->setParent(this);
    control->setMaximumWidth(maxControlWidth);
    // A screen reader names the control's entry by the row's title.
    (control->focusProxy() ? control->focusProxy() : control)->setAccessibleName(title);
    // A growing control takes all the room up to its cap; the stretch takes the rest.
    row->addWidget(control, 1000, Qt::AlignVCenter);
    // The stretch may shrink to nothing, so the 8 pt of air sit in the spacing.
    static_assert(spacing >= minimumGap);
    // Sets the first colour; event() re-applies it whenever the palette may have changed.
    VLDesign::detail::setTextColor(*m_title, VLDesign::Env::palette(this).textSecondary());
}

bool TicketRow::event(QEvent* event)
{
    if (isEnvironmentEvent(event))
        VLDesign::detail::setTextColor(*m_title, VLDesign::Env::palette(this).textSecondary());
    return QWidget::event(event);
}

// --- notices ---

QString TicketNotice::marketClosedText(const QString& symbol)
{
    return QStringLiteral("Market is closed for ") + symbol + u'.';
}

TicketNotice::TicketNotice(Kind kind, const QString& text, QWidget* parent)
    : QWidget(parent), m_kind(kind), m_text(text)
{
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    VLDesign::exposeSpokenLine(this);
    setAccessibleName(text);
}

QString TicketNotice::text() const { return m_text; }

void TicketNotice::setText(const QString& text)
{
    // An unchanged text skips the relayout, the repaint and a second screen-reader announcement.
    if (text == m_text)
        return;
    m_text = text;
    updateGeometry();
    update();
    VLDesign::spokenLineChanged(this, text);
}

QFont TicketNotice::font() const
{
    // Both kinds use 11.5; only the market-closed notice is semibold.
    return m_kind == Kind::problem ? VLDesign::Font::system(11.5) : VLDesign::Font::system(11.5, QFont::DemiBold);
}

QColor TicketNotice::color() const
{
    const VLDesign::Palette palette = VLDesign::Env::palette(this);
    return m_kind == Kind::problem ? palette.sell() : palette.warning();
}

QRectF TicketNotice::textRect(int width) const
{
    const QFontMetricsF metrics(font());
    // The icon is a square one line high. The text gets the rest of the width, never under 1, and
    // a 1e6 height, so only wrapping decides the height. For example, width 240 with a 14-high
    // line leaves 240 − 14 − 4 = 222.
    const qreal icon = std::ceil(metrics.height());
    const qreal room = std::max<qreal>(1, width - icon - kIconGap);
    return metrics.boundingRect(QRectF(0, 0, room, 1e6), Qt::AlignHCenter | Qt::TextWordWrap, m_text);
}

int TicketNotice::heightForWidth(int width) const
{
    // Never shorter than one line, so an empty or very short text still leaves room for the icon.
    return static_cast<int>(std::ceil(std::max(textRect(width).height(), QFontMetricsF(font()).height())));
}

// Measured at a nominal width of 240; layouts that honour height-for-width ask again at the real
// width.
QSize TicketNotice::sizeHint() const { return {240, heightForWidth(240)}; }

// 40 wide and one line high, enough for the icon.
QSize TicketNotice::minimumSizeHint() const { return {40, static_cast<int>(std::ceil(QFontMetricsF(font()).height()))}; }

bool TicketNotice::event(QEvent* event)
{
    if (event->type() == VLDesign::Environment::changeEventType())
        update();
    return QWidget::event(event);
}

void TicketNotice::paintEvent(QPaintEvent*)
{
    const QFont f = font();
    const QFontMetricsF metrics(f);
    const QColor c = color();
    const qreal icon = std::ceil(metrics.height());
    const QRectF lines = textRect(width());
    const qreal block = icon + kIconGap + lines.width();
    // Icon, gap and text are centred as one block; when the block is wider than the widget, it
    // starts at the left edge instead. For example, width 240, icon 14 and text 100 give block 118
    // and left 61.
    const qreal left = std::max<qreal>(0, (width() - block) / 2);

    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF glyph(left, 0, icon, icon);
    // The drawing mark sits 1 pixel inside the icon square on every side.
    const QRectF mark = glyph.adjusted(1, 1, -1, -1);
    if (m_kind == Kind::problem) {
        // A filled circle with the exclamation mark cut out of it.
        QPainterPath path;
        path.addEllipse(mark);
        QPainterPath bang;
        const qreal cx = mark.center().x();
        // The stem is 13 % of the mark wide and runs from 22 % to 58 % of its height. The dot is
        // centred at 74 %, with a radius of 0.62 stems.
        const qreal stem = mark.width() * 0.13;
        bang.addRoundedRect(QRectF(cx - stem / 2, mark.top() + mark.height() * 0.22, stem, mark.height() * 0.36),
                            stem / 2, stem / 2);
        bang.addEllipse(QPointF(cx, mark.top() + mark.height() * 0.74), stem * 0.62, stem * 0.62);
        painter.fillPath(path.subtracted(bang), c);
    } else {
        // A crescent moon with two small sleep marks above it.
        const QRectF moon(mark.left(), mark.top() + mark.height() * 0.2, mark.width() * 0.8, mark.height() * 0.8);
        QPainterPath full;
        full.addEllipse(moon);
        QPainterPath bite;
        // The same ellipse shifted right by 38 % and up by 30 % is cut away, which leaves a
        // crescent opening toward the upper right.
        bite.addEllipse(moon.translated(moon.width() * 0.38, -moon.height() * 0.3));
        painter.fillPath(full.subtracted(bite), c);
        QPen pen(c, std::max<qreal>(1, mark.width() * 0.09));
        pen.setJoinStyle(Qt::MiterJoin);
        painter.setPen(pen);
        // Draws a "Z": the top edge, the diagonal back to the lower left, then the bottom edge.
        // Miter joins keep its corners sharp.
        const auto z = [&](QPointF at, qreal size) {
            painter.drawPolyline(QPolygonF{at, at + QPointF(size, 0), at + QPointF(0, size), at + QPointF(size, size)});
        };
        z(QPointF(mark.left() + mark.width() * 0.62, mark.top()), mark.width() * 0.28);
        z(QPointF(mark.left() + mark.width() * 0.42, mark.top() + mark.height() * 0.12), mark.width() * 0.16);
    }
    painter.setFont(f);
    painter.setPen(c);
    // The text starts after the icon and gap. One extra pixel of height keeps fractional line
    // heights from clipping the last line.
    painter.drawText(QRectF(left + icon + kIconGap, 0, lines.width(), lines.height() + 1),
                     Qt::AlignHCenter | Qt::TextWordWrap, m_text);
}

// --- side tag ---

SideTag::SideTag(bool isBuy, std::optional<QColor> tint, QWidget* parent)
    : QWidget(parent), m_isBuy(isBuy), m_tint(std::move(tint))
{
    setFont(VLDesign::Font::system(10.5, QFont::ExtraBold));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QColor SideTag::color() const
{
    // A given tint overrides the buy or sell colour.
    if (m_tint)
        return *m_tint;
    const VLDesign::Palette palette = VLDesign::Env::palette(this);
    return m_isBuy ? palette.buy() : palette.sell();
}

void SideTag::setTint(std::optional<QColor> tint)
{
    // Two empty tints, or two equal colours, count as equal, so nothing is repainted.
    if (tint == m_tint)
        return;
    m_tint = std::move(tint);
    update();
}

QSize SideTag::sizeHint() const
{
    const QFontMetricsF metrics(font());
    // The text's width plus 8 on each side, and one line plus 3 above and below.
    return {static_cast<int>(std::ceil(metrics.horizontalAdvance(text()))) + 2 * horizontalPadding,
            static_cast<int>(std::ceil(metrics.height())) + 2 * verticalPadding};
}

bool SideTag::event(QEvent* event)
{
    if (event->type() == VLDesign::Environment::changeEventType())
        update();
    return QWidget::event(event);
}

void SideTag::paintEvent(QPaintEvent*)
{
    const QColor c = color();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF r(rect());
    QColor fill = c;
    // Scales the colour's own alpha, so an opaque colour fills at 0.16 and a half-transparent tint
    // at 0.08.
    fill.setAlphaF(c.alphaF() * fillOpacity);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    // A radius of half the height turns both ends into full semicircles.
    painter.drawRoundedRect(r, r.height() / 2, r.height() / 2);
    painter.setPen(c);
    painter.setFont(font());
    painter.drawText(r, Qt::AlignCenter, text());
}

// --- rule ---

TicketRule::TicketRule(bool vertical, int length, QWidget* parent) : QWidget(parent)
{
    // A vertical rule is fixed at 1 × `length`. A horizontal rule is fixed 1 high and expands
    // across the width.
    if (vertical) {
        setFixedSize(1, length);
    } else {
        setFixedHeight(1);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
}

bool TicketRule::event(QEvent* event)
{
    if (event->type() == VLDesign::Environment::changeEventType())
        update();
    return QWidget::event(event);
}

void TicketRule::paintEvent(QPaintEvent*)
{
    // The palette is read at paint time, so the update() on an environment change is enough to
    // recolour the rule.
    QPainter(this).fillRect(rect(), VLDesign::Env::palette(this).sheetTileBorder());
}

} // namespace velmo

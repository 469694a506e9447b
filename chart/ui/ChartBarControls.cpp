/*
 * Sizes and paints the pieces of the chart's floating bars. Free helpers give the capsule's
 * colours, its shadow and the press rule. ChartBarButton, BarLabel, BarGlyph and BarNotice take
 * their size hints from font metrics plus padding, and they read colours from the palette at paint
 * time. ChartBarButton, BarLabel and BarGlyph reach that colour through a PaletteRole member
 * pointer. BarCapsule and BarNotice pass events through takeBarPress, so presses stop at the bar.
 * BarShadow is a sibling of its host that watches the host through an event filter and places
 * itself again under it after each geometry, visibility, parent or layout change.
 */
#include "chart/ui/ChartBarControls.h"

#include "design/EnvironmentValues.h"
#include "design/Fonts.h"
#include "design/PaintedAccessible.h"
#include "design/RoundedRect.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>

namespace velmo::chart {

namespace {

using VLDesign::Palette;
namespace Font = VLDesign::Font;

// A symbol set at a font size is drawn a little wider than the size itself.
qreal glyphSide(qreal points) { return points * 1.1; }
// Bold symbols: a heavier stroke than the icon set's default.
qreal glyphWeight(qreal points) { return points >= 12 ? 2.1 : 1.9; }
// The height a symbol takes in a line of its font.
qreal glyphLineHeight(qreal points) { return QFontMetricsF(Font::system(points, QFont::Bold)).height(); }

QSize ceilSize(QSizeF size) { return QSize(int(std::ceil(size.width())), int(std::ceil(size.height()))); }

} // namespace

// Presses, releases and double clicks are always taken; a move is taken only while a button is
// held, so plain hover returns false and goes on to normal handling.
bool takeBarPress(QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
        event->accept();
        return true;
    case QEvent::MouseMove:
        // Moves with a button down belong to a press on the bar.
        if (static_cast<QMouseEvent*>(event)->buttons() == Qt::NoButton)
            return false;
        event->accept();
        return true;
    default:
        return false;
    }
}

QColor barBorderColor(const Palette& palette)
{
    return QColor::fromRgbF(1, 1, 1, palette.isDark() ? 0.09f : 0.7f);
}

QColor barDividerColor(const Palette& palette)
{
    if (palette.isDark())
        return QColor::fromRgbF(1, 1, 1, 0.07f);
    QColor c(120, 130, 160);
    c.setAlphaF(0.16f);
    return c;
}

VLDesign::Shadow barShadow()
{
    QColor color(15, 20, 45);
    color.setAlphaF(0.35f);
    return {color, 12, QPointF(0, 4)};
}

// The margins come from the same barShadow() the painting uses, so BarShadow's geometry and the
// painted shadow reach equally far.
QMarginsF barShadowMargins() { return VLDesign::shadowMargins(barShadow()); }

void paintBarCapsule(QPainter& painter, const QRectF& rect, const Palette& palette, bool withShadow)
{
    // An empty rect paints nothing, not even the shadow.
    if (rect.isEmpty())
        return;
    // Half the shorter side makes both ends full semicircles: a 120 × 30 rect gets radius 15.
    const qreal radius = std::min(rect.width(), rect.height()) / 2;
    if (withShadow)
        VLDesign::paintShadow(painter, rect, radius, barShadow());
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(VLDesign::roundedRectPath(rect, radius), palette.sheetFill());
    // The border lies inside the edge.
    const QRectF inner = rect.adjusted(0.5, 0.5, -0.5, -0.5);
    painter.strokePath(VLDesign::roundedRectPath(inner, radius - 0.5), QPen(barBorderColor(palette), 1));
    painter.restore();
}

// --- buttons ---

ChartBarButton::ChartBarButton(Look look, const QString& help, std::function<void()> action, QWidget* parent)
    : QAbstractButton(parent), m_look(std::move(look))
{
    // Without its own cursor the button would inherit its parent's cursor.
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::ArrowCursor);
    if (!help.isEmpty())
        setToolTip(help);
    // Text buttons are named by their title and icon buttons by their help; an icon button with
    // empty help gets no name.
    if (!m_look.icon)
        setAccessibleName(m_look.title);
    else if (!help.isEmpty())
        setAccessibleName(help);
    // The hint depends only on the look, which never changes after construction, so a fixed size
    // is final and layouts cannot stretch the button.
    setFixedSize(sizeHint());
    // A null action leaves clicked unconnected, so the button then does nothing.
    if (action)
        connect(this, &QAbstractButton::clicked, this, [action = std::move(action)] { action(); });
}

// Calls the role's member function on this widget's current palette, so &Palette::accent yields
// whatever accent the appearance has now.
QColor ChartBarButton::tintColor() const { return (VLDesign::Env::palette(this).*m_look.tint)(); }

QSizeF ChartBarButton::contentSize() const
{
    // At 13 points the icon content is 14.3 wide and one bold line high.
    if (m_look.icon)
        return {glyphSide(m_look.glyphPoints), glyphLineHeight(m_look.glyphPoints)};
    const QFontMetricsF metrics(m_look.font);
    return {metrics.horizontalAdvance(m_look.title), metrics.height()};
}

QSize ChartBarButton::sizeHint() const
{
    // A fixed size replaces content plus padding: compactButton's 26 × 22 stays 26 × 22.
    if (m_look.fixedSize)
        return ceilSize(*m_look.fixedSize);
    const QSizeF content = contentSize();
    const QMarginsF& pad = m_look.padding;
    // barButton example: 14.3 + 14 + 14 = 42.3 wide, rounded up to 43; height is the bold line
    // height plus 18.
    return ceilSize({content.width() + pad.left() + pad.right(), content.height() + pad.top() + pad.bottom()});
}

void ChartBarButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor tint = tintColor();
    const QRectF area(rect());
    if (m_look.icon) {
        const qreal side = glyphSide(m_look.glyphPoints);
        // The glyph square is centred in the whole widget, so padding sets the size but not the
        // offset.
        const QRectF glyph(area.center() - QPointF(side / 2, side / 2), QSizeF(side, side));
        VLDesign::VLIcon::paint(painter, *m_look.icon, glyph, glyphWeight(m_look.glyphPoints), tint);
        return;
    }
    painter.setFont(m_look.font);
    painter.setPen(tint);
    painter.drawText(area, Qt::AlignCenter | Qt::TextSingleLine, m_look.title);
}

ChartBarButton* barButton(VLDesign::VLIcon::Name icon, PaletteRole tint, const QString& help,
                          std::function<void()> action, QWidget* parent)
{
    return new ChartBarButton({.icon = icon, .title = {}, .glyphPoints = 13, .font = {}, .tint = tint, .padding = QMarginsF(14, 9, 14, 9), .fixedSize = std::nullopt},
                              help, std::move(action), parent);
}

ChartBarButton* compactButton(VLDesign::VLIcon::Name icon, PaletteRole tint, const QString& help,
                              std::function<void()> action, QWidget* parent)
{
    return new ChartBarButton({.icon = icon, .title = {}, .glyphPoints = 10.5, .font = {}, .tint = tint, .padding = {}, .fixedSize = QSizeF(26, 22)}, help,
                              std::move(action), parent);
}

ChartBarButton* textButton(const QString& title, PaletteRole tint, const QString& help, std::function<void()> action,
                           QWidget* parent)
{
    return new ChartBarButton({.icon = std::nullopt,
                               .title = title,
                               .glyphPoints = 0,
                               .font = Font::system(12, QFont::ExtraBold),
                               .tint = tint,
                               .padding = QMarginsF(11, 9, 11, 9),
                               .fixedSize = std::nullopt},
                              help, std::move(action), parent);
}

// --- separators, labels, glyphs ---

BarDivider::BarDivider(int height, QWidget* parent) : QWidget(parent)
{
    setFixedSize(1, height);
    // Mouse events go through the divider to the capsule beneath, which takes the press.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void BarDivider::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), barDividerColor(VLDesign::Env::palette(this)));
}

BarLabel::BarLabel(const QString& text, const QFont& font, PaletteRole role, QMarginsF padding, QWidget* parent)
    : QWidget(parent), m_text(text), m_role(role), m_padding(padding)
{
    setFont(font);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void BarLabel::setText(const QString& text)
{
    // An unchanged text returns early; otherwise updateGeometry is needed because the size hint is
    // measured from the text.
    if (text == m_text)
        return;
    m_text = text;
    updateGeometry();
    update();
}

void BarLabel::setRole(PaletteRole role)
{
    // Only a repaint is needed here, since the colour does not affect the size.
    if (role == m_role)
        return;
    m_role = role;
    update();
}

QColor BarLabel::color() const { return (VLDesign::Env::palette(this).*m_role)(); }

QSize BarLabel::sizeHint() const
{
    const QFontMetricsF metrics(font());
    return ceilSize({metrics.horizontalAdvance(m_text) + m_padding.left() + m_padding.right(),
                     metrics.height() + m_padding.top() + m_padding.bottom()});
}

void BarLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setPen(color());
    painter.setFont(font());
    // The text is left-aligned in the padded area, so any width beyond the hint is left empty on
    // the right.
    const QRectF area = QRectF(rect()).marginsRemoved(m_padding);
    painter.drawText(area, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, m_text);
}

BarGlyph::BarGlyph(VLDesign::VLIcon::Name icon, qreal points, PaletteRole role, QMarginsF padding, QWidget* parent)
    : QWidget(parent), m_icon(icon), m_points(points), m_role(role), m_padding(padding)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize BarGlyph::sizeHint() const
{
    return ceilSize({glyphSide(m_points) + m_padding.left() + m_padding.right(),
                     glyphLineHeight(m_points) + m_padding.top() + m_padding.bottom()});
}

void BarGlyph::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF area = QRectF(rect()).marginsRemoved(m_padding);
    const qreal side = glyphSide(m_points);
    // Unlike ChartBarButton, the glyph is centred in the area left after padding, so unequal
    // padding shifts it.
    const QRectF glyph(area.center() - QPointF(side / 2, side / 2), QSizeF(side, side));
    VLDesign::VLIcon::paint(painter, m_icon, glyph, glyphWeight(m_points), (VLDesign::Env::palette(this).*m_role)());
}

// --- capsule and shadow ---

BarCapsule::BarCapsule(QWidget* parent, QMargins margins, int spacing) : QWidget(parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(margins);
    row->setSpacing(spacing);
    // With SetFixedSize the capsule always takes its layout's size hint, growing and shrinking as
    // items are added and not resizable from outside.
    row->setSizeConstraint(QLayout::SetFixedSize);
}

void BarCapsule::addItem(QWidget* item)
{
    // The cast relies on the layout being the QHBoxLayout made in the constructor; items get no
    // stretch and are centred vertically.
    static_cast<QHBoxLayout*>(layout())->addWidget(item, 0, Qt::AlignVCenter);
}

bool BarCapsule::event(QEvent* event)
{
    // The short circuit keeps a taken press from ever reaching QWidget::event.
    return takeBarPress(event) || QWidget::event(event);
}

void BarCapsule::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // No shadow here: painting is clipped to this widget's rect, so the shadow's soft edge is
    // painted by a BarShadow outside it.
    paintBarCapsule(painter, QRectF(rect()), VLDesign::Env::palette(this), false);
}

BarNotice::BarNotice(QWidget* parent) : QWidget(parent)
{
    setFont(Font::system(12, QFont::DemiBold));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    VLDesign::exposeSpokenLine(this);
}

void BarNotice::setText(const QString& text)
{
    if (text == m_text)
        return;
    m_text = text;
    updateGeometry();
    update();
    // Because of the early return, the spoken line is only updated when the text really changes.
    VLDesign::spokenLineChanged(this, text);
}

QSize BarNotice::sizeHint() const
{
    const QFontMetricsF metrics(font());
    // The padding is 14 on each side and 8 above and below: a text 100 wide gives a notice 128
    // wide.
    return ceilSize({metrics.horizontalAdvance(m_text) + 28, metrics.height() + 16});
}

bool BarNotice::event(QEvent* event)
{
    return takeBarPress(event) || QWidget::event(event);
}

void BarNotice::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF area(rect());
    // A radius of half the height gives round ends; the text stays white in both appearances.
    painter.fillPath(VLDesign::roundedRectPath(area, area.height() / 2), VLDesign::Env::palette(this).down());
    painter.setPen(Qt::white);
    painter.setFont(font());
    painter.drawText(area, Qt::AlignCenter | Qt::TextSingleLine, m_text);
}

BarShadow::BarShadow(QWidget* host, std::function<QRectF()> capsule) : m_host(host), m_capsule(std::move(capsule))
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    // The filter lets the shadow follow the host without the host knowing of it; deleteLater on
    // the host's destruction removes the shadow with it.
    host->installEventFilter(this);
    connect(host, &QObject::destroyed, this, &QObject::deleteLater);
    // Placing it once here means the shadow is right even before the host sends any event.
    follow();
}

void BarShadow::follow()
{
    if (!m_host)
        return;
    // The shadow must share the host's parent so both geometries are in the same coordinates; when
    // the host is reparented, the shadow moves along.
    QWidget* layer = m_host->parentWidget();
    if (parentWidget() != layer) {
        // Never a window of its own: without a layer it stays hidden.
        setParent(layer);
    }
    const QRectF capsule = m_capsule ? m_capsule() : QRectF();
    // A host with no parent, a hidden host, or an empty capsule hides the shadow instead of
    // drawing it anywhere.
    if (!layer || m_host->isHidden() || capsule.isEmpty()) {
        hide();
        return;
    }
    const QMarginsF reach = barShadowMargins();
    // Each margin is rounded up separately, so a reach of 10.4 grows that side by 11 pixels and
    // the soft edge is never cut.
    const QRect area = m_host->geometry().marginsAdded(
        QMargins(int(std::ceil(reach.left())), int(std::ceil(reach.top())), int(std::ceil(reach.right())),
                 int(std::ceil(reach.bottom()))));
    setGeometry(area);
    show();
    // The shadow is stacked under the host again on every follow, since show and reparenting can
    // change the stacking order.
    stackUnder(m_host);
    update();
}

void BarShadow::detach()
{
    // The filter is removed before the pointer is cleared; deleteLater defers deletion in case
    // this runs inside event handling.
    if (m_host)
        m_host->removeEventFilter(this);
    m_host = nullptr;
    m_capsule = nullptr;
    hide();
    deleteLater();
}

bool BarShadow::eventFilter(QObject* watched, QEvent* event)
{
    // Only the host's events trigger follow, and the result of the base class is returned, so each
    // event still reaches the host.
    if (watched == m_host) {
        switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::Hide:
        case QEvent::ParentChange:
        case QEvent::LayoutRequest:
            follow();
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void BarShadow::paintEvent(QPaintEvent*)
{
    if (!m_host || !m_capsule)
        return;
    // This maps the capsule from host to shadow coordinates; the offset is the top and left reach,
    // e.g. (11, 11) when those margins round to 11.
    const QRectF capsule = m_capsule().translated(m_host->geometry().topLeft() - geometry().topLeft());
    QPainter painter(this);
    // The radius is half the shorter side, as in paintBarCapsule, so the shadow has the same shape
    // as the capsule it lies under.
    VLDesign::paintShadow(painter, capsule, std::min(capsule.width(), capsule.height()) / 2, barShadow());
}

} // namespace velmo::chart

/*
 * Paints the order sheets' controls by hand from the environment's palette and manages the
 * floating panel. The buttons share two helpers: faded scales a colour's existing alpha, and
 * paintTile fills a rounded rectangle and strokes an optional one-pixel border. AnchoredPanel
 * covers its host (a scrim above the anchor, else the window), places a popover under the anchor,
 * follows the host's resizes through an event filter, and on close hands the keyboard back to the
 * anchor, emits closed and deletes itself later.
 */
#include "trading/detail/SheetControls.h"

#include "design/EnvironmentValues.h"
#include "design/FocusRing.h"
#include "design/Fonts.h"
#include "design/RoundedRect.h"
#include "design/VLPopover.h"
#include "design/VLScrim.h"

#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace velmo::detail {

namespace {

QColor faded(QColor color, qreal opacity)
{
    // Multiplies rather than replaces the alpha: a tint at 0.8 faded by 0.5 ends at 0.4.
    color.setAlphaF(color.alphaF() * opacity);
    return color;
}

void paintTile(QPainter& painter, const QRectF& rect, qreal radius, const QColor& fill, const QColor& border)
{
    painter.fillPath(VLDesign::roundedRectPath(rect, radius), fill);
    // A fully transparent border is skipped, which is how a selected DealButton drops its outline.
    if (border.alpha() > 0) {
        painter.setPen(QPen(border, 1));
        // Inset by half a pixel so the one-pixel stroke lies wholly inside the rect, with the
        // radius cut by the same half to stay concentric.
        painter.drawPath(VLDesign::roundedRectPath(rect.adjusted(0.5, 0.5, -0.5, -0.5), radius - 0.5));
    }
}

} // namespace

// --- side button ---

DealButton::DealButton(const QString& title, QWidget* parent) : QAbstractButton(parent), m_title(title)
{
    setCursor(Qt::PointingHandCursor);
    VLDesign::keyboardButton(this, title, 12);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void DealButton::setPrice(const QString& price)
{
    if (price == m_price)
        return;
    m_price = price;
    // The price is also the accessible description, so a screen reader hears it with the title.
    setAccessibleDescription(price);
    update();
}

void DealButton::setTint(const QColor& tint)
{
    if (tint == m_tint)
        return;
    m_tint = tint;
    update();
}

void DealButton::setSelected(bool selected)
{
    if (selected == m_selected)
        return;
    m_selected = selected;
    update();
}

QSize DealButton::sizeHint() const
{
    const qreal title = QFontMetricsF(VLDesign::Font::system(12, QFont::Bold)).height();
    const qreal price = QFontMetricsF(VLDesign::Font::system(17, QFont::ExtraBold)).height();
    // Twelve above, the title line, a 3 gap, the price line, twelve below: lines of 15 and 21 give
    // a height of 63.
    return {120, static_cast<int>(std::ceil(12 + title + 3 + price + 12))};
}

QSize DealButton::minimumSizeHint() const { return {60, sizeHint().height()}; }

void DealButton::paintEvent(QPaintEvent*)
{
    const VLDesign::Palette palette = VLDesign::Env::palette(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A disabled button draws at half opacity; the opacity is reset to 1 before the ring so the
    // ring is never dimmed.
    painter.setOpacity(isEnabled() ? 1 : 0.5);
    const QRectF r(rect());
    const QColor fill = m_selected ? faded(m_tint, 0.92) : palette.sheetCard();
    // Selected: no border, as the fill already carries the tint; unselected: the tint at half its
    // alpha.
    const QColor border = m_selected ? faded(m_tint, 0) : faded(m_tint, 0.5);
    paintTile(painter, r, 12, fill, border);
    const QColor label = m_selected ? QColor(Qt::white) : m_tint;
    const QFont titleFont = VLDesign::Font::system(12, QFont::Bold);
    const QFont priceFont = VLDesign::Font::monospacedDigit(VLDesign::Font::system(17, QFont::ExtraBold));
    const qreal titleHeight = QFontMetricsF(titleFont).height();
    const qreal priceHeight = QFontMetricsF(priceFont).height();
    // Centres the title, gap and price as one block vertically, whatever height the layout gives.
    const qreal top = (r.height() - titleHeight - 3 - priceHeight) / 2;
    painter.setPen(label);
    painter.setFont(titleFont);
    painter.drawText(QRectF(0, top, r.width(), titleHeight), Qt::AlignCenter, m_title);
    painter.setFont(priceFont);
    painter.drawText(QRectF(0, top + titleHeight + 3, r.width(), priceHeight), Qt::AlignCenter, m_price);
    painter.setOpacity(1);
    VLDesign::FocusRing::paint(painter, this, m_selected);
}

// --- stepper button ---

StepButton::StepButton(bool plus, QWidget* parent) : QAbstractButton(parent), m_plus(plus)
{
    setCursor(Qt::PointingHandCursor);
    // The minus sign is U+2212, not a hyphen, for the accessible name.
    VLDesign::keyboardButton(this, plus ? QStringLiteral("+") : QStringLiteral("\u2212"), 10);
    setFixedSize(48, 36);
}

void StepButton::paintEvent(QPaintEvent*)
{
    const VLDesign::Palette palette = VLDesign::Env::palette(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Pressed is the only state drawn differently: the tile and glyph at 0.7 opacity.
    if (isDown())
        painter.setOpacity(0.7);
    paintTile(painter, QRectF(rect()), 10, palette.sheetTile(), palette.sheetTileBorder());
    QPen pen(palette.text(), 2.2, Qt::SolidLine, Qt::RoundCap);
    painter.setPen(pen);
    const QPointF c = QRectF(rect()).center();
    const qreal arm = 6;
    // Each arm reaches 6 from the centre, so both strokes are 12 long; the vertical one is added
    // only for plus.
    painter.drawLine(c - QPointF(arm, 0), c + QPointF(arm, 0));
    if (m_plus)
        painter.drawLine(c - QPointF(0, arm), c + QPointF(0, arm));
    painter.setOpacity(1);
    VLDesign::FocusRing::paint(painter, this);
}

// --- filled button ---

FilledButton::FilledButton(const QFont& font, int height, qreal radius, QWidget* parent)
    : QAbstractButton(parent), m_height(height), m_radius(radius)
{
    setFont(font);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(height);
    VLDesign::keyboardButton(this, QString(), radius);
}

void FilledButton::setTitle(const QString& title)
{
    if (title == m_title)
        return;
    m_title = title;
    setAccessibleName(title);
    // The size hint depends on the title's width, so the layout is told to ask again.
    updateGeometry();
    update();
}

void FilledButton::setFill(const QColor& fill, qreal fillOpacity, qreal labelOpacity)
{
    // Unchanged values return early without a repaint.
    if (fill == m_fill && fillOpacity == m_fillOpacity && labelOpacity == m_labelOpacity)
        return;
    m_fill = fill;
    m_fillOpacity = fillOpacity;
    m_labelOpacity = labelOpacity;
    update();
}

QSize FilledButton::sizeHint() const
{
    // Text width rounded up plus 24: a title 80.3 wide gives a hint of 105.
    return {static_cast<int>(std::ceil(QFontMetricsF(font()).horizontalAdvance(m_title))) + 24, m_height};
}

QSize FilledButton::minimumSizeHint() const { return {40, m_height}; }

void FilledButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(VLDesign::roundedRectPath(QRectF(rect()), m_radius), faded(m_fill, m_fillOpacity));
    painter.setPen(faded(Qt::white, m_labelOpacity));
    painter.setFont(font());
    painter.drawText(QRectF(rect()), Qt::AlignCenter, m_title);
    VLDesign::FocusRing::paint(painter, this, m_fillOpacity > 0.5);
}

// --- clickable card ---

ClickableCard::ClickableCard(qreal padding, QWidget* parent) : TicketCard(padding, 0, false, parent)
{
    setCursor(Qt::PointingHandCursor);
    // A button to the keyboard too: Space or Return opens what a click opens.
    setFocusPolicy(Qt::TabFocus);
    VLDesign::FocusRing::mark(this, 12);
    VLDesign::pressKeys(this, {QKeyCombination(Qt::Key_Space), QKeyCombination(Qt::Key_Return),
                               QKeyCombination(Qt::Key_Enter)},
                        [this] { Q_EMIT clicked(); });
}

void ClickableCard::paintEvent(QPaintEvent* event)
{
    TicketCard::paintEvent(event);
    QPainter painter(this);
    VLDesign::FocusRing::paint(painter, this);
}

void ClickableCard::mousePressEvent(QMouseEvent* event)
{
    // Only a left press arms the click; any other button clears it.
    m_pressed = event->button() == Qt::LeftButton;
    event->accept();
}

void ClickableCard::mouseReleaseEvent(QMouseEvent* event)
{
    // A click needs a left press and a left release inside the card, so dragging out before
    // release cancels it.
    const bool click = m_pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    m_pressed = false;
    event->accept();
    if (click)
        Q_EMIT clicked();
}

// --- slider ---

// --- anchored panel ---

namespace {

// The layer the panel lies in: the sheet's scrim when the anchor is in a
// sheet (the scrim keeps the keyboard inside itself), else the whole window.
QWidget* panelHost(QWidget* anchor)
{
    // The nearest VLScrim ancestor wins; with none the panel covers the anchor's top-level window.
    for (QWidget* w = anchor->parentWidget(); w; w = w->parentWidget())
        if (qobject_cast<VLDesign::VLScrim*>(w))
            return w;
    return anchor->window();
}

} // namespace

AnchoredPanel::AnchoredPanel(QWidget* anchor, QWidget* content)
    : QWidget(panelHost(anchor)),
      m_anchor(anchor),
      m_byKeys(VLDesign::FocusRing::ringed() == anchor),
      m_panel(new VLDesign::VLPopover(content->sizeHint().width() + 2 * VLDesign::VLPopover::padding, {content}, this))
{
    // The overlay spans the whole host so any press outside the popover reaches this widget's
    // mousePressEvent.
    setGeometry(parentWidget()->rect());
    parentWidget()->installEventFilter(this);
    place();
    show();
    raise();
    // The keys go where a click would: the content's first stop (a search field).
    for (QWidget* w = m_panel->nextInFocusChain(); w && w != m_panel; w = w->nextInFocusChain()) {
        if (m_panel->isAncestorOf(w) && (w->focusPolicy() & Qt::TabFocus) && w->isVisibleTo(m_panel)
            && w->isEnabled()) {
            w->setFocus(Qt::PopupFocusReason);
            break;
        }
    }
}

void AnchoredPanel::place()
{
    if (!m_anchor)
        return;
    // The anchor's rectangle in host coordinates; the anchor is a QPointer, so a deleted anchor
    // skips placement above.
    const QRect anchor(m_anchor->mapTo(parentWidget(), QPoint(0, 0)), m_anchor->size());
    const QSize size = m_panel->sizeHint();
    int x = anchor.center().x() - size.width() / 2;
    // Centred under the anchor but kept 8 from each side: host 400, popover 200, anchor centre 380
    // gives 280, clamped to 192. When the popover is wider than the host less 16, it starts at 8.
    x = std::clamp(x, 8, std::max(8, width() - size.width() - 8));
    int y = anchor.bottom() + 6;
    // When it would run past 8 above the host's bottom, it moves up to end there, but never above
    // 8.
    if (y + size.height() > height() - 8)
        y = std::max(8, height() - size.height() - 8);
    m_panel->setGeometry(x, y, size.width(), size.height());
}

void AnchoredPanel::close()
{
    // Guards against re-entry, such as a second close from a slot on closed or from a key arriving
    // during hide.
    if (m_closing)
        return;
    m_closing = true;
    // The keyboard goes back to the anchor, not to whatever Qt would pick
    // next beneath the panel; with the ring when the keys opened or closed it.
    QWidget* focus = QApplication::focusWidget();
    // Focus is moved only when it was nowhere or inside the overlay; focus the user already put
    // elsewhere is left alone.
    if (m_anchor && (!focus || focus == this || isAncestorOf(focus)))
        m_anchor->setFocus(m_byKeys ? Qt::TabFocusReason : Qt::MouseFocusReason);
    hide();
    Q_EMIT closed();
    // Deleted later rather than now, so the caller's event handling and the closed slots still run
    // on a live object.
    deleteLater();
}

void AnchoredPanel::closeByKeys()
{
    m_byKeys = true;
    close();
}

bool AnchoredPanel::focusNextPrevChild(bool)
{
    // Tab leaves the panel rather than wander beneath it while it stays open.
    closeByKeys();
    // True tells Qt the Tab was handled, so focus does not move on under the panel.
    return true;
}

void AnchoredPanel::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape)
        closeByKeys();
    // No key the panel's content left goes on to what lies beneath it.
    event->accept();
}

bool AnchoredPanel::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize) {
        // Refits the overlay to the resized host and re-places the popover against the anchor's
        // new position.
        setGeometry(parentWidget()->rect());
        place();
    }
    return QWidget::eventFilter(watched, event);
}

void AnchoredPanel::mousePressEvent(QMouseEvent* event)
{
    // The press landed on the overlay outside the popover; it closes the panel and is not passed
    // to the widget beneath.
    if (!m_panel->geometry().contains(event->position().toPoint()))
        close();
}

} // namespace velmo::detail

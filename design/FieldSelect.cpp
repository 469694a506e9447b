/*
 * Keeps an option list and a selected value, paints the tile itself, and mirrors the option labels
 * and selected index into a child MenuOverlay that covers the whole widget. A pick from the
 * overlay goes through pick(), which writes the value with setSelection() and then emits
 * selectionEdited(); programmatic writes stop at setSelection(). The overlay is hidden whenever
 * the environment's snapshot flag is on, checked at construction, on each sync and on each
 * environment change event, and openMenu() refuses to open it then.
 */
#include "design/FieldSelect.h"

#include "design/Environment.h"
#include "design/EnvironmentValues.h"
#include "design/FocusRing.h"
#include "design/Fonts.h"
#include "design/RoundedRect.h"
#include "design/SVG.h"
#include "design/VLWebIcon.h"
#include "design/WebIcons.h"
#include "design/detail/ControlAccessibles.h"

#include <QAccessible>

#include <QFontMetricsF>
#include <QPainter>
#include <cmath>

namespace VLDesign {

namespace {

// The chevron's shapes, read from its markup once.
const std::vector<SVG::Element>& chevron()
{
    // Parsed on the first call only; later paints reuse the same shapes.
    static const std::vector<SVG::Element> elements = SVG::elements(WebIcons::chevronDown.markup);
    return elements;
}

} // namespace

FieldSelect::FieldSelect(const QList<Option>& options, const QString& selection, const QString& placeholder,
                         qreal height, qreal radius, qreal fontSize, qreal horizontalPadding,
                         std::optional<QColor> background, std::optional<QColor> border, QWidget* parent)
    : QWidget(parent),
      m_options(options),
      m_selection(selection),
      m_placeholder(placeholder),
      m_height(height),
      m_radius(radius),
      m_fontSize(fontSize),
      m_horizontalPadding(horizontalPadding),
      m_background(std::move(background)),
      m_border(std::move(border)),
      m_overlay(new MenuOverlay(this))
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The height is rounded up to whole pixels, e.g. 30.5 becomes 31, matching the rounding in
    // sizeHint().
    setFixedHeight(int(std::ceil(m_height)));
    connect(m_overlay, &MenuOverlay::picked, this, &FieldSelect::pick);
    // Fills the overlay before it is first shown, so the menu has its titles and checked item from
    // the start.
    syncOverlay();
    detail::installControlAccessibles();
    setFocusPolicy(Qt::TabFocus);
    FocusRing::mark(this, m_radius);
    // These keys go through openMenu(), so the snapshot check applies to the keyboard as well as
    // to clicks.
    pressKeys(this,
              {QKeyCombination(Qt::Key_Space), QKeyCombination(Qt::Key_Return), QKeyCombination(Qt::Key_Enter),
               QKeyCombination(Qt::AltModifier, Qt::Key_Down)},
              [this] { openMenu(); });
}

void FieldSelect::openMenu()
{
    if (!Env::snapshotMode(this))
        m_overlay->open();
}

void FieldSelect::setOptions(const QList<Option>& options)
{
    if (options == m_options)
        return;
    m_options = options;
    syncOverlay();
    // The size hint depends on the shown label, which a new list can change.
    updateGeometry();
    update();
}

void FieldSelect::setSelection(const QString& value)
{
    // A value matching no option is still stored; current() then shows the placeholder.
    if (value == m_selection)
        return;
    m_selection = value;
    syncOverlay();
    update();
    // The reported value is the shown label from current(), so a selection without a matching
    // option reports the placeholder.
    if (QAccessible::isActive()) {
        QAccessibleValueChangeEvent changed(this, current());
        QAccessible::updateAccessibility(&changed);
    }
    Q_EMIT selectionChanged(m_selection);
}

void FieldSelect::setPlaceholder(const QString& placeholder)
{
    if (placeholder == m_placeholder)
        return;
    m_placeholder = placeholder;
    update();
}

// Linear search; with duplicate values the first match wins, and the overlay's checked item uses
// the same index.
int FieldSelect::selectedIndex() const
{
    for (int i = 0; i < m_options.size(); ++i)
        if (m_options[i].value == m_selection)
            return i;
    return -1;
}

QString FieldSelect::current() const
{
    const int index = selectedIndex();
    return index >= 0 ? m_options[index].label : m_placeholder;
}

void FieldSelect::setColors(std::optional<QColor> background, std::optional<QColor> border)
{
    if (background == m_background && border == m_border)
        return;
    m_background = std::move(background);
    m_border = std::move(border);
    update();
}

QColor FieldSelect::fillColor() const
{
    return m_background ? *m_background : Env::palette(this).sheetTile();
}

QColor FieldSelect::borderColor() const
{
    return m_border ? *m_border : Env::palette(this).sheetTileBorder();
}

QColor FieldSelect::textColor() const
{
    const Palette palette = Env::palette(this);
    return current() == m_placeholder ? palette.muted() : palette.text();
}

QFont FieldSelect::textFont() const
{
    return Font::system(m_fontSize);
}

void FieldSelect::syncOverlay()
{
    QStringList titles;
    titles.reserve(m_options.size());
    for (const Option& option : m_options)
        titles.append(option.label);
    m_overlay->setTitles(titles);
    m_overlay->setSelected(selectedIndex());
    m_overlay->setVisible(!Env::snapshotMode(this));
}

void FieldSelect::pick(int index)
{
    // An index outside the list, e.g. -1 or one past the end, changes nothing and emits nothing.
    if (index < 0 || index >= m_options.size())
        return;
    const QString value = m_options[index].value;
    setSelection(value);
    // Re-checks the item even when the value did not change.
    m_overlay->setSelected(selectedIndex());
    Q_EMIT selectionEdited(value);
}

QSize FieldSelect::sizeHint() const
{
    const QFontMetricsF metrics(textFont());
    // Width is the label's advance plus padding on both sides plus 12 of chevron room; e.g. a
    // 60-wide label with padding 10 asks for ceil(60 + 20 + 12) = 92.
    return {int(std::ceil(metrics.horizontalAdvance(current()) + 2 * m_horizontalPadding + 12)),
            int(std::ceil(m_height))};
}

QSize FieldSelect::minimumSizeHint() const
{
    // The minimum drops the label and keeps only padding and chevron room; e.g. padding 10 gives
    // 32.
    return {int(std::ceil(2 * m_horizontalPadding + 12)), int(std::ceil(m_height))};
}

bool FieldSelect::event(QEvent* event)
{
    // Only the overlay's visibility depends on the environment here; colours are read on each
    // paint, and the change notification already repaints the widget.
    if (Environment::isChange(event))
        m_overlay->setVisible(!Env::snapshotMode(this));
    return QWidget::event(event);
}

void FieldSelect::resizeEvent(QResizeEvent* event)
{
    // The overlay is kept exactly the widget's size so it covers the whole tile.
    m_overlay->setGeometry(rect());
    QWidget::resizeEvent(event);
}

void FieldSelect::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds = rect();
    painter.fillPath(roundedRectPath(bounds, m_radius), fillColor());
    // The border lies inside the shape's edge.
    painter.strokePath(roundedRectPath(bounds.adjusted(0.5, 0.5, -0.5, -0.5), std::max<qreal>(0, m_radius - 0.5)),
                       QPen(borderColor(), 1));

    const QFont font = textFont();
    // The text stops 12 short of the right padding, leaving room for the chevron, and is elided to
    // that width, never below zero.
    const QRectF textRect = bounds.adjusted(m_horizontalPadding, 0, -(m_horizontalPadding + 12), 0);
    painter.setFont(font);
    painter.setPen(textColor());
    painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     QFontMetricsF(font).elidedText(current(), Qt::ElideRight, std::max<qreal>(0, textRect.width())));

    // The chevron is a square 0.72 of the font size, e.g. 14 gives 10.08, placed 0.7 of the
    // padding in from the right edge and centred vertically.
    const qreal side = m_fontSize * 0.72;
    const QRectF chevronRect(bounds.right() - m_horizontalPadding * 0.7 - side, bounds.center().y() - side / 2, side,
                             side);
    VLWebIcon::paint(painter, chevron(), WebIcons::chevronDown.viewBox, chevronRect, 2,
                     Env::palette(this).muted());
    // Drawn last so the ring lies over the fill, text and chevron; FocusRing decides whether it
    // appears at all.
    FocusRing::paint(painter, this);
}

} // namespace VLDesign

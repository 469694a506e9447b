/*
 * Builds the labelled text input from a caption, a box holding a QLineEdit and a hint, and paints
 * the box itself: a fill, a one-wide border and a focus ring. Focus events on the entry, caught by
 * the event filter, switch a Fade, and currentColors() uses its progress to blend the rest and
 * focused colour sets. Each repaint of that fade also repaints the Overflow that draws the ring
 * past the widget's edge. applyEnvironment() reads palette, sheet and snapshot state at
 * construction and on every environment change; in snapshot mode the entry is hidden and
 * paintEvent() draws snapshotText() in its place.
 */
#include "design/VLField.h"

#include "design/Environment.h"
#include "design/EnvironmentValues.h"
#include "design/Fonts.h"
#include "design/RoundedRect.h"
#include "design/Tokens.h"
#include "design/detail/Fade.h"
#include "design/detail/Overflow.h"
#include "design/detail/TextEntry.h"

#include <QBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QStyle>

namespace VLDesign {

namespace {

// Used both as the row layout's side margins and as the inset of the snapshot text, so drawn text
// starts where the live entry's text would.
constexpr int fieldPadding = 8;
constexpr qreal ringOpacity = 0.18;

// The sheet variant is taller and rounder; the height is fixed on m_box, so the widget's own
// height follows from it plus caption, hint and spacing.
int boxHeight(bool inSheet) { return inSheet ? 34 : 31; }
qreal boxRadius(bool inSheet) { return inSheet ? 11 : 4; }

} // namespace

// Fill never depends on focus, so only border and ring change when focus fades.
VLField::BoxColors VLField::boxColors(const Palette& palette, bool inSheet, bool focused)
{
    const QColor fill = inSheet ? palette.sheetTile() : palette.surface();
    const QColor rest = inSheet ? palette.sheetTileBorder() : palette.borderSoft();
    // Unfocused, the ring is the accent at opacity 0, which paintRing() treats as nothing to draw.
    return {fill, focused ? palette.selectionBorder() : rest,
            withOpacity(palette.accent(), focused ? ringOpacity : 0)};
}

VLField::VLField(const std::optional<QString>& label, const QString& placeholder, const QString& text, bool monospaced,
                 bool numeric, bool secure, const std::optional<QString>& hint, QWidget* parent)
    : QWidget(parent),
      m_label(label),
      m_placeholder(placeholder),
      m_text(text),
      m_monospaced(monospaced),
      m_numeric(numeric),
      m_secure(secure),
      m_hint(hint),
      m_box(new QWidget(this)),
      m_entry(new QLineEdit(text, m_box)),
      m_focus(new detail::Fade(this, Motion::hover())),
      m_ring(new detail::Overflow(this, ringReach, [this](QPainter& p) { paintRing(p); }))
{
    // The ring lives partly outside this widget, so each fade step must repaint the Overflow as
    // well as the field.
    m_focus->alsoRepaint(m_ring);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(spacing);
    if (m_label) {
        m_caption = detail::plainLabel(*m_label, Font::vlLabel(), this);
        column->addWidget(m_caption);
    }
    column->addWidget(m_box);
    if (m_hint) {
        m_hintLabel = detail::plainLabel(*m_hint, Font::vlCaption(), this);
        m_hintLabel->setWordWrap(true);
        column->addWidget(m_hintLabel);
    }

    auto* row = new QHBoxLayout(m_box);
    row->setContentsMargins(fieldPadding, 0, fieldPadding, 0);
    row->addWidget(m_entry);
    // The entry's own colours are set later by applyEnvironment(), which runs after every widget
    // here exists.
    detail::prepareEntry(*m_entry);
    m_entry->setPlaceholderText(placeholder);
    // A screen reader names the field by its label; the placeholder is only a hint.
    m_entry->setAccessibleName(m_label.value_or(placeholder));
    // Monospaced and numeric settings are fixed at construction; nothing here changes font,
    // alignment or echo mode afterwards.
    m_entry->setFont(textFont());
    m_entry->setAlignment((numeric ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
    m_entry->setEchoMode(secure ? QLineEdit::Password : QLineEdit::Normal);
    // The filter only watches focus, which drives the ring; all other entry events pass through.
    m_entry->installEventFilter(this);
    // Focusing the field, for example by tab order or setFocus(), lands in the entry.
    setFocusProxy(m_entry);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);

    connect(m_entry, &QLineEdit::textEdited, this, [this](const QString& edited) {
        // Skips a user edit that leaves the text unchanged, so neither signal fires twice for one
        // value.
        if (edited == m_text)
            return;
        m_text = edited;
        Q_EMIT textChanged(m_text);
        Q_EMIT textEdited(m_text);
    });
    applyEnvironment();
}

VLField::~VLField()
{
    // Deleted in the destructor body, before the members and children its paint callback reads are
    // torn down.
    delete m_ring;
}

void VLField::setText(const QString& text)
{
    if (text == m_text)
        return;
    m_text = text;
    // Only writes the entry when it differs, so a value already shown keeps its cursor;
    // QLineEdit::setText() does not emit textEdited, so this path never raises textEdited().
    if (m_entry->text() != text)
        m_entry->setText(text);
    // Needed in snapshot mode, where the text is painted by this widget rather than by the entry.
    update();
    Q_EMIT textChanged(m_text);
}

bool VLField::isFocused() const
{
    return m_focus->isOn();
}

QRect VLField::boxRect() const
{
    return m_box->geometry();
}

QFont VLField::textFont() const
{
    return Font::monospacedDigit(m_monospaced ? Font::vlCodeSmall() : Font::vlBody());
}

VLField::BoxColors VLField::currentColors() const
{
    const Palette palette = Env::palette(this);
    const bool sheet = Env::inSheet(this);
    const BoxColors rest = boxColors(palette, sheet, false);
    const BoxColors focused = boxColors(palette, sheet, true);
    const qreal t = m_focus->progress();
    // Fill is taken from the rest set since both sets share it; border and ring move between the
    // sets with the fade's progress.
    return {rest.fill, detail::blend(rest.border, focused.border, t), detail::blend(rest.ring, focused.ring, t)};
}

void VLField::applyEnvironment()
{
    const Palette palette = Env::palette(this);
    const bool snapshot = Env::snapshotMode(this);
    m_box->setFixedHeight(boxHeight(Env::inSheet(this)));
    if (m_caption)
        detail::setTextColor(*m_caption, palette.muted());
    if (m_hintLabel)
        detail::setTextColor(*m_hintLabel, palette.textQuiet());
    detail::setEntryColors(*m_entry, palette.text(), palette.muted());
    // The entry is hidden in snapshot mode, and the focus fade is forced off so a snapshot never
    // shows a focus ring.
    m_entry->setVisible(!snapshot);
    if (snapshot)
        m_focus->setOn(false);
    update();
}

bool VLField::event(QEvent* event)
{
    if (Environment::isChange(event))
        applyEnvironment();
    return QWidget::event(event);
}

bool VLField::eventFilter(QObject* watched, QEvent* event)
{
    // The result of the base filter is returned, so focus events still reach the entry.
    if (watched == m_entry && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
        m_focus->setOn(event->type() == QEvent::FocusIn);

    return QWidget::eventFilter(watched, event);
}

void VLField::paintRing(QPainter& painter) const
{
    const QColor ring = currentColors().ring;
    // Returns early for the unfocused field, whose ring is fully transparent.
    if (ring.alpha() == 0)
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // The 3-wide pen is centred on the box outline, so 1.5 of it lies outside the box, within
    // ringReach.
    painter.strokePath(roundedRectPath(QRectF(boxRect()), boxRadius(Env::inSheet(this))), QPen(ring, 3));
    painter.restore();
}

QString VLField::snapshotText() const
{
    if (m_text.isEmpty())
        return m_placeholder;
    // Masked as the entry masks it on screen: one mask character per unit.
    if (m_secure)
        return QString(m_text.size(), QChar(style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, m_entry)));
    return m_text;
}

void VLField::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const BoxColors colors = currentColors();
    const QRectF box = boxRect();
    const qreal radius = boxRadius(Env::inSheet(this));
    const QPainterPath outline = roundedRectPath(box, radius);
    painter.fillPath(outline, colors.fill);
    painter.strokePath(outline, QPen(colors.border, 1));
    // Drawing the ring here too covers the part of it that lies inside the widget.
    paintRing(painter);

    if (!Env::snapshotMode(this))
        return;
    const Palette palette = Env::palette(this);
    painter.setFont(textFont());
    // An empty field draws its placeholder in the muted colour, as the entry would.
    painter.setPen(m_text.isEmpty() ? palette.muted() : palette.text());
    const QRectF textRect = box.adjusted(fieldPadding, 0, -fieldPadding, 0);
    // Elided to the text area left after the padding; a long value ends in an ellipsis rather than
    // spilling past the box.
    const QString shown = QFontMetricsF(textFont()).elidedText(snapshotText(), Qt::ElideRight, textRect.width());
    painter.drawText(textRect, (m_numeric ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter | Qt::TextSingleLine,
                     shown);
}

} // namespace VLDesign

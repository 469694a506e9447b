/*
 * Builds the search box as a row of icon, line edit and clear button, and keeps its own copy of
 * the text in m_text so the text can still be drawn while the entry is hidden. User edits from the
 * entry and from the clear button both go through userEdit, which emits textChanged and then
 * textEdited; setText is the programmatic path and emits only textChanged. An event filter on the
 * entry switches a fade on and off with focus, and the fade's progress blends the border colour.
 * Environment changes re-run applyEnvironment, which recolours the parts and, in snapshot mode,
 * hides the entry so paintEvent draws the text instead.
 */
#include "design/VLSearchField.h"

#include "design/Environment.h"
#include "design/EnvironmentValues.h"
#include "design/Fonts.h"
#include "design/RoundedRect.h"
#include "design/Tokens.h"
#include "design/VLIcon.h"
#include "design/detail/Fade.h"
#include "design/detail/TextEntry.h"

#include <QAbstractButton>
#include <QBoxLayout>
#include <QLineEdit>
#include <QPainter>

namespace VLDesign {

namespace {

constexpr int clearSide = 10;

// The clear button: a close icon that never takes focus, so clearing leaves
// focus where it was.
class ClearButton : public QAbstractButton {
public:
    explicit ClearButton(QWidget* parent) : QAbstractButton(parent)
    {
        setFocusPolicy(Qt::NoFocus);
        setFixedSize(clearSide, clearSide);
        setCursor(Qt::ArrowCursor);
    }

protected:
    // The colour is read from the environment at each paint, so a palette change shows on the next
    // repaint.
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        VLIcon::paint(painter, VLIcon::Name::close, rect(), 2, Env::palette(this).muted());
    }
};

} // namespace

VLSearchField::VLSearchField(const QString& placeholder, const QString& text, QWidget* parent)
    : QWidget(parent),
      m_placeholder(placeholder),
      m_text(text),
      m_icon(new VLIcon(VLIcon::Name::search, 12, 1.8, this)),
      m_entry(new QLineEdit(text, this)),
      m_clear(new ClearButton(this)),
      m_focus(new detail::Fade(this, Motion::hover()))
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 0, 10, 0);
    row->setSpacing(6);
    m_icon->setFixedSize(12, 12);
    row->addWidget(m_icon);
    row->addWidget(m_entry, 1);
    row->addWidget(m_clear);
    detail::prepareEntry(*m_entry);
    m_entry->setPlaceholderText(placeholder);
    // A screen reader names the field by what it asks for.
    m_entry->setAccessibleName(placeholder);
    m_entry->setFont(Font::vlControl());
    m_entry->installEventFilter(this);
    setFocusProxy(m_entry);
    // `height` here is the class constant (31), not QWidget::height().
    setFixedHeight(height);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);

    // QLineEdit emits textEdited only for user input, so the entry's own setText calls in setText
    // and in the clear handler do not re-enter userEdit.
    connect(m_entry, &QLineEdit::textEdited, this, &VLSearchField::userEdit);
    // Emptying the entry with setText emits no textEdited, so userEdit is called by hand to record
    // the clearing and emit both signals.
    connect(m_clear, &QAbstractButton::clicked, this, [this] {
        m_entry->setText(QString());
        userEdit(QString());
    });
    applyEnvironment();
}

void VLSearchField::userEdit(const QString& text)
{
    // An unchanged text emits nothing, so each signal marks a real change.
    if (text == m_text)
        return;
    m_text = text;
    m_clear->setVisible(!m_text.isEmpty());
    update();
    Q_EMIT textChanged(m_text);
    Q_EMIT textEdited(m_text);
}

void VLSearchField::setText(const QString& text)
{
    if (text == m_text)
        return;
    m_text = text;
    // An entry that already shows the text, as after typing, is left as it is rather than reset.
    if (m_entry->text() != text)
        m_entry->setText(text);
    m_clear->setVisible(!m_text.isEmpty());
    update();
    Q_EMIT textChanged(m_text);
}

bool VLSearchField::isFocused() const
{
    return m_focus->isOn();
}

QColor VLSearchField::borderColor() const
{
    const Palette palette = Env::palette(this);
    // As the fade's progress rises, the colour moves from borderSoft toward selectionBorder;
    // unfocused it is borderSoft.
    return detail::blend(palette.borderSoft(), palette.selectionBorder(), m_focus->progress());
}

void VLSearchField::applyEnvironment()
{
    const Palette palette = Env::palette(this);
    const bool snapshot = Env::snapshotMode(this);
    m_icon->setColor(palette.muted());
    detail::setEntryColors(*m_entry, palette.text(), palette.muted());
    m_entry->setVisible(!snapshot);
    m_clear->setVisible(!m_text.isEmpty());
    // The fade is forced off so a snapshot always shows the unfocused border.
    if (snapshot)
        m_focus->setOn(false);
    update();
}

bool VLSearchField::event(QEvent* event)
{
    if (Environment::isChange(event))
        applyEnvironment();
    return QWidget::event(event);
}

bool VLSearchField::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_entry && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
        m_focus->setOn(event->type() == QEvent::FocusIn);
    return QWidget::eventFilter(watched, event);
}

void VLSearchField::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const Palette palette = Env::palette(this);
    const QRectF bounds = rect();
    painter.fillPath(roundedRectPath(bounds, 6), palette.surfaceSunken());
    // Inset by half the line so the whole 1 pt border shows.
    painter.strokePath(roundedRectPath(bounds.adjusted(0.5, 0.5, -0.5, -0.5), 5.5), QPen(borderColor(), 1));
    // Outside snapshot mode the live entry draws its own text, so only the box is painted here.
    if (!Env::snapshotMode(this))
        return;
    const QRectF textRect = m_entry->geometry();
    painter.setFont(Font::vlControl());
    // An empty field shows the placeholder in muted, otherwise the text in the text colour, cut
    // with an ellipsis to the entry's width.
    painter.setPen(m_text.isEmpty() ? palette.muted() : palette.text());
    const QString shown = m_text.isEmpty() ? m_placeholder : m_text;
    painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     QFontMetricsF(Font::vlControl()).elidedText(shown, Qt::ElideRight, textRect.width()));
}

} // namespace VLDesign

/*
 * Builds an optional caption above a box widget holding a frameless QTextEdit. The outer widget
 * paints the box's rounded fill and border behind the transparent editor. m_text mirrors the
 * editor. User edits emit textChanged() and textEdited(), while setText() sets m_settingText so
 * the editor's signal is ignored and emits textChanged() alone. An event filter tracks editor
 * focus for the border colour. Environment changes reapply colours and snapshot mode, which hides
 * the editor and has paintEvent() draw the text instead.
 */
#include "design/VLTextArea.h"

#include "design/Environment.h"
#include "design/EnvironmentValues.h"
#include "design/Fonts.h"
#include "design/RoundedRect.h"
#include "design/detail/TextEntry.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QTextEdit>
#include <QScopedValueRollback>
#include <QTextDocument>
#include <cmath>

namespace VLDesign {

VLTextArea::VLTextArea(const std::optional<QString>& label, const QString& text, qreal minHeight, bool monospaced,
                       QWidget* parent)
    : QWidget(parent),
      m_label(label),
      m_text(text),
      m_minHeight(minHeight),
      m_monospaced(monospaced),
      m_box(new QWidget(this)),
      m_editor(new QTextEdit(m_box))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(spacing);
    if (m_label) {
        m_caption = detail::plainLabel(*m_label, Font::vlLabel(), this);
        column->addWidget(m_caption);
    }
    column->addWidget(m_box, 1);
    // Negative minimum heights are clamped to 0, and fractional ones are rounded up.
    m_box->setMinimumHeight(int(std::ceil(std::max<qreal>(0, minHeight))));
    m_box->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);

    auto* inner = new QVBoxLayout(m_box);
    inner->setContentsMargins(padding, padding, padding, padding);
    inner->addWidget(m_editor);
    detail::prepareEntry(*m_editor);
    m_editor->setFrameShape(QFrame::NoFrame);
    m_editor->setAcceptRichText(false);
    m_editor->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_editor->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The transparent viewport lets the painted box show through. With a zero document margin, the
    // layout's padding alone sets the text inset.
    m_editor->viewport()->setAutoFillBackground(false);
    m_editor->document()->setDocumentMargin(0);
    m_editor->setFont(textFont());
    m_editor->setPlainText(text);
    // The filter watches the editor's focus events so the border can change colour.
    m_editor->installEventFilter(this);
    // Focusing this widget focuses the editor.
    setFocusProxy(m_editor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);

    connect(m_editor, &QTextEdit::textChanged, this, [this] {
        // Programmatic writes from setText() land here too; they are skipped so no textEdited() is
        // emitted for them.
        if (m_settingText)
            return;
        const QString edited = m_editor->toPlainText();
        // Nothing is emitted when the plain text is unchanged.
        if (edited == m_text)
            return;
        m_text = edited;
        Q_EMIT textChanged(m_text);
        Q_EMIT textEdited(m_text);
    });
    applyEnvironment();
}

void VLTextArea::setText(const QString& text)
{
    if (text == m_text)
        return;
    m_text = text;
    // An editor that already holds the text is left untouched.
    if (m_editor->toPlainText() != text) {
        // The rollback sets the flag for this scope only and restores it on exit, even if
        // setPlainText() throws.
        const QScopedValueRollback guard(m_settingText, true);
        m_editor->setPlainText(text);
    }
    update();
    Q_EMIT textChanged(m_text);
}

QRect VLTextArea::boxRect() const
{
    return m_box->geometry();
}

QColor VLTextArea::borderColor() const
{
    const Palette palette = Env::palette(this);
    return m_focused ? palette.selectionBorder() : palette.borderSoft();
}

QFont VLTextArea::textFont() const
{
    return m_monospaced ? Font::vlCodeSmall() : Font::vlBody();
}

void VLTextArea::applyEnvironment()
{
    const Palette palette = Env::palette(this);
    const bool snapshot = Env::snapshotMode(this);
    if (m_caption)
        detail::setTextColor(*m_caption, palette.muted());
    detail::setEntryColors(*m_editor, palette.text(), palette.muted());
    m_editor->setVisible(!snapshot);
    // The hidden editor is cleared as focused, so the border shows the unfocused colour in
    // snapshots.
    if (snapshot)
        m_focused = false;
    update();
}

bool VLTextArea::event(QEvent* event)
{
    if (Environment::isChange(event))
        applyEnvironment();
    return QWidget::event(event);
}

bool VLTextArea::eventFilter(QObject* watched, QEvent* event)
{
    // Only the editor's focus events are watched, and they are not consumed: the base filter still
    // runs.
    if (watched == m_editor && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
        m_focused = event->type() == QEvent::FocusIn;
        update();
    }
    return QWidget::eventFilter(watched, event);
}

void VLTextArea::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const Palette palette = Env::palette(this);
    const QRectF box = boxRect();
    painter.fillPath(roundedRectPath(box, 4), palette.surface());
    // Inset by half the line so the whole 1 pt border shows.
    painter.strokePath(roundedRectPath(box.adjusted(0.5, 0.5, -0.5, -0.5), 3.5), QPen(borderColor(), 1));
    // Outside snapshot mode the editor draws its own text over the painted box.
    if (!Env::snapshotMode(this))
        return;
    painter.setFont(textFont());
    painter.setPen(palette.text());
    painter.setClipRect(box);
    // The snapshot text is inset by the same padding as the editor, wraps at words and is clipped
    // to the box.
    painter.drawText(box.adjusted(padding, padding, -padding, -padding),
                     Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, m_text);
}

} // namespace VLDesign

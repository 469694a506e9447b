#include "design/OneLineLabel.h"

#include "design/PlainToolTip.h"

#include <QEvent>
#include <QPainter>
#include <QStyle>
#include <cmath>

namespace VLDesign {

namespace {
// The narrowest a wrapped label asks to be; its words wrap within what it gets.
constexpr int kMinimumWrappedWidth = 48;
} // namespace

QString oneLine(const QString& text)
{
    QString line = text;
    for (QChar& c : line) {
        const QChar::Category category = c.category();
        if (category == QChar::Other_Control || category == QChar::Separator_Line
            || category == QChar::Separator_Paragraph)
            c = u' ';
    }
    return line;
}

OneLineLabel::OneLineLabel(const QString& text, QWidget* parent) : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    setText(text);
}

QString OneLineLabel::shownText() const
{
    if (wordWrap())
        return text();
    const QString line = oneLine(text());
    const int room = contentsRect().width();
    // Eliding measures a little wider than the advance the size hint asks for.
    if (fontMetrics().horizontalAdvance(line) <= room)
        return line;
    return fontMetrics().elidedText(line, Qt::ElideRight, room);
}

QSize OneLineLabel::sizeHint() const
{
    if (wordWrap())
        return QLabel::sizeHint();
    const QMargins margins = contentsMargins();
    const int edges = 2 * margin() + std::max(0, indent());
    return {int(std::ceil(fontMetrics().horizontalAdvance(oneLine(text())))) + margins.left() + margins.right() + edges,
            fontMetrics().height() + margins.top() + margins.bottom() + 2 * margin()};
}

QSize OneLineLabel::minimumSizeHint() const
{
    if (wordWrap()) {
        // A word longer than the room (a symbol of thousands of letters) is
        // cut at the label's edge rather than widening the sheet.
        const QSize wrapped = QLabel::minimumSizeHint();
        return {std::min(wrapped.width(), kMinimumWrappedWidth), wrapped.height()};
    }
    // Room for the ellipsis at least; the rest of the width is given up first.
    const QSize full = sizeHint();
    const QMargins margins = contentsMargins();
    const int ellipsis = fontMetrics().horizontalAdvance(QStringLiteral("…"));
    return {std::min(full.width(), ellipsis + margins.left() + margins.right() + 2 * margin()), full.height()};
}

bool OneLineLabel::event(QEvent* event)
{
    const bool handled = QLabel::event(event);
    if (event->type() == QEvent::Resize || event->type() == QEvent::FontChange)
        syncToolTip();
    return handled;
}

void OneLineLabel::paintEvent(QPaintEvent* event)
{
    syncToolTip();
    if (wordWrap()) {
        QLabel::paintEvent(event);
        return;
    }
    QPainter painter(this);
    const QRect area = contentsRect();
    style()->drawItemText(&painter, area, int(QStyle::visualAlignment(layoutDirection(), alignment())) | Qt::TextSingleLine,
                          palette(), isEnabled(), shownText(), foregroundRole());
}

void OneLineLabel::setToolTipAlways(bool always)
{
    m_toolTipAlways = always;
    syncToolTip();
}

void OneLineLabel::syncToolTip()
{
    const bool cut = !wordWrap() && shownText() != oneLine(text());
    const QString tip = (cut || (m_toolTipAlways && !text().isEmpty())) ? plainToolTip(text()) : QString();
    if (toolTip() != tip)
        setToolTip(tip);
}

} // namespace VLDesign

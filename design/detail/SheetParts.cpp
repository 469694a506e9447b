/*
 * Parts of a sheet. Card is a panel that swallows mouse and wheel input and, when inert, Escape,
 * Return and Enter, so they do not reach what lies beneath. paintCardShadows paints on a host the
 * shadow of each visible card not nested in another card. CloseButton is a round button that draws
 * a disc and a cross and runs its callback on click. WrappedText is a height-for-width label laid
 * out with QTextLayout, with a fixed extra gap between lines.
 */
#include "design/detail/SheetParts.h"

#include "design/EnvironmentValues.h"
#include "design/FocusRing.h"
#include "design/RoundedRect.h"

#include <QKeyEvent>
#include <QPainter>
#include <QTextLayout>
#include <cmath>

namespace VLDesign::detail {

Card::Card(qreal cornerRadius, QWidget* parent) : QWidget(parent), m_radius(cornerRadius)
{
    setAttribute(Qt::WA_NoSystemBackground);
}

void Card::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    // With inert keys set, these three keys end at the card; any other key goes on as usual.
    if (m_inertKeys && (key == Qt::Key_Escape || key == Qt::Key_Return || key == Qt::Key_Enter)) {
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void Card::mousePressEvent(QMouseEvent* event)
{
    event->accept();
}

void Card::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
}

void Card::mouseDoubleClickEvent(QMouseEvent* event)
{
    event->accept();
}

void Card::wheelEvent(QWheelEvent* event)
{
    event->accept();
}

void paintCardShadows(QPainter& painter, const QWidget* host)
{
    // findChildren searches at any depth; nested cards are filtered out below.
    for (const Card* card : host->findChildren<Card*>()) {
        if (!card->isVisible())
            continue;
        // A card inside another card casts its shadow on that card, not here.
        bool nested = false;
        for (const QWidget* w = card->parentWidget(); w && w != host; w = w->parentWidget())
            nested = nested || qobject_cast<const Card*>(w);
        if (nested)
            continue;
        // In host coordinates, where the painter draws.
        const QRectF rect(card->mapTo(host, QPoint(0, 0)), card->size());
        paintShadow(painter, rect, card->cornerRadius(), card->shadow());
    }
}

CloseButton::CloseButton(std::function<void()> action, QWidget* parent)
    : QAbstractButton(parent), m_action(std::move(action))
{
    setFixedSize(side, side);
    keyboardButton(this, QStringLiteral("Close"), side / 2.0);
    setCursor(Qt::ArrowCursor);
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (m_action)
            m_action();
    });
}

bool CloseButton::hitButton(const QPoint& pos) const
{
    // Measured from the pixel's centre: a corner pixel lies about 0.7 of the side from the centre,
    // beyond side / 2, so clicks in the square's corners miss.
    const QPointF d = QPointF(pos) + QPointF(0.5, 0.5) - QRectF(rect()).center();
    return std::hypot(d.x(), d.y()) <= side / 2.0;
}

void CloseButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const Palette palette = Env::palette(this);
    const QRectF disc(0, 0, side, side);
    painter.setPen(Qt::NoPen);
    painter.setBrush(palette.sheetTile());
    painter.drawEllipse(disc);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(palette.sheetTileBorder(), 1));
    // Inset half a pixel so the 1-pixel stroke lies within the disc.
    painter.drawEllipse(disc.adjusted(0.5, 0.5, -0.5, -0.5));
    // The cross of a 12 pt bold "xmark": about 9 pt across, 2 pt strokes.
    const qreal half = 4.5;
    const QPointF c = disc.center();
    QPen pen(palette.textSecondary(), 2);
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    painter.drawLine(c + QPointF(-half, -half), c + QPointF(half, half));
    painter.drawLine(c + QPointF(-half, half), c + QPointF(half, -half));
    FocusRing::paint(painter, this);
}

WrappedText::WrappedText(const QString& text, const QFont& font, std::function<QColor(const Palette&)> color,
                         Qt::Alignment alignment, qreal lineSpacing, QWidget* parent)
    : QWidget(parent), m_text(text), m_font(font), m_color(std::move(color)), m_alignment(alignment),
      m_lineSpacing(lineSpacing)
{
    // Newlines become line separators so QTextLayout breaks lines within one paragraph; the
    // accessible name keeps the text as given.
    m_text.replace(u'\n', QChar::LineSeparator);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setAccessibleName(text);
}

qreal WrappedText::layOut(qreal width, QPainter* painter) const
{
    QTextLayout layout(m_text, m_font);
    QTextOption option(m_alignment);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    qreal y = 0;
    int lines = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        if (lines++ > 0)
            y += m_lineSpacing;
        // At least 1 wide, so a width of zero or less still lays out.
        line.setLineWidth(std::max<qreal>(1, width));
        line.setPosition(QPointF(0, y));
        y += line.height();
    }
    layout.endLayout();
    // When no line is laid out, one font line's height is kept.
    if (lines == 0)
        y = QFontMetricsF(m_font).height();
    if (painter)
        layout.draw(painter, QPointF(0, 0));
    return y;
}

qreal WrappedText::textHeight(qreal width) const
{
    return layOut(width, nullptr);
}

int WrappedText::heightForWidth(int width) const
{
    return int(std::ceil(textHeight(width)));
}

QSize WrappedText::sizeHint() const
{
    // The longest line unwrapped.
    qreal widest = 0;
    const QFontMetricsF metrics(m_font);
    for (const QString& line : m_text.split(QChar::LineSeparator))
        widest = std::max(widest, metrics.horizontalAdvance(line));
    const int width = int(std::ceil(widest)) + 1;
    return {width, heightForWidth(width)};
}

QSize WrappedText::minimumSizeHint() const
{
    // At most 40 pixels wide and one line high, so a layout can narrow the text and let it wrap.
    return {std::min(sizeHint().width(), 40), QFontMetrics(m_font).height()};
}

void WrappedText::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // Without a colour function, the palette's text colour.
    painter.setPen(m_color ? m_color(Env::palette(this)) : Env::palette(this).text());
    layOut(width(), &painter);
}

} // namespace VLDesign::detail

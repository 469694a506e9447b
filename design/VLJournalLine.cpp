/*
 * Measures and paints one journal line with static functions, so a long list can lay out and draw
 * rows without a widget for each; the VLJournalLine widget passes its own strings through the same
 * functions. geometry() puts the time at its natural width, the label in its fixed column and the
 * message in the width that remains. It measures the wrapped message with QTextLayout using the
 * same text option paint() draws with, so measured and painted heights agree. heightForWidth,
 * sizeHint and paintEvent all go through geometry().
 */
#include "design/VLJournalLine.h"

#include "design/EnvironmentValues.h"
#include "design/Fonts.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>
#include <QTextOption>
#include <array>
#include <cmath>

namespace VLDesign {

namespace {

// The order levelFromRawValue tries; it matches the enum's declaration order.
constexpr std::array levels{VLJournalLine::Level::info, VLJournalLine::Level::trade, VLJournalLine::Level::ai,
                            VLJournalLine::Level::warn, VLJournalLine::Level::error};

// Wraps at word boundaries, and inside a word only when it alone is wider
// than the column, so nothing runs past the right edge.
QTextOption messageOption()
{
    QTextOption option(Qt::AlignLeft | Qt::AlignTop);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    return option;
}

qreal wrappedHeight(QString text, const QFont& font, qreal width)
{
    // QTextLayout treats QChar::LineSeparator as a forced break, so each newline in a message
    // starts a new measured line.
    text.replace(u'\n', QChar::LineSeparator);
    QTextLayout layout(text, font);
    layout.setTextOption(messageOption());
    layout.beginLayout();
    qreal height = 0;
    // Each line is placed at the running height and then adds its own height, so the result is the
    // sum of the line heights. Non-empty text always yields at least one line.
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        line.setPosition(QPointF(0, height));
        height += line.height();
    }
    layout.endLayout();
    return height;
}

} // namespace

QString VLJournalLine::rawValue(Level level)
{
    switch (level) {
    case Level::info:
        return QStringLiteral("INFO");
    case Level::trade:
        return QStringLiteral("TRADE");
    case Level::ai:
        return QStringLiteral("AI");
    case Level::warn:
        return QStringLiteral("WARN");
    case Level::error:
        return QStringLiteral("ERROR");
    }
    // Reached only for a value outside the enum, such as one made by a cast; it gives an empty
    // label.
    return {};
}

std::optional<VLJournalLine::Level> VLJournalLine::levelFromRawValue(QStringView text)
{
    // Compared with each label in turn, case-sensitively, so "info" or "INFO " returns none.
    for (Level level : levels)
        if (text == rawValue(level))
            return level;
    return std::nullopt;
}

QColor VLJournalLine::colour(Level level, const Palette& palette)
{
    switch (level) {
    case Level::info:
        return palette.muted();
    case Level::trade:
        return palette.accent();
    case Level::ai:
        return palette.up();
    case Level::warn:
        return palette.warning();
    case Level::error:
        return palette.down();
    }
    // Out-of-range levels get the muted info colour.
    return palette.muted();
}

// Worked example: a time 50 wide puts the time at x 10, the label from 70 to 114 and the message
// at 124. In a band 400 wide the message is then 400 − 10 − 124 = 266 wide, and the line's height
// is ceil(message height) + 6.
VLJournalLine::Geometry VLJournalLine::geometry(const QString& time, const QString& message, qreal width)
{
    const QFontMetricsF metrics(Font::vlCodeSmall());
    const qreal line = metrics.height();
    Geometry g;
    const qreal timeWidth = metrics.horizontalAdvance(time);
    g.time = QRectF(horizontalPadding, verticalPadding, timeWidth, line);
    g.label = QRectF(g.time.right() + spacing, verticalPadding, labelWidth, line);
    const qreal messageX = g.label.right() + spacing;
    // Clamped to 1 so a band too narrow for the message still gets a positive wrap width; the
    // message then breaks inside words.
    const qreal messageWidth = std::max<qreal>(1, width - horizontalPadding - messageX);
    // An empty message still reserves one line, so the time and label keep their height.
    const qreal messageHeight = message.isEmpty() ? line : wrappedHeight(message, Font::vlCodeSmall(), messageWidth);
    g.message = QRectF(messageX, verticalPadding, messageWidth, std::max(line, messageHeight));
    // Rounding up here makes the height a whole number, so heightForWidth's int() cast loses
    // nothing.
    g.height = std::ceil(g.message.height()) + 2 * verticalPadding;
    return g;
}

void VLJournalLine::paint(QPainter& painter, const QPointF& topLeft, qreal width, const QString& time, Level level,
                          const QString& message, const Palette& palette)
{
    paint(painter, topLeft, geometry(time, message, width), time, level, message, palette);
}

void VLJournalLine::paint(QPainter& painter, const QPointF& topLeft, const Geometry& g, const QString& time,
                          Level level, const QString& message, const Palette& palette)
{
    // save/restore keeps the translation, font and pen from leaking into the caller's painter,
    // which a list reuses for every row.
    painter.save();
    painter.translate(topLeft);
    painter.setFont(Font::vlCodeSmall());
    painter.setPen(palette.muted());
    painter.drawText(g.time, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, time);
    painter.setPen(colour(level, palette));
    painter.drawText(g.label, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, rawValue(level));
    painter.setPen(palette.textSecondary());
    painter.drawText(g.message, message, messageOption());
    painter.restore();
}

VLJournalLine::VLJournalLine(const QString& time, Level level, const QString& message, QWidget* parent)
    : QWidget(parent), m_time(time), m_level(level), m_message(message)
{
    // Height-for-width lets a layout give the line more height when a narrower width wraps the
    // message.
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

int VLJournalLine::heightForWidth(int width) const
{
    return int(geometry(m_time, m_message, width).height);
}

QSize VLJournalLine::sizeHint() const
{
    const QFontMetricsF metrics(Font::vlCodeSmall());
    // The width at which the whole message fits on one line (apart from its own newlines): both
    // paddings, the time, two spacings, the label and the message's advance.
    const qreal w = 2 * horizontalPadding + metrics.horizontalAdvance(m_time) + 2 * spacing + labelWidth
                    + metrics.horizontalAdvance(m_message);
    const int width = int(std::ceil(w));
    return {width, heightForWidth(width)};
}

QSize VLJournalLine::minimumSizeHint() const
{
    // The message's start does not depend on width, so measuring at width 0 gives its left edge.
    // The minimum width leaves the message 0 wide, which geometry() clamps to 1.
    const Geometry g = geometry(m_time, m_message, 0);
    return {int(std::ceil(g.message.left())) + horizontalPadding, heightForWidth(sizeHint().width())};
}

void VLJournalLine::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // Painted at the widget's current width, so the drawn line matches what heightForWidth
    // reported for that width.
    paint(painter, QPointF(0, 0), width(), m_time, m_level, m_message, Env::palette(this));
}

} // namespace VLDesign

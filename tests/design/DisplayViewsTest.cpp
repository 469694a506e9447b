// Badges, status dots, stat items, strips, figures and journal lines.
#include "design/EnvironmentValues.h"
#include "design/Fonts.h"
#include "design/Theme.h"
#include "design/VLBadge.h"
#include "design/VLFigure.h"
#include "design/VLJournalLine.h"
#include "design/VLStatItem.h"
#include "design/VLStatStrip.h"
#include "design/VLStatusDot.h"

#include <QApplication>
#include <QBoxLayout>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <cmath>
#include <gtest/gtest.h>

using namespace VLDesign;

namespace {

// A plain panel in a known colour, so painted pixels can be told apart.
class Ground : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), Qt::white); }
};

// Checks the tone-to-colour table under both palettes, then the badge's size hint: the text's
// advance in the micro font rounded up plus 18, by the font height rounded up plus 6.
TEST(VLBadge, ColourTableAndSize)
{
    for (const Palette& p : {Theme::light(), Theme::dark()}) {
        SCOPED_TRACE(p.isDark() ? "dark" : "light");
        // One row per tone with its expected foreground and background; the good, bad and warn
        // backgrounds are their own foreground at 15 % or 18 % opacity.
        const struct {
            VLBadge::Tone tone;
            VLBadge::Colors expected;
        } rows[] = {
            {VLBadge::Tone::neutral, {p.textTertiary(), p.surfaceRaised()}},
            {VLBadge::Tone::accent, {p.accent(), p.selection()}},
            {VLBadge::Tone::good, {p.up(), withOpacity(p.up(), 0.15)}},
            {VLBadge::Tone::bad, {p.down(), withOpacity(p.down(), 0.15)}},
            {VLBadge::Tone::warn, {p.warning(), withOpacity(p.warning(), 0.18)}},
            {VLBadge::Tone::demo, {p.demoText(), p.demoBackground()}},
            {VLBadge::Tone::live, {p.up(), p.liveBackground()}},
        };
        for (const auto& r : rows) {
            SCOPED_TRACE(int(r.tone));
            EXPECT_EQ(VLBadge::colors(r.tone, p), r.expected);
        }
    }
    const VLBadge badge("Paused", VLBadge::Tone::warn);
    const QFontMetricsF metrics(Font::vlMicro());
    // The badge is expected to keep its text exactly as passed, not upper-cased.
    EXPECT_EQ(badge.text(), "Paused"); // case kept
    // Each measure is rounded up before the padding is added, so an advance of 30.2 gives 31 + 18
    // = 49 wide.
    EXPECT_EQ(badge.sizeHint(), QSize(int(std::ceil(metrics.horizontalAdvance("Paused"))) + 18,
                                      int(std::ceil(metrics.height())) + 6));
}

// Checks the state colours, the halo reach, that the halo takes no layout room, and that it paints
// beyond the dot's own frame.
TEST(VLStatusDot, TakesItsSizeAndDrawsTheHaloOverNeighbours)
{
    EXPECT_EQ(VLStatusDot::colour(VLStatusDot::State::stopped, Theme::dark()), Theme::dark().muted());
    EXPECT_EQ(VLStatusDot::colour(VLStatusDot::State::pending, Theme::dark()), Theme::dark().accent());
    EXPECT_EQ(VLStatusDot::colour(VLStatusDot::State::running, Theme::light()), Theme::light().up());
    EXPECT_EQ(VLStatusDot::colour(VLStatusDot::State::paused, Theme::light()), Theme::light().warning());
    EXPECT_EQ(VLStatusDot::colour(VLStatusDot::State::error, Theme::light()), Theme::light().down());
    // The reach is 0.225 of the diameter: 8 gives 1.8 and 20 gives 4.5.
    EXPECT_DOUBLE_EQ(VLStatusDot::haloReach(8), 1.8);
    EXPECT_DOUBLE_EQ(VLStatusDot::haloReach(20), 4.5);

    Ground ground;
    auto* row = new QHBoxLayout(&ground);
    // The 20-pixel margins leave ground around the dot where halo pixels can be sampled.
    row->setContentsMargins(20, 20, 20, 20);
    row->setSpacing(0);
    auto* before = new QWidget;
    // A fixed neighbour directly left of the dot with zero spacing, so the dot's x shows whether
    // any margin was kept for the halo.
    before->setFixedSize(10, 8);
    auto* dot = new VLStatusDot(VLStatusDot::State::error, 20);
    row->addWidget(before);
    row->addWidget(dot);
    row->addStretch(1);
    ground.resize(100, 60);
    ground.show();
    QApplication::processEvents();

    // The dot is exactly the diameter passed to its constructor, with nothing added for the halo.
    EXPECT_EQ(dot->size(), QSize(20, 20));
    EXPECT_EQ(dot->x(), before->geometry().right() + 1); // no room kept for the halo
    // The halo is a separate widget reached through halo(), and showing the dot must show it too.
    ASSERT_NE(dot->halo(), nullptr);
    EXPECT_TRUE(dot->halo()->isVisible());

    // A pixel 3 pt left of the dot's frame, inside the 4.5 pt halo, is tinted.
    const QImage image = ground.grab().toImage();
    // Three pixels left of the dot's left edge at its vertical centre, which is within the 4.5
    // reach.
    const QPoint outside(dot->x() - 3, dot->geometry().center().y());
    const QColor tinted = image.pixelColor(outside);
    // The error tint lowers green below white's 255, and the lower bound of 100 keeps the halo
    // from being too opaque.
    EXPECT_LT(tinted.green(), 250) << "halo missing left of the dot";
    EXPECT_GT(tinted.green(), 100) << "halo too strong";
    // Beyond the halo the ground shows.
    EXPECT_EQ(image.pixelColor(dot->x() - 7, dot->geometry().center().y()), QColor(Qt::white));

    // Hiding the dot must hide its separate halo widget as well.
    dot->hide();
    EXPECT_FALSE(dot->halo()->isVisible());
    delete dot;
}

// The parent is exactly the dot's size, so anything the dot paints outside its own frame would be
// cut off; the halo is expected to show outside the parent all the same.
TEST(VLStatusDot, TheHaloIsNotClippedByATightParent)
{
    Ground ground;
    auto* tight = new QWidget(&ground);
    auto* row = new QHBoxLayout(tight);
    row->setContentsMargins(0, 0, 0, 0);
    auto* dot = new VLStatusDot(VLStatusDot::State::error, 20);
    row->addWidget(dot);
    // The parent spans 30 to 49 on both axes with its centre near 40,40, and the dot fills it.
    tight->setGeometry(30, 30, 20, 20);
    ground.resize(100, 100);
    ground.show();
    QApplication::processEvents();

    const QImage image = ground.grab().toImage();
    // 3 pt beyond the tight parent on each side, within the 4.5 pt halo.
    for (const QPoint& at : {QPoint(27, 40), QPoint(52, 40), QPoint(40, 27), QPoint(40, 52)}) {
        SCOPED_TRACE(QString("%1,%2").arg(at.x()).arg(at.y()).toStdString());
        EXPECT_LT(image.pixelColor(at).green(), 250);
    }
    // 23 is seven pixels left of the parent, which is past the 4.5 reach.
    EXPECT_EQ(image.pixelColor(23, 40), QColor(Qt::white));

    // It follows when the parent moves.
    tight->move(60, 30);
    QApplication::processEvents();
    const QImage moved = ground.grab().toImage();
    EXPECT_LT(moved.pixelColor(57, 40).green(), 250);
    EXPECT_EQ(moved.pixelColor(27, 40), QColor(Qt::white));
}

TEST(VLStatItem, DefaultColoursDifferFromFigures)
{
    const Palette p = Theme::dark();
    // With no colour given, a stat item's value uses textSecondary while a figure's uses text; a
    // colour that is passed overrides either.
    EXPECT_EQ(VLStatItem("Trades", "12").valueColor(p), p.textSecondary());
    EXPECT_EQ(VLFigure("Win rate", "58%").valueColor(p), p.text());
    EXPECT_EQ(VLStatItem("Profit", "+1", p.up()).valueColor(p), p.up());
    EXPECT_EQ(VLFigure("Profit", "+1", p.down()).valueColor(p), p.down());
    // Stat item values are drawn in a bold font.
    EXPECT_EQ(VLStatItem::valueFont().weight(), QFont::Bold);
}

TEST(VLStatStrip, FullWidthBandWithEntriesFromTheLeft)
{
    // Run with no entries and with two, to show that the band's size does not depend on its
    // content.
    for (int entries : {0, 2}) {
        SCOPED_TRACE(entries);
        QWidget host;
        auto* column = new QVBoxLayout(&host);
        column->setContentsMargins(0, 0, 0, 0);
        QList<QWidget*> items;
        for (int i = 0; i < entries; ++i)
            items.append(new VLStatItem("Trades", QString::number(i)));
        auto* strip = new VLStatStrip(items);
        column->addWidget(strip);
        column->addStretch(1);
        host.resize(600, 100);
        host.show();
        QApplication::processEvents();
        // The band takes the full host width of 600 and a height of 24, whatever the entry count.
        EXPECT_EQ(strip->geometry(), QRect(0, 0, 600, 24));
        EXPECT_EQ(strip->entryCount(), entries);
        if (entries) {
            // The first entry starts 10 from the left, and the next starts 18 after the first
            // one's right edge.
            EXPECT_EQ(items[0]->x(), 10);
            EXPECT_EQ(items[1]->x(), items[0]->geometry().right() + 1 + 18);
            // Entries keep their size hint width instead of sharing out the spare width.
            EXPECT_EQ(items[0]->width(), items[0]->sizeHint().width()); // not spread out
        }
        // Sunken band, grid line along the bottom.
        const QImage image = strip->grab().toImage();
        // Nothing sets a palette on the host, so the strip reads the light palette.
        EXPECT_EQ(image.pixelColor(300, 5), Theme::light().surfaceSunken());
        // The gridline colour may be translucent, so the expected bottom pixel is made by painting
        // it over the sunken colour in a 1×1 image, not by comparing with gridline() directly.
        QImage expected(1, 1, QImage::Format_ARGB32_Premultiplied);
        expected.fill(Theme::light().surfaceSunken());
        QPainter(&expected).fillRect(0, 0, 1, 1, Theme::light().gridline());
        EXPECT_EQ(image.pixelColor(300, 23), expected.pixelColor(0, 0));
    }
}

TEST(VLFigure, ShrinksToSixtyPercentThenCutsShort)
{
    const VLFigure figure("Net profit", "+3,182.40");
    // The value's width at full display size with monospaced digits; any width above it keeps the
    // full font and the whole text.
    const qreal natural = QFontMetricsF(Font::monospacedDigit(Font::vlDisplay())).horizontalAdvance("+3,182.40");
    EXPECT_EQ(figure.shownValue(natural + 1), "+3,182.40");
    EXPECT_DOUBLE_EQ(figure.valueFont(natural + 1).pointSizeF(), Font::monospacedDigit(Font::vlDisplay()).pointSizeF());

    // At 80 % of the width it shrinks and keeps every character.
    const QFont shrunk = figure.valueFont(natural * 0.8);
    EXPECT_LT(shrunk.pointSizeF(), Font::vlDisplay().pointSizeF());
    EXPECT_GE(shrunk.pointSizeF(), 0.6 * Font::vlDisplay().pointSizeF() - 1e-6);
    // At a third it stops at 0.6 and cuts the text short.
    const QFont smallest = figure.valueFont(natural / 3);
    EXPECT_NEAR(smallest.pointSizeF(), 0.6 * Font::vlDisplay().pointSizeF(), 1e-6);
    EXPECT_NE(figure.shownValue(natural / 3), "+3,182.40");

    // The height follows the display font whatever the width: one line, never wrapped.
    const VLFigure shortCaption("P", "+3,182.40");
    // The height at a narrow width (a third of natural plus 28) must equal the height at 400, so
    // the value never wraps to a second line.
    EXPECT_EQ(shortCaption.heightForWidth(int(natural / 3) + 28), shortCaption.heightForWidth(400));
    // The lower bound is caption height + 4 + display height, truncated to int, plus 20.
    EXPECT_GE(figure.heightForWidth(400), int(QFontMetricsF(Font::vlCaption()).height()
                                              + 4 + QFontMetricsF(Font::vlDisplay()).height()) + 20);
}

// Only exact upper-case raw values parse; lower case, mixed case, leading or trailing spaces and
// empty text give nullopt, and each known level turns back into its raw text.
TEST(VLJournalLine, LevelsFromRawValues)
{
    using Level = VLJournalLine::Level;
    const struct {
        const char* text;
        std::optional<Level> level;
    } rows[] = {
        {"INFO", Level::info}, {"TRADE", Level::trade}, {"AI", Level::ai},     {"WARN", Level::warn},
        {"ERROR", Level::error}, {"info", std::nullopt}, {"ai", std::nullopt}, {"", std::nullopt},
        {" INFO", std::nullopt}, {"INFO ", std::nullopt}, {"Warn", std::nullopt},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.text);
        EXPECT_EQ(VLJournalLine::levelFromRawValue(QString::fromUtf8(r.text)), r.level);
        if (r.level) {
            EXPECT_EQ(VLJournalLine::rawValue(*r.level), r.text);
        }
    }
    const Palette p = Theme::light();
    // Each level is expected to take a fixed palette role.
    EXPECT_EQ(VLJournalLine::colour(Level::info, p), p.muted());
    EXPECT_EQ(VLJournalLine::colour(Level::trade, p), p.accent());
    EXPECT_EQ(VLJournalLine::colour(Level::ai, p), p.up());
    EXPECT_EQ(VLJournalLine::colour(Level::warn, p), p.warning());
    EXPECT_EQ(VLJournalLine::colour(Level::error, p), p.down());
}

TEST(VLJournalLine, MessageWrapsRightOfTheLabel)
{
    const QString time = "14:32:01";
    const qreal line = QFontMetricsF(Font::vlCodeSmall()).height();
    // At width 600 the time starts at 10 and the label is 44 wide, the message starts 54 after the
    // label's left edge and ends at 590, 10 from the right; a one-line entry is ceil(line height)
    // + 6 tall.
    const auto g = VLJournalLine::geometry(time, "short", 600);
    EXPECT_DOUBLE_EQ(g.time.left(), 10);
    EXPECT_DOUBLE_EQ(g.label.width(), 44);
    EXPECT_DOUBLE_EQ(g.message.left() - g.label.left(), 54);
    EXPECT_DOUBLE_EQ(g.message.right(), 590);
    EXPECT_EQ(g.height, std::ceil(line) + 6);

    // About 300 characters at width 300, long enough to wrap onto more than three lines.
    const QString longMessage = QString("risk block: daily loss limit reached ").repeated(8);
    const auto wrapped = VLJournalLine::geometry(time, longMessage, 300);
    EXPECT_GT(wrapped.height, 3 * line);
    // Time and label stay on the first line.
    EXPECT_DOUBLE_EQ(wrapped.time.top(), g.time.top());
    EXPECT_DOUBLE_EQ(wrapped.label.top(), g.label.top());
    EXPECT_DOUBLE_EQ(wrapped.message.left(), g.message.left());

    // A word longer than the column breaks rather than running out of it.
    const auto unbroken = VLJournalLine::geometry(time, QString(400, 'x'), 300);
    EXPECT_GT(unbroken.height, 2 * line);

    // The widget grows with its message in a layout.
    QWidget host;
    auto* column = new QVBoxLayout(&host);
    column->setContentsMargins(0, 0, 0, 0);
    auto* journal = new VLJournalLine(time, VLJournalLine::Level::error, longMessage);
    column->addWidget(journal);
    column->addStretch(1);
    host.resize(300, 400);
    host.show();
    QApplication::processEvents();
    // In a layout 300 wide the widget's height equals the computed geometry height for that width,
    // truncated to int.
    EXPECT_EQ(journal->height(), int(wrapped.height));
}

} // namespace

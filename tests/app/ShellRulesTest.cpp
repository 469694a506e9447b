/*
 * Checks the shell's pure rule functions against fixed inputs, most of them through row tables
 * looped under SCOPED_TRACE so that a failing row reports its own name. Each test passes plain
 * values to one free function and compares what it returns: a session, an appearance, a drag
 * change, a stored setting, screen areas, command-line arguments, a connection outcome or a quote
 * batch. No window or event loop is involved. The expected numbers fix the limits and fallbacks
 * the running shell relies on, for example 200 to 420 for the market watch width and 120 to 620
 * for the panel height.
 */
#include "app/ShellRules.h"
#include "core/MarketRecords.h"

#include <QHash>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace velmo;
using namespace velmo::terminal;

namespace {

// Builds a Session with only its login set and every other field left at its default, so the title
// rows differ by login alone.
Session sessionWithLogin(const QString& login)
{
    Session s;
    s.login = login;
    return s;
}

} // namespace

TEST(ShellRules, WindowTitle)
{
    // Each row pairs an optional session and a symbol with the exact title expected, which makes
    // the middle-dot separator and the fallback to the bare application name part of the contract.
    const struct {
        const char* name;
        std::optional<Session> session;
        QString symbol;
        QString title;
    } rows[] = {
        {"no session", std::nullopt, "EURUSD", "Velmo"},
        {"session and symbol", sessionWithLogin("5001"), "EURUSD", QString::fromUtf8("5001 \u00B7 EURUSD")},
        {"session without symbol", sessionWithLogin("5001"), "", QString::fromUtf8("5001 \u00B7 Velmo")},
    };
    // With no session the symbol is ignored, and an empty symbol is replaced by the application
    // name after the login rather than leaving a trailing separator.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(windowTitle(row.session, row.symbol), row.title);
    }
}

// The six rows cover all three appearances against both desktop states: dark and light ignore the
// desktop, and system copies it.
TEST(ShellRules, EffectiveDarkness)
{
    const struct {
        Appearance appearance;
        bool systemDark;
        bool dark;
    } rows[] = {
        {Appearance::dark, false, true},   {Appearance::dark, true, true},     {Appearance::light, true, false},
        {Appearance::light, false, false}, {Appearance::system, true, true}, {Appearance::system, false, false},
    };
    for (const auto& row : rows) {
        // rawValue gives the appearance's stored string, so the trace reads, for example, "system
        // on dark".
        SCOPED_TRACE(rawValue(row.appearance).toStdString() + (row.systemDark ? " on dark" : " on light"));
        EXPECT_EQ(effectiveDarkness(row.appearance, row.systemDark), row.dark);
    }
}

TEST(ShellRules, ResizerClamps)
{
    // Watch: old width + change within 200...420; drawn at least 200.
    EXPECT_EQ(draggedWatchWidth(220, 230), 420);
    // Worked numbers: 220 + 230 = 450 is cut to 420, and 220 - 70 = 150 is raised to 200.
    // Fractional changes pass through, so 220 + 15.5 stays 235.5.
    EXPECT_EQ(draggedWatchWidth(220, -70), 200);
    EXPECT_EQ(draggedWatchWidth(220, 15.5), 235.5);
    EXPECT_EQ(draggedWatchWidth(150, 10), 200) << "a stored width below the range is clamped by the next drag";
    // drawnWatchWidth applies only the lower bound: 150 is drawn at 200, while 500 is drawn at
    // 500.
    EXPECT_EQ(drawnWatchWidth(150), 200);
    EXPECT_EQ(drawnWatchWidth(300), 300);
    EXPECT_EQ(drawnWatchWidth(500), 500) << "only the minimum applies when drawing";
    // Panel: old height minus change (dragging up makes it taller) within 120...620.
    EXPECT_EQ(draggedPanelHeight(120, -580), 620);
    EXPECT_EQ(draggedPanelHeight(120, 40), 120);
    EXPECT_EQ(draggedPanelHeight(300, -20), 320);
    EXPECT_EQ(draggedPanelHeight(80, 0), 120);
}

// A settings file edited by hand once drew a 3000-high panel: the chart went
// and both handles lay outside the window.
TEST(ShellRules, StoredSizesAreReadWithinTheDragLimits)
{
    // Infinity is built here because the rows below expect non-finite stored values to fall back
    // to the defaults instead of being clamped.
    const double inf = std::numeric_limits<double>::infinity();
    const struct Row {
        const char* name;
        std::optional<double> stored;
        double watch;
        double panel;
    } rows[] = {
        {"none stored", std::nullopt, 220, 120},
        {"within the limits", 300, 300, 300},
        {"past the window", 1300, 420, 620},
        {"far past it", 3000, 420, 620},
        {"below the limits", 80, 200, 120},
        {"negative", -500, 200, 120},
        {"not a number", std::nan(""), 220, 120},
        {"infinite", inf, 220, 120},
        {"minus infinite", -inf, 220, 120},
    };
    // Each stored value is read both as a watch width (default 220, range 200 to 420) and as a
    // panel height (default 120, range 120 to 620). Finite values are clamped: 1300 gives 420 and
    // 620, and -500 gives 200 and 120. NaN and both infinities are treated like a missing value.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(storedWatchWidth(row.stored), row.watch);
        EXPECT_EQ(storedPanelHeight(row.stored), row.panel);
    }
}

TEST(ShellRules, WindowButtonsSitCentredInTheBar)
{
    // Bar height 34 and 12-point buttons give y = (34 - 12) / 2 = 11. The buttons start at x = 13
    // and are spaced 20 apart: 13, 33, 53.
    EXPECT_EQ(windowButtonRect(WindowButton::close, 34), QRectF(13, 11, 12, 12));
    EXPECT_EQ(windowButtonRect(WindowButton::minimise, 34), QRectF(33, 11, 12, 12));
    EXPECT_EQ(windowButtonRect(WindowButton::zoom, 34), QRectF(53, 11, 12, 12));
    // The menu button must begin to the right of the zoom button and share the bar's vertical
    // centre, 34 / 2 = 17.
    EXPECT_GT(menuButtonRect(34).left(), windowButtonRect(WindowButton::zoom, 34).right());
    EXPECT_EQ(menuButtonRect(34).center().y(), 17);
}

TEST(ShellRules, DoubleClickAction)
{
    // Only the exact strings "Maximize", "Minimize" and "None" are recognised. A missing
    // preference, lowercase "minimize", an empty string and any other word such as "Fill" all fall
    // back to zoom.
    const struct {
        std::optional<QString> preference;
        DoubleClickAction action;
    } rows[] = {
        {std::nullopt, DoubleClickAction::zoom},     {"Maximize", DoubleClickAction::zoom},
        {"Minimize", DoubleClickAction::minimise},  {"None", DoubleClickAction::none},
        {"minimize", DoubleClickAction::zoom},      {"", DoubleClickAction::zoom},
        {"Fill", DoubleClickAction::zoom},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.preference.value_or("(missing)").toStdString());
        EXPECT_EQ(doubleClickAction(row.preference), row.action);
    }
}

TEST(ShellRules, BarBackground)
{
    // The three button rectangles are passed in so that isBarBackground can keep a clearance
    // around them. The zoom button spans x 53 to 65.
    const QList<QRectF> buttons = {windowButtonRect(WindowButton::close, 34),
                                   windowButtonRect(WindowButton::minimise, 34),
                                   windowButtonRect(WindowButton::zoom, 34)};
    // A point is background only if it lies above the bar's bottom (y < 34), the hit is not a
    // control, and it is more than 3 points from every button. Worked numbers: 67.5 is 2.5 past
    // zoom's right edge at 65 and is not background, while 68.5 is 3.5 past it and is. y = 7.5
    // lies above the button top 11 minus 3, so it counts as background.
    const struct {
        const char* name;
        QPointF point;
        BarHit hit;
        bool background;
    } rows[] = {
        {"empty bar", {400, 17}, BarHit::other, true},
        {"drag area", {400, 17}, BarHit::dragArea, true},
        {"control in the bar", {400, 17}, BarHit::control, false},
        {"below the bar", {400, 34}, BarHit::other, false},
        {"far below the bar", {400, 300}, BarHit::dragArea, false},
        {"on the close button", {19, 17}, BarHit::other, false},
        {"within 3 points of zoom", {67.5, 17}, BarHit::other, false},
        {"just past 3 points of zoom", {68.5, 17}, BarHit::other, true},
        {"above a button's clearance", {19, 7.5}, BarHit::other, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(isBarBackground(row.point, 34, buttons, row.hit), row.background);
    }
}

TEST(ShellRules, ZoomTarget)
{
    // The available area is offset 30 down, as under a top bar. The frame is a normal window
    // inside it.
    const QRect available(0, 30, 1920, 1050);
    const QRect frame(100, 100, 1460, 920);

    // Zoom saves the frame and fills the area; zoom again returns to it.
    auto step = zoomStep(frame, available, std::nullopt, false);
    ASSERT_TRUE(step);
    EXPECT_EQ(step->target, available);
    EXPECT_EQ(step->saved, frame);
    step = zoomStep(available, available, step->saved, false);
    ASSERT_TRUE(step);
    EXPECT_EQ(step->target, frame);
    EXPECT_FALSE(step->saved);

    // Filling the area with nothing saved: 80 % of it, centred.
    step = zoomStep(available, available, std::nullopt, false);
    ASSERT_TRUE(step);
    EXPECT_EQ(step->target, QRect(192, 135, 1536, 840));

    // A window that does not fill the area replaces an older saved frame.
    step = zoomStep(frame, available, QRect(5, 5, 1200, 800), false);
    ASSERT_TRUE(step);
    EXPECT_EQ(step->saved, frame);

    // zoomStep returns an empty optional both in full screen and for an empty available area, so
    // the caller leaves the window as it is.
    EXPECT_FALSE(zoomStep(frame, available, std::nullopt, true)) << "full screen does nothing";
    EXPECT_FALSE(zoomStep(frame, QRect(), std::nullopt, false)) << "no screen area does nothing";
}

TEST(ShellRules, ResizeEdgesAndFrames)
{
    // Points 0 and 1199 on a 1200-wide window count as edges, and (2, 2) and (1197, 797) still
    // count as corners, so the grab margin is at least three pixels. A point outside the window,
    // such as x = -1, gives no edge.
    const QSize size(1200, 800);
    EXPECT_EQ(resizeEdges({0, 400}, size), Qt::LeftEdge);
    EXPECT_EQ(resizeEdges({1199, 400}, size), Qt::RightEdge);
    EXPECT_EQ(resizeEdges({600, 799}, size), Qt::BottomEdge);
    EXPECT_EQ(resizeEdges({2, 2}, size), Qt::LeftEdge | Qt::TopEdge);
    EXPECT_EQ(resizeEdges({1197, 797}, size), Qt::RightEdge | Qt::BottomEdge);
    EXPECT_EQ(resizeEdges({600, 400}, size), Qt::Edges());
    EXPECT_EQ(resizeEdges({-1, 400}, size), Qt::Edges());

    const QRect start(100, 100, 1200, 800);
    const QSize minimum(1100, 700);
    // Only the named edges move. The right edge takes dx = 50 (1200 to 1250), and dy = 9 is
    // ignored because no horizontal edge was grabbed. Dragging left and top by -20 and -30 moves
    // the origin to (80, 70) and grows the frame to 1220 x 830.
    EXPECT_EQ(resizedFrame(start, Qt::RightEdge, {50, 9}, minimum), QRect(100, 100, 1250, 800));
    EXPECT_EQ(resizedFrame(start, Qt::LeftEdge | Qt::TopEdge, {-20, -30}, minimum), QRect(80, 70, 1220, 830));
    // Never below the minimum; the opposite edges stay put.
    EXPECT_EQ(resizedFrame(start, Qt::RightEdge | Qt::BottomEdge, {-500, -500}, minimum), QRect(100, 100, 1100, 700));
    // Dragging the left edge by 400 would leave a width of 800. The width is raised to the minimum
    // 1100 and the left edge is placed at x = 200, so the right edge stays at 1300.
    EXPECT_EQ(resizedFrame(start, Qt::LeftEdge, {400, 0}, minimum), QRect(200, 100, 1100, 800));
}

TEST(ShellRules, SavedFrameText)
{
    const QSize minimum(1100, 700);
    // The text form is x, y, width and height as space-separated integers. Negative origins
    // survive the round trip because a window may lie on a screen to the left.
    EXPECT_EQ(frameText(QRect(-20, 40, 1460, 920)), "-20 40 1460 920");
    EXPECT_EQ(frameFromText("-20 40 1460 920", minimum), QRect(-20, 40, 1460, 920));
    EXPECT_EQ(frameFromText("10 10 300 200", minimum), QRect(10, 10, 1100, 700)) << "raised to the minimum";
    // Each of these is rejected: a wrong count of numbers, non-numbers, a zero or negative size, a
    // fraction, a number too large for an int, and an oversized height.
    for (const char* bad : {"", "1 2 3", "1 2 3 4 5", "a b c d", "1 2 0 700", "1 2 1200 -5", "1.5 2 1200 800",
                            "1 2 99999999999 800", "0 0 1200 200000"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(frameFromText(bad, minimum));
    }
}

// The window on any screen and scale: the default fitted to the available
// area, a stored frame kept while its bar lies on a screen, else moved onto
// the nearest, never larger than the area. Areas are in device-independent
// points, as a screen of `physical` pixels gives them at a scale factor.
TEST(ShellRules, PlacedFrameOnAnyScreenAndScale)
{
    // Converts a physical pixel rectangle into device-independent points by dividing each field by
    // the scale and rounding. For example, 1600 x 1000 at 1.5 gives 1067 x 667.
    const auto scaled = [](QRect physical, qreal scale) {
        return QRect(qRound(physical.x() / scale), qRound(physical.y() / scale), qRound(physical.width() / scale),
                     qRound(physical.height() / scale));
    };
    // Without a stored frame the default size is centred when it fits: (2560 - 1460) / 2 = 550 and
    // (1440 - 920) / 2 = 260. A 3840 x 2160 screen at scale 2 is 1920 x 1080 points, which gives
    // 230 and 80. A smaller area is filled whole. With no areas at all, the default size is placed
    // at the origin.
    const QRect wide(0, 0, 2560, 1440);
    const QSize size = kDefaultWindowSize;
    struct Case {
        const char* name;
        QList<QRect> areas;
        std::optional<QRect> stored;
        QRect expected;
    } cases[] = {
        {"1600 x 1000 at 1.5: the whole area", {scaled({0, 0, 1600, 1000}, 1.5)}, std::nullopt, {0, 0, 1067, 667}},
        {"1600 x 1000 at 2: the whole area", {scaled({0, 0, 1600, 1000}, 2)}, std::nullopt, {0, 0, 800, 500}},
        {"1366 x 768 under a top panel", {{0, 40, 1366, 728}}, std::nullopt, {0, 40, 1366, 728}},
        {"2560 x 1440: the default, centred", {wide}, std::nullopt, {550, 260, 1460, 920}},
        {"3840 x 2160 at 2: the default, centred", {scaled({0, 0, 3840, 2160}, 2)}, std::nullopt, {230, 80, 1460, 920}},
        {"no screen at all", {}, std::nullopt, {QPoint(0, 0), size}},
        {"stored, all on the screen: kept", {wide}, QRect(100, 80, 1300, 800), {100, 80, 1300, 800}},
        {"stored, its bar on the screen, its foot below: kept", {wide}, QRect(100, 900, 1300, 800),
         {100, 900, 1300, 800}},
        {"stored, its bar above the screen: moved down", {wide}, QRect(100, -20, 1300, 800), {100, 0, 1300, 800}},
        {"stored, only a corner on an 800 x 800 screen", {{0, 0, 800, 800}}, QRect(790, 790, 1100, 700),
         {0, 100, 800, 700}},
        {"stored at scale 1, opened at 1.5", {scaled({0, 0, 1600, 1000}, 1.5)}, QRect(0, 0, 1460, 920),
         {0, 0, 1067, 667}},
        {"stored on a screen that is gone", {{0, 0, 1920, 1080}}, QRect(3000, 100, 1300, 800), {620, 100, 1300, 800}},
        {"stored on the second screen: kept", {{0, 0, 1920, 1080}, {1920, 0, 2560, 1440}}, QRect(2000, 100, 1300, 800),
         {2000, 100, 1300, 800}},
        {"stored across two screens, its bar on both: kept", {{0, 0, 1920, 1080}, {1920, 0, 1920, 1080}},
         QRect(1500, 100, 1300, 800), {1500, 100, 1300, 800}},
        {"stored below the second screen: onto the nearest", {{0, 0, 1920, 1080}, {1920, 0, 2560, 1440}},
         QRect(2100, 1500, 1300, 800), {2100, 640, 1300, 800}},
    };
    // Worked numbers for a stored frame. A frame at (790, 790) on an 800 x 800 screen is narrowed
    // to 800 and moved to y = 800 - 700 = 100. A frame at x = 3000 on a 1920-wide screen moves to
    // 1920 - 1300 = 620. A frame below a 1440-high second screen moves up to y = 1440 - 800 = 640
    // and keeps its x.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The bar height is passed because a stored frame is kept while its title bar lies on some
        // screen, even if the rest of the window hangs off it.
        const QRect placed = placedFrame(c.stored, c.areas, size, kBarHeight);
        EXPECT_EQ(placed, c.expected) << placed.x() << ' ' << placed.y() << ' ' << placed.width() << ' '
                                      << placed.height();
    }
}

TEST(ShellRules, PageAddress)
{
    const QString fallback = "https://velmo.example";
    // The path is joined to the stored base, or to the fallback when none is stored, by plain
    // concatenation. No slash is removed or added, so a base ending in "/" gives "//", and an
    // empty stored base yields the bare path.
    EXPECT_EQ(pageAddress(std::nullopt, fallback, "/docs"), "https://velmo.example/docs");
    EXPECT_EQ(pageAddress(QString("http://127.0.0.1:8080"), fallback, "/legal"), "http://127.0.0.1:8080/legal");
    EXPECT_EQ(pageAddress(QString("https://h.example/"), fallback, "/docs"), "https://h.example//docs")
        << "the base's trailing slash is kept";
    EXPECT_EQ(pageAddress(QString(""), fallback, "/docs"), "/docs") << "a stored empty host is used unchanged";
}

TEST(ShellRules, SnapshotFlags)
{
    // A flag counts only when another argument follows it, and that argument is taken as the
    // directory whatever it looks like, even "--snapshot". When both flags have values, the rows
    // expect icons. A trailing "--icons" with no value leaves an earlier snapshot usable. The scan
    // includes arguments[0].
    const struct {
        const char* name;
        QStringList arguments;
        std::optional<SnapshotMode> mode;
        QString directory;
    } rows[] = {
        {"none", {"velmo-terminal"}, std::nullopt, {}},
        {"snapshot", {"velmo-terminal", "--snapshot", "/tmp/p"}, SnapshotMode::snapshot, "/tmp/p"},
        {"icons first", {"velmo-terminal", "--snapshot", "/a", "--icons", "/b"}, SnapshotMode::icons, "/b"},
        {"icons takes any value", {"velmo-terminal", "--icons", "--snapshot"}, SnapshotMode::icons, "--snapshot"},
        {"last argument counts as absent", {"velmo-terminal", "--snapshot"}, std::nullopt, {}},
        {"icons last, snapshot usable", {"x", "--snapshot", "/s", "--icons"}, SnapshotMode::snapshot, "/s"},
        {"the program path takes part", {"--snapshot", "/p"}, SnapshotMode::snapshot, "/p"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const auto request = snapshotRequest(row.arguments);
        // The presence of a request is checked first, so a missing request fails the row instead
        // of being dereferenced below.
        ASSERT_EQ(request.has_value(), row.mode.has_value());
        if (request) {
            EXPECT_EQ(request->mode, *row.mode);
            EXPECT_EQ(request->directory, row.directory);
        }
    }
}

TEST(ShellRules, ConnectingState)
{
    const std::optional<QString> none;
    // Precedence as the rows show it: a running attempt shows no problem, whatever the last error
    // was. Otherwise maintenance text wins over the error, and an empty maintenance text becomes
    // the generic maintenance sentence. Nothing known gives the same state as a running attempt.
    const struct {
        const char* name;
        bool running;
        std::optional<QString> error;
        std::optional<QString> maintenance;
        ConnectingState state;
    } rows[] = {
        {"attempt running", true, QString("Server error (500)."), none, {true, none}},
        {"failed", false, QString("Server error (500)."), none, {false, QString("Server error (500).")}},
        {"maintenance first", false, QString("old"), QString("Back at 10:00"), {false, QString("Back at 10:00")}},
        {"empty maintenance text", false, none, QString(""), {false, QString("The platform is under maintenance.")}},
        {"cancelled: nothing known", false, none, none, {true, none}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(connectingState(row.running, row.error, row.maintenance), row.state);
    }
}

TEST(ShellRules, ChartQuoteOfABatch)
{
    // The batch maps each symbol to its quote. chartQuote returns the quote for the chart's symbol
    // only, and nothing when the batch lacks it, so the caller can skip updates for other symbols.
    QHash<QString, Quote> batch;
    EXPECT_FALSE(chartQuote(batch, "EURUSD")) << "an empty batch";
    batch.insert("GBPUSD", Quote{1.27, 1.2702, true});
    EXPECT_FALSE(chartQuote(batch, "EURUSD")) << "a batch without the chart's symbol";
    batch.insert("EURUSD", Quote{1.085, 1.0851, true});
    // The bid and ask are compared exactly because they are copied from the batch without
    // arithmetic.
    const auto quote = chartQuote(batch, "EURUSD");
    ASSERT_TRUE(quote);
    EXPECT_EQ(quote->bid, 1.085);
    EXPECT_EQ(quote->ask, 1.0851);
}

// The selected drawing's bar: where it goes, what its buttons do, and the
// shared bar controls' measurements and colours.
#include "chart/ui/DrawingBar.h"

#include "BarPictures.h"
#include "chart/layout/ChartLayout.h"
#include "chart/model/ChartViewModel.h"
#include "chart/ui/ChartBarControls.h"
#include "core/APIClient.h"
#include "core/Defaults.h"
#include "design/Theme.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>

namespace velmo::chart {
namespace {

using VLDesign::Palette;

// On a 700 by 400 plot the bar goes 24 above the topmost point, at the x of the first point with
// that y: (420,120) beats (500,120), giving (420,96). It stays above only while that lands more
// than 16 below the plot's top. 40.5 gives 16.5, but 40 gives exactly 16, so the bar goes 24 below
// the lowest point instead (90 gives 114) and keeps the top point's x. Below is capped 16 over the
// bottom (414 becomes 384), and x is kept 52 inside each side.
TEST(DrawingBarPlace, AboveBelowAndKeptOffTheSides)
{
    const QRectF plot(0, 0, 700, 400);
    struct Row {
        const char* name;
        std::vector<QPointF> points;
        QPointF expected;
    };
    const Row rows[] = {
        {"24 above the top point", {{300, 200}, {400, 250}}, {300, 176}},
        {"x of the first point at the top", {{300, 250}, {420, 120}, {500, 120}}, {420, 96}},
        {"just far enough from the plot's top", {{300, 40.5}}, {300, 16.5}},
        {"at 16 below the plot's top it goes below", {{300, 40}, {310, 90}}, {300, 114}},
        {"below, at most 16 above the plot's bottom", {{300, 20}, {300, 390}}, {300, 384}},
        {"kept 52 from the left", {{10, 200}}, {52, 176}},
        {"kept 52 from the right", {{690, 200}}, {648, 176}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const QPointF c = drawingBarCentre(row.points, plot);
        EXPECT_DOUBLE_EQ(c.x(), row.expected.x());
        EXPECT_DOUBLE_EQ(c.y(), row.expected.y());
    }
}

TEST(BarControls, MeasurementsAndColours)
{
    const Palette light = VLDesign::Theme::light();
    Palette dark = VLDesign::Theme::dark();
    EXPECT_EQ(barBorderColor(light), QColor::fromRgbF(1, 1, 1, 0.7f));
    EXPECT_EQ(barBorderColor(dark), QColor::fromRgbF(1, 1, 1, 0.09f));
    QColor rule(120, 130, 160);
    rule.setAlphaF(0.16f);
    EXPECT_EQ(barDividerColor(light), rule);
    EXPECT_EQ(barDividerColor(dark), QColor::fromRgbF(1, 1, 1, 0.07f));
    const VLDesign::Shadow shadow = barShadow();
    // The colour is compared without its alpha; the alpha is checked within 0.01 on the next line.
    EXPECT_EQ(shadow.color.rgb(), QColor(15, 20, 45).rgb());
    EXPECT_NEAR(shadow.color.alphaF(), 0.35, 0.01);
    EXPECT_EQ(shadow.radius, 12);
    EXPECT_EQ(shadow.offset, QPointF(0, 4));

    using Icon = VLDesign::VLIcon::Name;
    std::unique_ptr<ChartBarButton> compact(compactButton(Icon::trash, &Palette::down, "Delete", {}));
    EXPECT_EQ(compact->size(), QSize(26, 22));
    EXPECT_EQ(compact->toolTip(), "Delete");
    std::unique_ptr<ChartBarButton> bar(barButton(Icon::close, &Palette::textSecondary, "Close", {}));
    // 13 times 1.1 plus 28 is 42.3, which rounds up to 43.
    EXPECT_EQ(bar->width(), int(std::ceil(13 * 1.1 + 28)));
    std::unique_ptr<ChartBarButton> text(textButton("SL", &Palette::down, "Stop loss", {}));
    // A text button's width follows its label, so only a floor is checked.
    EXPECT_GT(text->width(), 22);
    EXPECT_EQ(BarDivider().size(), QSize(1, 20));
    EXPECT_EQ(BarDivider(BarDivider::ruleHeight).size(), QSize(1, 13));
}

class DrawingBarTest : public ::testing::Test {
protected:
    // The bar is built after the candles and the drawing but before the selection and the actions
    // flag are set, so it must show itself when those change.
    void SetUp() override
    {
        chart.configure("EURUSD", Timeframe::h1, closedApi);
        std::vector<Candle> candles;
        for (int i = 0; i < 100; ++i)
            candles.push_back({.t = kFirst + i * kHour, .o = 1.1, .h = 1.11, .l = 1.09, .c = 1.1, .v = std::nullopt});
        chart.setCandles(candles);
        Drawing trend;
        trend.id = QUuid::createUuid();
        trend.tool = DrawTool::trend;
        // The second point, at 1.105, is the higher price and so the top point on screen.
        trend.points = {{double(kFirst + 70 * kHour), 1.095}, {double(kFirst + 90 * kHour), 1.105}};
        chart.setDrawings({trend});
        // Matches the size given to ChartLayout::make in the centre test, so both place 1.105 at
        // the same y.
        layer.resize(800, 500);
        bar = new DrawingBar(chart, &layer);
        chart.setSelectedDrawingID(trend.id);
        chart.setShowDrawingActions(true);
    }

    static constexpr std::int64_t kHour = 3600000;
    static constexpr std::int64_t kFirst = 1709424000000;
    // Members are built in declaration order: the directory before the defaults file inside it,
    // and the defaults before the chart.
    QTemporaryDir dir;
    Defaults defaults{dir.filePath("defaults.json")};
    APIClient closedApi{QUrl(QStringLiteral("http://127.0.0.1:9"))};
    ChartViewModel chart{defaults};
    QWidget layer;
    DrawingBar* bar = nullptr;
    int edits = 0;

    // Finds a bar button by its tooltip; with no match it records a non-fatal failure and returns
    // nullptr.
    ChartBarButton* button(const QString& help)
    {
        for (ChartBarButton* b : bar->findChildren<ChartBarButton*>()) {
            if (b->toolTip() == help)
                return b;
        }
        ADD_FAILURE() << "no button " << help.toStdString();
        return nullptr;
    }
};

TEST_F(DrawingBarTest, ShowsCentredAboveTheSelectedDrawing)
{
    ASSERT_FALSE(bar->isHidden());
    EXPECT_EQ(bar->height(), 22) << "compact buttons, no margin";
    const ChartLayout layout = ChartLayout::make(QSizeF(800, 500), chart);
    ASSERT_TRUE(bar->centre());
    // 24 above the y of the trend's higher point.
    EXPECT_NEAR(bar->centre()->y(), layout.y(1.105) - 24, 1e-9);
    // Widget geometry is whole pixels and QRect::center rounds down, hence the added half pixel
    // and one pixel of slack.
    EXPECT_NEAR(bar->geometry().center().y() + 0.5, bar->centre()->y(), 1);
    EXPECT_NEAR(bar->geometry().center().x() + 0.5, bar->centre()->x(), 1);

    chart.setShowDrawingActions(false);
    EXPECT_TRUE(bar->isHidden());
}

TEST_F(DrawingBarTest, ButtonsEditDeleteAndClose)
{
    bar->onEdit = [this] { ++edits; };
    button("Edit")->click();
    EXPECT_EQ(edits, 1);
    EXPECT_FALSE(bar->isHidden());

    // Close clears the selection and hides the bar but keeps the drawing.
    button("Close")->click();
    EXPECT_FALSE(chart.selectedDrawingID());
    EXPECT_FALSE(chart.showDrawingActions());
    EXPECT_TRUE(bar->isHidden());
    EXPECT_EQ(chart.drawings().size(), 1u);

    chart.setSelectedDrawingID(chart.drawings().front().id);
    chart.setShowDrawingActions(true);
    ASSERT_FALSE(bar->isHidden());
    // Delete removes the drawing and also hides the bar.
    button("Delete")->click();
    EXPECT_TRUE(chart.drawings().empty());
    EXPECT_FALSE(chart.showDrawingActions());
    EXPECT_TRUE(bar->isHidden());
}

TEST_F(DrawingBarTest, PicturesOfTheBar)
{
    if (!velmo::test::picturesWanted())
        GTEST_SKIP() << "set VELMO_PNG_DIR to write the pictures";
    // Grows the crop by 60 on each side and 40 above and below the bar.
    const QRect around = bar->geometry().adjusted(-60, -40, 60, 40);
    for (const bool dark : {false, true})
        velmo::test::writeBarPicture(layer, dark, dark ? "chart-drawing-bar-dark.png" : "chart-drawing-bar-light.png",
                                     around);
}

} // namespace
} // namespace velmo::chart

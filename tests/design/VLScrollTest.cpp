/*
 * Tests VLScroll, which shows a content widget inside a QScrollArea normally, and lays the content
 * out directly with no scroll area when Env::snapshotMode is set on an ancestor. Bands paints a
 * stripe of a different colour every 50 points, so one pixel of a grab tells which content y shows
 * at that spot. ScrollHost is a red 200×300 background, so any area left uncovered reads as red.
 * scrollIn stretches the scroll over the whole host and shows it before each test reads geometry
 * or pixels.
 */
#include "design/EnvironmentValues.h"
#include "design/Theme.h"
#include "design/VLScroll.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <gtest/gtest.h>

using namespace VLDesign;

namespace {

// Bands 50 points high, each its own colour, so a pixel tells which part of
// the content shows there.
class Bands : public QWidget {
public:
    Bands(int width, int height)
    {
        setMinimumSize(width, height);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    QSize sizeHint() const override { return minimumSize(); }
    // The hue steps 47 degrees per band, wrapping at 360, so neighbouring bands differ; for
    // example, band 2 gets hue 94.
    static QColor band(int index) { return QColor::fromHsv((index * 47) % 360, 200, 220).toRgb(); }
    // Maps a content y to the colour painted there; for example, y 330 falls in band 6.
    static QRgb at(int y) { return band(y / 50).rgb(); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        for (int i = 0; i * 50 < height(); ++i)
            painter.fillRect(0, i * 50, width(), 50, band(i));
    }
};

// A red host so anything the scroll leaves uncovered shows.
struct ScrollHost : QWidget {
    ScrollHost()
    {
        QPalette p = palette();
        p.setColor(QPalette::Window, Qt::red);
        setPalette(p);
        setAutoFillBackground(true);
        resize(200, 300);
    }
};

VLScroll* scrollIn(QWidget& host, QWidget* content)
{
    auto* scroll = new VLScroll(content, &host);
    scroll->setGeometry(0, 0, 200, 300);
    host.show();
    return scroll;
}

} // namespace

TEST(VLScroll, ScrollsItsContentOutsideSnapshots)
{
    ScrollHost host;
    auto* bands = new Bands(100, 1000);
    VLScroll* scroll = scrollIn(host, bands);
    ASSERT_NE(scroll->scrollArea(), nullptr);
    QScrollBar* bar = scroll->scrollArea()->verticalScrollBar();
    // The range is the content height minus the 300-point viewport: 1000 − 300 = 700.
    EXPECT_EQ(bar->maximum(), 1000 - 300);
    bar->setValue(320);
    // After scrolling 320, the content's top sits 320 above the scroll, so the host pixel at y 10
    // shows content y 330, which is band 6.
    EXPECT_EQ(bands->mapTo(scroll, QPoint(0, 0)).y(), -320);
    EXPECT_EQ(host.grab().toImage().pixel(10, 10), Bands::at(330));
    EXPECT_FALSE(bands->autoFillBackground()) << "content keeps its own background choice";

    // Vertical only unless asked for both ways.
    bands->setMinimumWidth(500);
    // Lets the layout take in the new minimum width before the bar policy is read.
    QApplication::processEvents();
    EXPECT_EQ(scroll->scrollArea()->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    scroll->setHorizontal(true);
    QApplication::processEvents();
    EXPECT_EQ(scroll->scrollArea()->horizontalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
    // Once both directions are allowed, the 500-wide content in the 200-wide area gets a
    // horizontal range.
    EXPECT_GT(scroll->scrollArea()->horizontalScrollBar()->maximum(), 0);
}

TEST(VLScroll, ItsBarsTakeTheKitsLookInThePalettesColour)
{
    ScrollHost host;
    VLScroll* scroll = scrollIn(host, new Bands(100, 1000));
    // Sets the palette on the host, not on the scroll, and checks that the bar's stylesheet
    // carries the palette's scrollbar colour as an rgba prefix, leaving the alpha open.
    const auto thumbIn = [&](const Palette& palette) {
        Env::palette.set(&host, palette);
        QApplication::processEvents();
        const QColor c = palette.scrollbar();
        return scroll->scrollArea()->verticalScrollBar()->styleSheet().contains(
            QStringLiteral("rgba(%1,%2,%3,").arg(c.red()).arg(c.green()).arg(c.blue()));
    };
    EXPECT_TRUE(thumbIn(Theme::dark()));
    EXPECT_TRUE(thumbIn(Theme::light()));
    // The stylesheet has to address the add-line subcontrol; the failure message ties that to the
    // bar having no arrow buttons.
    EXPECT_TRUE(scroll->scrollArea()->verticalScrollBar()->styleSheet().contains("add-line"))
        << "no arrow buttons";
}

TEST(VLScroll, TheViewportLetsTheBackgroundThrough)
{
    ScrollHost host;
    scrollIn(host, new QWidget);
    // Blank content: the centre staying red shows that neither the viewport nor the content paints
    // over the host.
    EXPECT_EQ(host.grab().toImage().pixel(100, 150), qRgb(255, 0, 0));
}

TEST(VLScroll, InSnapshotsShowsTheTopOfItsContentClipped)
{
    // Both orientations must give the same snapshot layout.
    for (bool horizontal : {false, true}) {
        SCOPED_TRACE(horizontal ? "horizontal" : "vertical");
        ScrollHost host;
        Env::snapshotMode.set(&host, true);
        auto* bands = new Bands(100, 1000);
        VLScroll* scroll = scrollIn(host, bands);
        scroll->setHorizontal(horizontal);
        EXPECT_TRUE(scroll->isSnapshot());
        EXPECT_EQ(scroll->scrollArea(), nullptr);
        // In a snapshot, the content takes the scroll's width and its own height, pinned at the
        // origin.
        EXPECT_EQ(bands->geometry(), QRect(0, 0, 200, 1000)) << "full width, natural height, top-left";

        const QImage image = host.grab().toImage();
        EXPECT_EQ(image.pixel(10, 10), Bands::at(10));
        // x 198 lies where a vertical bar would be drawn, so it must still show content.
        EXPECT_EQ(image.pixel(198, 10), Bands::at(10)) << "no scroll bar";
        // The last visible row is content y 299: the 1000-high content is cut off at the scroll's
        // edge.
        EXPECT_EQ(image.pixel(10, 299), Bands::at(299));
    }
}

TEST(VLScroll, ShortContentSitsAtTheTopInSnapshots)
{
    ScrollHost host;
    auto* bands = new Bands(100, 100);
    VLScroll* scroll = scrollIn(host, bands);
    // Switching the mode on the host after the scroll exists must still drop the scroll area.
    Env::snapshotMode.set(&host, true); // switched after construction
    EXPECT_EQ(scroll->scrollArea(), nullptr);
    EXPECT_EQ(bands->geometry(), QRect(0, 0, 200, 100));
    const QImage image = host.grab().toImage();
    EXPECT_EQ(image.pixel(10, 90), Bands::at(90));
    // Below the 100-high content, the red host shows through.
    EXPECT_EQ(image.pixel(10, 150), qRgb(255, 0, 0));

    // Growing content keeps its natural height in the stack.
    bands->setMinimumHeight(250);
    QApplication::processEvents();
    EXPECT_EQ(bands->height(), 250);

    // Leaving snapshot mode rebuilds a scroll area around the same content widget, and the content
    // still does not fill its own background.
    Env::snapshotMode.set(&host, false);
    ASSERT_NE(scroll->scrollArea(), nullptr);
    EXPECT_EQ(scroll->scrollArea()->widget(), bands);
    EXPECT_FALSE(bands->autoFillBackground());
}

TEST(VLScroll, MovingIntoASnapshotTreeSwitchesIt)
{
    ScrollHost plain;
    ScrollHost snapshot;
    Env::snapshotMode.set(&snapshot, true);
    VLScroll* scroll = scrollIn(plain, new Bands(100, 1000));
    EXPECT_FALSE(scroll->isSnapshot());
    // Reparenting under a host that has snapshot mode switches the scroll into snapshot mode.
    scroll->setParent(&snapshot);
    EXPECT_TRUE(scroll->isSnapshot());
}

TEST(VLScroll, ZeroSizeIsHarmless)
{
    ScrollHost host;
    Env::snapshotMode.set(&host, true);
    auto* bands = new Bands(0, 0);
    VLScroll* scroll = scrollIn(host, bands);
    scroll->resize(0, 0);
    EXPECT_EQ(bands->geometry().topLeft(), QPoint(0, 0));
    // A zero-sized widget grabs to a null pixmap; the test only needs no crash and the content
    // kept at the origin.
    EXPECT_TRUE(scroll->grab().isNull());
}

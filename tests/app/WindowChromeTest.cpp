// The window chrome on real widgets: where the buttons sit, what counts as the
// bar's background, what a double click there does, and the saved frame.
#include "app/MainWindow.h"
#include "app/ShellRules.h"
#include "app/TitleBarActions.h"
#include "app/TitleBarDragArea.h"
#include "app/WindowButtons.h"
#include "app/WindowChrome.h"
#include "core/Defaults.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace velmo;
using namespace velmo::terminal;

namespace {

// A window whose face has a 34-point bar holding a drag area, a label, a
// text field and a button, over a body.
struct ChromedWindow {
    // The pointers below refer to widgets placed into this window's layouts; the struct itself
    // deletes none of them.
    QWidget window;
    WindowChrome* chrome;
    QWidget* bar;
    QLabel* label;
    QLineEdit* field;
    QPushButton* button;
    QWidget* body;

    ChromedWindow()
    {
        auto* content = new QWidget;
        auto* column = new QVBoxLayout(content);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        bar = new QWidget;
        // The probes rely on this height: y 17 is mid-bar, and y 34 is the first row below the
        // bar.
        bar->setFixedHeight(34);
        auto* drag = new TitleBarDragArea(bar);
        // The drag area spans x 0 to 190, left of the 200-point margin where the controls begin,
        // so the probe at (150, 17) lands on it and on no control.
        drag->setGeometry(0, 0, 190, 34);
        auto* row = new QHBoxLayout(bar);
        // The 200-point left margin keeps the label, field and button clear of both the drag area
        // and the window buttons that sit near the left edge.
        row->setContentsMargins(200, 0, 0, 0);
        label = new QLabel(QStringLiteral("5001"));
        field = new QLineEdit;
        button = new QPushButton(QStringLiteral("Files"));
        row->addWidget(label);
        row->addWidget(field);
        row->addWidget(button);
        // The stretch pushes the three controls to the left and leaves bare bar to their right,
        // which the background table probes at x 1100.
        row->addStretch(1);
        body = new QWidget;
        column->addWidget(bar);
        column->addWidget(body, 1);
        // The chrome receives the prepared column, and the title given here is the one the window
        // title is later awaited to show.
        chrome = new WindowChrome(kBarHeight, QStringLiteral("Velmo"), content);
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(chrome);
        window.resize(1200, 800);
        window.show();
        // Events are processed before returning so that mapTo, childAt and geometry report
        // laid-out positions in every test.
        QApplication::processEvents();
    }

    // Maps a child's centre into the window's coordinates, the form that isBarBackground and
    // childAt take.
    QPoint centreOf(QWidget* w) const { return w->mapTo(&window, w->rect().center()); }
};

} // namespace

TEST(WindowChrome, ConfiguresItsWindowAndPlacesTheButtons)
{
    ChromedWindow w;
    // The chrome changes flags on the window that contains it, not only on itself.
    EXPECT_TRUE(w.window.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(w.window.isVisible()) << "making it frameless keeps it shown";
    EXPECT_EQ(w.window.property("frameAutosaveName").toString(), "VelmoTerminalMain");
    // The title is polled for up to 30 seconds rather than compared at once, so a title applied
    // after later events still passes.
    EXPECT_TRUE(QTest::qWaitFor([&] { return w.window.windowTitle() == "Velmo"; }, 30000));
    w.chrome->setTitle(QStringLiteral("5001 \u00B7 EURUSD"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return w.window.windowTitle() == QStringLiteral("5001 \u00B7 EURUSD"); }, 30000));

    // The buttons sit at 13, 33, 53, centred in the bar, above the content.
    const QList<QRectF> rects = w.chrome->buttons()->buttonRects();
    ASSERT_EQ(rects.size(), 3);
    // buttonRects are in the buttons widget's own coordinates, so its position is added to get
    // window coordinates, where the first circle's corner is (13, 11).
    EXPECT_EQ(rects[0].topLeft() + QPointF(w.chrome->buttons()->pos()), QPointF(13, 11));
    EXPECT_EQ(rects[2].left(), 53);
    // childAt returning the buttons widget at (19, 17), inside the close circle, shows it is
    // stacked above the bar's drag area.
    EXPECT_EQ(w.window.childAt(QPoint(19, 17)), w.chrome->buttons());

    // A window that already has an autosave name keeps it.
    QWidget named;
    // The property is set before the chrome exists, so the check below shows the chrome leaves an
    // existing name in place.
    named.setProperty("frameAutosaveName", QStringLiteral("Other"));
    auto* layout = new QVBoxLayout(&named);
    layout->addWidget(new WindowChrome(kBarHeight, QStringLiteral("Velmo"), new QWidget));
    named.show();
    QApplication::processEvents();
    EXPECT_EQ(named.property("frameAutosaveName").toString(), "Other");
}

TEST(WindowChrome, BarBackgroundOnRealWidgets)
{
    ChromedWindow w;
    // Each row pairs a window point with whether it counts as bar background: the drag area, a
    // plain label and bare bar do; editable or clickable controls, the circles and their 3-point
    // margin, and anything at or below y 34 do not.
    const struct {
        const char* name;
        QPoint point;
        bool background;
    } rows[] = {
        {"drag area", {150, 17}, true},
        {"label in the bar", w.centreOf(w.label), true},
        {"text field in the bar", w.centreOf(w.field), false},
        {"button in the bar", w.centreOf(w.button), false},
        {"close button", {19, 17}, false},
        {"within 3 points of zoom", {67, 17}, false},
        {"empty bar right of the row", {1100, 17}, true},
        {"body below the bar", {300, 300}, false},
        {"top row of the body", {300, 34}, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Called on the window with window coordinates, which is why the table uses centreOf.
        EXPECT_EQ(WindowChrome::isBarBackground(&w.window, row.point), row.background);
    }
}

class DoubleClickTest : public ::testing::Test {
protected:
    // The preference lives in the shared Defaults::standard(), so a value written by one test
    // would otherwise reach the next.
    void TearDown() override { Defaults::standard().remove(kDoubleClickActionKey); }
};

TEST_F(DoubleClickTest, OnTheBarZoomsAndBack)
{
    ChromedWindow w;
    QScreen* screen = w.window.screen();
    ASSERT_TRUE(screen);
    const QRect before = w.window.geometry();
    // The label counts as bar background, so the double click zooms the window to the screen's
    // available area, and the second one restores the earlier frame.
    QTest::mouseDClick(w.label, Qt::LeftButton);
    EXPECT_EQ(w.window.geometry(), screen->availableGeometry());
    QTest::mouseDClick(w.label, Qt::LeftButton);
    EXPECT_EQ(w.window.geometry(), before);

    // Not on a control, nor below the bar.
    QTest::mouseDClick(w.button, Qt::LeftButton);
    EXPECT_EQ(w.window.geometry(), before);
    // Clicks on a button or in the body, here at (100, 100) below the bar, leave the frame
    // unchanged.
    QTest::mouseDClick(w.body, Qt::LeftButton, {}, QPoint(100, 100));
    EXPECT_EQ(w.window.geometry(), before);

    // A window that fills the area with nothing saved goes to 80 % of it.
    w.window.setGeometry(screen->availableGeometry());
    TitleBarActions::toggleZoom(&w.window);
    const QRect a = screen->availableGeometry();
    // Worked example for an available width of 800: qRound(80) is 80, so the expected width is 800
    // − 160 = 640, an inset of 10 % on each side.
    EXPECT_EQ(w.window.geometry().width(), a.width() - 2 * qRound(a.width() * 0.1));
}

TEST_F(DoubleClickTest, FollowsThePreference)
{
    ChromedWindow w;
    const QRect before = w.window.geometry();
    // With the action set to "None", a double click on the bar changes neither the geometry nor
    // the minimised state.
    Defaults::standard().setString(kDoubleClickActionKey, QStringLiteral("None"));
    QTest::mouseDClick(w.label, Qt::LeftButton);
    EXPECT_EQ(w.window.geometry(), before);
    EXPECT_FALSE(w.window.isMinimized());

    Defaults::standard().setString(kDoubleClickActionKey, QStringLiteral("Minimize"));
    QTest::mouseDClick(w.label, Qt::LeftButton);
    EXPECT_EQ(w.window.geometry(), before) << "minimising does not zoom";
    // The state is checked rather than the frame, since the test expects the frame to be
    // unchanged.
    EXPECT_TRUE(w.window.windowState() & Qt::WindowMinimized);
}

TEST(WindowButtons, ZoomAndCloseAct)
{
    ChromedWindow w;
    WindowButtons* buttons = w.chrome->buttons();
    const QRect before = w.window.geometry();
    // (59, 17) in the buttons' coordinates falls in the third circle, whose left edge is 53; one
    // click zooms the window and the next restores it.
    QTest::mouseClick(buttons, Qt::LeftButton, {}, QPoint(59, 17));
    EXPECT_EQ(w.window.geometry(), w.window.screen()->availableGeometry());
    QTest::mouseClick(buttons, Qt::LeftButton, {}, QPoint(59, 17));
    EXPECT_EQ(w.window.geometry(), before);
    // A press off the circles and a release on one does nothing.
    QTest::mousePress(buttons, Qt::LeftButton, {}, QPoint(5, 30));
    // Pressing at (5, 30), off every circle, then releasing on the close circle must not count as
    // a click.
    QTest::mouseRelease(buttons, Qt::LeftButton, {}, QPoint(19, 17));
    EXPECT_TRUE(w.window.isVisible());
    QTest::mouseClick(buttons, Qt::LeftButton, {}, QPoint(19, 17));
    // A full press and release on the close circle hides the window.
    EXPECT_FALSE(w.window.isVisible());
}

TEST(MainWindow, SizesAndTheSavedFrame)
{
    QTemporaryDir dir;
    // Backing the settings with a file in a temporary folder keeps the saved frame out of the
    // shared standard defaults.
    Defaults defaults(dir.filePath(QStringLiteral("defaults.json")));
    // The offscreen screen (800 × 600) is smaller than the window's usual
    // minimum: the whole window still fits on it.
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    // boundedTo takes the smaller value in each dimension, so on an 800 × 600 screen any larger
    // default size shrinks to fit within 800 × 600.
    const QSize fitted = kDefaultWindowSize.boundedTo(available.size());
    {
        MainWindow window(defaults);
        window.placeAtSavedFrame();
        EXPECT_EQ(window.size(), fitted);
        EXPECT_TRUE(available.contains(window.geometry()));
        EXPECT_EQ(window.minimumSize(), kMinimumWindowSize.boundedTo(available.size()));
        window.show();
        window.resize(500, 300);
        // Asking for 500 × 300 is clamped to the minimum instead of being applied.
        EXPECT_EQ(window.size(), window.minimumSize()) << "never below the minimum";
        window.setGeometry(40, 50, 1300, 800);
        // Closing the window stores its frame as "x y width height", which is read back just after
        // this block.
        window.close();
    }
    EXPECT_EQ(defaults.string(kFrameAutosaveName), "40 50 1300 800");
    {
        MainWindow window(defaults);
        window.placeAtSavedFrame();
        // A 1300 × 800 frame cannot fit on an 800 × 600 screen, so there the else branch applies
        // and the window is fitted to the available area.
        if (available.contains(QRect(40, 50, 1300, 800)))
            EXPECT_EQ(window.geometry(), QRect(40, 50, 1300, 800));
        else
            EXPECT_EQ(window.geometry(), available) << "too large for the screen: fitted to it";
    }
    // A frame on no screen, or one that does not read, falls back to the default.
    for (const char* stored : {"90000 90000 1300 800", "garbage"}) {
        SCOPED_TRACE(stored);
        defaults.setString(kFrameAutosaveName, QString::fromLatin1(stored));
        MainWindow window(defaults);
        window.placeAtSavedFrame();
        EXPECT_EQ(window.size(), fitted);
        EXPECT_TRUE(available.contains(window.geometry()));
    }
}

TEST(MainWindow, EdgesResizeTheWindowItself)
{
    QTemporaryDir dir;
    Defaults defaults(dir.filePath(QStringLiteral("defaults.json")));
    MainWindow window(defaults);
    auto* body = new QWidget;
    window.setContent(body);
    window.setGeometry(100, 100, 1200, 800);
    window.show();
    QApplication::processEvents();
    // Offscreen there is no window manager to resize: the window follows the pointer.
    QTest::mousePress(body, Qt::LeftButton, {}, QPoint(1198, 400));
    // The move carries LeftButton in its button state and goes 50 points right, to x 1248, while
    // staying at the same height.
    QMouseEvent move(QEvent::MouseMove, QPointF(1248, 400), QPointF(window.mapToGlobal(QPoint(1248, 400))),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(body, &move);
    QTest::mouseRelease(body, Qt::LeftButton, {}, QPoint(1248, 400));
    // The drag widens the window from 1200 to 1250, while its left edge, top and height stay the
    // same.
    EXPECT_EQ(window.geometry(), QRect(100, 100, 1250, 800));
}

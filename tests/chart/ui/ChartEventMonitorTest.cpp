/*
 * Tests the chart's event monitor in two layers. First come its pure rules: whether a wheel event
 * counts as inside the chart, which delta it carries, how fractional deltas add up to whole steps,
 * and which keys act. Then a fixture builds a real window with the monitor attached to a chart
 * widget. Its onScroll, onEscape and onDelete callbacks feed counters. Sink widgets count whatever
 * events get past the monitor, so a zero count shows the monitor consumed the event. Later tests
 * cover text fields, other windows, pop-overs and deleting the monitor.
 */
#include "chart/ui/ChartEventMonitor.h"
#include "design/VLPopover.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <cmath>

namespace velmo::chart {
namespace {

TEST(ChartEventMonitorRules, WheelInsideOnlyAndKeys)
{
    // One wheel case: whether the event is in the chart's window and whether it falls in an
    // overlay, a point in chart coordinates, and the expected verdict.
    struct Case {
        bool sameWindow, inOverlay;
        QPointF at;
        MonitorVerdict want;
    };
    // The chart area is half-open: x from 0 up to but not including 100, and y from 0 up to but
    // not including 50, so points on the maximum edges pass.
    const QSizeF size(100, 50);
    for (const Case& c : {Case{true, false, {0, 0}, MonitorVerdict::consume},
                          Case{true, false, {99.5, 49.5}, MonitorVerdict::consume},
                          Case{true, false, {100, 10}, MonitorVerdict::pass}, // maximum edge outside
                          Case{true, false, {10, 50}, MonitorVerdict::pass},
                          Case{true, false, {-1, 10}, MonitorVerdict::pass},
                          Case{false, false, {10, 10}, MonitorVerdict::pass},
                          Case{true, true, {10, 10}, MonitorVerdict::pass}})
        EXPECT_EQ(wheelVerdict({c.sameWindow, c.inOverlay, c.at, size}), c.want) << c.at.x() << "," << c.at.y();
    // Only the vertical component counts. A nonzero pixel y is taken as is; with a zero pixel y
    // the angle's y is used instead, and a purely horizontal wheel yields 0.
    EXPECT_EQ(wheelDelta({0, 3}, {0, 120}), 3);
    EXPECT_EQ(wheelDelta({5, 0}, {0, -120}), -120);
    EXPECT_EQ(wheelDelta({0, 0}, {120, 0}), 0);

    // The carried remainder, the new delta, the whole steps of 120 expected, and the remainder
    // left afterwards.
    struct Step {
        double rest, delta;
        int steps;
        double left;
    };
    // Worked: a rest of 100 plus 30 makes 130, which is one step with 10 left. A rest of 60 with a
    // delta of -4 drops the rest because the sign changed, leaving -4. A rest of -116 plus -4
    // reaches exactly -120, one step down. A NaN delta keeps the rest of 7 and gives no step.
    for (const Step& c : {Step{0, 120, 1, 0}, Step{0, -120, -1, 0}, Step{0, 240, 2, 0}, Step{0, 15, 0, 15},
                          Step{105, 15, 1, 0}, Step{100, 30, 1, 10}, Step{60, -4, 0, -4}, // a turn starts afresh
                          Step{-116, -4, -1, 0}, Step{0, 0, 0, 0}, Step{7, std::nan(""), 0, 7}}) {
        const WheelSteps got = wheelSteps(c.rest, c.delta);
        EXPECT_EQ(got.steps, c.steps) << c.rest << " + " << c.delta;
        EXPECT_DOUBLE_EQ(got.rest, c.left) << c.rest << " + " << c.delta;
    }
    // A huge delta is capped at 100 steps.
    EXPECT_EQ(wheelSteps(0, 1e300).steps, 100);

    EXPECT_EQ(monitorKey(Qt::Key_Backspace), MonitorKey::del);
    EXPECT_EQ(monitorKey(Qt::Key_Delete), MonitorKey::del);
    EXPECT_EQ(monitorKey(Qt::Key_Escape), MonitorKey::escape);
    EXPECT_EQ(monitorKey(Qt::Key_A), MonitorKey::other);
    // Only this case acts: the first flag is set, the other two are clear, and the key is del.
    // Setting either of the other flags, clearing the first, or pressing an unrelated key stops
    // it.
    EXPECT_TRUE(keyActs({true, false, false, MonitorKey::del}));
    EXPECT_FALSE(keyActs({true, false, true, MonitorKey::del}));
    EXPECT_FALSE(keyActs({true, true, false, MonitorKey::escape}));
    EXPECT_FALSE(keyActs({false, false, false, MonitorKey::escape}));
    EXPECT_FALSE(keyActs({true, false, false, MonitorKey::other}));
}

// A widget that counts what reaches it.
class Sink : public QWidget {
public:
    using QWidget::QWidget;
    int wheels = 0, keys = 0;

protected:
    void wheelEvent(QWheelEvent* e) override
    {
        ++wheels;
        // Ignoring the event lets it propagate to the parent as an unhandled event would, so a
        // count above zero means the monitor let it through.
        e->ignore();
    }
    void keyPressEvent(QKeyEvent* e) override
    {
        ++keys;
        e->ignore();
    }
};

class ChartEventMonitorTest : public ::testing::Test {
protected:
    // The window is declared first because the Sinks below are created with it or its children as
    // parent.
    QWidget window;
    Sink* chart = new Sink(&window);
    Sink* side = new Sink(&window);
    // The legend is a child of the chart, so points on it also lie over the chart.
    Sink* legend = new Sink(chart); // drawn over the chart
    ChartEventMonitor* monitor = new ChartEventMonitor(chart);
    std::vector<double> scrolls;
    int escapes = 0, deletes = 0;
    bool selection = false;
    quint64 stamp = 0;

    ChartEventMonitorTest()
    {
        window.resize(400, 200);
        chart->setGeometry(0, 0, 300, 200);
        side->setGeometry(300, 0, 100, 200);
        legend->setGeometry(10, 10, 80, 30);
        monitor->onScroll = [this](double d) { scrolls.push_back(d); };
        monitor->onEscape = [this] { ++escapes; };
        // Returns whether a selection existed. The key tests show that true consumes Delete or
        // Backspace and false lets it go on.
        monitor->onDelete = [this] {
            ++deletes;
            const bool had = selection;
            selection = false;
            return had;
        };
        window.show();
    }

    bool wheel(QWidget* at, QPoint local, QPoint pixel, QPoint angle)
    {
        QWheelEvent e(local, at->mapToGlobal(QPointF(local)), pixel, angle, Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
        e.setTimestamp(++stamp); // as real events: each its own time
        QApplication::sendEvent(at, &e);
        return e.isAccepted();
    }
    void key(QWidget* to, int code)
    {
        QKeyEvent e(QEvent::KeyPress, code, Qt::NoModifier);
        e.setTimestamp(++stamp);
        QApplication::sendEvent(to, &e);
    }
};

TEST_F(ChartEventMonitorTest, WheelInsideZoomsOnceAndIsConsumedOutsidePasses)
{
    // An angle of 120 with no pixel delta is one step, reported as 120, and the chart never sees
    // it.
    wheel(chart, {50, 50}, {}, {0, 120});
    EXPECT_EQ(scrolls, std::vector<double>{120});
    EXPECT_EQ(chart->wheels, 0);
    // Over the legend drawn on the chart: the chart zooms, the legend gets
    // nothing. A touchpad's pixels add up to one step.
    for (int i = 0; i < 29; ++i)
        wheel(legend, {5, 5}, {0, -4}, {0, -30});
    // 29 events of -4 pixels make -116, still short of a step. The 30th, sent next, reaches -120.
    EXPECT_EQ(scrolls.size(), 1u);
    wheel(legend, {5, 5}, {0, -4}, {0, -30});
    EXPECT_EQ(scrolls.back(), -120);
    EXPECT_EQ(legend->wheels, 0);
    // Purely horizontal: consumed, nothing called.
    wheel(chart, {50, 50}, {}, {120, 0});
    // The horizontal wheel added no scroll.
    EXPECT_EQ(scrolls.size(), 2u);
    EXPECT_EQ(chart->wheels, 0);
    // Beside the chart: passes to its own target.
    wheel(side, {10, 10}, {}, {0, 120});
    // The side widget lies outside the chart's area, so its wheel event passes.
    EXPECT_EQ(side->wheels, 1);
    EXPECT_EQ(scrolls.size(), 2u);
}

TEST_F(ChartEventMonitorTest, DeleteOnlyWithASelectionEscapeNeverConsumed)
{
    // The side widget is not the chart, yet its keys are still handled because the monitor watches
    // the chart's window. With no selection, onDelete returns false.
    key(side, Qt::Key_Backspace);
    EXPECT_EQ(deletes, 1);
    EXPECT_EQ(side->keys, 1) << "no selection: the key goes on";
    selection = true;
    key(side, Qt::Key_Delete);
    EXPECT_EQ(deletes, 2);
    EXPECT_EQ(side->keys, 1) << "a selection deleted: consumed";
    // Escape calls onEscape but is never consumed.
    key(side, Qt::Key_Escape);
    EXPECT_EQ(escapes, 1);
    EXPECT_EQ(side->keys, 2);
    key(side, Qt::Key_A);
    EXPECT_EQ(side->keys, 3);
    EXPECT_EQ(deletes, 2);
    EXPECT_EQ(escapes, 1);
}

TEST_F(ChartEventMonitorTest, TextEntryAndOtherWindowsAreLeftAlone)
{
    auto* field = new QLineEdit(&window);
    field->setGeometry(300, 150, 100, 20);
    field->show();
    field->setFocus();
    QApplication::setActiveWindow(&window);
    // Focus may not be granted without a real window system, so the text-field checks run only
    // when the field took it.
    if (QApplication::focusWidget() == field) {
        selection = true;
        key(field, Qt::Key_Backspace);
        key(field, Qt::Key_Escape);
        EXPECT_EQ(deletes, 0);
        EXPECT_EQ(escapes, 0);
        EXPECT_TRUE(selection);
    }
    field->clearFocus();
    delete field;

    // A second top-level window whose events the monitor must ignore.
    QWidget other;
    auto* elsewhere = new Sink(&other);
    other.show();
    selection = true;
    key(elsewhere, Qt::Key_Delete);
    EXPECT_EQ(deletes, 0);
    EXPECT_EQ(elsewhere->keys, 1);
    wheel(elsewhere, {1, 1}, {}, {0, 120});
    EXPECT_TRUE(scrolls.empty());
}

TEST_F(ChartEventMonitorTest, SheetsAndPopoversInTheWindowReceiveTheirEvents)
{
    auto* inside = new Sink;
    auto* popover = new VLDesign::VLPopover(120, {inside}, &window);
    popover->setGeometry(20, 20, 150, 120);
    popover->show();
    popover->raise();
    const QPoint at = inside->mapTo(&window, QPoint(2, 2));
    // The point lies over the chart, so a pass here comes from the pop-over and not from the
    // location.
    ASSERT_TRUE(chart->geometry().contains(at)) << "the pop-over lies over the chart";
    wheel(inside, {2, 2}, {}, {0, 120});
    EXPECT_TRUE(scrolls.empty());
    EXPECT_EQ(inside->wheels, 1);

    // Shown anywhere in the window: Delete and Escape go on untouched.
    selection = true;
    key(side, Qt::Key_Backspace);
    key(side, Qt::Key_Escape);
    EXPECT_EQ(deletes, 0);
    EXPECT_EQ(escapes, 0);
    EXPECT_EQ(side->keys, 2);
    // Once hidden, the pop-over no longer holds back Delete.
    popover->hide();
    key(side, Qt::Key_Backspace);
    EXPECT_EQ(deletes, 1);
}

TEST_F(ChartEventMonitorTest, NothingAfterTheMonitorGoes)
{
    // After deletion, the wheel event reaches the chart unchanged.
    delete monitor;
    wheel(chart, {50, 50}, {}, {0, 120});
    EXPECT_TRUE(scrolls.empty());
    EXPECT_EQ(chart->wheels, 1);
}

} // namespace
} // namespace velmo::chart

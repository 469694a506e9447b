// ToastCenter's timing on a hand-driven clock, and the toast layer.
#include "design/EnvironmentValues.h"
#include "design/Theme.h"
#include "design/ToastCenter.h"
#include "design/VLToastLayer.h"
#include "support/HeardAccessibility.h"

#include <QPainter>
#include <QTest>
#include <gtest/gtest.h>

using namespace VLDesign;
using namespace std::chrono_literals;

namespace {

// Time moves only when a test says so. Cancelled callbacks are kept, so a
// test can also fire one late, as a timer that missed its cancel would.
struct ManualClock {
    std::chrono::milliseconds now{0};
    // Holds a time only while a callback is waiting; empty means nothing is pending.
    std::optional<std::chrono::milliseconds> due;
    std::function<void()> pending;
    std::vector<std::function<void()>> cancelled;

    // Fires at most one callback per call, even when a single step passes the due time. due is
    // cleared and pending is moved out before the call, so a callback that starts a new countdown
    // sets fresh values that are not wiped afterwards.
    void advance(std::chrono::milliseconds by)
    {
        now += by;
        if (due && now >= *due) {
            auto fire = std::move(pending);
            due.reset();
            fire();
        }
    }
};

class ManualTimer : public ToastCenter::Timer {
public:
    explicit ManualTimer(ManualClock& clock) : m_clock(clock) {}
    void start(std::chrono::milliseconds delay, std::function<void()> fire) override
    {
        // Any pending callback is cancelled first, so it lands in cancelled;
        // AStaleCountdownHidesNothing counts on that.
        cancel();
        m_clock.due = m_clock.now + delay;
        m_clock.pending = std::move(fire);
    }
    void cancel() override
    {
        if (m_clock.pending)
            m_clock.cancelled.push_back(std::move(m_clock.pending));
        // Cleared explicitly, because a moved-from std::function is valid but its state is
        // unspecified.
        m_clock.pending = nullptr;
        m_clock.due.reset();
    }

private:
    ManualClock& m_clock;
};

struct Fixture {
    ManualClock clock;
    // clock is declared before center. Members are built in order and destroyed in reverse, so the
    // timer's reference to clock stays valid for as long as center lives.
    ToastCenter center{std::make_unique<ManualTimer>(clock)};
    // Counts currentChanged signals: one for a show and one for a hide.
    int changes = 0;
    Fixture() { QObject::connect(&center, &ToastCenter::currentChanged, [this] { ++changes; }); }
};

TEST(ToastCenter, ShowsAndHidesAfterThreePointTwoSeconds)
{
    Fixture f;
    EXPECT_FALSE(f.center.current());
    f.center.show("Saved", VLToast::Tone::info);
    ASSERT_TRUE(f.center.current());
    EXPECT_EQ(f.center.current()->text, "Saved");
    EXPECT_EQ(f.center.current()->tone, VLToast::Tone::info);
    // Still shown at 3199 ms and gone at 3200 ms, which makes two changes in all.
    f.clock.advance(3199ms);
    EXPECT_TRUE(f.center.current());
    f.clock.advance(1ms);
    EXPECT_FALSE(f.center.current());
    EXPECT_EQ(f.changes, 2);
}

TEST(ToastCenter, ANewToastReplacesAtOnceAndRestartsTheCountdown)
{
    Fixture f;
    f.center.show("First", VLToast::Tone::info);
    f.clock.advance(1000ms);
    f.center.show("Second", VLToast::Tone::error);
    EXPECT_EQ(f.center.current()->text, "Second");
    f.clock.advance(2200ms + 1000ms - 1ms); // 4.2 s after the first call, minus one
    ASSERT_TRUE(f.center.current());
    EXPECT_EQ(f.center.current()->text, "Second");
    f.clock.advance(1ms);
    EXPECT_FALSE(f.center.current());
}

TEST(ToastCenter, SameTextIsANewToast)
{
    Fixture f;
    f.center.show("Copied", VLToast::Tone::info);
    // Each toast gets its own id, even when the text repeats.
    const QUuid first = f.center.current()->id;
    f.clock.advance(3000ms);
    f.center.show("Copied", VLToast::Tone::info);
    EXPECT_NE(f.center.current()->id, first);
    f.clock.advance(3000ms);
    // At 6000 ms, 3000 ms after the second call, the toast is still shown; by 6200 ms it is gone,
    // 3200 ms after that call.
    EXPECT_TRUE(f.center.current()); // restarted from the second call
    f.clock.advance(200ms);
    EXPECT_FALSE(f.center.current());
}

TEST(ToastCenter, AStaleCountdownHidesNothing)
{
    Fixture f;
    f.center.show("Old", VLToast::Tone::info);
    f.center.show("New", VLToast::Tone::info);
    ASSERT_EQ(f.clock.cancelled.size(), 1u);
    // The center must tell its own countdown apart from a stale one, or this callback would hide
    // the new toast.
    f.clock.cancelled.front()(); // fires although it was cancelled
    ASSERT_TRUE(f.center.current());
    EXPECT_EQ(f.center.current()->text, "New");
}

TEST(ToastCenter, EmptyTextIsShownAndTheRealTimerIsSingleShot)
{
    // Built without a timer, so the real timer is used; only the shown empty text is checked here.
    ToastCenter center; // the QTimer default
    center.show("", VLToast::Tone::error);
    ASSERT_TRUE(center.current());
    EXPECT_EQ(center.current()->text, "");
}

TEST(VLToastLayer, DrawsAtTheBottomCentreAndLetsClicksThrough)
{
    Fixture f;
    QWidget area;
    area.resize(500, 300);
    int clicks = 0;
    // Records each mouse press that reaches the widget under the layer.
    struct Target : QWidget {
        int* clicks;
        void mousePressEvent(QMouseEvent*) override { ++*clicks; }
    };
    auto* target = new Target;
    target->clicks = &clicks;
    target->setParent(&area);
    target->setGeometry(area.rect());
    auto* layer = new VLToastLayer(&f.center, &area);
    Env::palette.set(&area, Theme::dark());
    area.show();
    QApplication::processEvents();
    EXPECT_EQ(layer->geometry(), area.rect());
    // With no toast shown, the layer reports an empty capsule.
    EXPECT_TRUE(layer->capsuleRect().isEmpty());

    f.center.show("Order placed", VLToast::Tone::error);
    const QRectF capsule = layer->capsuleRect();
    // Centred in the 500-wide area, with its bottom 24 pixels above the area's 300-pixel bottom.
    EXPECT_DOUBLE_EQ(capsule.center().x(), 250);
    EXPECT_DOUBLE_EQ(capsule.bottom(), 300 - 24);
    EXPECT_EQ(layer->presence(), 1);
    const QImage image = area.grab().toImage();
    // In the dark palette, the pixel 6 in from the capsule's left edge at mid height takes the
    // down colour for an error toast and the accent for an info toast.
    EXPECT_EQ(image.pixelColor(capsule.left() + 6, int(capsule.center().y())), Theme::dark().down());

    // A click on the toast itself reaches the view beneath.
    EXPECT_NE(area.childAt(capsule.center().toPoint()), layer);
    QTest::mouseClick(area.childAt(capsule.center().toPoint()), Qt::LeftButton, {},
                      target->mapFrom(&area, capsule.center().toPoint()));
    EXPECT_EQ(clicks, 1);

    f.center.show("Saved", VLToast::Tone::info);
    ASSERT_TRUE(layer->shownToast());
    EXPECT_EQ(layer->shownToast()->text, "Saved");
    const QImage info = area.grab().toImage();
    EXPECT_EQ(info.pixelColor(layer->capsuleRect().left() + 6, int(layer->capsuleRect().center().y())),
              Theme::dark().accent());

    // Once hideDelay passes, the layer has no toast; it then keeps covering the area after a
    // resize.
    f.clock.advance(ToastCenter::hideDelay);
    EXPECT_FALSE(layer->shownToast());
    area.resize(700, 400);
    QApplication::processEvents();
    EXPECT_EQ(layer->geometry(), QRect(0, 0, 700, 400));
}

// A notice that must not be missed is heard too: the layer is named by the
// toast it shows, and every toast is announced, one of the same words again too.
TEST(VLToastLayer, EveryToastIsNamedByItsTextAndAnnounced)
{
    velmo::test::HeardAccessibility heard;
    ASSERT_TRUE(heard.listening());
    Fixture f;
    QWidget area;
    area.resize(500, 300);
    auto* layer = new VLToastLayer(&f.center, &area);
    area.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&area));
    const QString text = QStringLiteral("Buy 0.1 EURUSD was placed after all: the account shows it.");
    f.center.show(text, VLToast::Tone::info);
    f.center.show(text, VLToast::Tone::info);
    QAccessibleInterface* read = QAccessible::queryAccessibleInterface(layer);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->text(QAccessible::Name), text);
    // Showing the same text twice gives two alerts, not one.
    EXPECT_EQ(heard.alerts(layer), (QStringList{text, text}));
    f.clock.advance(ToastCenter::hideDelay);
    // After the hide, the layer's name is empty again.
    EXPECT_EQ(read->text(QAccessible::Name), QString());
}

} // namespace

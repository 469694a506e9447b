#include "design/EnvironmentValues.h"
#include "design/FieldSelect.h"
#include "design/FocusRing.h"
#include "design/Theme.h"
#include "design/VLButton.h"
#include "design/VLConfirmSheet.h"
#include "design/VLField.h"
#include "design/VLIconButton.h"
#include "design/VLModal.h"
#include "design/VLScroll.h"
#include "design/VLStepper.h"
#include "design/VLSwitch.h"
#include "design/detail/MenuPopup.h"
#include "tests/support/Pictures.h"

#include <QAccessible>
#include <QAccessibleInterface>
#include <QBoxLayout>
#include <QLineEdit>
#include <QScrollArea>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace VLDesign;

namespace {

// A window the focus can live in: the offscreen platform activates it.
struct Host {
    Host()
    {
        window.resize(420, 300);
        new QVBoxLayout(&window);
    }
    template <typename W>
    W* add(W* widget)
    {
        window.layout()->addWidget(widget);
        return widget;
    }
    void show()
    {
        window.show();
        window.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    }
    QWidget window;
};

struct KeyCase {
    const char* name;
    // Builds the control in `host`, counting its presses in `presses`.
    std::function<QWidget*(Host& host, int& presses)> make;
    QKeyCombination key;
    int expected;
};

QWidget* button(Host& host, int& presses)
{
    return host.add(new VLButton("Save", std::nullopt, VLTone::primary, false, true, [&presses] { ++presses; }));
}

QWidget* iconButton(Host& host, int& presses)
{
    return host.add(new VLIconButton(VLIcon::Name::plus, "Add", false, 26, false, [&presses] { ++presses; }));
}

QWidget* closeButton(Host& host, int& presses)
{
    return host.add(new VLModal("Order", 300, [&presses] { ++presses; }, {}))->closeButton();
}

QWidget* confirmButton(Host& host, int& presses)
{
    auto* sheet = host.add(new VLConfirmSheet("Close all?", "All close.", {}, "Close all", true, {},
                                              [&presses] { ++presses; }));
    return sheet->confirmButton();
}

QWidget* toggle(Host& host, int& presses)
{
    auto* control = host.add(new VLSwitch(false));
    QObject::connect(control, &VLSwitch::isOnEdited, control, [&presses] { ++presses; });
    return control;
}

QWidget* stepper(Host& host, int& presses)
{
    auto* control = host.add(new VLStepper(1, 0.5, 0, 10));
    QObject::connect(control, &VLStepper::valueEdited, control, [&presses] { ++presses; });
    return control;
}

QWidget* fieldSelect(Host& host, int& presses)
{
    auto* control = host.add(new FieldSelect({{"a", "Alpha"}, {"b", "Beta"}}, "a", "Server", 30, 8, 13, 10, {}, {}));
    // The menu taking the keyboard counts as the press.
    QObject::connect(qApp, &QApplication::focusChanged, control, [&presses, control](QWidget*, QWidget* now) {
        if (now == control->overlay()->menu())
            ++presses;
    });
    return control;
}

const QKeyCombination space(Qt::Key_Space);
const QKeyCombination enter(Qt::Key_Return);

} // namespace

TEST(KeyboardAccess, FocusedControlsAnswerTheirKeysOnly)
{
    const KeyCase cases[] = {
        {"button on Space", button, space, 1},
        {"button on Return", button, enter, 1},
        {"button ignores Escape", button, QKeyCombination(Qt::Key_Escape), 0},
        {"button ignores Ctrl+Return", button, QKeyCombination(Qt::ControlModifier, Qt::Key_Return), 0},
        {"icon button on Space", iconButton, space, 1},
        {"icon button on Return", iconButton, enter, 1},
        {"sheet close button on Space", closeButton, space, 1},
        {"sheet close button on Return", closeButton, enter, 1},
        {"confirm button on Space", confirmButton, space, 1},
        {"confirm button not on Return", confirmButton, enter, 0},
        {"switch on Space", toggle, space, 1},
        {"switch not on Return", toggle, enter, 0},
        {"stepper on Up", stepper, QKeyCombination(Qt::Key_Up), 1},
        {"stepper on Down", stepper, QKeyCombination(Qt::Key_Down), 1},
        {"stepper not on Space", stepper, space, 0},
        {"select opens on Space", fieldSelect, space, 1},
        {"select opens on Return", fieldSelect, enter, 1},
        {"select opens on Alt+Down", fieldSelect, QKeyCombination(Qt::AltModifier, Qt::Key_Down), 1},
        {"select not on Down alone", fieldSelect, QKeyCombination(Qt::Key_Down), 0},
    };
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.name);
        Host host;
        int presses = 0;
        QWidget* control = c.make(host, presses);
        host.show();
        // Reached with Tab, the way a keyboard user gets there.
        EXPECT_TRUE(control->focusPolicy() & Qt::TabFocus);
        control->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(control->hasFocus());
        QTest::keyClick(control, c.key.key(), c.key.keyboardModifiers());
        EXPECT_EQ(presses, c.expected);
    }
}

TEST(KeyboardAccess, OneRingFollowsTheFocusAndLeavesNoPaintBehind)
{
    Host host;
    host.window.layout()->setContentsMargins(20, 20, 20, 20);
    auto* first = host.add(new VLButton("First", std::nullopt, VLTone::quiet, false, true, {}));
    auto* second = host.add(new VLSwitch(true));
    auto* plain = host.add(new QWidget);
    plain->setFocusPolicy(Qt::StrongFocus);
    host.show();
    // The window's activation focuses the first control, without a ring.
    EXPECT_EQ(QApplication::focusWidget(), first);
    EXPECT_EQ(FocusRing::ringed(), nullptr);
    const Palette palette = Theme::light();
    const QImage before = velmo::test::writePicture(host.window, palette, "focus-none.png");

    QTest::keyClick(&host.window, Qt::Key_Tab);
    EXPECT_EQ(FocusRing::ringed(), second);
    QTest::keyClick(&host.window, Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(FocusRing::ringed(), first);
    const QImage ringed = velmo::test::writePicture(host.window, palette, "focus-button.png");
    EXPECT_NE(ringed, before);
    // The ring lies just outside the control: the pixel left of its middle is the accent's.
    const QPoint outside = first->geometry().topLeft() + QPoint(-1, first->height() / 2);
    const QColor ringPixel = ringed.pixelColor(outside * 2);
    EXPECT_GT(ringPixel.blue(), ringPixel.red() + 60) << qPrintable(ringPixel.name());

    plain->setFocus(Qt::MouseFocusReason);
    EXPECT_EQ(FocusRing::ringed(), nullptr);
    EXPECT_EQ(velmo::test::writePicture(host.window, palette, "focus-none-again.png"), before);
}

TEST(KeyboardAccess, FocusedControlsRenderLightAndDark)
{
    for (const auto& [name, palette] : {std::pair{"light", Theme::light()}, std::pair{"dark", Theme::dark()}}) {
        Host host;
        host.window.layout()->setContentsMargins(16, 16, 16, 16);
        Env::palette.set(&host.window, palette);
        auto* sheetButton = host.add(new VLButton("Place Order", std::nullopt, VLTone::buy, true, true, {}));
        Env::inSheet.set(sheetButton, true);
        QList<QWidget*> controls{sheetButton,
                                 host.add(new VLIconButton(VLIcon::Name::plus, "Add", false, 26, false, {})),
                                 host.add(new VLSwitch(true)), host.add(new VLStepper(1)),
                                 host.add(new FieldSelect({{"a", "Alpha"}}, "a", "Server", 30, 8, 13, 10, {}, {})),
                                 host.add(new VLModal("Order", 300, {}, {}))->closeButton()};
        host.show();
        for (int i = 0; i < controls.size(); ++i) {
            controls[i]->clearFocus();
            controls[i]->setFocus(Qt::TabFocusReason);
            EXPECT_EQ(FocusRing::ringed(), controls[i]);
            velmo::test::writePicture(host.window, palette, QStringLiteral("focused-%1-%2.png").arg(name).arg(i));
        }
    }
}

TEST(KeyboardAccess, ControlsReadToAssistiveTechnologyByWhatTheyShow)
{
    Host host;
    auto* titled = host.add(new VLButton("Buy 0.01 EURUSD", std::nullopt, VLTone::buy, false, true, {}));
    auto* icon = host.add(new VLIconButton(VLIcon::Name::plus, "New Order (⌘N)", false, 26, false, {}));
    auto* modal = host.add(new VLModal("Order", 300, {}, {}));
    auto* toggle = host.add(new VLSwitch(false));
    auto* select = host.add(new FieldSelect({{"a", "Alpha"}, {"b", "Beta"}}, "a", "Server", 30, 8, 13, 10, {}, {}));
    auto* stepper = host.add(new VLStepper(1, 0.5, 0, 10));
    auto* field = host.add(new VLField("Password", "min 12 characters", "", false, false, true, std::nullopt));
    host.show();

    const auto read = [](QObject* object) { return QAccessible::queryAccessibleInterface(object); };
    EXPECT_EQ(read(titled)->text(QAccessible::Name), "Buy 0.01 EURUSD");
    EXPECT_EQ(read(icon)->text(QAccessible::Name), "New Order (⌘N)");
    EXPECT_EQ(read(modal->closeButton())->text(QAccessible::Name), "Close");
    EXPECT_EQ(read(field->entry())->text(QAccessible::Name), "Password");

    QAccessibleInterface* box = read(toggle);
    EXPECT_EQ(box->role(), QAccessible::CheckBox);
    EXPECT_FALSE(box->state().checked);
    toggle->setIsOn(true);
    EXPECT_TRUE(box->state().checked);

    QAccessibleInterface* combo = read(select);
    EXPECT_EQ(combo->role(), QAccessible::ComboBox);
    EXPECT_EQ(combo->text(QAccessible::Name), "Server");
    EXPECT_EQ(combo->text(QAccessible::Value), "Alpha");
    EXPECT_EQ(combo->childCount(), 0);
    select->setSelection("b");
    EXPECT_EQ(combo->text(QAccessible::Value), "Beta");

    QAccessibleInterface* spin = read(stepper);
    EXPECT_EQ(spin->role(), QAccessible::SpinBox);
    EXPECT_EQ(spin->text(QAccessible::Value), "1.00");
    spin->actionInterface()->doAction(QAccessibleActionInterface::increaseAction());
    EXPECT_EQ(stepper->value(), 1.5);
}

TEST(KeyboardAccess, ScrollAreasAreTabStopsOnlyWhileTheyScroll)
{
    struct Case {
        const char* name;
        int contentHeight;
        bool tabStop;
    };
    for (const Case& c : {Case{"content fits", 40, false}, Case{"content overflows", 900, true}}) {
        SCOPED_TRACE(c.name);
        Host host;
        auto* content = new QWidget;
        content->setMinimumHeight(c.contentHeight);
        auto* scroll = host.add(new VLScroll(content));
        scroll->setFixedHeight(120);
        host.show();
        QApplication::processEvents();
        EXPECT_EQ(bool(scroll->scrollArea()->focusPolicy() & Qt::TabFocus), c.tabStop);
    }
}

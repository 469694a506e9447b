/*
 * Checks the design controls from the keyboard and assistive-technology side. It covers which keys
 * press each control once it holds Tab focus, and how the single focus ring follows keyboard focus
 * but not clicks. It also checks that the ring is drawn inside its control so no margin cuts it,
 * what names, roles and states the accessibility interfaces report, and how arrows, Home and End
 * move through segments and tabs. Each test builds its controls in a fresh Host, shows it and
 * waits for activation before any focus or key step. Several tests write pictures through the test
 * support helpers and compare single pixels or whole images.
 */
#include "design/EnvironmentValues.h"
#include "design/FieldSelect.h"
#include "design/FocusRing.h"
#include "design/KeyboardRow.h"
#include "design/SegmentKeys.h"
#include "design/TabButton.h"
#include "design/Theme.h"
#include "design/VLButton.h"
#include "design/VLConfirmSheet.h"
#include "design/VLField.h"
#include "design/VLIconButton.h"
#include "design/VLModal.h"
#include "design/VLScroll.h"
#include "design/VLSegmented.h"
#include "design/VLStepper.h"
#include "design/VLSwitch.h"
#include "design/VLTabs.h"
#include "design/WebSegmented.h"
#include "design/detail/MenuPopup.h"
#include "tests/support/Pictures.h"
#include "tests/support/RingShows.h"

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
        // The layout is parented to the window, so add() can rely on window.layout() being set and
        // the layout is freed with the window.
        new QVBoxLayout(&window);
    }
    // Adding to the layout reparents the widget to the window; returning the same typed pointer
    // lets callers keep using it without a cast.
    template <typename W>
    W* add(W* widget)
    {
        window.layout()->addWidget(widget);
        return widget;
    }
    // Keyboard focus only takes effect in the active window, so every test calls this after adding
    // its controls and before setting focus or sending keys.
    void show()
    {
        window.show();
        window.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    }
    // Owns every added control, so each case's controls are destroyed when its Host leaves scope.
    QWidget window;
};

// One row of the key table: a factory for the control, the key with its modifiers, and how many
// presses the test expects that key to cause.
struct KeyCase {
    const char* name;
    // Builds the control in `host`, counting its presses in `presses`.
    std::function<QWidget*(Host& host, int& presses)> make;
    QKeyCombination key;
    int expected;
};

// The callback captures the caller's counter by reference, so each activation of the button adds
// one.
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
    // Only the modal's close button is returned, so the key goes to that button, and the modal's
    // close callback is what counts the press.
    return host.add(new VLModal("Order", 300, [&presses] { ++presses; }, {}))->closeButton();
}

QWidget* confirmButton(Host& host, int& presses)
{
    // The last callback given to the sheet counts the press; the sheet's confirm button is the
    // widget that receives focus and keys.
    auto* sheet = host.add(new VLConfirmSheet("Close all?", "All close.", {}, "Close all", true, {},
                                              [&presses] { ++presses; }));
    return sheet->confirmButton();
}

QWidget* toggle(Host& host, int& presses)
{
    auto* control = host.add(new VLSwitch(false));
    // Counts through the isOnEdited signal; the table expects Space to emit it and Return not to.
    QObject::connect(control, &VLSwitch::isOnEdited, control, [&presses] { ++presses; });
    return control;
}

QWidget* stepper(Host& host, int& presses)
{
    auto* control = host.add(new VLStepper(1, 0.5, 0, 10));
    // The stepper starts at 1 and, as the accessibility test shows, steps by 0.5, so one Up or
    // Down gives exactly one valueEdited.
    QObject::connect(control, &VLStepper::valueEdited, control, [&presses] { ++presses; });
    return control;
}

QWidget* fieldSelect(Host& host, int& presses)
{
    auto* control = host.add(new FieldSelect({{"a", "Alpha"}, {"b", "Beta"}}, "a", "Server", 30, 8, 13, 10, {}, {}));
    // The menu taking the keyboard counts as the press.
    QObject::connect(qApp, &QApplication::focusChanged, control, [&presses, control](QWidget*, QWidget* now) {
        // Only focus arriving on the overlay's menu counts, so a key that moves focus anywhere
        // else records nothing.
        if (now == control->overlay()->menu())
            ++presses;
    });
    return control;
}

// Key combinations with no modifier, shared by several rows below.
const QKeyCombination space(Qt::Key_Space);
const QKeyCombination enter(Qt::Key_Return);

} // namespace

TEST(KeyboardAccess, FocusedControlsAnswerTheirKeysOnly)
{
    // Rows that expect 0 check that a key is ignored, for example Return on the switch or Down
    // without Alt on the select.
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
    // Each case gets its own Host and counter, so no focus or press carries from one row to the
    // next.
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.name);
        Host host;
        int presses = 0;
        QWidget* control = c.make(host, presses);
        host.show();
        // Reached with Tab, the way a keyboard user gets there.
        EXPECT_TRUE(control->focusPolicy() & Qt::TabFocus);
        control->setFocus(Qt::TabFocusReason);
        // An assertion, not an expectation, because a key sent to an unfocused control would test
        // nothing.
        ASSERT_TRUE(control->hasFocus());
        // The key goes straight to the control together with the case's modifiers, so a
        // Ctrl+Return row reaches the button as Ctrl+Return.
        QTest::keyClick(control, c.key.key(), c.key.keyboardModifiers());
        EXPECT_EQ(presses, c.expected);
    }
}

TEST(KeyboardAccess, OneRingFollowsTheFocusAndLeavesNoPaintBehind)
{
    Host host;
    // Margins of 20 leave window background left of each control, so the pixel just outside the
    // ring can be compared with the picture that has no ring.
    host.window.layout()->setContentsMargins(20, 20, 20, 20);
    auto* first = host.add(new VLButton("First", std::nullopt, VLTone::quiet, false, true, {}));
    auto* second = host.add(new VLSwitch(true));
    // A plain widget that takes focus but draws no ring, used to move focus away from the design
    // controls.
    auto* plain = host.add(new QWidget);
    plain->setFocusPolicy(Qt::StrongFocus);
    host.show();
    // The window's activation focuses the first control, without a ring.
    EXPECT_EQ(QApplication::focusWidget(), first);
    EXPECT_EQ(FocusRing::ringed(), nullptr);
    const Palette palette = Theme::light();
    // The reference picture with no ring anywhere; later pictures are compared against it.
    const QImage before = velmo::test::writePicture(host.window, palette, "focus-none.png");

    // Tab moves focus from the button to the switch and the ring follows; Shift+Backtab brings
    // both back to the button.
    QTest::keyClick(&host.window, Qt::Key_Tab);
    EXPECT_EQ(FocusRing::ringed(), second);
    QTest::keyClick(&host.window, Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(FocusRing::ringed(), first);
    const QImage ringed = velmo::test::writePicture(host.window, palette, "focus-button.png");
    EXPECT_NE(ringed, before);
    // The ring lies inside the control's edge: the pixel just inside the
    // middle of its left side is the accent's, the one left of it is not.
    const QPoint inside = first->geometry().topLeft() + QPoint(1, first->height() / 2);
    // Point coordinates are doubled because the test reads these pictures at two pixels per point.
    const QColor ringPixel = ringed.pixelColor(inside * 2);
    // The accent is judged by blue exceeding red by more than 60, not by an exact colour, and the
    // colour's name is printed on failure.
    EXPECT_GT(ringPixel.blue(), ringPixel.red() + 60) << qPrintable(ringPixel.name());
    // Three points left of the edge lies outside the control; that pixel must be the same as in
    // the picture without a ring.
    EXPECT_EQ(ringed.pixelColor((inside - QPoint(3, 0)) * 2), before.pixelColor((inside - QPoint(3, 0)) * 2));


    // Focus given for a mouse reason drops the ring, and the whole picture must then equal the
    // first one, so no ring paint is left behind.
    plain->setFocus(Qt::MouseFocusReason);
    EXPECT_EQ(FocusRing::ringed(), nullptr);
    EXPECT_EQ(velmo::test::writePicture(host.window, palette, "focus-none-again.png"), before);

    // A click on a control puts the ring away until the keys move the focus,
    // and leaves the keys where they were.
    first->setFocus(Qt::TabFocusReason);
    ASSERT_EQ(FocusRing::ringed(), first);
    // Clicking the switch must neither take focus from the button nor leave its ring showing; the
    // next Tab brings the ring back on the switch.
    QTest::mouseClick(second, Qt::LeftButton);
    EXPECT_EQ(QApplication::focusWidget(), first);
    EXPECT_EQ(FocusRing::ringed(), nullptr);
    QTest::keyClick(&host.window, Qt::Key_Tab);
    EXPECT_EQ(FocusRing::ringed(), second);
}

TEST(KeyboardAccess, ASelectThatFillsItsColumnDrawsItsRingInside)
{
    Host host;
    host.window.layout()->setContentsMargins(20, 20, 20, 20);
    auto* select = host.add(new FieldSelect({{"a", "Alpha"}}, "a", "Server", 40, 8, 13, 10, {}, {}));
    host.show();
    const Palette palette = Theme::light();
    // Focus is cleared first so that the select gains focus through focusByKeys instead of already
    // holding it.
    select->clearFocus();
    FocusRing::focusByKeys(select);
    ASSERT_EQ(FocusRing::ringed(), select);
    const QImage ringed = velmo::test::writePicture(host.window, palette, "focus-select-inside.png");
    // Left of the select is the window; just inside its left edge, the accent.
    const int midY = select->y() + select->height() / 2;
    const QColor outside = ringed.pixelColor(QPoint(select->x() - 2, midY) * 2);
    const QColor inside = ringed.pixelColor(QPoint(select->x() + 1, midY) * 2);
    // Two points outside, blue must stay within 30 of red, so no accent has spilled past the edge.
    EXPECT_LT(outside.blue(), outside.red() + 30) << qPrintable(outside.name());
    EXPECT_GT(inside.blue(), inside.red() + 60) << qPrintable(inside.name());
}

// The ring lies inside its control's box, so a tight row or the window's
// edge never cuts it, and on a filled control a light line keeps it seen.
TEST(KeyboardAccess, ARingShowsWholeWhereverItsControlSits)
{
    const struct {
        const char* name;
        // Margin round the control inside its row.
        int rowMargin;   // round the control, inside its row
        // Margin round the row inside the window.
        int hostMargin;  // round the row, inside the window
    } rows[] = {
        {"room round the control", 6, 6},
        {"flush in its row, room in the window", 0, 20},
        {"flush in its row, its row flush in the window", 0, 0},
        {"room in the row, none round the row", 6, 0},
    };
    // The four rows combine margins of zero with ones of room, including a control flush against
    // the window's own edge.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Host host;
        host.window.layout()->setContentsMargins(row.hostMargin, row.hostMargin, row.hostMargin, row.hostMargin);
        auto* strip = host.add(new QWidget);
        auto* layout = new QHBoxLayout(strip);
        // A stretch after the button keeps it at its natural width, so its left edge sits at the
        // row margin.
        layout->setContentsMargins(row.rowMargin, row.rowMargin, row.rowMargin, row.rowMargin);
        auto* control = new VLButton("Save", std::nullopt, VLTone::primary, false, true, [] {});
        layout->addWidget(control);
        layout->addStretch(1);
        host.show();
        control->clearFocus();
        FocusRing::focusByKeys(control);
        ASSERT_EQ(FocusRing::ringed(), control);
        // hiddenRingSides names each side of the ring that something covers; the joined list must
        // be empty, and on failure the message names the hidden sides.
        EXPECT_EQ(velmo::test::hiddenRingSides(control).join(", ").toStdString(), "");
        // On the primary button's accent fill, a white line within the ring
        // keeps it seen.
        const QImage ringed = velmo::test::writePicture(host.window, Theme::light(), "focus-primary-inside.png");
        // The control's left edge at mid height, mapped into window coordinates because the
        // control sits inside the strip.
        const QPoint at(control->mapTo(&host.window, QPoint(0, control->height() / 2)));
        // The 2-pt ring covers the first 2 pt inside the edge; the line lies 3 pt in.
        const QColor within = ringed.pixelColor(QPoint(at.x() * 2 + 5, at.y() * 2));
        // A red channel above 180 on the accent fill is what marks the light line.
        EXPECT_GT(within.red(), 180) << qPrintable(within.name());
    }
}

TEST(KeyboardAccess, FocusedControlsRenderLightAndDark)
{
    // The same controls are built in each palette, so the light and dark pictures can be compared
    // side by side.
    for (const auto& [name, palette] : {std::pair{"light", Theme::light()}, std::pair{"dark", Theme::dark()}}) {
        Host host;
        host.window.layout()->setContentsMargins(16, 16, 16, 16);
        // The palette is set on the window only; the controls added under it are expected to take
        // it from there.
        Env::palette.set(&host.window, palette);
        auto* sheetButton = host.add(new VLButton("Place Order", std::nullopt, VLTone::buy, true, true, {}));
        // Only the buy button is marked as sitting in a sheet, so the first picture shows the ring
        // on the in-sheet variant.
        Env::inSheet.set(sheetButton, true);
        QList<QWidget*> controls{sheetButton,
                                 host.add(new VLIconButton(VLIcon::Name::plus, "Add", false, 26, false, {})),
                                 host.add(new VLSwitch(true)), host.add(new VLStepper(1)),
                                 host.add(new FieldSelect({{"a", "Alpha"}}, "a", "Server", 30, 8, 13, 10, {}, {})),
                                 host.add(new VLModal("Order", 300, {}, {}))->closeButton()};
        host.show();
        // Controls are focused one at a time; clearing first makes each focusByKeys a fresh
        // arrival, and ringed() must name just that control.
        for (int i = 0; i < controls.size(); ++i) {
            controls[i]->clearFocus();
            FocusRing::focusByKeys(controls[i]);
            EXPECT_EQ(FocusRing::ringed(), controls[i]);
            EXPECT_EQ(velmo::test::hiddenRingSides(controls[i]).join(", ").toStdString(), "");
            // The name carries the palette and the control's index, so each picture gets its own
            // file.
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

    // Fetches the accessibility interface that Qt provides for a widget.
    const auto read = [](QObject* object) { return QAccessible::queryAccessibleInterface(object); };
    EXPECT_EQ(read(titled)->text(QAccessible::Name), "Buy 0.01 EURUSD");
    EXPECT_EQ(read(icon)->text(QAccessible::Name), "New Order (⌘N)");
    EXPECT_EQ(read(modal->closeButton())->text(QAccessible::Name), "Close");
    // The field is read through its inner entry, and its name must be the label text, not the
    // placeholder.
    EXPECT_EQ(read(field->entry())->text(QAccessible::Name), "Password");

    QAccessibleInterface* box = read(toggle);
    EXPECT_EQ(box->role(), QAccessible::CheckBox);
    EXPECT_FALSE(box->state().checked);
    // The same interface is read again after the change, so its checked state must follow the
    // switch as it changes.
    toggle->setIsOn(true);
    EXPECT_TRUE(box->state().checked);

    QAccessibleInterface* combo = read(select);
    EXPECT_EQ(combo->role(), QAccessible::ComboBox);
    EXPECT_EQ(combo->text(QAccessible::Name), "Server");
    EXPECT_EQ(combo->text(QAccessible::Value), "Alpha");
    // No children, so the options are not exposed as separate items under the combo box.
    EXPECT_EQ(combo->childCount(), 0);
    select->setSelection("b");
    EXPECT_EQ(combo->text(QAccessible::Value), "Beta");

    QAccessibleInterface* spin = read(stepper);
    EXPECT_EQ(spin->role(), QAccessible::SpinBox);
    // The value reads with two decimals; the increase action then steps 1 to 1.5, as a screen
    // reader's press would.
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
        // At 120 high, content of 40 fits and content of 900 overflows.
        scroll->setFixedHeight(120);
        host.show();
        // Lets layout and the scroll range settle before the focus policy, which depends on them,
        // is read.
        QApplication::processEvents();
        EXPECT_EQ(bool(scroll->scrollArea()->focusPolicy() & Qt::TabFocus), c.tabStop);
        // Marked for the ring in both cases, whether or not it is currently a tab stop.
        EXPECT_TRUE(FocusRing::isMarked(scroll->scrollArea())) << "a stop shows the ring";
    }
}

TEST(KeyboardAccess, ArrowsHomeAndEndLeadToTheirSegmentOrRow)
{
    struct Case {
        const char* name;
        // Either segmentAfterKey or rowAfterKey, called as (key, current, count); -1 as current
        // means nothing is chosen, and a result of -1 means the key is not a move.
        int (*rule)(int, int, int);
        int key;
        int current;
        int count;
        int expected;
    };
    // Segments stop at their ends while rows wrap: Right from segment 2 of 3 stays at 2, but Down
    // from row 2 of 3 goes to 0.
    const Case cases[] = {
        {"segment: Right to the next", segmentAfterKey, Qt::Key_Right, 1, 3, 2},
        {"segment: Down as Right", segmentAfterKey, Qt::Key_Down, 0, 3, 1},
        {"segment: Right stops at the last", segmentAfterKey, Qt::Key_Right, 2, 3, 2},
        {"segment: Left to the previous", segmentAfterKey, Qt::Key_Left, 1, 3, 0},
        {"segment: Up stops at the first", segmentAfterKey, Qt::Key_Up, 0, 3, 0},
        {"segment: Home", segmentAfterKey, Qt::Key_Home, 2, 3, 0},
        {"segment: End", segmentAfterKey, Qt::Key_End, 0, 3, 2},
        {"segment: none chosen, Right starts at the first", segmentAfterKey, Qt::Key_Right, -1, 3, 0},
        {"segment: none chosen, Left starts at the last", segmentAfterKey, Qt::Key_Left, -1, 3, 2},
        {"segment: Space is not a move", segmentAfterKey, Qt::Key_Space, 1, 3, -1},
        {"segment: no segments", segmentAfterKey, Qt::Key_Right, -1, 0, -1},
        {"row: Down to the next", rowAfterKey, Qt::Key_Down, 0, 3, 1},
        {"row: Down round to the first", rowAfterKey, Qt::Key_Down, 2, 3, 0},
        {"row: Up round to the last", rowAfterKey, Qt::Key_Up, 0, 3, 2},
        {"row: none focused, Down to the first", rowAfterKey, Qt::Key_Down, -1, 3, 0},
        {"row: Right is not a move", rowAfterKey, Qt::Key_Right, 0, 3, -1},
        {"row: no rows", rowAfterKey, Qt::Key_Down, -1, 0, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.rule(c.key, c.current, c.count), c.expected);
    }
}

namespace {

// Each title serves as both the tab's value and its text, so a selection is given and compared as
// the title string.
VLTabs* textTabs(const QStringList& titles, const QString& selection)
{
    std::vector<std::pair<QVariant, QString>> tabs;
    for (const QString& title : titles)
        tabs.emplace_back(title, title);
    return new VLTabs(tabs, selection);
}

Options threeOptions()
{
    // Every choice test starts on b, the middle of three, so both Left and Right have a move to
    // make.
    return {{QString("a"), "Market"}, {QString("b"), "Limit"}, {QString("c"), "Stop"}};
}

// A choice control in a host: where the keys go, what it holds, and how
// many edits it told of.
struct Choice {
    // The widget expected to hold focus after Tab: the control itself for segments, the selected
    // tab's button for tabs.
    QWidget* keys = nullptr;
    std::function<QVariant()> selection;
};

Choice compactSegments(Host& host, int& edits)
{
    auto* control = host.add(new VLSegmented(threeOptions(), QString("b")));
    QObject::connect(control, &VLSegmented::selectionEdited, control, [&edits] { ++edits; });
    return {control, [control] { return control->selection(); }};
}

Choice appSegments(Host& host, int& edits)
{
    auto* control = host.add(new WebSegmented(threeOptions(), QString("b")));
    QObject::connect(control, &WebSegmented::selectionEdited, control, [&edits] { ++edits; });
    return {control, [control] { return control->selection(); }};
}

Choice tabStrip(Host& host, int& edits)
{
    // The strip starts on b, so buttons()[1] is the selected tab that Tab should land on.
    auto* tabs = host.add(textTabs({"a", "b", "c"}, "b"));
    QObject::connect(tabs, &VLTabs::selectionChanged, tabs, [&edits] { ++edits; });
    return {tabs->buttons()[1], [tabs] { return tabs->selection(); }};
}

} // namespace

TEST(KeyboardAccess, SegmentedControlsAndTabsAreOneTabStopAndTheArrowsChoose)
{
    struct Case {
        const char* name;
        Choice (*make)(Host&, int&);
        QKeyCombination key;
        const char* expected;
        int edits;
    };
    const Case cases[] = {
        {"compact: Right", compactSegments, QKeyCombination(Qt::Key_Right), "c", 1},
        {"compact: Left", compactSegments, QKeyCombination(Qt::Key_Left), "a", 1},
        {"compact: End", compactSegments, QKeyCombination(Qt::Key_End), "c", 1},
        {"compact: Space chooses nothing new", compactSegments, QKeyCombination(Qt::Key_Space), "b", 0},
        {"compact: Ctrl+Right is not a move", compactSegments, QKeyCombination(Qt::ControlModifier, Qt::Key_Right),
         "b", 0},
        {"app: Right", appSegments, QKeyCombination(Qt::Key_Right), "c", 1},
        {"app: Home", appSegments, QKeyCombination(Qt::Key_Home), "a", 1},
        {"app: Down as Right", appSegments, QKeyCombination(Qt::Key_Down), "c", 1},
        {"tabs: Right", tabStrip, QKeyCombination(Qt::Key_Right), "c", 1},
        {"tabs: Left", tabStrip, QKeyCombination(Qt::Key_Left), "a", 1},
        {"tabs: Home", tabStrip, QKeyCombination(Qt::Key_Home), "a", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Host host;
        // A button ahead of the control gives Tab a place to start and a place to come back to.
        auto* before = host.add(new VLButton("Before", std::nullopt, VLTone::quiet, false, true, {}));
        int edits = 0;
        const Choice choice = c.make(host, edits);
        host.show();
        // Tab from the control before it lands on it (on a strip, on its selected tab), with the ring.
        before->setFocus(Qt::TabFocusReason);
        // A real Tab key from the button, not setFocus, so the control's own tab-stop handling is
        // what is tested.
        QTest::keyClick(before, Qt::Key_Tab);
        ASSERT_EQ(QApplication::focusWidget(), choice.keys);
        EXPECT_EQ(FocusRing::ringed(), choice.keys);

        QTest::keyClick(choice.keys, c.key.key(), c.key.keyboardModifiers());
        // Ctrl+Right and Space must leave b selected and report no edit.
        EXPECT_EQ(choice.selection(), QVariant(QString::fromLatin1(c.expected)));
        EXPECT_EQ(edits, c.edits);
        // The keyboard stays where the selection is, and the next Tab leaves the control.
        QWidget* now = QApplication::focusWidget();
        ASSERT_TRUE(now);
        EXPECT_EQ(FocusRing::ringed(), now);
        QTest::keyClick(now, Qt::Key_Tab);
        // Reaching the button again shows that the other segments or tabs were not tab stops of
        // their own.
        EXPECT_EQ(QApplication::focusWidget(), before);
    }
}

TEST(KeyboardAccess, SegmentsAndTabsReadAsNamedChoicesWithTheChosenOneChecked)
{
    Host host;
    auto* compact = host.add(new VLSegmented(threeOptions(), QString("b")));
    auto* app = host.add(new WebSegmented(threeOptions(), QString("a")));
    auto* tabs = host.add(textTabs({"Journal", "Inputs"}, "Inputs"));
    host.show();

    struct Reading {
        QStringList names;
        int checked = -1;
    };
    // Walks a control's accessible children, checking each one's role, that it is checkable and
    // that its rect is not empty. It returns their names and the index of the checked child, or -1
    // if none is checked.
    const auto readGroup = [](QWidget* control, QAccessible::Role role) {
        Reading reading;
        QAccessibleInterface* group = QAccessible::queryAccessibleInterface(control);
        for (int i = 0; i < group->childCount(); ++i) {
            QAccessibleInterface* item = group->child(i);
            EXPECT_EQ(item->role(), role);
            EXPECT_TRUE(item->state().checkable);
            reading.names.append(item->text(QAccessible::Name));
            if (item->state().checked)
                reading.checked = i;
            EXPECT_FALSE(item->rect().isEmpty());
        }
        return reading;
    };
    // Both are cast to QWidget* so that the initializer list has one element type.
    for (QWidget* control : {static_cast<QWidget*>(compact), static_cast<QWidget*>(app)}) {
        SCOPED_TRACE(control->metaObject()->className());
        EXPECT_EQ(QAccessible::queryAccessibleInterface(control)->role(), QAccessible::Grouping);
        const Reading reading = readGroup(control, QAccessible::RadioButton);
        EXPECT_EQ(reading.names, (QStringList{"Market", "Limit", "Stop"}));
    }
    EXPECT_EQ(readGroup(compact, QAccessible::RadioButton).checked, 1);
    EXPECT_EQ(readGroup(app, QAccessible::RadioButton).checked, 0);
    // A screen reader's press chooses, as a click does.
    QAccessible::queryAccessibleInterface(app)->child(2)->actionInterface()->doAction(
        QAccessibleActionInterface::pressAction());
    EXPECT_EQ(app->selection(), QVariant(QString("c")));
    EXPECT_EQ(readGroup(app, QAccessible::RadioButton).checked, 2);

    QList<bool> selected;
    for (TabButton* tab : tabs->buttons()) {
        QAccessibleInterface* item = QAccessible::queryAccessibleInterface(tab);
        EXPECT_EQ(item->role(), QAccessible::PageTab);
        EXPECT_EQ(item->text(QAccessible::Name), tab->label());
        // A tab counts only if it reports both selected and checked; the list must mark just the
        // Inputs tab.
        selected.append(item->state().selected && item->state().checked);
    }
    EXPECT_EQ(selected, (QList<bool>{false, true}));
    tabs->setSelection(QString("Journal"));
    EXPECT_TRUE(QAccessible::queryAccessibleInterface(tabs->buttons()[0])->state().selected);
}

TEST(KeyboardAccess, FocusedSegmentsAndTabsRenderLightAndDark)
{
    for (const auto& [name, palette] : {std::pair{"light", Theme::light()}, std::pair{"dark", Theme::dark()}}) {
        Host host;
        host.window.layout()->setContentsMargins(16, 16, 16, 16);
        host.window.resize(420, 220);
        Env::palette.set(&host.window, palette);
        auto* compact = host.add(new VLSegmented(
            {{QString("Chart"), "Chart"}, {QString("Table"), "Table"}, {QString("Code"), "Code"}}, QString("Table")));
        auto* app = host.add(new WebSegmented({{QString("limit"), "Limit"}, {QString("stop"), "Stop"}}, QString("limit")));
        auto* tabs = host.add(textTabs({"Journal", "Inputs"}, "Inputs"));
        host.show();
        const QList<std::pair<QWidget*, const char*>> focused{
            {compact, "compact"}, {app, "app"}, {tabs->buttons()[1], "tab"}};
        const QImage none = velmo::test::writePicture(host.window, palette, QStringLiteral("segments-%1-none.png").arg(name));
        for (const auto& [control, what] : focused) {
            control->clearFocus();
            FocusRing::focusByKeys(control);
            ASSERT_EQ(FocusRing::ringed(), control);
            // Each ringed picture must differ from the one without focus, so the ring is painted
            // in both palettes.
            EXPECT_NE(velmo::test::writePicture(host.window, palette,
                                                QStringLiteral("segments-%1-%2.png").arg(name, what)),
                      none);
        }
        // A click's focus shows nothing.
        compact->setFocus(Qt::MouseFocusReason);
        EXPECT_EQ(velmo::test::writePicture(host.window, palette, QStringLiteral("segments-%1-clicked.png").arg(name)),
                  none);
    }
}

// The modal frame, the confirm sheet and the scrim that presents them.
#include "design/Animations.h"
#include "design/EnvironmentValues.h"
#include "design/Theme.h"
#include "design/VLButton.h"
#include "design/VLConfirmSheet.h"
#include "design/VLModal.h"
#include "design/VLScrim.h"
#include "design/VLScroll.h"

#include <QBoxLayout>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>

using namespace VLDesign;

namespace {

// A window-sized host to present sheets over.
struct Window {
    // Shown and processed before any sheet is presented, so the host has its final size and is on
    // screen.
    Window()
    {
        widget.resize(900, 800);
        widget.show();
        QApplication::processEvents();
    }
    // A field in the window, active, with the keys; null where the platform
    // gives no keyboard focus.
    QLineEdit* focusedField()
    {
        // Focus can only land in an active window. Where the platform grants none, focusWidget
        // differs and the null return makes the tests skip.
        QApplication::setActiveWindow(&widget);
        // Owned by the window widget, so it goes with the Window.
        auto* field = new QLineEdit(&widget);
        field->show();
        field->setFocus();
        return QApplication::focusWidget() == field ? field : nullptr;
    }
    QWidget widget;
};

QWidget* block(int height)
{
    auto* w = new QWidget;
    w->setFixedHeight(height);
    w->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    return w;
}

TEST(VLModal, TallBodyScrollsBetweenFixedTitleAndFooter)
{
    Window window;
    int closes = 0;
    auto* save = new VLButton("Save", std::nullopt, VLTone::primary, false, true, {});
    auto* cancel = new VLButton("Cancel", std::nullopt, VLTone::quiet, false, true, {});
    QList<QWidget*> body;
    for (int i = 0; i < 10; ++i)
        body.append(block(100)); // 10 × 100 + 9 × 12 > 560
    auto* modal = new VLModal("Order", 440, [&] { ++closes; }, body, {cancel, save});
    VLScrim::present(&window.widget, modal);
    QApplication::processEvents();

    EXPECT_EQ(modal->width(), 440);
    // The scroll view is clamped to maximumBodyHeight and the overflow scrolls; the scroll bar
    // maximum above 0 confirms it.
    EXPECT_EQ(modal->scroll()->height(), VLModal::maximumBodyHeight);
    const QScrollArea* area = modal->scroll()->scrollArea();
    ASSERT_NE(area, nullptr);
    EXPECT_GT(area->verticalScrollBar()->maximum(), 0);
    // Positions are taken before scrolling to the bottom, and must be the same afterwards: title
    // and footer sit outside the scrolled area.
    const QPoint titleAt = modal->titleRow()->pos();
    const QPoint footerAt = modal->footerRow()->pos();
    area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());
    QApplication::processEvents();
    EXPECT_EQ(modal->titleRow()->pos(), titleAt);
    EXPECT_EQ(modal->footerRow()->pos(), footerAt);
    // The card's height is exactly title row, clamped body and footer row.
    EXPECT_EQ(modal->height(), modal->titleRow()->height() + VLModal::maximumBodyHeight + modal->footerRow()->height());

    // Footer at the right, 10 apart, 18 in from the edge; buttons in the sheet look.
    EXPECT_EQ(save->mapTo(modal, QPoint(save->width(), 0)).x(), 440 - 18);
    EXPECT_EQ(save->x() - (cancel->x() + cancel->width()), 10);
    // Inside a sheet the buttons are 36 tall; the same button outside one is 26.
    EXPECT_EQ(save->height(), 36);
    EXPECT_EQ(VLButton("Elsewhere", std::nullopt, VLTone::quiet, false, true, {}).sizeHint().height(), 26);
    // Presenting marks the body widgets as being in a sheet.
    EXPECT_TRUE(Env::inSheet(body.first()));

    // The body column is the card minus 36, the bar in the body's right padding.
    EXPECT_TRUE(area->verticalScrollBar()->isVisible());
    // Body width is 440 − 36, so the visible scroll bar takes no width from the column.
    EXPECT_EQ(body.first()->width(), 440 - 36);

    // The close button reports once per click and closes nothing.
    QAbstractButton* close = modal->closeButton();
    // (15,15) lies inside the round close button, while (1,1), its corner, does not.
    QTest::mouseClick(close, Qt::LeftButton, {}, QPoint(15, 15));
    EXPECT_EQ(closes, 1);
    QTest::mouseClick(close, Qt::LeftButton, {}, QPoint(1, 1)); // outside the disc
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(VLScrim::presented(&window.widget).size(), 1);
}

// Each placement, measured in the card: 18 pt in from either edge, 10 pt
// between neighbours, the flexible space between leading and trailing.
TEST(VLModal, FooterPlacements)
{
    using P = FooterPlacement;
    struct Case {
        const char* name;
        std::vector<P> placements;
        // Left and right edge of each button in the 420 pt card; -1: not checked.
        std::vector<std::pair<int, int>> spans;
    };
    // inner = 402, the right edge of the content inside the 18 padding.
    const int width = 420, inner = 420 - 18;
    const auto button = [](const char* title) {
        return new VLButton(title, std::nullopt, VLTone::quiet, false, true, {});
    };
    // The probes are measured with inSheet set, so their widths match the sheet look the modal
    // gives its footer buttons.
    VLButton probe("Reset", std::nullopt, VLTone::quiet, false, true, {});
    Env::inSheet.set(&probe, true);
    const int reset = probe.sizeHint().width();
    VLButton probeDone("Done", std::nullopt, VLTone::quiet, false, true, {});
    Env::inSheet.set(&probeDone, true);
    const int done = probeDone.sizeHint().width();
    // Worked spans: with both trailing, Done spans inner−done to inner and Reset ends 10 before
    // Done starts. A full-width button after a leading one starts at 18 + reset + 10 and stretches
    // to inner.
    const std::vector<Case> cases{
        {"both trailing", {P::trailing, P::trailing}, {{inner - done - 10 - reset, inner - done - 10}, {inner - done, inner}}},
        {"leading then trailing", {P::leading, P::trailing}, {{18, 18 + reset}, {inner - done, inner}}},
        {"leading alone stays at the leading edge", {P::leading}, {{18, 18 + reset}}},
        {"full width alone", {P::fullWidth}, {{18, inner}}},
        {"full width after a leading one", {P::leading, P::fullWidth}, {{18, 18 + reset}, {18 + reset + 10, inner}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QList<FooterItem> footer;
        std::vector<VLButton*> buttons;
        for (std::size_t i = 0; i < c.placements.size(); ++i) {
            buttons.push_back(button(i == 0 ? "Reset" : "Done"));
            footer.append({buttons.back(), c.placements[i]});
        }
        // Not presented, so it is sized by hand from its size hint before measuring.
        VLModal modal("Sheet", width, {}, {block(40)}, footer);
        modal.resize(modal.sizeHint());
        modal.show();
        QApplication::processEvents();
        for (std::size_t i = 0; i < buttons.size(); ++i) {
            // Left edge in the card's coordinates, so the padding is measured from the card's
            // edge.
            const int left = buttons[i]->mapTo(&modal, QPoint(0, 0)).x();
            EXPECT_EQ(left, c.spans[i].first) << "button " << i;
            EXPECT_EQ(left + buttons[i]->width(), c.spans[i].second) << "button " << i;
        }
    }
}

// The body's cards and the footer's button share their edges, 18 pt in from
// either side, whether or not the body scrolls.
TEST(VLModal, BodyAndFooterEdgesLineUpWhetherOrNotTheBodyScrolls)
{
    struct Case {
        const char* name;
        int blocks;
        bool scrolls;
    };
    // One block fits without scrolling; ten overflow and scroll.
    for (const Case& c : {Case{"short body", 1, false}, Case{"tall body", 10, true}}) {
        SCOPED_TRACE(c.name);
        Window window;
        QList<QWidget*> body;
        for (int i = 0; i < c.blocks; ++i)
            body.append(block(100));
        auto* send = new VLButton("Send", std::nullopt, VLTone::buy, true, true, {});
        auto* modal = new VLModal("Order", 440, {}, body, {{send, FooterPlacement::fullWidth}});
        VLScrim::present(&window.widget, modal);
        QApplication::processEvents();
        ASSERT_NE(modal->scroll()->scrollArea(), nullptr);
        // Each case must actually be in the state it names, or the edge check below proves
        // nothing.
        EXPECT_EQ(modal->scroll()->scrollArea()->verticalScrollBar()->isVisible(), c.scrolls);
        for (QWidget* card : body) {
            // Left and right edges of every body card match the full-width button's, both when the
            // scroll bar is shown and when it is not.
            EXPECT_EQ(card->mapTo(modal, QPoint(0, 0)).x(), send->mapTo(modal, QPoint(0, 0)).x());
            EXPECT_EQ(card->mapTo(modal, QPoint(card->width(), 0)).x(), send->mapTo(modal, QPoint(send->width(), 0)).x());
        }
        // Both sets of edges sit 18 from the card's right edge.
        EXPECT_EQ(send->mapTo(modal, QPoint(send->width(), 0)).x(), 440 - 18);
    }
}

TEST(VLModal, ShortBodyWithoutFooterEndsAfterTheBody)
{
    auto* field = new QLineEdit;
    VLModal modal("A title far too long to fit on one line of a card this narrow, so it is cut short", 400, {},
                  {block(80), field});
    modal.resize(modal.sizeHint());
    modal.show();
    QApplication::processEvents();
    // With no footer items there is no footer row at all.
    EXPECT_EQ(modal.footerRow(), nullptr);
    // The body is 80 + 12 + field height + 12, well under the maximum, so no space is added below
    // it.
    EXPECT_EQ(modal.scroll()->height(), 80 + 12 + field->sizeHint().height() + 12);
    EXPECT_EQ(modal.height(), modal.titleRow()->height() + modal.scroll()->height());
    // The too-long title is cut to one line, keeping the title row at 16 + 12 + 30 = 58.
    EXPECT_EQ(modal.titleRow()->height(), 16 + 12 + 30);
    // The point 30 in from the close button's left lands 18 from the card's right edge.
    EXPECT_EQ(modal.closeButton()->mapTo(&modal, QPoint(30, 0)).x(), 400 - 18);
}

TEST(VLModal, EscapeAndReturnAreInert)
{
    Window window;
    int windowKeys = 0;
    // Counts key presses that reach the window; returning false lets them pass on unchanged.
    struct KeyCounter : QObject {
        int* count;
        bool eventFilter(QObject*, QEvent* e) override
        {
            if (e->type() == QEvent::KeyPress)
                ++*count;
            return false;
        }
    } counter;
    counter.count = &windowKeys;
    window.widget.installEventFilter(&counter);
    int closes = 0;
    auto* modal = new VLModal("Settings", 400, [&] { ++closes; }, {block(40)});
    VLScrim::present(&window.widget, modal);
    // Escape, Return and Enter sent to the modal must neither call its close handler nor reach the
    // window beneath.
    for (int key : {Qt::Key_Escape, Qt::Key_Return, Qt::Key_Enter})
        QTest::keyClick(modal, Qt::Key(key));
    EXPECT_EQ(closes, 0);
    EXPECT_EQ(windowKeys, 0);
    // The modal is still the one presented sheet.
    EXPECT_EQ(VLScrim::presented(&window.widget).size(), 1);
}

TEST(VLConfirmSheet, DestructiveAndPlainLayouts)
{
    // Per row: the heading, confirm tone and placement of the title expected for the destructive
    // and the plain form.
    const struct {
        bool destructive;
        QStringList detail;
        QString heading;
        VLTone tone;
        bool titleInCard;
    } rows[] = {
        {true, {"Firm 8812 · 2 positions open", "Demo 991 · 1 position open"}, "Confirm", VLTone::danger, true},
        {false, {}, "Close position?", VLTone::primary, false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.destructive);
        VLConfirmSheet sheet("Close position?", "The position closes at the market price.", r.detail, "Close",
                             r.destructive, {}, {});
        sheet.resize(sheet.sizeHint());
        sheet.show();
        QApplication::processEvents();
        // The sheet is 400 wide, and the message card and wide buttons are 400 − 2·18 = 364.
        EXPECT_EQ(sheet.width(), 400);
        EXPECT_EQ(sheet.headingText(), r.heading);
        EXPECT_EQ(sheet.confirmButton()->tone(), r.tone);
        EXPECT_EQ(sheet.cancelButton()->title(), "Cancel");
        EXPECT_EQ(sheet.cancelButton()->tone(), VLTone::quiet);
        EXPECT_EQ(sheet.messageCard()->width(), 364);
        // A detail list exists only when detail lines are given.
        EXPECT_EQ(sheet.detailList() != nullptr, !r.detail.isEmpty());
        // Wide buttons in the sheet look, confirm above cancel.
        EXPECT_EQ(sheet.confirmButton()->width(), 364);
        EXPECT_EQ(sheet.confirmButton()->height(), 36);
        // geometry().bottom() is top + height − 1, hence the −1 in the 10 gap and the 18 bottom
        // margin.
        EXPECT_EQ(sheet.cancelButton()->y() - sheet.confirmButton()->geometry().bottom() - 1, 10);
        EXPECT_EQ(sheet.height() - sheet.cancelButton()->geometry().bottom() - 1, 18);
        // The card's texts: the title first only when destructive.
        const auto texts = sheet.messageCard()->findChildren<detail::WrappedText*>(Qt::FindDirectChildrenOnly);
        ASSERT_FALSE(texts.isEmpty());
        EXPECT_EQ(texts.first()->text() == "Close position?", r.titleInCard);
    }
}

TEST(VLConfirmSheet, LongTextsMakeItTallerNotCut)
{
    VLConfirmSheet shortSheet("Stop all bots?", "Short.", {}, "Confirm", false, {}, {});
    VLConfirmSheet longSheet("Stop all bots?", QString("Every bot of the account stops. ").repeated(20),
                             QStringList(6, "Demo 991 · 1 position open"), "Confirm", false, {}, {});
    // Twenty repeated sentences and six detail lines must add well over 100 to the height at the
    // 400 width.
    EXPECT_GT(longSheet.heightForWidth(400), shortSheet.heightForWidth(400) + 100);
}

TEST(VLConfirmSheet, PresentedItShowsEveryLineAtItsOwnWidth)
{
    Window window;
    auto* sheet = new VLConfirmSheet(
        "Close every position of account Firm 8812 at the market price now?",
        QString("Every open position of the account closes at the market price. ").repeated(4),
        {"Firm 8812 · Prop Challenge 100k · 12 positions open on three instruments",
         "Demo 991 · Practice account with a long broker name · 1 position open"},
        "Close all", true, {}, {});
    VLScrim::present(&window.widget, sheet);
    QApplication::processEvents();

    // Once presented, the sheet is sheetWidth wide and exactly as tall as heightForWidth gives for
    // that width.
    EXPECT_EQ(sheet->width(), VLConfirmSheet::sheetWidth);
    EXPECT_EQ(sheet->height(), sheet->heightForWidth(VLConfirmSheet::sheetWidth));
    for (const detail::WrappedText* text : sheet->findChildren<detail::WrappedText*>()) {
        SCOPED_TRACE(text->text().toStdString());
        // Each wrapped text is at least as tall as its own width needs, so no line is cut, and it
        // lies wholly inside the sheet.
        EXPECT_GE(text->height(), text->heightForWidth(text->width()));
        EXPECT_TRUE(sheet->rect().contains(QRect(text->mapTo(sheet, QPoint(0, 0)), text->size())));
    }
    // Cancel keeps the 18 margin below it even with long texts.
    EXPECT_LE(sheet->cancelButton()->geometry().bottom(), sheet->height() - 18);
}

TEST(VLConfirmSheet, ReportsOneAnswerOnly)
{
    const struct {
        const char* name;
        std::function<QAbstractButton*(VLConfirmSheet&)> first;
        std::function<QAbstractButton*(VLConfirmSheet&)> second;
        int confirms;
        int cancels;
    } rows[] = {
        {"double click on confirm", [](VLConfirmSheet& s) { return s.confirmButton(); },
         [](VLConfirmSheet& s) { return s.confirmButton(); }, 1, 0},
        {"confirm then cancel", [](VLConfirmSheet& s) { return s.confirmButton(); },
         [](VLConfirmSheet& s) { return s.cancelButton(); }, 1, 0},
        {"cancel then confirm", [](VLConfirmSheet& s) { return s.cancelButton(); },
         [](VLConfirmSheet& s) { return s.confirmButton(); }, 0, 1},
        {"close then close", [](VLConfirmSheet& s) { return s.closeButton(); },
         [](VLConfirmSheet& s) { return s.closeButton(); }, 0, 1},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        int confirms = 0, cancels = 0;
        // The cancel callback comes before the confirm one; the close button counts as cancel, as
        // the last row shows.
        VLConfirmSheet sheet("Partial close", "Close 0.10 lots?", {}, "Close", true, [&] { ++cancels; },
                             [&] { ++confirms; });
        sheet.resize(sheet.sizeHint());
        sheet.show();
        QApplication::processEvents();
        QAbstractButton* a = r.first(sheet);
        QAbstractButton* b = r.second(sheet);
        const QPoint centreA = a->rect().center();
        QTest::mouseClick(a, Qt::LeftButton, {}, centreA);
        if (a == b)
            QTest::mouseDClick(a, Qt::LeftButton, {}, centreA); // the rest of a double click
        else
            QTest::mouseClick(b, Qt::LeftButton, {}, b->rect().center());
        // Only the first answer counts. A second click, on the same button or on the other one,
        // reports nothing.
        EXPECT_EQ(confirms, r.confirms);
        EXPECT_EQ(cancels, r.cancels);
        // After any answer the sheet reports that it has been answered.
        EXPECT_TRUE(sheet.answered());
    }
}

TEST(VLConfirmSheet, EscapeAndReturnDoNothing)
{
    int answers = 0;
    VLConfirmSheet sheet("Stop all bots?", "All bots stop.", {}, "Stop all", true, [&] { ++answers; },
                         [&] { ++answers; });
    sheet.show();
    sheet.setFocus();
    for (int key : {Qt::Key_Escape, Qt::Key_Return, Qt::Key_Enter})
        QTest::keyClick(&sheet, Qt::Key(key));
    // Return on the focused confirm button must not confirm either.
    sheet.confirmButton()->setFocus();
    QTest::keyClick(sheet.confirmButton(), Qt::Key_Return);
    EXPECT_EQ(answers, 0);
    // No key press gave an answer.
    EXPECT_FALSE(sheet.answered());
}

TEST(VLScrim, DismissesOnlyFromTheDimArea)
{
    QWidget host;
    host.resize(600, 400);
    int dismissals = 0;
    auto* content = new QWidget;
    content->setFixedSize(200, 100);
    // Takes the dismiss callback, the content and the host, and covers the host.
    auto* scrim = new VLScrim([&] { ++dismissals; }, content, &host);
    host.show();
    QApplication::processEvents();
    EXPECT_EQ(scrim->geometry(), host.rect());
    // The content is centred: (600−200)/2 = 200 and (400−100)/2 = 150.
    EXPECT_EQ(content->geometry(), QRect(200, 150, 200, 100));

    QTest::mouseClick(content, Qt::LeftButton, {}, QPoint(100, 50)); // a plain widget ignores the click
    EXPECT_EQ(dismissals, 0);
    // Taps in the dim corners call the dismiss callback each time.
    QTest::mouseClick(scrim, Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_EQ(dismissals, 1);
    QTest::mouseClick(scrim, Qt::LeftButton, {}, QPoint(580, 390));
    EXPECT_EQ(dismissals, 2);
    // A press on the dim area released on the content is no tap.
    QTest::mousePress(scrim, Qt::LeftButton, {}, QPoint(20, 20));
    // Press and release at different places: the release over the content does not count as a tap.
    QTest::mouseRelease(scrim, Qt::LeftButton, {}, QPoint(300, 200));
    EXPECT_EQ(dismissals, 2);

    // Follows the host's size; the dim colour ignores the palette.
    host.resize(800, 500);
    QApplication::processEvents();
    EXPECT_EQ(scrim->geometry(), QRect(0, 0, 800, 500));
    // After the resize the content is centred again at (800−200)/2 = 300 and (500−100)/2 = 200.
    EXPECT_EQ(content->geometry(), QRect(300, 200, 200, 100));
}

TEST(VLScrim, WithoutOnDismissAClickDoesNothing)
{
    QWidget host;
    host.resize(300, 300);
    // An empty dismiss callback: the click must neither fail nor hide the scrim.
    auto* scrim = new VLScrim({}, new QWidget, &host);
    host.show();
    QTest::mouseClick(scrim, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_TRUE(scrim->isVisible());
}

TEST(VLScrim, SheetsStackAndDismissOnce)
{
    Window window;
    auto* underneath = new QLineEdit(&window.widget);
    underneath->show();
    underneath->setFocus();
    int dimTaps = 0;
    auto* first = new VLModal("Account", 480, {}, {block(40)});
    auto* second = new VLConfirmSheet("Delete account?", "This cannot be undone.", {}, "Delete", true, {}, {});
    // present returns the scrim it made; only the top one gets a dismiss callback.
    VLScrim* bottom = VLScrim::present(&window.widget, first);
    VLScrim* top = VLScrim::present(&window.widget, second, [&] { ++dimTaps; });
    QApplication::processEvents();
    // Scrims are listed bottom first, in the order they were presented.
    EXPECT_EQ(VLScrim::presented(&window.widget), (QList<VLScrim*>{bottom, top}));
    // of finds the scrim that presents the given content.
    EXPECT_EQ(VLScrim::of(second), top);
    // The last presented scrim is in front, so it receives the clicks.
    EXPECT_EQ(window.widget.childAt(5, 5), top); // the top sheet's dim area is in front
    // Content presented on a scrim is marked as being in a sheet.
    EXPECT_TRUE(Env::inSheet(second->confirmButton()));

    QTest::mouseClick(top, Qt::LeftButton, {}, QPoint(5, 5));
    QTest::mouseClick(top, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(dimTaps, 2); // one per click; the caller dismisses
    // Dismiss by content; the scrim stops taking clicks, leaves the presented list at once and is
    // deleted later.
    VLScrim::dismiss(second);
    QTest::mouseClick(&window.widget, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(dimTaps, 2); // a dismissing scrim takes no more clicks
    VLScrim::dismiss(second); // a second dismiss does nothing
    EXPECT_EQ(VLScrim::presented(&window.widget), QList<VLScrim*>{bottom});
    // A QPointer becomes null when its object is deleted, which shows that the deferred deletion
    // happened.
    QPointer<VLScrim> gone(top);
    // Flushes the deleteLater that dismissal queued.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(gone.isNull());

    // The scrim's own dismiss works like dismiss by content.
    bottom->dismiss();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(VLScrim::presented(&window.widget).isEmpty());
}

} // namespace

namespace {

// Turns animations on for one test.
struct AnimationsOn {
    // Turns animations on for the test and off again when the guard is destroyed, which also
    // happens when an ASSERT leaves the test early.
    AnimationsOn() { Animations::setEnabled(true); }
    ~AnimationsOn() { Animations::setEnabled(false); }
};

TEST(VLScrim, FadesInAndOutWhenAnimationsRun)
{
    AnimationsOn on;
    Window window;
    auto* card = new VLConfirmSheet("Stop all bots?", "All bots stop.", {}, "Stop all", true, {}, {});
    VLScrim* scrim = VLScrim::present(&window.widget, card);
    bool shown = false;
    // Connected after present; presentedChanged(true) arrives once the fade-in has ended.
    QObject::connect(scrim, &VLScrim::presentedChanged, [&](bool in) { shown = in; });
    // While the scrim fades in it carries a graphics effect, which is removed once it is fully in.
    EXPECT_NE(scrim->graphicsEffect(), nullptr); // fading in
    // qWaitFor runs the event loop until the fade finishes or 30 s pass.
    EXPECT_TRUE(QTest::qWaitFor([&] { return shown; }, 30000));
    EXPECT_EQ(scrim->graphicsEffect(), nullptr); // no layer once in

    QPointer<VLScrim> alive(scrim);
    scrim->dismiss();
    // While fading out, the scrim already lets mouse events through and is no longer listed as
    // presented.
    EXPECT_TRUE(scrim->testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_TRUE(VLScrim::presented(&window.widget).isEmpty());
    EXPECT_FALSE(alive.isNull()); // still fading out
    // It deletes itself only after the fade-out.
    EXPECT_TRUE(QTest::qWaitFor([&] { return alive.isNull(); }, 30000));
}

} // namespace

namespace {

TEST(VLScrim, KeyboardFocusStaysInTheTopSheet)
{
    Window window;
    QLineEdit* underneath = window.focusedField();
    if (!underneath)
        GTEST_SKIP() << "no keyboard focus on this platform";
    auto* field = new QLineEdit;
    auto* modal = new VLModal("Alert", 400, {}, {field});
    VLScrim::present(&window.widget, modal);
    // Presenting moves focus into the modal, onto one of its children or onto the modal itself.
    EXPECT_TRUE(modal->isAncestorOf(QApplication::focusWidget()) || QApplication::focusWidget() == modal);
    underneath->setFocus(); // what a Tab past the last field would do
    // Focus is kept from leaving the top sheet for the window beneath it.
    EXPECT_NE(QApplication::focusWidget(), underneath);
    field->setFocus();
    // Focus can still move freely inside the sheet.
    EXPECT_EQ(QApplication::focusWidget(), field);

    VLScrim::dismiss(modal);
    EXPECT_EQ(QApplication::focusWidget(), underneath); // given back
}

// Tab and Shift+Tab from the keys' first place in a presented sheet: the
// sheet's controls in order, round and round, never the card or a wrapper
// around it (they show nothing focused) and never the window beneath.
TEST(VLScrim, TabGoesRoundTheSheetsControlsOnly)
{
    struct Presented {
        QWidget* card;
        QList<QWidget*> stops; // in Tab order
    };
    const struct {
        const char* name;
        std::function<Presented()> make;
    } rows[] = {
        {"modal",
         [] {
             auto* field = new QLineEdit;
             auto* save = new VLButton("Save", std::nullopt, VLTone::primary, false, true, {});
             auto* modal = new VLModal("Alert", 400, {}, {field}, {save});
             return Presented{modal, {modal->closeButton(), field, save}};
         }},
        {"modal inside the sheet's own widget",
         [] {
             auto* field = new QLineEdit;
             auto* modal = new VLModal("New Order", 440, {}, {field});
             auto* sheet = new QWidget;
             (new QVBoxLayout(sheet))->addWidget(modal);
             return Presented{sheet, {modal->closeButton(), field}};
         }},
        {"confirm sheet",
         [] {
             auto* sheet = new VLConfirmSheet("Close?", "Closes.", {}, "Close", true, {}, {});
             return Presented{sheet, {sheet->closeButton(), sheet->confirmButton(), sheet->cancelButton()}};
         }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Window window;
        QLineEdit* underneath = window.focusedField();
        // A skip here ends the whole test, including the rows not yet run.
        if (!underneath)
            GTEST_SKIP() << "no keyboard focus on this platform";
        const Presented sheet = row.make();
        VLScrim::present(&window.widget, sheet.card);
        const int n = int(sheet.stops.size());
        for (const bool forward : {true, false}) {
            SCOPED_TRACE(forward ? "Tab" : "Shift+Tab");
            sheet.card->setFocus(); // where present() leaves the keys
            for (int i = 0; i < 2 * n; ++i) {
                if (forward)
                    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
                else
                    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
                // With n = 3, forward Tab goes 0, 1, 2, 0…; Shift+Tab goes 2, 1, 0, 2…, so two
                // rounds show the cycle wraps both ways.
                const int expected = forward ? i % n : n - 1 - i % n;
                // ASSERT stops at the first wrong stop, so later steps do not pile up failures.
                ASSERT_EQ(QApplication::focusWidget(), sheet.stops[expected]) << "step " << i;
            }
        }
        VLScrim::dismiss(sheet.card);
        // Dismissal gives focus back to the field that had it before.
        EXPECT_EQ(QApplication::focusWidget(), underneath);
    }
}

} // namespace

namespace {

// A sheet that owns the sheet it presented and deletes it when it goes (as
// the files sheet does with the configure sheet it opens).
class PresentingSheet : public QWidget {
public:
    // Deletes the sheet it presented, if that sheet still exists; the QPointer is null once it has
    // gone.
    ~PresentingSheet() override { delete presented.data(); }
    QPointer<QWidget> presented;
};

TEST(VLScrim, ASheetClosedFromOutsideTakesTheSheetItPresentedWithIt)
{
    Window window;
    QLineEdit* underneath = window.focusedField();
    if (!underneath)
        GTEST_SKIP() << "no keyboard focus on this platform";
    auto* files = new PresentingSheet;
    files->setFixedSize(400, 300);
    // The outer sheet is presented first and sits beneath the configure sheet.
    VLScrim::present(&window.widget, files);
    auto* configure = new VLModal("Configure", 400, {}, {new QLineEdit});
    // Ties the configure sheet's lifetime to the outer sheet's.
    files->presented = configure;
    QPointer<VLScrim> top = VLScrim::present(&window.widget, configure);
    ASSERT_EQ(VLScrim::presented(&window.widget).size(), 2);

    // Closed from outside (the window's own action), beneath the other sheet.
    VLScrim::dismiss(files);
    // Deleting the outer sheet deletes the configure sheet, and that sheet's scrim must then go
    // too.
    EXPECT_TRUE(QTest::qWaitFor([&] { return top.isNull(); }, 30000)) << "the presented sheet's scrim stays";
    // Neither scrim is left in the presented list.
    EXPECT_TRUE(VLScrim::presented(&window.widget).isEmpty());

    // The next Tab moves the focus: no handler of the gone scrim may act on it.
    underneath->setFocus();
    // Focus stays on the field, so nothing left by either scrim moves it.
    EXPECT_EQ(QApplication::focusWidget(), underneath);
}

} // namespace

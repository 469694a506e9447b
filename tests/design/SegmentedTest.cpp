/*
 * Tests two segmented choice controls. VLSegmented sizes each segment to its title, keeps its
 * natural width inside a wider layout, emits selectionChanged only when the value changes and
 * emits selectionEdited on every user click. WebSegmented shares the width it is given equally,
 * takes clicks anywhere within a segment, and lets a title wider than its share keep its width.
 * Clicks are aimed at points computed from segmentRect.
 */
#include "design/VLSegmented.h"
#include "design/WebSegmented.h"

#include <QBoxLayout>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using VLDesign::Options;

namespace {

// Three options in value–title form, with the last title the longest so that widths differ.
const Options journalFilter{{"all", "All"}, {"trades", "Trades"}, {"errors", "Errors and warnings"}};

// Rounded to an integer point, as QTest mouse events take QPoint.
QPoint centreOf(const QRectF& rect) { return rect.center().toPoint(); }

} // namespace

TEST(VLSegmented, ClickWritesTheValueAndReChoosingTheSelectedOneWritesAgain)
{
    VLDesign::VLSegmented control(journalFilter, "all");
    QSignalSpy changed(&control, &VLDesign::VLSegmented::selectionChanged);
    QSignalSpy edited(&control, &VLDesign::VLSegmented::selectionEdited);

    // Clicking segment 1 selects "trades" and emits both signals once.
    QTest::mouseClick(&control, Qt::LeftButton, {}, centreOf(control.segmentRect(1)));
    EXPECT_EQ(control.selection(), QVariant("trades"));
    EXPECT_EQ(changed.count(), 1);
    ASSERT_EQ(edited.count(), 1);
    EXPECT_EQ(edited.last().first(), QVariant("trades"));

    // Clicking the selected segment again emits selectionEdited but not selectionChanged.
    QTest::mouseClick(&control, Qt::LeftButton, {}, centreOf(control.segmentRect(1)));
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(edited.count(), 2);

    // A write made elsewhere only redraws.
    control.setSelection("errors");
    // The repeated write is a no-op; writes through setSelection never emit selectionEdited.
    control.setSelection("errors");
    EXPECT_EQ(changed.count(), 2);
    EXPECT_EQ(edited.count(), 2);
}

TEST(VLSegmented, SegmentsHugTheirTitlesAndTheControlKeepsItsNaturalWidth)
{
    QWidget parent;
    auto* layout = new QHBoxLayout(&parent);
    // "nothing" matches no option, so nothing starts selected.
    auto* control = new VLDesign::VLSegmented(journalFilter, "nothing");
    layout->addWidget(control);
    // The parent offers 900, but the control must stay at its size hint.
    parent.resize(900, 100);
    parent.show();

    EXPECT_EQ(control->selectedIndex(), -1);
    EXPECT_EQ(control->width(), control->sizeHint().width());
    EXPECT_LT(control->width(), 400);
    // A control 26 tall holding segments 22 tall leaves 2 above and 2 below.
    EXPECT_EQ(control->height(), 26);
    EXPECT_LT(control->segmentRect(0).width(), control->segmentRect(2).width());
    qreal widths = 0;
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(control->segmentRect(i).height(), 22);
        widths += control->segmentRect(i).width();
    }
    // Width is the three segment widths, plus two gaps of 2 between them and an inset of 2 on each
    // side.
    EXPECT_EQ(control->width(), int(widths) + 2 * 2 + 2 * 2);
    EXPECT_EQ(control->segmentRect(1).left(), control->segmentRect(0).right() + 2);
}

TEST(WebSegmented, SegmentsShareTheOfferedWidthEquallyAndTakeClicksBesideTheirTitles)
{
    QWidget parent;
    auto* layout = new QHBoxLayout(&parent);
    // Without margins the control receives the full 604.
    layout->setContentsMargins(0, 0, 0, 0);
    // Initial value 7 matches no option, so the selected index is −1.
    auto* control = new VLDesign::WebSegmented({{1, "Limit"}, {2, "Stop"}, {3, "Stop limit"}}, 7);
    layout->addWidget(control);
    parent.resize(604, 60);
    parent.show();

    EXPECT_EQ(control->selectedIndex(), -1);
    EXPECT_EQ(control->width(), 604);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        // (604 − 2·2 inset) / 3 = 200 per segment, laid edge to edge with no gaps, unlike
        // VLSegmented.
        EXPECT_DOUBLE_EQ(control->segmentRect(i).width(), 200);
        EXPECT_DOUBLE_EQ(control->segmentRect(i).left(), 2 + 200 * i);
    }
    EXPECT_EQ(control->height(), int(control->segmentRect(0).height()) + 4);

    QSignalSpy edited(control, &VLDesign::WebSegmented::selectionEdited);
    // A click 3 in from segment 2's left edge, away from its centred title, still selects it.
    QTest::mouseClick(control, Qt::LeftButton, {}, QPoint(int(control->segmentRect(2).left()) + 3, 5));
    EXPECT_EQ(control->selection(), QVariant(3));
    QTest::mouseClick(control, Qt::LeftButton, {}, QPoint(int(control->segmentRect(2).right()) - 3, 5));
    // The click near the right edge re-chooses value 3, and selectionEdited fires again: two in
    // all.
    EXPECT_EQ(edited.count(), 2);
}

TEST(WebSegmented, ATitleWiderThanItsShareKeepsItsWidth)
{
    QWidget parent;
    auto* layout = new QHBoxLayout(&parent);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* control = new VLDesign::WebSegmented(
        {{1, "A"}, {2, "B"}, {3, "A much longer title than a third of the width"}}, 1);
    layout->addWidget(control);
    // Only 10 more than the natural width, so an equal third is narrower than the long title.
    parent.resize(control->sizeHint().width() + 10, 60);
    parent.show();

    EXPECT_DOUBLE_EQ(control->segmentRect(0).width(), control->segmentRect(1).width());
    EXPECT_GT(control->segmentRect(2).width(), 3 * control->segmentRect(0).width());
    // The long segment still ends inside the 2 inset; 0.01 absorbs float rounding.
    EXPECT_LE(control->segmentRect(2).right(), control->width() - 2 + 0.01);
}

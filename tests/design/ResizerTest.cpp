/*
 * Drives a Resizer with synthetic mouse and hover events in a 200 × 200 window. It checks the
 * increments the Resizer reports through its callback, the ten-point travel needed to start a
 * drag, the bar's thickness and when its grip shows. ResizerFixture lays the bar across the window
 * at y = 50 for the vertical axis, or down it at x = 50 for the horizontal one, and records every
 * increment in order so a test can compare the whole sequence.
 */
#include "design/Resizer.h"

#include <QEnterEvent>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using VLDesign::Resizer;

struct ResizerFixture {
    QWidget window;
    std::vector<qreal> increments;
    Resizer* resizer;

    // window and increments are declared before resizer, so both exist when the Resizer is built
    // with &window as parent and a callback that writes to increments.
    explicit ResizerFixture(Qt::Orientation axis)
        : resizer(new Resizer(axis, [this](qreal d) { increments.push_back(d); }, &window))
    {
        window.resize(200, 200);
        if (axis == Qt::Vertical)
            resizer->setGeometry(0, 50, 200, resizer->height());
        else
            resizer->setGeometry(50, 0, resizer->width(), 200);
        window.show();
    }
};

TEST(Resizer, ReportsIncrementsThatAddUpToTheDrag)
{
    ResizerFixture f(Qt::Vertical);
    Resizer* r = f.resizer;
    QTest::mousePress(r, Qt::LeftButton, {}, QPoint(100, 3));
    for (const int y : {15, 18, 12}) // translations 12, 15, 9
        QTest::mouseMove(r, QPoint(100, y));
    EXPECT_TRUE(r->isActive());
    EXPECT_TRUE(r->gripShown());
    QTest::mouseRelease(r, Qt::LeftButton, {}, QPoint(100, 12));
    // Each increment is the change in translation since the last move: 12, then 15 − 12 = 3, then
    // 9 − 15 = −6. They add up to 9, the full drag from y 3 to y 12.
    EXPECT_EQ(f.increments, (std::vector<qreal>{12, 3, -6}));
    EXPECT_FALSE(r->isActive());

    // The next drag starts again from zero.
    f.increments.clear();
    QTest::mousePress(r, Qt::LeftButton, {}, QPoint(100, 3));
    QTest::mouseMove(r, QPoint(100, 14));
    QTest::mouseRelease(r, Qt::LeftButton, {}, QPoint(100, 14));
    // The second drag, from y 3 to y 14, reports 11 on its own, with nothing carried over from the
    // first drag's 9.
    EXPECT_EQ(f.increments, (std::vector<qreal>{11}));
}

TEST(Resizer, IgnoresTravelBelowTenPoints)
{
    ResizerFixture f(Qt::Horizontal);
    Resizer* r = f.resizer;
    QTest::mousePress(r, Qt::LeftButton, {}, QPoint(3, 100));
    // Six points across the axis is under the threshold.
    QTest::mouseMove(r, QPoint(9, 100));
    QTest::mouseMove(r, QPoint(3, 109)); // 9 points straight down
    EXPECT_FALSE(r->isActive());
    EXPECT_TRUE(f.increments.empty());
    // Ten points of travel, mostly across the axis, start the drag; only the
    // translation along the axis is reported.
    QTest::mouseMove(r, QPoint(9, 108));
    // From (3, 100) to (9, 108) is √(6² + 8²) = 10 points, so travel of exactly ten starts the
    // drag.
    EXPECT_TRUE(r->isActive());
    // Only the x travel, 9 − 3 = 6, is reported; the 8 points along y are dropped.
    EXPECT_EQ(f.increments, (std::vector<qreal>{6}));
    QTest::mouseRelease(r, Qt::LeftButton, {}, QPoint(9, 108));
    EXPECT_FALSE(r->isActive());
}

TEST(Resizer, HasItsThicknessAndShowsTheGripOnHover)
{
    ResizerFixture vertical(Qt::Vertical);
    // The thickness is 6 across the axis, and the length of 200 comes from the geometry the
    // fixture set.
    EXPECT_EQ(vertical.resizer->height(), 6);
    EXPECT_EQ(vertical.resizer->width(), 200);
    ResizerFixture horizontal(Qt::Horizontal);
    EXPECT_EQ(horizontal.resizer->width(), 6);

    Resizer* r = horizontal.resizer;
    EXPECT_FALSE(r->gripShown());
    // Entering the bar marks it as hovering and shows the grip without starting a drag; leaving
    // hides the grip again.
    QEnterEvent enter(QPointF(3, 3), QPointF(3, 3), r->mapToGlobal(QPointF(3, 3)));
    QApplication::sendEvent(r, &enter);
    EXPECT_TRUE(r->isHovering());
    EXPECT_TRUE(r->gripShown());
    EXPECT_FALSE(r->isActive());
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(r, &leave);
    EXPECT_FALSE(r->gripShown());
}

} // namespace

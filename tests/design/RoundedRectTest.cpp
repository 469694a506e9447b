#include "design/RoundedRect.h"

#include <gtest/gtest.h>

#include "design/Tokens.h"

using VLDesign::roundedRectPath;

TEST(RoundedRect, SmoothCornersEaseIntoStraightEdges)
{
    const QRectF rect(10, 20, 200, 100);
    const QPainterPath path = roundedRectPath(rect, 16);
    EXPECT_EQ(path.boundingRect(), rect);
    // The corner leaves the edge about 1.53 radii from the corner point, so
    // 25 points along the top edge is already on the straight part...
    EXPECT_TRUE(path.contains(QPointF(10 + 25, 20.2)));
    EXPECT_TRUE(path.contains(QPointF(10.2, 20 + 25)));
    // ...while the corner itself is cut away up to about 0.29 radii along
    // the diagonal.
    EXPECT_FALSE(path.contains(QPointF(10 + 3, 20 + 3)));
    EXPECT_TRUE(path.contains(QPointF(10 + 6, 20 + 6)));
    // Symmetric at every corner.
    for (QPointF inside : {QPointF(210 - 25, 20.2), QPointF(210 - 25, 119.8), QPointF(10 + 25, 119.8)})
        EXPECT_TRUE(path.contains(inside)) << inside.x() << "," << inside.y();
    for (QPointF outside : {QPointF(207, 23), QPointF(207, 117), QPointF(13, 117)})
        EXPECT_FALSE(path.contains(outside)) << outside.x() << "," << outside.y();
}

TEST(RoundedRect, PillRadiusMakesACapsule)
{
    const QRectF control(0, 0, 80, 26);
    const QPainterPath path = roundedRectPath(control, VLDesign::Radius::pill);
    EXPECT_EQ(path.boundingRect(), control);
    EXPECT_TRUE(path.contains(QPointF(0.3, 13)));  // the round end's tip
    EXPECT_FALSE(path.contains(QPointF(1, 3)));    // cut away by the half circle
    EXPECT_TRUE(path.contains(QPointF(40, 0.3)));  // the straight top
}

TEST(RoundedRect, DegenerateInputs)
{
    EXPECT_TRUE(roundedRectPath(QRectF(0, 0, 0, 10), 4).isEmpty());
    EXPECT_TRUE(roundedRectPath(QRectF(0, 0, 10, 0), 4).isEmpty());
    EXPECT_TRUE(roundedRectPath(QRectF(0, 0, -5, 10), 4).isEmpty());
    QPainterPath square;
    square.addRect(0, 0, 10, 10);
    EXPECT_EQ(roundedRectPath(QRectF(0, 0, 10, 10), 0), square);
    EXPECT_EQ(roundedRectPath(QRectF(0, 0, 10, 10), -3), square);
    EXPECT_EQ(roundedRectPath(QRectF(0, 0, 10, 10), qQNaN()), square);
}

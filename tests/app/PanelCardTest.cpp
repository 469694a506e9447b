// The card's border strokes only the stretch of its outline near what a
// repaint covers: over varied content, at scale 1 and 2, in both schemes, in
// bands across its sides, its corners and where the outline starts, that
// stretch shows what stroking the whole outline shows.
#include "app/PanelCard.h"

#include "design/EnvironmentValues.h"
#include "design/Theme.h"
#include "support/Pictures.h"

#include <QLinearGradient>
#include <QPainter>
#include <QWidget>
#include <QTest>
#include <gtest/gtest.h>

#include <vector>

namespace {

// Content that differs from pixel to pixel, so a wrong blend shows.
class Stripes : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        QLinearGradient fill(0, 0, width(), height());
        fill.setColorAt(0, QColor(20, 30, 200));
        fill.setColorAt(1, QColor(230, 180, 10));
        p.fillRect(rect(), fill);
    }
};

QImage render(QWidget& widget, qreal scale, const QRegion& region)
{
    return velmo::test::renderPicture(widget, Qt::black, region, QWidget::DrawChildren, scale);
}

TEST(PanelCard, BorderStrokedInPartsShowsWhatTheWholeStrokeShows)
{
    for (const auto& [scheme, palette] :
         {std::pair{"light", VLDesign::Theme::light()}, std::pair{"dark", VLDesign::Theme::dark()}}) {
        velmo::terminal::PanelCard card(new Stripes);
        VLDesign::Env::palette.set(&card, palette);
        card.resize(301, 203);
        card.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&card));
        const std::vector<QRegion> regions = {
            QRegion(card.rect()),
            QRegion(0, 90, 301, 20),                          // a band across both sides
            QRegion(0, 90, 301, 20) + QRegion(0, 150, 301, 3), // two bands
            QRegion(0, 10, 301, 12),                          // through the top corners
            QRegion(280, 170, 21, 33),                        // the bottom-right corner
            QRegion(0, 0, 40, 40),                            // where the outline starts
            QRegion(100, 0, 60, 5) + QRegion(100, 199, 60, 4), // the top and bottom edges
            QRegion(295, 40, 6, 100),                         // the right side only
        };
        for (const qreal scale : {1.0, 2.0}) {
            for (const QRegion& region : regions) {
                SCOPED_TRACE(testing::Message() << scheme << ", scale " << scale << ", " << region.rectCount()
                                                << " rectangles");
                velmo::terminal::PanelCard::setBorderInParts(false);
                const QImage stroked = render(card, scale, region);
                velmo::terminal::PanelCard::setBorderInParts(true);
                EXPECT_TRUE(render(card, scale, region) == stroked);
            }
        }
    }
}

} // namespace

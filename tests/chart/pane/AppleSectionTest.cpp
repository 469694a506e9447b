/*
 * Checks the two list pieces behind the pane's grouped choices. AppleRow keeps a minimum height
 * and draws a hairline under itself unless it is the last row. AppleSection upper-cases its title,
 * keeps the title's space even when the title is empty, and lets its footer wrap. Both tests show
 * their widgets first, because heights and rects come from a real layout pass.
 */
#include "chart/pane/AppleRow.h"
#include "chart/pane/AppleSection.h"
#include "chart/pane/detail/PaneText.h"

#include <QHBoxLayout>
#include <QLabel>

#include <gtest/gtest.h>

namespace velmo::chart {
namespace {

TEST(AppleRow, SeparatorAndHeight)
{
    QWidget host;
    auto* column = new QVBoxLayout(&host);
    auto* row = new AppleRow(false);
    auto* last = new AppleRow(true);
    auto* tall = new AppleRow(false);
    auto* block = new QWidget;
    block->setFixedHeight(60);
    tall->content()->addWidget(block);
    column->addWidget(row);
    column->addWidget(last);
    column->addWidget(tall);
    column->addStretch(1);
    host.resize(300, 400);
    host.show();
    EXPECT_EQ(row->height(), 34) << "short content still makes a 34-pt row";
    // The hairline is inset 12 from the left edge and lies on the row's bottom pixel line: y 33 in
    // a 34-pt row, 1 high, as wide as the row less the inset.
    EXPECT_EQ(row->separatorRect(), QRectF(12, 33, row->width() - 12, 1));
    EXPECT_TRUE(last->separatorRect().isEmpty());
    // Content taller than the minimum sets the height: the 60-pt block gives a 60-pt row, not 34.
    EXPECT_EQ(tall->height(), 60);
}

TEST(AppleSection, TitleUpperCasedEmptyTitleKeptAndFooterWraps)
{
    const QString footer = QStringLiteral("A footer long enough to need several lines when its section is narrow, "
                                          "and never cut short.");
    AppleSection section(QStringLiteral("Lower Panes \u00B7 1/2"), footer, {new AppleRow(true)});
    EXPECT_EQ(section.titleText()->text(), QStringLiteral("LOWER PANES \u00B7 1/2"));
    section.resize(600, section.heightForWidth(600));
    section.show();
    const int wide = section.heightForWidth(600);
    const int narrow = section.heightForWidth(160);
    EXPECT_GT(narrow, wide) << "the footer wraps and the section grows";
    // The footer label alone shows the same growth at a narrow and a wide width, so the extra
    // section height comes from its wrapping.
    EXPECT_GT(section.footerText()->heightForWidth(136), section.footerText()->heightForWidth(576));

    AppleSection untitled(QString(), std::nullopt, {new AppleRow(true)});
    untitled.resize(300, 100);
    untitled.show();
    EXPECT_FALSE(untitled.footerText());
    EXPECT_GT(untitled.titleText()->height(), 0) << "the title's place and its gap stay";
    // The card starts below the kept title's height plus a gap of at least 6.
    EXPECT_GE(untitled.card()->y(), untitled.titleText()->height() + 6);
}

} // namespace
} // namespace velmo::chart

// Table columns, header, rows and the painted long table.
#include "ControlEvents.h"
#include "design/EnvironmentValues.h"
#include "design/Fonts.h"
#include "design/Theme.h"
#include "design/VLColumn.h"
#include "design/VLRow.h"
#include "design/VLTable.h"
#include "design/VLTableCell.h"
#include "design/VLTableHeader.h"

#include <QBoxLayout>
#include <QPainter>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QStringListModel>
#include <QTest>
#include <gtest/gtest.h>

using namespace VLDesign;

namespace {

QList<VLColumn> fixedColumns()
{
    // Three fixed columns, 210 px in all, which with padding give the 250 px width the tests below
    // expect.
    return {{"Symbol", 90, Qt::AlignLeft}, {"Lots", 60, Qt::AlignRight}, {"Open", 60, Qt::AlignRight}};
}

// Lays `widget` out in a column `width` wide and shows it.
struct TableHost {
    // The widget is left-aligned so it keeps its own width instead of stretching, and the stretch
    // below keeps it at the top; processing events lets the layout place it before the checks.
    explicit TableHost(QWidget* widget, int width = 600)
    {
        auto* column = new QVBoxLayout(&window);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        column->addWidget(widget, 0, Qt::AlignLeft);
        column->addStretch(1);
        window.resize(width, 300);
        window.show();
        QApplication::processEvents();
    }
    // Owns the hosted widget through its layout.
    QWidget window;
};

TEST(VLColumn, SpansOfFixedAndFlexibleColumns)
{
    EXPECT_EQ(fixedColumnsWidth(fixedColumns()), 250); // 90 + 60 + 60 + 2 × 10 + 2 × 10
    EXPECT_FALSE(hasFlexibleColumn(fixedColumns()));

    QList<VLColumn> columns = fixedColumns();
    // There are now two flexible columns, at positions 1 and 4, among three fixed ones.
    columns.insert(1, {"A long flexible title", std::nullopt, Qt::AlignLeft});
    columns.append({"B", std::nullopt, Qt::AlignRight});
    const QList<ColumnSpan> spans = columnSpans(columns, 600);
    ASSERT_EQ(spans.size(), 5);
    // 600 − (210 fixed + 4 × 10 + 20) = 330, shared equally whatever the titles.
    EXPECT_DOUBLE_EQ(spans[1].width, 165);
    EXPECT_DOUBLE_EQ(spans[4].width, 165);
    EXPECT_DOUBLE_EQ(spans[0].x, 10);
    // Column 1 starts after the 10 px edge, the 90 px Symbol column and a 10 px gap: 10 + 90 + 10
    // = 110.
    EXPECT_DOUBLE_EQ(spans[1].x, 110);
    // The last column ends 10 px short of 600, at the right padding.
    EXPECT_DOUBLE_EQ(spans[4].x + spans[4].width, 590);
    // Too narrow: flexible columns shrink to nothing, never below.
    EXPECT_DOUBLE_EQ(columnSpans(columns, 100)[1].width, 0);
}

TEST(VLTableHeader, FixedColumnsOnlyHugThemselvesAFlexibleOneFills)
{
    auto* fixed = new VLTableHeader(fixedColumns());
    TableHost a(fixed);
    // With only fixed columns and left alignment, the header takes its fixed width of 250 and a
    // height of 22.
    EXPECT_EQ(fixed->size(), QSize(250, 22));

    QList<VLColumn> columns = fixedColumns();
    columns.append({"P/L", std::nullopt, Qt::AlignRight});
    auto* flexible = new VLTableHeader(columns);
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(flexible);
    column->addStretch(1);
    window.resize(640, 200);
    window.show();
    QApplication::processEvents();
    EXPECT_EQ(flexible->size(), QSize(640, 22));
    const QList<QRectF> titles = flexible->titleRects();
    // The flexible title ends at the 10 px right padding; its width is 640 minus the 250 of the
    // fixed columns with their padding, minus one more 10 px gap.
    EXPECT_DOUBLE_EQ(titles[3].right(), 630);
    EXPECT_DOUBLE_EQ(titles[3].width(), 640 - 250 - 10);

    // Soft line at the bottom, sunken band above it.
    const QImage image = flexible->grab().toImage();
    EXPECT_EQ(image.pixelColor(320, 3), Theme::light().surfaceSunken());
    // The expected bottom-row colour is made by painting borderSoft over surfaceSunken in a 1 × 1
    // image, so a translucent border compares after blending; row 21 is the last of 22.
    QImage line(1, 1, QImage::Format_ARGB32_Premultiplied);
    line.fill(Theme::light().surfaceSunken());
    QPainter(&line).fillRect(0, 0, 1, 1, Theme::light().borderSoft());
    EXPECT_EQ(image.pixelColor(320, 21), line.pixelColor(0, 0));
}

TEST(VLRow, HeightCellsHoverSelectionAndTaps)
{
    int taps = 0;
    // The trailing true makes the symbol cell bold; the profit cell has no width, so it flexes,
    // and it is tinted with the palette's up colour.
    auto* symbol = new VLTableCell("XAUUSD", {"Symbol", 90, Qt::AlignLeft}, std::nullopt, true);
    auto* profit = new VLTableCell("+182.40", {"P/L", std::nullopt, Qt::AlignRight}, Theme::light().up());
    auto* row = new VLRow(false, 30, [&] { ++taps; }, {symbol, profit});
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(row);
    column->addStretch(1);
    window.resize(400, 200);
    window.show();
    QApplication::processEvents();

    EXPECT_EQ(row->size(), QSize(400, 30));
    // Cells sit inside 10 px padding with a 10 px gap, so profit starts at 10 + 90 + 10 = 110 and
    // ends at 400 − 10 = 390.
    EXPECT_EQ(symbol->geometry().x(), 10);
    EXPECT_EQ(symbol->width(), 90);
    EXPECT_EQ(profit->x(), 110);
    EXPECT_EQ(profit->geometry().right() + 1, 390); // the flexible cell takes the rest
    EXPECT_EQ(symbol->cellFont().weight(), QFont::Bold);
    EXPECT_DOUBLE_EQ(Font::points(symbol->cellFont()), Font::points(Font::vlTable()));

    const Palette p = Theme::light();
    // Selection wins over hover, and an idle row has no background of its own.
    EXPECT_EQ(VLRow::background(p, false, false), QColor(Qt::transparent));
    EXPECT_EQ(VLRow::background(p, false, true), p.rowHover());
    EXPECT_EQ(VLRow::background(p, true, false), p.selection());
    EXPECT_EQ(VLRow::background(p, true, true), p.selection());

    velmo::test::hover(row, true);
    EXPECT_TRUE(row->isHovering());
    velmo::test::hover(row, false);
    EXPECT_FALSE(row->isHovering());

    // A tap right of the last cell's text, and one in the padding, both count.
    QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(395, 15));
    QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(3, 15));
    // Both clicks reach the tap action, including the one in the padding outside any cell.
    EXPECT_EQ(taps, 2);
}

TEST(VLRow, WithoutTapActionStillHovers)
{
    // With an empty tap action the click below must pass without effect, while hover and height
    // still work.
    auto* row = new VLRow(false, 24, {}, {new VLTableCell("EURUSD", {"Symbol", 90, Qt::AlignLeft})});
    TableHost host(row, 300);
    QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(200, 12));
    velmo::test::hover(row, true);
    EXPECT_TRUE(row->isHovering());
    EXPECT_EQ(row->height(), 24);
}

TEST(VLTable, PaintsOnlyTheVisibleRowsOfALongModel)
{
    QStandardItemModel model(10000, 2);
    for (int r = 0; r < model.rowCount(); ++r) {
        model.setItem(r, 0, new QStandardItem(QString("ROW%1").arg(r)));
        model.setItem(r, 1, new QStandardItem(QString::number(r)));
    }
    model.item(3, 1)->setForeground(Theme::light().down());
    VLTable table({{"Symbol", 90, Qt::AlignLeft}, {"Value", std::nullopt, Qt::AlignRight}});
    table.setModel(&model);
    // A 22 px header plus room for ten 24 px rows.
    table.resize(400, 22 + 10 * 24);
    table.show();
    QApplication::processEvents();

    // Header, viewport and scroll bars only: no widget per row.
    EXPECT_LT(table.findChildren<QWidget*>().size(), 20);
    EXPECT_EQ(table.header()->geometry().top(), 0);
    EXPECT_EQ(table.header()->height(), 22);
    // Scrolling is per pixel: the range is every row's height less what the viewport shows.
    EXPECT_EQ(table.verticalScrollBar()->maximum(), 10000 * 24 - table.viewport()->height());

    table.viewport()->repaint();
    // paintedRows gives the first and last painted rows inclusive, here the ten visible ones.
    EXPECT_EQ(table.paintedRows(), std::make_pair(0, 9));
    table.verticalScrollBar()->setValue(5000 * 24);
    table.viewport()->repaint();
    EXPECT_EQ(table.paintedRows().first, 5000);
    // After the scroll, at most one row beyond the ten can be partly visible.
    EXPECT_LE(table.paintedRows().second, 5010);

    // Taps report the row under the pointer; selection and hover are drawn.
    int tapped = -1;
    QObject::connect(&table, &VLTable::rowTapped, [&](int row) { tapped = row; });
    // With the view scrolled to row 5000, y = 53 falls in the third visible row, giving 5002; the
    // move below to y = 101 lands on 5004.
    QTest::mouseClick(table.viewport(), Qt::LeftButton, {}, QPoint(300, 24 * 2 + 5));
    EXPECT_EQ(tapped, 5002);
    table.setSelectedRow(5002);
    QMouseEvent move(QEvent::MouseMove, QPointF(300, 24 * 4 + 5), QPointF(300, 24 * 4 + 5), Qt::NoButton, {}, {});
    QApplication::sendEvent(table.viewport(), &move);
    EXPECT_EQ(table.hoveredRow(), 5004);

    const QImage image = table.viewport()->grab().toImage();
    EXPECT_EQ(image.pixelColor(200, 24 * 2 + 12), Theme::light().selection());
    QImage hoverPixel(1, 1, QImage::Format_ARGB32_Premultiplied);
    hoverPixel.fill(image.pixelColor(200, 24 * 6 + 12)); // an idle row: what lies under the table
    QPainter(&hoverPixel).fillRect(0, 0, 1, 1, Theme::light().rowHover());
    // Hover is expected as rowHover blended over the idle row's pixel, built the same 1 × 1 way.
    EXPECT_EQ(image.pixelColor(200, 24 * 4 + 12), hoverPixel.pixelColor(0, 0));

    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(table.viewport(), &leave);
    EXPECT_EQ(table.hoveredRow(), -1);
    // Beyond the last row nothing is tapped.
    table.verticalScrollBar()->setValue(table.verticalScrollBar()->maximum());
    // A point below the viewport's bottom maps to no row.
    EXPECT_EQ(table.rowAt(QPoint(10, table.viewport()->height() + 30)), -1);
}

TEST(VLTable, FollowsRowChangesKeepingSelectionAndScroll)
{
    // A short model of 40 rows, so scrolling 3 rows down stays within range.
    QStandardItemModel model(40, 2);
    for (int r = 0; r < model.rowCount(); ++r) {
        model.setItem(r, 0, new QStandardItem(QString("ROW%1").arg(r)));
        model.setItem(r, 1, new QStandardItem(QString::number(r)));
    }
    VLTable table({{"Symbol", 90, Qt::AlignLeft}, {"Value", std::nullopt, Qt::AlignRight}});
    table.setModel(&model);
    table.resize(400, 22 + 10 * 24);
    table.show();
    QApplication::processEvents();
    std::vector<int> moves;
    QObject::connect(&table, &VLTable::selectedRowMoved, [&](int row) { moves.push_back(row); });
    table.setSelectedRow(5);
    QApplication::processEvents();

    // A changed row repaints alone and leaves the selection be.
    model.item(7, 1)->setText("changed");
    QApplication::processEvents();
    // Only the changed row is repainted, and the selection stays at 5.
    EXPECT_EQ(table.paintedRows(), std::make_pair(7, 7));
    EXPECT_EQ(table.selectedRow(), 5);

    // Rows inserted or removed above the view keep the rows in view in place
    // and carry the selection with its row.
    table.verticalScrollBar()->setValue(3 * 24);
    // Two rows inserted above move the selection from 5 to 7 and the scroll from 3 to 5 rows, so
    // the old top row, now row 5, stays at the top.
    model.insertRows(0, 2);
    EXPECT_EQ(table.selectedRow(), 7);
    EXPECT_EQ(table.verticalScrollBar()->value(), 5 * 24);
    EXPECT_EQ(table.rowAt(QPoint(10, 5)), 5);
    // Removing the two rows again reverses both.
    model.removeRows(0, 2);
    EXPECT_EQ(table.selectedRow(), 5);
    EXPECT_EQ(table.verticalScrollBar()->value(), 3 * 24);

    // Rows below the selection change nothing of it; removing it clears it.
    model.insertRows(30, 3);
    model.removeRows(30, 3);
    EXPECT_EQ(table.selectedRow(), 5);
    // Rows 4 to 6 include the selected row 5, so the selection is cleared; they lie below the top
    // row 3, so the scroll stays.
    model.removeRows(4, 3);
    EXPECT_EQ(table.selectedRow(), -1);
    // The signal fires only when the selection moves: 7 and 5 for the changes above it, and −1 for
    // the clearing, with none for rows below.
    EXPECT_EQ(moves, (std::vector<int>{7, 5, -1}));
    EXPECT_EQ(table.verticalScrollBar()->value(), 3 * 24);
}

} // namespace

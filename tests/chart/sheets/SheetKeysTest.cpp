// The chart's settings sheets from the keyboard alone, presented over a
// window as the terminal presents them: Tab and Shift+Tab walk every control
// in order and stay in the sheet, each stop shows the ring and reads by its
// name and value, and the colour wells, swatches and sliders answer their keys.
// First: the bundle writer names a field `slots`, which Qt's headers make a keyword.
#include "scripting/ScriptingTestSupport.h"

#include "chart/model/ChartViewModel.h"
#include "chart/sheets/ChartStyleEditor.h"
#include "chart/sheets/DrawingStyleSheet.h"
#include "chart/sheets/IndicatorSettingsRules.h"
#include "chart/sheets/IndicatorSettingsSheet.h"
#include "design/FocusRing.h"
#include "design/VLScrim.h"
#include "design/VLSlider.h"

#include <QAccessible>
#include <QApplication>
#include <QColorDialog>
#include <QLineEdit>
#include <QMenu>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <functional>

#include <gtest/gtest.h>

using namespace velmo;
using namespace velmo::chart;
using namespace velmo::test;

namespace {

QWidget* focused() { return QApplication::focusWidget(); }

// What the keyboard is on, as a screen reader names it; a stop without a
// name shows as its class, so it stands out in a failure.
QString stopName(QWidget* w)
{
    if (!w)
        return QStringLiteral("<none>");
    QAccessibleInterface* item = QAccessible::queryAccessibleInterface(w);
    QString name = item ? item->text(QAccessible::Name) : QString();
    // A group of choices reads as its focused choice.
    for (int i = 0; item && i < item->childCount(); ++i)
        if (QAccessibleInterface* child = item->child(i); child && child->state().focused) {
            const QString choice = child->text(QAccessible::Name);
            name = name.isEmpty() ? choice : name + QStringLiteral(": ") + choice;
        }
    if (name.isEmpty())
        return QStringLiteral("<") + QString::fromLatin1(w->metaObject()->className()) + u'>';
    return qobject_cast<QScrollArea*>(w) ? u'@' + name : name;
}

class SheetKeysTest : public ScriptingTest {
protected:
    void SetUp() override
    {
        ScriptingTest::SetUp();
        chart = std::make_unique<ChartViewModel>(*defaults);
        host.resize(1000, 900);
        host.show();
        host.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&host));
    }
    void TearDown() override
    {
        for (auto* scrim : VLDesign::VLScrim::presented(&host))
            delete scrim;
        ScriptingTest::TearDown();
    }

    // Presents `sheet` over the window and lets its fade finish.
    QWidget* present(QWidget* sheet)
    {
        VLDesign::VLScrim::present(&host, sheet);
        QTest::qWait(50);
        return sheet;
    }

    // Tab (Shift+Tab with `back`) pressed `count` times, naming each stop;
    // a stop outside `sheet` is named "<outside>".
    QStringList walk(QWidget* sheet, int count, bool back = false)
    {
        QStringList stops;
        for (int i = 0; i < count; ++i) {
            QTest::keyClick(focused() ? focused() : sheet, Qt::Key_Tab, back ? Qt::ShiftModifier : Qt::NoModifier);
            QWidget* now = focused();
            stops << (now && sheet->isAncestorOf(now) ? stopName(now) : QStringLiteral("<outside>"));
            if (now && sheet->isAncestorOf(now)) {
                EXPECT_EQ(VLDesign::FocusRing::ringed(), now) << qPrintable(stops.last()) << ": the ring shows where the keys are";
            }
        }
        return stops;
    }

    QWidget* stop(QWidget* sheet, const QString& name)
    {
        for (int i = 0; i < 60; ++i) {
            if (focused() && sheet->isAncestorOf(focused()) && stopName(focused()) == name)
                return focused();
            QTest::keyClick(focused() ? focused() : sheet, Qt::Key_Tab);
        }
        ADD_FAILURE() << "no stop named " << qPrintable(name);
        return nullptr;
    }

    QWidget host;
    std::unique_ptr<ChartViewModel> chart;
};

// The stops of one round of Tab, from the sheet's first, scroll areas left
// out (they are stops only while their body scrolls, which depends on fonts).
QStringList round(const QStringList& stops)
{
    QStringList out;
    for (const QString& stop : stops)
        if (!stop.startsWith(u'@'))
            out << stop;
    return out;
}

Drawing drawing(DrawTool tool)
{
    Drawing d;
    d.id = QUuid::createUuid();
    d.tool = tool;
    d.points = {DataPoint{}, DataPoint{}};
    return d;
}

} // namespace

// Every control of each sheet is a Tab stop, in the order it stands; the
// sheet itself is none; Tab past the last comes round to the first and
// Shift+Tab goes the same way back; each stop shows the ring and has a name.
TEST_F(SheetKeysTest, TabWalksEveryControlInOrderAndStaysInTheSheet)
{
    const Drawing rect = drawing(DrawTool::rectangle);
    chart->setDrawings({rect});
    chart->setSelectedDrawingID(rect.id);
    const struct {
        const char* name;
        std::function<QWidget*()> make;
        QStringList stops;
    } rows[] = {
        {"indicator inputs",
         [&] { return new IndicatorSettingsSheet(*chart, *library, IndicatorSettingsTarget::builtIn("ema"), [] {}); },
         {"Close", "Inputs", "Period", "Reset Defaults", "OK"}},
        {"indicator style",
         [&] {
             auto* sheet = new IndicatorSettingsSheet(*chart, *library, IndicatorSettingsTarget::builtIn("ema"), [] {});
             sheet->setTab("style");
             return sheet;
         },
         {"Close", "Style", "Line Colour", "Reset Defaults", "OK"}},
        {"chart colours", [&] { return new ChartStyleEditor(*chart, [] {}); },
         {"Close", "Up Body", "Up Contour & Wick", "Down Body", "Down Contour & Wick", "Hollow Up Candles", "Up",
          "Down", "Up", "Down", "Line Colour", "Area Colour", "Background", "Grid", "Show Grid", "Bid Line",
          "Ask Line", "Reset to Defaults", "Done"}},
        {"drawing style", [&] { return new DrawingStyleSheet(*chart, [] {}); },
         {"Done", "Colour: Blue", "Thickness", "Dashed", "Opacity", "Fill: Blue", "Fill Opacity"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        QWidget* sheet = present(row.make());
        const int count = int(row.stops.size());
        const QStringList forth = walk(sheet, 3 * 30);
        // From the sheet's first stop, one round and the first again.
        const int first = int(forth.indexOf(row.stops.front()));
        ASSERT_GE(first, 0) << qPrintable(forth.join(u", "));
        const QStringList once = round(forth.mid(first));
        ASSERT_GE(once.size(), count + 1) << qPrintable(forth.join(u", "));
        EXPECT_EQ(once.mid(0, count + 1).join(u", "), (row.stops + QStringList{row.stops.front()}).join(u", "))
            << qPrintable(forth.join(u", "));
        EXPECT_FALSE(forth.contains(QStringLiteral("<outside>")));
        // Shift+Tab: the same stops the other way round.
        QStringList back = round(walk(sheet, 2 * 30, true));
        std::reverse(back.begin(), back.end());
        const int last = int(back.indexOf(row.stops.front()));
        ASSERT_GE(last, 0) << qPrintable(back.join(u", "));
        EXPECT_EQ(back.mid(last, count).join(u", "), row.stops.join(u", "));
        VLDesign::VLScrim::dismiss(sheet);
        QTest::qWait(20);
    }
}

// The colour wells, the swatches and the sliders answer their keys, and
// read with their value.
TEST_F(SheetKeysTest, WellsSwatchesAndSlidersWorkByKeys)
{
    const Drawing rect = drawing(DrawTool::rectangle);
    chart->setDrawings({rect});
    chart->setSelectedDrawingID(rect.id);

    // A well: Space opens the system's colour chooser on the well's colour;
    // what it gives is stored, and the keys are back on the well, not in the
    // window's first text entry beneath the sheet.
    auto* entry = new QLineEdit(&host);
    entry->show();
    QWidget* colours = present(new ChartStyleEditor(*chart, [] {}));
    QWidget* well = stop(colours, QStringLiteral("Up Body"));
    ASSERT_NE(well, nullptr);
    QAccessibleInterface* item = QAccessible::queryAccessibleInterface(well);
    EXPECT_EQ(item->text(QAccessible::Value), QStringLiteral("#16B877"));
    bool shown = false;
    QTimer::singleShot(0, [&] {
        auto* chooser = qobject_cast<QColorDialog*>(QApplication::activeModalWidget());
        if (!chooser)
            return;
        shown = chooser->currentColor() == QColor(0x16, 0xB8, 0x77);
        chooser->setCurrentColor(QColor(0x12, 0x34, 0x56));
        chooser->accept();
    });
    QTest::keyClick(well, Qt::Key_Space);
    ASSERT_TRUE(shown) << "Space opens the chooser on the well's colour";
    EXPECT_TRUE(QTest::qWaitFor([&] { return focused() == well && VLDesign::FocusRing::ringed() == well; }, 30000))
        << "the keys are back on the well, with the ring";
    EXPECT_EQ(chart->style().candleUpBody, 0x123456u);
    EXPECT_EQ(item->text(QAccessible::Value), QStringLiteral("#123456"));
    // Another window and back: the keys are still on the well.
    {
        QWidget other;
        other.resize(200, 100);
        other.show();
        other.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    }
    host.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&host));
    QTest::qWait(20);
    EXPECT_EQ(focused(), well) << "not the text entry beneath the sheet";
    VLDesign::VLScrim::dismiss(colours);
    QTest::qWait(20);

    QWidget* sheet = present(new DrawingStyleSheet(*chart, [] {}));
    const struct {
        const char* stop;
        Qt::Key key;
        std::function<double()> stored;
        double expected;
    } keys[] = {
        {"Colour: Blue", Qt::Key_Right, [&] { return double(chart->selectedDrawing()->style.colorHex); }, 0x16C784},
        {"Colour: Green", Qt::Key_End, [&] { return double(chart->selectedDrawing()->style.colorHex); }, 0x0B1020},
        {"Fill: Blue", Qt::Key_Right, [&] { return double(chart->selectedDrawing()->style.fillColorHex); }, 0x16C784},
        {"Thickness", Qt::Key_Right, [&] { return chart->selectedDrawing()->style.lineWidth; }, 2.0},
    };
    for (const auto& k : keys) {
        SCOPED_TRACE(k.stop);
        QWidget* control = stop(sheet, QString::fromLatin1(k.stop));
        ASSERT_NE(control, nullptr);
        QTest::keyClick(control, k.key);
        EXPECT_EQ(k.stored(), k.expected);
        EXPECT_EQ(focused(), control) << "the keys stay on the control";
    }
    auto* thickness = sheet->findChild<VLDesign::VLSlider*>(QStringLiteral("Thickness"));
    ASSERT_NE(thickness, nullptr);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(thickness)->text(QAccessible::Value), QStringLiteral("2"));
}

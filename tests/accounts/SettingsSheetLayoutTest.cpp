// The settings sheet as it stands in the window: walked by Tab and Shift+Tab,
// and measured where its section captions and rows meet its edges.
#include "AccountsTestSupport.h"

#include "accounts/SettingsSheet.h"
#include "core/ModelTestSupport.h"
#include "design/SectionLabel.h"
#include "design/VLButton.h"
#include "design/VLScrim.h"
#include "design/VLSwitch.h"
#include "design/VLSwitchRow.h"
#include "support/TabWalk.h"

#include <QApplication>
#include <QLabel>

using namespace velmo;
using namespace velmo::test;

namespace {

class SettingsSheetLayout : public ModelTest {};

} // namespace

// Each switch is a named, checkable stop; Done, then the close button; the
// keys go round inside the sheet both ways.
TEST_F(SettingsSheetLayout, TabGoesRoundTheSwitchesAndDone)
{
    TerminalModel& m = makeModel(60000);
    QWidget host;
    host.resize(800, 800);
    host.show();
    host.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&host));
    auto* sheet = new SettingsSheet(m, *defaults);
    VLDesign::VLScrim::present(&host, sheet);
    QApplication::processEvents();

    const QStringList forward{"One-click trading", "Stop loss and take profit", "Order fills",
                              "Positions opened and closed", "Done", "Close"};
    const TabWalk walk = walkTabs(sheet->closeButton());
    EXPECT_TRUE(walk.cameRound);
    EXPECT_EQ(stopNames(walk).join(" | ").toStdString(), forward.join(" | ").toStdString());
    for (const QPointer<QWidget>& stop : walk.stops)
        EXPECT_TRUE(stop && sheet->isAncestorOf(stop));
    const TabWalk back = walkTabs(sheet->closeButton(), true);
    EXPECT_TRUE(back.cameRound);
    QStringList backward(forward.rbegin() + 1, forward.rend());
    backward << forward.back();
    EXPECT_EQ(stopNames(back).join(" | ").toStdString(), backward.join(" | ").toStdString());

    // A switch reads as a check box with its state, and Space turns it.
    QWidget* oneClick = sheet->oneClickRow()->toggle();
    oneClick->setFocus(Qt::TabFocusReason);
    QAccessibleInterface* read = QAccessible::queryAccessibleInterface(oneClick);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->role(), QAccessible::CheckBox);
    EXPECT_FALSE(read->state().checked);
    QTest::keyClick(oneClick, Qt::Key_Space);
    EXPECT_TRUE(sheet->oneClickRow()->isOn());
    EXPECT_TRUE(read->state().checked);
}

// A caption's box starts where the rows start; its text stands the caption's
// own 10 pt leading padding in from there, as the layout primitives give it,
// and no further.
TEST_F(SettingsSheetLayout, CaptionsStartAtTheRowsEdge)
{
    TerminalModel& m = makeModel(60000);
    SettingsSheet sheet(m, *defaults);
    sheet.resize(sheet.sizeHint());
    sheet.show();
    QApplication::processEvents();
    const int rowsLeft = sheet.oneClickRow()->titleLabel()->mapTo(&sheet, QPoint()).x();
    EXPECT_EQ(rowsLeft, 18) << "the modal's body padding";
    const QList<VLDesign::SectionLabel*> captions = sheet.findChildren<VLDesign::SectionLabel*>();
    ASSERT_EQ(captions.size(), 3);
    for (VLDesign::SectionLabel* caption : captions) {
        SCOPED_TRACE(caption->text().toStdString());
        EXPECT_EQ(caption->mapTo(&sheet, QPoint()).x(), rowsLeft);
        EXPECT_EQ(caption->mapTo(&sheet, QPoint(caption->width(), 0)).x(),
                  sheet.oneClickRow()->mapTo(&sheet, QPoint(sheet.oneClickRow()->width(), 0)).x())
            << "and ends where they end";
    }
}

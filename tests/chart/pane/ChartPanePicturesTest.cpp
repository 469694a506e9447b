/*
 * Writes PNG pictures of the chart toolbar for a person to look over, using six pictures in all.
 * There is one each with no popover, the indicators popover and the tools popover open, in light
 * and in dark. Two more show the menus preview in both palettes. Nothing is compared by machine
 * beyond each file being saved, and the test skips unless pictures are wanted. Setup installs an
 * account state with an extra XAUUSD symbol, wave bars with 120 of 160 shown, and several
 * indicators switched on, so the legends and pickers have content to draw.
 */
#include "chart/model/ChartViewModel.h"
#include "support/ModelState.h"
#include "chart/pane/ChartMenusPreview.h"
#include "chart/pane/ChartOverlay.h"
#include "chart/pane/ChartPane.h"
#include "chart/pane/ChartToolbar.h"
#include "core/ModelTestSupport.h"
#include "core/TerminalModel.h"
#include "design/EnvironmentValues.h"
#include "design/Theme.h"

#include "chart/support/ChartBars.h"
#include "chart/support/PaneFixture.h"
#include "support/Pictures.h"

#include <QTest>

#include <gtest/gtest.h>

namespace velmo::chart {
namespace {

// The toolbar with each popover open, the one-click strip and the legends,
// light and dark at scale 2, for a person to compare with the measurements.
TEST(ChartPanePictures, WritePicturesForAPersonToCheck)
{
    if (!velmo::test::picturesWanted())
        GTEST_SKIP() << "set VELMO_PNG_DIR to write the pictures";

    test::PaneModels models;
    TerminalModel& model = models.model;
    ChartViewModel& vm = models.vm;
    nlohmann::json state = velmo::test::stateJson();
    state["symbols"].push_back(velmo::test::symbolJson("XAUUSD", false));
    velmo::test::install(model, velmo::test::state(state));
    vm.configure(QStringLiteral("EURUSD"), Timeframe::h1, models.api);
    // Waits out the load that configure starts before the bars are set by hand below.
    QTRY_VERIFY(!vm.loading());
    vm.setCandles(test::waveBars(160));
    vm.setBarCount(120);
    IndicatorSettings settings;
    // Several indicators at once, so the legend picture carries more than one entry.
    settings.smaOn = settings.bbOn = settings.envOn = settings.rsiOn = settings.volOn = true;
    vm.setIndicators(settings);
    // The vol indicator is on yet listed as hidden, so the legend has a hidden entry to draw.
    vm.setHiddenIndicators({QStringLiteral("vol")});

    enum class Open { none, indicators, tools };
    for (Open open : {Open::none, Open::indicators, Open::tools}) {
        for (bool dark : {false, true}) {
            // A fresh pane for each picture, so a popover opened in one pass never shows in the
            // next.
            test::SnapshotPane shown(model, vm, dark, {1180, 640});
            ChartPane* pane = shown.pane;
            if (open == Open::indicators)
                pane->toolbar()->setShowIndicators(true);
            if (open == Open::tools)
                pane->toolbar()->setShowTools(true);
            // Lets the opened popover lay itself out and show before the frame is rendered.
            QCoreApplication::processEvents();
            const char* name = open == Open::none ? "legend" : open == Open::indicators ? "indicators" : "tools";
            EXPECT_TRUE(velmo::test::savePicture(velmo::test::renderPicture(shown.frame, Qt::transparent),
                                                 QStringLiteral("chart-toolbar-%1-%2.png")
                                                     .arg(QString::fromLatin1(name), dark ? "dark" : "light")));
        }
    }

    // The screenshot renderer's menus preview, with the pickers showing locked panes.
    IndicatorSettings locked;
    // The indicator set is changed on the same view model, so the preview's pickers reflect these
    // switches.
    locked.rsiOn = locked.macdOn = locked.bbOn = true;
    vm.setIndicators(locked);
    vm.setTool(DrawTool::ray);
    for (bool dark : {false, true}) {
        ChartMenusPreview preview(vm);
        // Snapshot mode and the palette are set on the preview itself before it is shown.
        VLDesign::Env::snapshotMode.set(&preview, true);
        VLDesign::Env::palette.set(&preview, dark ? VLDesign::Theme::dark() : VLDesign::Theme::light());
        preview.resize(680, 500);
        preview.setAttribute(Qt::WA_DontShowOnScreen);
        preview.show();
        EXPECT_TRUE(velmo::test::savePicture(velmo::test::renderPicture(preview, Qt::transparent),
                                             QStringLiteral("chart-menus-%1.png").arg(dark ? "dark" : "light")));
    }
}

} // namespace
} // namespace velmo::chart

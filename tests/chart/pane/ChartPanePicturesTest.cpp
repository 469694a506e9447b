#include "chart/model/ChartViewModel.h"
#include "support/ModelState.h"
#include "chart/pane/ChartMenusPreview.h"
#include "chart/pane/ChartOverlay.h"
#include "chart/pane/ChartPane.h"
#include "chart/pane/ChartToolbar.h"
#include "core/APIClient.h"
#include "core/Defaults.h"
#include "core/ModelTestSupport.h"
#include "core/TerminalModel.h"
#include "design/EnvironmentValues.h"
#include "design/Theme.h"

#include <QDir>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>

namespace velmo::chart {
namespace {

// The toolbar with each popover open, the one-click strip and the legends,
// light and dark at scale 2, for a person to compare with the measurements.
TEST(ChartPanePictures, WritePicturesForAPersonToCheck)
{
    const QString folder = qEnvironmentVariable("VELMO_PNG_DIR");
    if (folder.isEmpty())
        GTEST_SKIP() << "set VELMO_PNG_DIR to write the pictures";
    ASSERT_TRUE(QDir().mkpath(folder));
    const QDir out(folder);

    QTemporaryDir dir;
    Defaults defaults(dir.filePath(QStringLiteral("defaults.json")));
    TerminalModel model(defaults);
    nlohmann::json state = velmo::test::stateJson();
    state["symbols"].push_back(velmo::test::symbolJson("XAUUSD", false));
    velmo::test::install(model, velmo::test::state(state));
    APIClient api(QUrl(QStringLiteral("http://127.0.0.1:9")));
    ChartViewModel vm(defaults);
    vm.configure(QStringLiteral("EURUSD"), Timeframe::h1, api);
    QTRY_VERIFY(!vm.loading());
    std::vector<Candle> bars;
    double close = 1.085;
    for (int i = 0; i < 160; ++i) {
        const double open = close;
        close = open + 0.0006 * std::sin(i * 0.21) + 0.0003 * std::cos(i * 0.73);
        bars.push_back({.t = 1709424000000 + i * 3600000LL, .o = open, .h = std::max(open, close) + 0.0003,
                        .l = std::min(open, close) - 0.0002, .c = close, .v = 1000.0 + i});
    }
    vm.setCandles(bars);
    vm.setBarCount(120);
    IndicatorSettings settings;
    settings.smaOn = settings.bbOn = settings.envOn = settings.rsiOn = settings.volOn = true;
    vm.setIndicators(settings);
    vm.setHiddenIndicators({QStringLiteral("vol")});

    enum class Open { none, indicators, tools };
    for (Open open : {Open::none, Open::indicators, Open::tools}) {
        for (bool dark : {false, true}) {
            QWidget frame;
            VLDesign::Env::snapshotMode.set(&frame, true);
            VLDesign::Env::palette.set(&frame, dark ? VLDesign::Theme::dark() : VLDesign::Theme::light());
            auto* pane = new ChartPane(model, vm, [] {}, &frame);
            pane->setDark(dark);
            frame.resize(1180, 640);
            pane->resize(1180, 640);
            frame.setAttribute(Qt::WA_DontShowOnScreen);
            frame.show();
            if (open == Open::indicators)
                pane->toolbar()->setShowIndicators(true);
            if (open == Open::tools)
                pane->toolbar()->setShowTools(true);
            QCoreApplication::processEvents();
            QImage image(frame.size() * 2, QImage::Format_ARGB32_Premultiplied);
            image.setDevicePixelRatio(2);
            image.fill(Qt::transparent);
            frame.render(&image);
            const char* name = open == Open::none ? "legend" : open == Open::indicators ? "indicators" : "tools";
            EXPECT_TRUE(image.save(out.filePath(QStringLiteral("chart-toolbar-%1-%2.png")
                                                    .arg(QString::fromLatin1(name), dark ? "dark" : "light"))));
        }
    }

    // The screenshot renderer's menus preview, with the pickers showing locked panes.
    IndicatorSettings locked;
    locked.rsiOn = locked.macdOn = locked.bbOn = true;
    vm.setIndicators(locked);
    vm.setTool(DrawTool::ray);
    for (bool dark : {false, true}) {
        ChartMenusPreview preview(vm);
        VLDesign::Env::snapshotMode.set(&preview, true);
        VLDesign::Env::palette.set(&preview, dark ? VLDesign::Theme::dark() : VLDesign::Theme::light());
        preview.resize(680, 500);
        preview.setAttribute(Qt::WA_DontShowOnScreen);
        preview.show();
        QImage image(preview.size() * 2, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(2);
        preview.render(&image);
        EXPECT_TRUE(image.save(out.filePath(QStringLiteral("chart-menus-%1.png").arg(dark ? "dark" : "light"))));
    }
}

} // namespace
} // namespace velmo::chart

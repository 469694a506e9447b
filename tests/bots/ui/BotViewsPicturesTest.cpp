// The bot views painted in light and dark at scales 2 and 1 and written to
// $VELMO_PNG_DIR (bots-*.png) when it is set, so the drawing can be looked at.
#include "BotViewsTestSupport.h"

#include "bots/ui/BotInputField.h"
#include "bots/ui/ConfigureSheet.h"
#include "bots/ui/InstanceDetail.h"
#include "bots/ui/RemovalSheet.h"
#include "bots/ui/WebhookSheet.h"

#include "design/EnvironmentValues.h"
#include "design/Theme.h"
#include "design/VLField.h"
#include "support/Pictures.h"

#include <QLineEdit>

#include <QApplication>
#include <QPainter>
#include <QVBoxLayout>

using namespace velmo;
using namespace velmo::test;
using namespace VLDesign;
using nlohmann::json;

namespace {

// A window-coloured backdrop holding one view at its size, 24 pt in.
class Backdrop : public QWidget {
public:
    // Lays the view out 24 pt in, sets the palette and snapshot mode, sizes the window, then shows
    // it. The view can be a raw new, because the layout reparents it and so the backdrop deletes
    // it on destruction.
    Backdrop(QWidget* view, const Palette& palette, QSize size, bool fitHeight = false)
    {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(24, 24, 24, 24);
        layout->addWidget(view);
        // Set after the view moved in, so every widget inside hears of them.
        Env::palette.set(this, palette);
        Env::snapshotMode.set(this, true);
        // A sheet of wrapping texts is as tall as its width asks, not its plain hint.
        if (fitHeight && view->hasHeightForWidth())
            size.setHeight(view->heightForWidth(size.width()));
        // The 48 adds the 24 pt margin on each side to the view's own size.
        resize(size + QSize(48, 48));
        show();
        // Events are processed so layout and palette changes are done before any picture is taken.
        QApplication::processEvents();
    }

protected:
    // The fill is the palette's window background, which the detail test checks at pixel (4, 4),
    // inside the margin.
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), Env::palette(this).windowBackground()); }
};

QImage picture(QWidget& widget, qreal scale = 2)
{
    // The widget is rendered onto a transparent fill with its window background and children, at
    // scale 2 unless asked otherwise.
    return velmo::test::renderPicture(widget, Qt::transparent, {},
                                      QWidget::DrawWindowBackground | QWidget::DrawChildren, scale);
}

void save(const QImage& image, const QString& name, const Palette& palette)
{
    // Names the file "bots-<name>-light.png" or "bots-<name>-dark.png" and expects the save to
    // report success.
    EXPECT_TRUE(velmo::test::savePicture(
        image, QStringLiteral("bots-%1-%2.png").arg(name, palette.isDark() ? "dark" : "light")));
}

// `widget` at scale 2 and, named with "-1x", at scale 1.
void saveAtBothScales(QWidget& widget, const QString& name, const Palette& palette)
{
    save(picture(widget), name, palette);
    save(picture(widget, 1), name + QStringLiteral("-1x"), palette);
}

// Builds a schema input with every field at a plain default. update then lays extra over it, so an
// extra key replaces its default (for example hasValue true).
json input(const char* name, const char* type, const char* label, json extra = json::object())
{
    json i{{"name", name},        {"type", type},        {"group", "main"},  {"label", label}, {"hint", ""},
           {"required", false},   {"advanced", false},   {"secret", false},  {"hasValue", false}};
    i.update(extra);
    return i;
}

} // namespace

class BotViewsPictures : public BotViewsTest {
protected:
    // Before any view loads, this adds a bool, a select, a secret whose test failed and a lots
    // input to the trend bundle's schema. It also gives inst-1 a long last error, 40 journal lines
    // and three days of stats, so the pictures show wrapping and every state.
    void SetUp() override
    {
        BotViewsTest::SetUp();
        json bots = sim.bots();
        json& inputs = bots["schemas"]["bnd-trend"]["inputs"];
        inputs.push_back(input("hedge", "bool", "Hedge opposite signals",
                               {{"hint", "Opens the other side instead of closing."}, {"value", true}}));
        inputs.push_back(input("mode", "select", "Entry mode",
                               {{"options", json::array({{{"value", "cross"}, {"label", "On the cross"}},
                                                         {{"value", "close"}, {"label", "On bar close"}}})},
                                {"value", "cross"}}));
        inputs.push_back(input("apiKey", "secret", "Signal service key",
                               {{"hasValue", true}, {"testOk", false}, {"testError", "The service said 401."}}));
        inputs.push_back(input("lots", "lots", "Lot size", {{"value", 0.1}}));
        bots["instances"][0]["lastError"] = "Order rejected: market closed for XAUUSD until Monday 00:05";
        bots["journals"]["inst-1"] = json::array();
        const char* levels[] = {"trade", "info", "error", "warn", "ai", "info"};
        for (int i = 40; i >= 1; --i) {
            json line{{"id", i},
                      {"at", "2026-12-01T09:" + std::string(i < 10 ? "0" : "") + std::to_string(i) + ":00Z"},
                      {"level", levels[i % 6]},
                      {"message", i % 7 == 0 ? "Skipped the entry: spread 41 points is above the 30 point "
                                               "limit set for this bot, so no order was sent this bar."
                                             : "Bought 0.10 XAUUSD at 2,341.20 (ticket 88" + std::to_string(i) +
                                                   ")."}};
            if (i % 3 == 0)
                line["line"] = 80 + i;
            bots["journals"]["inst-1"].push_back(line);
        }
        bots["stats"]["inst-1"]["days"] = json::array(
            {{{"day", "2026-12-03"}, {"trades", 1}, {"wins", 1}, {"losses", 0}, {"profit", 1234.5}, {"errors", 0}},
             {{"day", "2026-12-02"}, {"trades", 0}, {"wins", 0}, {"losses", 0}, {"profit", 0}, {"errors", 0}},
             {{"day", "2026-12-01"}, {"trades", 7}, {"wins", 3}, {"losses", 4}, {"profit", -3}, {"errors", 2}}});
        bots["stats"]["inst-1"]["total"]["errors"] = 2;
        sim.setBots(bots);
    }
};

TEST_F(BotViewsPictures, InstanceDetailTabs)
{
    const BotInstanceDetail detail = loadedDetail("inst-1");
    // Waits for the journal to arrive, so the journal pane is not drawn empty.
    ASSERT_TRUE(eventually([&] { return !store->journal().empty(); }));
    for (const Palette& palette : {Theme::light(), Theme::dark()}) {
        SCOPED_TRACE(palette.isDark() ? "dark" : "light");
        auto* view = new InstanceDetail(*model, *store, detail, [] {});
        Backdrop host(view, palette, QSize(720, 440));
        for (InstanceDetail::Pane pane :
             {InstanceDetail::Pane::journal, InstanceDetail::Pane::inputs, InstanceDetail::Pane::performance}) {
            view->setPane(pane);
            QApplication::processEvents();
            const QImage image = picture(host);
            // The corner pixel is inside the margin, so it must show the window background in each
            // pane and palette.
            EXPECT_EQ(image.pixelColor(4, 4), palette.windowBackground());
            saveAtBothScales(host, QStringLiteral("detail-") + InstanceDetail::rawValue(pane), palette);
        }
    }
}

TEST_F(BotViewsPictures, InputsPaneWithARefusedSave)
{
    const BotInstanceDetail detail = loadedDetail("inst-1");
    for (const Palette& palette : {Theme::light(), Theme::dark()}) {
        SCOPED_TRACE(palette.isDark() ? "dark" : "light");
        auto* view = new InstanceDetail(*model, *store, detail, [] {});
        view->setPane(InstanceDetail::Pane::inputs);
        Backdrop host(view, palette, QSize(720, 860));
        // Appends ".5" to the second field's text; the test expects save to refuse it and show a
        // problem in the pane.
        QTest::keyClicks(view->inputFields()[1]->field()->entry(), ".5");
        view->save();
        QApplication::processEvents();
        EXPECT_FALSE(view->inputsProblem().isEmpty());
        save(picture(host), "detail-inputs-refused", palette);
    }
}

TEST_F(BotViewsPictures, Sheets)
{
    // The refresh is awaited first, so the store holds the bundles before the configure sheet is
    // built from them.
    await(store->refresh());
    const BotBundle bundle = BotBundle::fromJson(sim.bots()["bundles"][0]);
    BotRemoval plan = await(transport->removal("bnd-trend"));
    // The plan's positions are replaced with one buy and one sell, so the removal sheet draws its
    // list of open positions.
    plan.openPositions = {{.id = 1, .symbol = "XAUUSD", .side = "buy", .volume = 0.1},
                          {.id = 2, .symbol = "EURUSD", .side = "sell", .volume = 1}};
    for (const Palette& palette : {Theme::light(), Theme::dark()}) {
        SCOPED_TRACE(palette.isDark() ? "dark" : "light");
        {
            // Each sheet lives in its own block, so its host, and with it the sheet, is destroyed
            // before the next one is made.
            auto* sheet = new ConfigureSheet(*model, *store, bundle, [] {});
            await(sheet->load());
            // Passing true asks the backdrop to use heightForWidth, so wrapped texts are not
            // clipped.
            Backdrop host(sheet, palette, sheet->sizeHint(), true);
            saveAtBothScales(host, "configure", palette);
        }
        {
            auto* sheet = new RemovalSheet(plan, [] {}, [] {});
            Backdrop host(sheet, palette, sheet->sizeHint(), true);
            saveAtBothScales(host, "removal", palette);
        }
        {
            // A 72-character token: no slash to break at, so it wraps anywhere.
            auto* sheet = new WebhookSheet(QString::fromStdString(sim.baseUrl()) + "/hooks/inst-1/" +
                                               QString("4f9c2a7d1e6b8c3f0a5d9e2b").repeated(3),
                                           [] {});
            Backdrop host(sheet, palette, sheet->sizeHint(), true);
            saveAtBothScales(host, "webhook", palette);
        }
    }
}

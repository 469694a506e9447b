#include "bots/ui/FilesSheet.h"

#include "BotViewsTestSupport.h"
#include "bots/ui/BotInputField.h"
#include "bots/ui/InstanceDetail.h"
#include "bots/ui/RemovalSheet.h"
#include "design/VLButton.h"
#include "design/VLField.h"
#include "design/VLScroll.h"
#include "design/EnvironmentValues.h"
#include "design/Theme.h"
#include "design/VLSearchField.h"
#include "scripting/VeskLibrary.h"
#include "support/Pictures.h"

#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace velmo::test {
namespace {

class FilesSheetTest : public BotViewsTest {
protected:
    void SetUp() override
    {
        BotViewsTest::SetUp();
        // The sheet hands over the model's transport itself.
        store->setTransport(nullptr);
        vesk = std::make_unique<VeskLibrary>(*defaults);
        host = std::make_unique<QWidget>();
        host->resize(900, 900);
        host->show();
    }

    void TearDown() override
    {
        sheet.reset();
        host.reset();
        settleFor(30);
        vesk.reset();
        BotViewsTest::TearDown();
    }

    FilesSheet& open()
    {
        sheet = std::make_unique<FilesSheet>(*model, *store, [] {}, FilesSheet::Options{.vesk = vesk.get()},
                                             host.get());
        sheet->show();
        return *sheet;
    }

    QUrl file(const char* name, const char* title = "Grid Walker")
    {
        const QString path = dir.filePath(QString::fromLatin1(name));
        QFile out(path);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(QByteArray("bundle:com.example.new:3.1.0:") + title);
        return QUrl::fromLocalFile(path);
    }

    BotBundle listed(const char* id)
    {
        for (const BotBundle& b : store->bundles())
            if (b.id == QLatin1String(id))
                return b;
        ADD_FAILURE() << "no bundle " << id;
        return {};
    }

    // The selected instance's view once the sheet shows it, on the bots tab.
    InstanceDetail* openInstance(FilesSheet& files, const char* id)
    {
        EXPECT_TRUE(eventually([&] { return store->limits().has_value(); }));
        files.setTab(FilesTab::bots);
        store->select(QString::fromLatin1(id));
        EXPECT_TRUE(eventually([&] { return files.instanceDetail() != nullptr; }));
        return files.instanceDetail();
    }

    static VLDesign::VLField* inputField(InstanceDetail& view, const char* name)
    {
        for (BotInputField* field : view.inputFields()) {
            if (field->input().name == QLatin1String(name))
                return field->field();
        }
        ADD_FAILURE() << "no input " << name;
        return nullptr;
    }

    // The simulator serves `count` instances, copies of its first one.
    void serveInstances(int count)
    {
        json bots = sim.bots();
        if (!m_instanceTemplate)
            m_instanceTemplate = bots["instances"].at(0);
        const json& first = *m_instanceTemplate;
        json instances = json::array();
        for (int i = 1; i <= count; ++i) {
            json instance = first;
            instance["id"] = "inst-" + std::to_string(i);
            instance["name"] = "Trend on gold #" + std::to_string(i);
            instance["magic"] = 4200 + i;
            instance["running"] = i % 3 != 0;
            instance["state"] = i % 3 != 0 ? "running" : "stopped";
            instances.push_back(instance);
        }
        bots["instances"] = instances;
        sim.setBots(bots);
    }

    std::optional<json> m_instanceTemplate;
    QTemporaryDir dir;
    std::unique_ptr<VeskLibrary> vesk;
    std::unique_ptr<QWidget> host;
    std::unique_ptr<FilesSheet> sheet;
};

TEST_F(FilesSheetTest, EachShowHandsOverTheTransportAndListensOnce)
{
    EXPECT_FALSE(store->transport());
    FilesSheet& files = open();
    EXPECT_EQ(store->transport(), &model->transport());
    EXPECT_EQ(vesk->transport(), &model->transport());
    ASSERT_TRUE(eventually([&] { return sim.requestCount("/client/bots/stream") == 1; }));
    EXPECT_TRUE(eventually([&] { return !vesk->bundles().empty() && store->limits(); }));
    EXPECT_EQ(files.countText(), QStringLiteral("1 indicator"));
    files.setTab(FilesTab::bots);
    EXPECT_TRUE(files.countText().startsWith(QStringLiteral("2 configured from 1 bot file"))) << files.countText().toStdString();

    files.hide();
    const std::size_t listings = sim.requestCount(kBundles);
    files.show();
    ASSERT_TRUE(eventually([&] { return sim.requestCount(kBundles) > listings; }));
    roundTrip();
    EXPECT_EQ(sim.requestCount("/client/bots/stream"), 1u) << "one event stream for the store's life";
}

TEST_F(FilesSheetTest, ADropInstallsOnlyItsFirstBundleFile)
{
    FilesSheet& files = open();
    ASSERT_TRUE(eventually([&] { return store->limits().has_value(); }));
    settled(kBundles);

    files.dropUrls({file("notes.txt"), file("later.vlb")});
    files.dropUrls({file("bundle.vlb.gz")});
    files.dropUrls({file("plain")});
    settled(kBundles);
    EXPECT_EQ(sim.lastRequest(kBundles)->method, "GET") << "only a first item with a bundle extension installs";
    EXPECT_FALSE(store->notice().has_value());

    files.dropUrls({file("first.VLB", "First"), file("second.vli", "Second"), file("third.vlb", "Third")});
    ASSERT_TRUE(eventually([&] { return store->notice().has_value(); }));
    settled(kBundles);
    EXPECT_EQ(store->notice(), QString("First 3.1.0 installed."));
    EXPECT_EQ(files.outcomeText(), QStringLiteral("First 3.1.0 installed."));
}

TEST_F(FilesSheetTest, AFailedRemovalKeepsTheSettingsAndShowsTheError)
{
    FilesSheet& files = open();
    ASSERT_TRUE(eventually([&] { return !store->bundles().empty(); }));
    vesk->setOn(QStringLiteral("bnd-rsi"), true);
    ASSERT_TRUE(vesk->entries().contains(QStringLiteral("bnd-rsi")));

    failWith("/client/bots/bnd-rsi", 500, "Could not remove.");
    BotRemoval plan;
    plan.bundle = listed("bnd-rsi");
    files.confirmRemoval(plan);
    ASSERT_TRUE(eventually([&] { return files.outcomeText() == QStringLiteral("Could not remove."); }));
    settled("/client/bots/bnd-rsi");
    EXPECT_TRUE(vesk->entries().contains(QStringLiteral("bnd-rsi"))) << "settings kept after a failed removal";

    sim.clearFaults();
    files.confirmRemoval(plan);
    ASSERT_TRUE(eventually([&] { return !vesk->entries().contains(QStringLiteral("bnd-rsi")); }));
    EXPECT_FALSE(files.outcomeText().isEmpty());
}

TEST_F(FilesSheetTest, DeleteOpensItsSheetOnlyOnceThePlanArrives)
{
    FilesSheet& files = open();
    ASSERT_TRUE(eventually([&] { return !store->bundles().empty(); }));

    failWith("/client/bots/bnd-trend/removal", 500);
    files.askToRemove(listed("bnd-trend"));
    settled("/client/bots/bnd-trend/removal");
    EXPECT_FALSE(files.dependentSheet()) << "no plan, no sheet";

    sim.clearFaults();
    sim::Fault slow;
    slow.delayMs = 150;
    sim.setFault("/client/bots/bnd-trend/removal", slow);
    files.askToRemove(listed("bnd-trend"));
    EXPECT_FALSE(files.dependentSheet());
    ASSERT_TRUE(eventually([&] { return files.dependentSheet() != nullptr; }));
    EXPECT_TRUE(qobject_cast<RemovalSheet*>(files.dependentSheet()));
}

TEST_F(FilesSheetTest, TypingFastListsForTheLatestSearch)
{
    FilesSheet& files = open();
    ASSERT_TRUE(eventually([&] { return store->limits().has_value(); }));
    files.setTab(FilesTab::bots);
    VLDesign::VLSearchField* field = files.searchField(FilesTab::bots);
    ASSERT_TRUE(field && field->entry());
    sim::Fault slow;
    slow.delayMs = 80;
    sim.setFault(kBundles, slow);
    QTest::keyClicks(field->entry(), QStringLiteral("zzz"));
    EXPECT_EQ(store->search(), QStringLiteral("zzz"));
    ASSERT_TRUE(eventually([&] {
        const auto last = sim.lastRequest(kBundles);
        return last && last->query.find("zzz") != std::string::npos;
    }));
    settled(kBundles);
    EXPECT_TRUE(files.findChildren<QWidget*>().size() > 0);
    EXPECT_LE(sim.requestCount(kBundles), 6u) << "one listing in flight at a time";
}


// The store reloads the selected instance every period (shortened here) and
// writes its detail each time: the view, its tab, its filter and what the
// trader typed all stay.
TEST_F(FilesSheetTest, TheInstanceViewKeepsItsStateAcrossReloads)
{
    FilesSheet& files = open();
    QPointer<InstanceDetail> view = openInstance(files, "inst-1");
    ASSERT_TRUE(view);
    view->setPane(InstanceDetail::Pane::inputs);
    view->setLevel(QStringLiteral("trade"));
    VLDesign::VLField* fast = inputField(*view, "fast");
    ASSERT_TRUE(fast && fast->entry());
    fast->entry()->clear();
    QTest::keyClicks(fast->entry(), QStringLiteral("20"));

    QSignalSpy reloads(store.get(), &BotsStore::detailChanged);
    const std::size_t loads = sim.requestCount("GET", "/client/bot-instances/inst-1");
    ASSERT_TRUE(eventually([&] {
        return reloads.size() >= 2 && sim.requestCount("GET", "/client/bot-instances/inst-1") >= loads + 2;
    }));
    QCoreApplication::processEvents(); // the sheet's queued update

    ASSERT_TRUE(view) << "the view was thrown away";
    EXPECT_EQ(files.instanceDetail(), view.data());
    EXPECT_EQ(view->pane(), InstanceDetail::Pane::inputs);
    EXPECT_EQ(view->level(), QStringLiteral("trade"));
    EXPECT_EQ(view->edits().values.value("fast"), QStringLiteral("20"));
    EXPECT_EQ(inputField(*view, "fast")->text(), QStringLiteral("20"));
}

// The detail the save returns is written to the store while the refresh
// after it still runs: the same view stays busy, so a second press sends nothing.
TEST_F(FilesSheetTest, SavePressedTwiceSendsOnce)
{
    FilesSheet& files = open();
    QPointer<InstanceDetail> view = openInstance(files, "inst-1");
    ASSERT_TRUE(view);
    view->setPane(InstanceDetail::Pane::inputs);
    VLDesign::VLField* fast = inputField(*view, "fast");
    ASSERT_TRUE(fast && fast->entry());
    QTest::keyClicks(fast->entry(), QStringLiteral("5"));
    sim::Fault slow;
    slow.delayMs = 400;
    sim.setFault(kInstances, slow); // the refresh after the save

    QTest::mouseClick(view->saveButton(), Qt::LeftButton);
    ASSERT_TRUE(eventually([&] { return store->notice() == QStringLiteral("Saved."); }));
    QCoreApplication::processEvents();
    InstanceDetail* shown = files.instanceDetail();
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown, view.data());
    EXPECT_TRUE(shown->saving());
    QTest::mouseClick(shown->saveButton(), Qt::LeftButton);

    ASSERT_TRUE(eventually([&] { return files.instanceDetail() && !files.instanceDetail()->saving(); }));
    settled("/client/bot-instances/inst-1");
    EXPECT_EQ(sim.requestCount("PATCH", "/client/bot-instances/inst-1"), 1u);
}

// Title, note and tabs on top and the footer at the bottom stay where they
// are; only the content between them scrolls, and the sheet stops at 720.
TEST_F(FilesSheetTest, OnlyTheContentScrolls)
{
    serveInstances(40);
    FilesSheet& files = open();
    ASSERT_TRUE(eventually([&] { return store->instances().size() == 40 && store->limits(); }));
    files.setTab(FilesTab::bots);
    // The sheet's hint grows once the new rows have laid out.
    ASSERT_TRUE(eventually([&] { return files.sizeHint().height() == FilesSheet::maximumSheetHeight; }));
    files.resize(files.sizeHint());
    QCoreApplication::processEvents();

    EXPECT_EQ(files.height(), FilesSheet::maximumSheetHeight);
    EXPECT_GE(files.content()->height(), FilesSheet::minimumContentHeight);
    EXPECT_EQ(files.footer()->geometry().bottom(), files.height() - 1) << "the footer ends the sheet";
    EXPECT_EQ(files.tabStrip()->geometry().bottom() + 1, files.content()->parentWidget()->y());
    EXPECT_TRUE(files.footer()->isVisible());
    QScrollArea* area = files.content()->scrollArea();
    ASSERT_TRUE(area);
    ASSERT_GT(area->verticalScrollBar()->maximum(), 0);
    const QRect tabs = files.tabStrip()->geometry(), footer = files.footer()->geometry();
    area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());
    QCoreApplication::processEvents();
    EXPECT_EQ(files.tabStrip()->geometry(), tabs);
    EXPECT_EQ(files.footer()->geometry(), footer);

    // A hairline under the tab strip and one over the footer.
    using namespace VLDesign;
    Env::palette.set(&files, Theme::dark());
    QImage image(files.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    files.render(&image);
    const int x = files.width() / 2;
    for (int y : {tabs.bottom(), footer.top()}) {
        SCOPED_TRACE(y);
        EXPECT_NE(image.pixel(x, y), image.pixel(x, y + (y == tabs.bottom() ? -2 : 2)));
    }
}
} // namespace
} // namespace velmo::test

namespace velmo::test {
namespace {

// Both tabs with the simulator's files, light and dark at scale 2, written to
// $VELMO_PNG_DIR (files-*.png) when it is set.
TEST_F(FilesSheetTest, PicturesOfBothTabs)
{
    using namespace VLDesign;
    for (const Palette& palette : {Theme::light(), Theme::dark()}) {
        SCOPED_TRACE(palette.isDark() ? "dark" : "light");
        auto* files = new FilesSheet(*model, *store, [] {}, FilesSheet::Options{.vesk = vesk.get()});
        QWidget backdrop;
        auto* layout = new QVBoxLayout(&backdrop);
        layout->setContentsMargins(24, 24, 24, 24);
        layout->addWidget(files, 0, Qt::AlignTop);
        layout->addStretch(1);
        Env::palette.set(&backdrop, palette);
        backdrop.resize(FilesSheet::sheetWidth + 48, 900);
        backdrop.show();
        ASSERT_TRUE(eventually([&] { return store->limits() && !vesk->bundles().empty(); }));
        for (FilesTab tab : {FilesTab::indicators, FilesTab::bots}) {
            files->setTab(tab);
            settleFor(50);
            backdrop.resize(backdrop.width(), files->sizeHint().height() + 48);
            QApplication::processEvents();
            velmo::test::writePicture(backdrop, palette,
                                      QStringLiteral("files-%1-%2.png")
                                          .arg(FilesText::rawValue(tab), palette.isDark() ? "dark" : "light"));
        }
    }
}


// The bots tab with 0, 3 and 40 instances, light and dark at scale 2, written
// to $VELMO_PNG_DIR (files-bots-N-*.png) when it is set.
TEST_F(FilesSheetTest, PicturesOfTheBotsTabByInstanceCount)
{
    using namespace VLDesign;
    for (int count : {0, 3, 40}) {
        serveInstances(count);
        for (const Palette& palette : {Theme::light(), Theme::dark()}) {
            SCOPED_TRACE(std::to_string(count) + (palette.isDark() ? " dark" : " light"));
            QWidget backdrop;
            auto* files = new FilesSheet(*model, *store, [] {}, FilesSheet::Options{.vesk = vesk.get()});
            auto* layout = new QVBoxLayout(&backdrop);
            layout->setContentsMargins(24, 24, 24, 24);
            layout->addWidget(files, 0, Qt::AlignTop);
            Env::palette.set(&backdrop, palette);
            backdrop.resize(FilesSheet::sheetWidth + 48, 900);
            backdrop.show();
            files->setTab(FilesTab::bots);
            ASSERT_TRUE(eventually([&] { return store->limits() && int(store->instances().size()) == count; }));
            settleFor(50);
            backdrop.resize(backdrop.width(), files->sizeHint().height() + 48);
            QApplication::processEvents();
            EXPECT_LE(files->height(), FilesSheet::maximumSheetHeight);
            velmo::test::writePicture(
                backdrop, palette,
                QStringLiteral("files-bots-%1-%2.png").arg(count).arg(palette.isDark() ? "dark" : "light"));
        }
    }
}

} // namespace
} // namespace velmo::test

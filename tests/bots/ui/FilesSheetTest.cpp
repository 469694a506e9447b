/*
 * Widget tests for the files sheet: its indicators and bots tabs, the configured-bot rows, the
 * instance view and the sheets it opens over itself, all driven against the platform simulator
 * inherited from BotViewsTest. Each test gets a shown host window and a script library, then opens
 * a sheet with open() or builds one inside a backdrop or scrim of its own. The helpers find rows,
 * buttons and fields by accessible name, title or help text and wait with eventually() until
 * replies land. Tests hold, delay, fail, cut or queue simulator replies to check what the sheet
 * and store do when answers come late, out of order or after the session ends. The last tests
 * check geometry, scrolling and repainting, and render pictures in both palettes.
 */
#include "bots/ui/FilesSheet.h"

#include "BotViewsTestSupport.h"
#include "bots/ui/BotInputField.h"
#include "bots/ui/InstanceDetail.h"
#include "bots/ui/ConfigureSheet.h"
#include "bots/ui/RemovalSheet.h"
#include "bots/ui/WebhookSheet.h"
#include "core/SessionRecords.h"
#include "design/VLIconButton.h"
#include "support/ControlsInside.h"
#include "design/Shadow.h"
#include "design/VLScrim.h"
#include "design/VLButton.h"
#include "design/VLConfirmSheet.h"
#include "design/VLField.h"
#include "design/VLScroll.h"
#include "design/EnvironmentValues.h"
#include "design/Theme.h"
#include "design/VLSearchField.h"
#include "scripting/VeskLibrary.h"
#include "support/Pictures.h"

#include <QAccessible>
#include <QApplication>
#include <QMenu>
#include <QTimer>
#include <QPaintEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace velmo::test {
namespace {

// The fixture gives every test a store with no transport, a script library built from the test
// defaults and a visible 900 by 900 host. Sheets opened through open() are children of that host.
// Members are destroyed in reverse order of declaration, so the sheet goes before the host, the
// library and the temporary directory.
class FilesSheetTest : public BotViewsTest {
protected:
    void SetUp() override
    {
        BotViewsTest::SetUp();
        // The sheet hands over the model's transport itself.
        store->setTransport(nullptr);
        // Each sheet is handed a raw pointer to this library, so it has to live as long as any
        // sheet does. TearDown resets it last for that reason.
        vesk = std::make_unique<VeskLibrary>(*defaults);
        host = std::make_unique<QWidget>();
        host->resize(900, 900);
        // The helpers below only accept widgets where isVisible() is true, and that needs a shown
        // top-level ancestor.
        host->show();
    }

    void TearDown() override
    {
        // The sheet is a Qt child of the host, so the unique_ptr has to delete it first. Deleting
        // the host first would delete the sheet through its parent and leave this pointer
        // dangling.
        sheet.reset();
        host.reset();
        // Lets events and replies still queued from the deleted sheet run while the library they
        // may reach still exists.
        settleFor(30);
        vesk.reset();
        BotViewsTest::TearDown();
    }

    // Assigning to the unique_ptr deletes any sheet a loop case left open before the new one is
    // made. The close callback does nothing, and showing the sheet hands over the transport and
    // starts its reloads.
    FilesSheet& open()
    {
        sheet = std::make_unique<FilesSheet>(*model, *store, [] {}, FilesSheet::Options{.vesk = vesk.get()},
                                             host.get());
        sheet->show();
        return *sheet;
    }

    // Opens the sheet for the first time in the store's life and waits for the
    // reloads that brings: the store's own as the sheet appears, then the one
    // the event stream's first "state" event starts. None is left to land
    // after what the test does next (a reload begun after a failure clears it).
    FilesSheet& openSettled()
    {
        FilesSheet& files = open();
        // Limits requests are counted as the mark of a reload. At least two, with loading over,
        // means both the sheet's reload and the stream's reload have come back.
        EXPECT_TRUE(eventually([&] { return sim.requestCount(kLimits) >= 2 && !store->loading(); }));
        return files;
    }

    // Writes a file with the given name into the fixture's temporary directory: a fixed bundle
    // header followed by `title`. Only the name's extension decides whether a drop installs it;
    // the installed notice then reads the title and the header's version, as "First 3.1.0
    // installed." shows. The result is a local-file URL, the form dropUrls takes.
    QUrl file(const char* name, const char* title = "Grid Walker")
    {
        const QString path = dir.filePath(QString::fromLatin1(name));
        QFile out(path);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(QByteArray("bundle:com.example.new:3.1.0:") + title);
        return QUrl::fromLocalFile(path);
    }

    // Looks up the bundle by id in the store's current list. If it is missing, a non-fatal failure
    // is recorded and an empty bundle comes back, so the test runs on to its own checks.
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
        // Having limits is what these tests treat as the sign that the first load has landed. Only
        // then does the helper switch tabs and select.
        EXPECT_TRUE(eventually([&] { return store->limits().has_value(); }));
        files.setTab(FilesTab::bots);
        store->select(QString::fromLatin1(id));
        // The view appears only once the sheet has built it after the selection, hence the wait.
        // If it never appears, the call returns null with a recorded failure.
        EXPECT_TRUE(eventually([&] { return files.instanceDetail() != nullptr; }));
        return files.instanceDetail();
    }

    static VLDesign::VLField* inputField(InstanceDetail& view, const char* name)
    {
        // Matches on the input's name from the instance's schema, then returns the design field
        // inside the input widget, the one tests type into.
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
        // The template is taken from the first instance on the first call and kept. Later calls,
        // which replace the whole list, therefore copy the fixture's original instance and not an
        // earlier copy.
        if (!m_instanceTemplate)
            m_instanceTemplate = bots["instances"].at(0);
        const json& first = *m_instanceTemplate;
        json instances = json::array();
        // Ids and names run from 1 to count, and magic numbers from 4201 upward. With count 0 the
        // simulator serves an empty list.
        for (int i = 1; i <= count; ++i) {
            json instance = first;
            instance["id"] = "inst-" + std::to_string(i);
            instance["name"] = "Trend on gold #" + std::to_string(i);
            instance["magic"] = 4200 + i;
            // Every third copy is stopped. For 3 instances, i = 1 and 2 give true and i = 3 gives
            // false: #1 and #2 run, #3 is stopped.
            instance["running"] = i % 3 != 0;
            instance["state"] = i % 3 != 0 ? "running" : "stopped";
            instances.push_back(instance);
        }
        bots["instances"] = instances;
        sim.setBots(bots);
    }

    // Selects another instance and waits until the sheet shows its view.
    InstanceDetail* showOther(FilesSheet& files, const char* id)
    {
        store->select(QString::fromLatin1(id));
        // The previous instance's view can still be shown right after the selection changes, so
        // the wait is for a view whose detail carries the new id.
        EXPECT_TRUE(eventually([&] {
            return files.instanceDetail() && files.instanceDetail()->detail().id == QLatin1String(id);
        }));
        return files.instanceDetail();
    }

    static QAbstractButton* filesButton(FilesSheet& files, const char* title)
    {
        // Returns the first visible design button with that exact title, or null. Callers wait on
        // it with eventually or assert on it.
        for (auto* button : files.findChildren<VLDesign::VLButton*>())
            if (button->title() == QLatin1String(title) && button->isVisible())
                return button;
        return nullptr;
    }

    // The painted row of the instance named `name`.
    static QWidget* rowNamed(FilesSheet& files, const char* name)
    {
        // Rows are known by their accessible name. Hidden widgets with the same name are skipped.
        for (QWidget* w : files.findChildren<QWidget*>())
            if (w->accessibleName() == QLatin1String(name) && w->isVisible())
                return w;
        return nullptr;
    }

    // The instance row under the global point `at`.
    QWidget* rowAt(FilesSheet& files, QPoint at)
    {
        // Starts from the deepest widget under the point in host coordinates and walks up toward
        // the sheet. The first ancestor with an accessible name and a height of 44 is taken as the
        // instance row, so a release lands on whichever row is under the pointer at that moment.
        for (QWidget* w = host->childAt(host->mapFromGlobal(at)); w && w != &files; w = w->parentWidget())
            if (!w->accessibleName().isEmpty() && w->height() == 44)
                return w;
        return nullptr;
    }

    // The Start or Stop button of the row named `name`.
    static VLDesign::VLIconButton* rowButton(FilesSheet& files, const char* name)
    {
        QWidget* row = rowNamed(files, name);
        // The Start or Stop icon button is a sibling of the row, under the same parent. The first
        // icon button under that parent is returned, or null while the row is missing.
        return row && row->parentWidget() ? row->parentWidget()->findChild<VLDesign::VLIconButton*>() : nullptr;
    }

    // Whether the simulator runs the instance `id`.
    bool simRunning(const char* id) const
    {
        // Reads the simulator's own record, not the store's, so the answer is the state the
        // platform ended in whatever the screen shows.
        const json bots = sim.bots();
        for (const json& instance : bots["instances"])
            if (instance.value("id", "") == id)
                return instance.value("running", false);
        ADD_FAILURE() << "no instance " << id;
        return false;
    }

    // Opens the menu of the row named `name` from the keyboard.
    static QPointer<QMenu> openRowMenu(FilesSheet& files, const char* name)
    {
        QWidget* row = nullptr;
        // The row is searched again on each poll, because a reload can rebuild the list while the
        // helper waits.
        EXPECT_TRUE(eventually([&] { return (row = rowNamed(files, name)) != nullptr; }));
        if (!row)
            return nullptr;
        row->setFocus();
        // The Menu key goes to the focused row. Tests use it the way a keyboard user would and
        // never right-click.
        QTest::keyClick(row, Qt::Key_Menu);
        EXPECT_TRUE(eventually([] { return qobject_cast<QMenu*>(QApplication::activePopupWidget()) != nullptr; }));
        // Returned as a QPointer so callers can tell when the menu is deleted, for example when
        // the session ends.
        return qobject_cast<QMenu*>(QApplication::activePopupWidget());
    }

    // Empty until the first serveInstances call. It is the instance every later copy is made from.
    std::optional<json> m_instanceTemplate;
    // Holds the files the drop tests write. The directory and its contents are removed with the
    // fixture.
    QTemporaryDir dir;
    std::unique_ptr<VeskLibrary> vesk;
    std::unique_ptr<QWidget> host;
    std::unique_ptr<FilesSheet> sheet;
};

// Showing the sheet hands the model's transport to both the store and the library. The store's
// event stream opens once and stays open across a hide and a second show.
TEST_F(FilesSheetTest, EachShowHandsOverTheTransportAndListensOnce)
{
    EXPECT_FALSE(store->transport());
    FilesSheet& files = open();
    EXPECT_EQ(store->transport(), &model->transport());
    EXPECT_EQ(vesk->transport(), &model->transport());
    ASSERT_TRUE(eventually([&] { return sim.requestCount("/client/bots/stream") == 1; }));
    EXPECT_TRUE(eventually([&] { return !vesk->bundles().empty() && store->limits(); }));
    // Fixture counts: one indicator on the default tab, and two configured instances from one bot
    // bundle on the bots tab.
    EXPECT_EQ(files.countText(), QStringLiteral("1 indicator"));
    files.setTab(FilesTab::bots);
    EXPECT_TRUE(files.countText().startsWith(QStringLiteral("2 configured from 1 bot file"))) << files.countText().toStdString();

    files.hide();
    const std::size_t listings = sim.requestCount(kBundles);
    files.show();
    // A second show reloads the lists, seen as a new bundles listing, but the round trip shows it
    // opens no second stream.
    ASSERT_TRUE(eventually([&] { return sim.requestCount(kBundles) > listings; }));
    roundTrip();
    EXPECT_EQ(sim.requestCount("/client/bots/stream"), 1u) << "one event stream for the store's life";
}

TEST_F(FilesSheetTest, ADropInstallsOnlyItsFirstBundleFile)
{
    FilesSheet& files = open();
    ASSERT_TRUE(eventually([&] { return store->limits().has_value(); }));
    settled(kBundles);

    // Only the first item counts. notes.txt leads this drop, so the .vlb after it is ignored as
    // well.
    files.dropUrls({file("notes.txt"), file("later.vlb")});
    // A compressed name and a name with no extension do not install either. After three drops the
    // last bundles request is still a GET listing, with no upload and no notice.
    files.dropUrls({file("bundle.vlb.gz")});
    files.dropUrls({file("plain")});
    settled(kBundles);
    EXPECT_EQ(sim.lastRequest(kBundles)->method, "GET") << "only a first item with a bundle extension installs";
    EXPECT_FALSE(store->notice().has_value());

    // The first item ends in upper-case .VLB and still installs. The .vli and .vlb after it are
    // ignored, so only the notice for "First" appears.
    files.dropUrls({file("first.VLB", "First"), file("second.vli", "Second"), file("third.vlb", "Third")});
    ASSERT_TRUE(eventually([&] { return store->notice().has_value(); }));
    settled(kBundles);
    EXPECT_EQ(store->notice(), QString("First 3.1.0 installed."));
    EXPECT_EQ(files.outcomeText(), QStringLiteral("First 3.1.0 installed."));
}

TEST_F(FilesSheetTest, AFailedRemovalKeepsTheSettingsAndShowsTheError)
{
    FilesSheet& files = openSettled();
    ASSERT_FALSE(store->bundles().empty());
    // Turning the bundle on creates its settings entry in the library. That entry is what a
    // removal should drop and a failed one should keep.
    vesk->setOn(QStringLiteral("bnd-rsi"), true);
    ASSERT_TRUE(vesk->entries().contains(QStringLiteral("bnd-rsi")));

    // A 500 carrying this message makes the removal fail. The message itself becomes the sheet's
    // outcome line.
    failWith("/client/bots/bnd-rsi", 500, "Could not remove.");
    BotRemoval plan;
    plan.bundle = listed("bnd-rsi");
    files.confirmRemoval(plan);
    ASSERT_TRUE(eventually([&] { return files.outcomeText() == QStringLiteral("Could not remove."); }));
    // Waits until the failed request has finished, so the entry check below is not made
    // mid-request.
    settled("/client/bots/bnd-rsi");
    EXPECT_TRUE(vesk->entries().contains(QStringLiteral("bnd-rsi"))) << "settings kept after a failed removal";

    sim.clearFaults();
    // With faults cleared, the same plan goes through and the library drops the entry.
    files.confirmRemoval(plan);
    ASSERT_TRUE(eventually([&] { return !vesk->entries().contains(QStringLiteral("bnd-rsi")); }));
    EXPECT_FALSE(files.outcomeText().isEmpty());
}

// The red line tells a failure the store still has: once what failed has
// gone through (the store's error cleared), the line goes.
TEST_F(FilesSheetTest, AFailureLineGoesWhenTheStoreErrorClears)
{
    // Each case fails one request and names the outcome line it expects, where empty means any
    // line at all. It then recovers, after which the store error and the line must both be gone.
    const struct {
        const char* name;
        std::function<void(FilesSheet&)> fail;
        QString failure;
        std::function<void(FilesSheet&)> recover;
    } cases[] = {
        {"a refused save, then one that goes through",
         [&](FilesSheet& files) {
             files.setTab(FilesTab::bots);
             ASSERT_TRUE(eventually([&] { return filesButton(files, "Configure") != nullptr; }));
             QTest::mouseClick(filesButton(files, "Configure"), Qt::LeftButton);
             auto* configure = qobject_cast<ConfigureSheet*>(files.dependentSheet());
             ASSERT_TRUE(configure);
             // Save before the inputs arrive only says they are loading: no request, no store error.
             ASSERT_TRUE(eventually([&] { return !configure->schema().empty(); }));
             // The save alone is refused: a reload's list of instances still comes.
             failWith(kInstances, 422, "Instance limit reached for this plan.", "POST");
             configure->save();
         },
         QStringLiteral("Instance limit reached for this plan."),
         [&](FilesSheet& files) {
             auto* configure = qobject_cast<ConfigureSheet*>(files.dependentSheet());
             ASSERT_TRUE(configure);
             // Waits until the refused save is over before clearing the fault and saving again.
             // Success shows as one more instance in the store.
             ASSERT_TRUE(eventually([&] { return !configure->busy(); }));
             sim.clearFaults();
             const std::size_t listed = store->instances().size();
             configure->save();
             ASSERT_TRUE(eventually([&] { return store->instances().size() == listed + 1; }));
         }},
        {"a cut upload, then reloads that succeed",
         [&](FilesSheet& files) {
             sim::Fault cut;
             // The upload's reply is cut after 12 bytes of its head. Its wording is not fixed
             // here, so the case gives an empty failure and only a non-empty line is checked.
             cut.cutHeadAfterBytes = 12;
             cut.method = "POST"; // the upload, not a listing
             sim.setFault(kBundles, cut);
             files.dropUrls({file("cut.vlb")});
         },
         QString(),
         [&](FilesSheet&) {
             sim.clearFaults();
             // Two successful reloads after the cut upload. The case then expects the store's
             // error gone.
             await(store->refresh());
             await(store->refresh());
         }},
    };
    // The first appearance, with the extra reload from the stream's first state event, is spent
    // here. Each case's open() then brings only the sheet's own reload, which the wait below
    // covers.
    openSettled();
    sheet.reset();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FilesSheet& files = open();
        // The reload the sheet starts as it appears is in too.
        ASSERT_TRUE(eventually([&] { return store->limits().has_value() && !store->loading(); }));
        settled(kBundles);
        c.fail(files);
        ASSERT_TRUE(eventually([&] { return store->error().has_value(); }));
        if (!c.failure.isEmpty()) {
            EXPECT_EQ(files.outcomeText(), c.failure);
        }
        EXPECT_FALSE(files.outcomeText().isEmpty()) << "the failure is told";
        c.recover(files);
        settled(kBundles);
        EXPECT_FALSE(store->error());
        EXPECT_EQ(files.outcomeText(), QString()) << "no failure line once it went through";
        // Each case ends with its sheet deleted and a short settle, so nothing it started reaches
        // the next case's sheet.
        sheet.reset();
        settleFor(30);
    }
}

TEST_F(FilesSheetTest, DeleteOpensItsSheetOnlyOnceThePlanArrives)
{
    FilesSheet& files = open();
    ASSERT_TRUE(eventually([&] { return !store->bundles().empty(); }));

    // The removal plan is fetched before any sheet opens. A failed fetch must leave no dependent
    // sheet.
    failWith("/client/bots/bnd-trend/removal", 500);
    files.askToRemove(listed("bnd-trend"));
    settled("/client/bots/bnd-trend/removal");
    EXPECT_FALSE(files.dependentSheet()) << "no plan, no sheet";

    sim.clearFaults();
    sim::Fault slow;
    slow.delayMs = 150;
    // With the plan delayed by 150 ms, the sheet is not there straight after the request. It
    // appears only once the reply arrives.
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
    // Every bundles listing is delayed by 80 ms, so the three keystrokes below come while a
    // listing is still in flight.
    sim.setFault(kBundles, slow);
    QTest::keyClicks(field->entry(), QStringLiteral("zzz"));
    // The store's search is set as the text is typed, before any listing answers.
    EXPECT_EQ(store->search(), QStringLiteral("zzz"));
    ASSERT_TRUE(eventually([&] {
        const auto last = sim.lastRequest(kBundles);
        // Some listing must eventually carry the whole search text in its query.
        return last && last->query.find("zzz") != std::string::npos;
    }));
    settled(kBundles);
    EXPECT_TRUE(files.findChildren<QWidget*>().size() > 0);
    // The count includes every bundles listing since the fixture started, the sheet's opening ones
    // included.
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
    // The inputs pane, the trade filter and a typed value are set before the reloads. The test
    // then checks they all survive them.
    view->setPane(InstanceDetail::Pane::inputs);
    view->setLevel(QStringLiteral("trade"));
    VLDesign::VLField* fast = inputField(*view, "fast");
    ASSERT_TRUE(fast && fast->entry());
    fast->entry()->clear();
    QTest::keyClicks(fast->entry(), QStringLiteral("20"));

    // Counts detail writes from here on. Two writes together with two more GETs of the instance
    // mean at least two full reloads landed after the edits.
    QSignalSpy reloads(store.get(), &BotsStore::detailChanged);
    const std::size_t loads = sim.requestCount("GET", "/client/bot-instances/inst-1");
    ASSERT_TRUE(eventually([&] {
        return reloads.size() >= 2 && sim.requestCount("GET", "/client/bot-instances/inst-1") >= loads + 2;
    }));
    QCoreApplication::processEvents(); // the sheet's queued update

    // The QPointer becomes null if the reload deleted the view. The checks after it also need the
    // same widget to be shown with its pane, filter and field text intact.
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
    // The 400 ms delay keeps the list refresh that follows the save running after the save's own
    // reply has arrived.
    sim.setFault(kInstances, slow); // the refresh after the save

    QTest::mouseClick(view->saveButton(), Qt::LeftButton);
    // "Saved." comes from the PATCH reply. At this point the slow listing is still on its way.
    ASSERT_TRUE(eventually([&] { return store->notice() == QStringLiteral("Saved."); }));
    QCoreApplication::processEvents();
    InstanceDetail* shown = files.instanceDetail();
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown, view.data());
    // The view is still marked as saving, so the second click below must not send another PATCH.
    EXPECT_TRUE(shown->saving());
    QTest::mouseClick(shown->saveButton(), Qt::LeftButton);

    ASSERT_TRUE(eventually([&] { return files.instanceDetail() && !files.instanceDetail()->saving(); }));
    settled("/client/bot-instances/inst-1");
    // Exactly one PATCH, counted after the instance path has settled.
    EXPECT_EQ(sim.requestCount("PATCH", "/client/bot-instances/inst-1"), 1u);
}

// A reply that comes back after the trader moved on acts on nothing the
// trader did not ask it for: it shows no other instance's secrets, closes no
// sheet opened meanwhile and tears down no other instance's view.
TEST_F(FilesSheetTest, ALateBotsReplyLeavesWhatTheTraderDidMeanwhile)
{
    // Each case opens a view or tab, holds the replies of one path, sends a request there, does
    // something else meanwhile, then releases the reply and checks what it left alone.
    struct Case {
        const char* name;
        std::string method;
        std::string held; // the path whose reply waits
        std::function<void(FilesSheet&)> setup;
        std::function<void(FilesSheet&)> send;
        std::function<void(FilesSheet&)> meanwhile;
        std::function<void(FilesSheet&)> check;
    };
    // These two are shared by the case lambdas. They are cleared at the start of each case.
    QPointer<QWidget> opened;
    QPointer<InstanceDetail> other;
    const Case cases[] = {
        {"webhook of an instance no longer shown", "POST", "/client/bot-instances/inst-1/webhook",
         [&](FilesSheet& files) { ASSERT_TRUE(openInstance(files, "inst-1")); },
         [&](FilesSheet& files) { QTest::mouseClick(files.instanceDetail()->webhookButton(), Qt::LeftButton); },
         [&](FilesSheet& files) { other = showOther(files, "inst-2"); },
         [&](FilesSheet& files) {
             EXPECT_FALSE(files.dependentSheet()) << "no webhook sheet over another instance";
             EXPECT_TRUE(host->findChildren<WebhookSheet*>().isEmpty());
             EXPECT_EQ(files.instanceDetail(), other.data());
         }},
        {"removal plan after another sheet opened", "GET", "/client/bots/bnd-trend/removal",
         [&](FilesSheet& files) { files.setTab(FilesTab::bots); },
         [&](FilesSheet& files) { files.askToRemove(listed("bnd-trend")); },
         [&](FilesSheet& files) {
             ASSERT_TRUE(eventually([&] { return filesButton(files, "Configure") != nullptr; }));
             QTest::mouseClick(filesButton(files, "Configure"), Qt::LeftButton);
             opened = files.dependentSheet();
             ASSERT_TRUE(qobject_cast<ConfigureSheet*>(opened.data()));
         },
         [&](FilesSheet& files) {
             ASSERT_TRUE(opened) << "the configure sheet was closed";
             EXPECT_EQ(files.dependentSheet(), opened.data());
             ASSERT_TRUE(VLDesign::VLScrim::of(opened));
             EXPECT_FALSE(VLDesign::VLScrim::of(opened)->isDismissing());
             EXPECT_TRUE(host->findChildren<RemovalSheet*>().isEmpty());
         }},
        {"save of an instance no longer shown", "PATCH", "/client/bot-instances/inst-1",
         [&](FilesSheet& files) {
             InstanceDetail* view = openInstance(files, "inst-1");
             ASSERT_TRUE(view);
             view->setPane(InstanceDetail::Pane::inputs);
             QTest::keyClicks(inputField(*view, "fast")->entry(), QStringLiteral("5"));
         },
         [&](FilesSheet& files) { QTest::mouseClick(files.instanceDetail()->saveButton(), Qt::LeftButton); },
         [&](FilesSheet& files) {
             other = showOther(files, "inst-2");
             ASSERT_TRUE(other);
             other->setPane(InstanceDetail::Pane::inputs);
             other->setLevel(QStringLiteral("trade"));
             QTest::keyClicks(inputField(*other, "fast")->entry(), QStringLiteral("7"));
         },
         [&](FilesSheet& files) {
             ASSERT_TRUE(other) << "the other instance's view was torn down";
             EXPECT_EQ(files.instanceDetail(), other.data());
             ASSERT_TRUE(store->detail());
             EXPECT_EQ(store->detail()->id, QStringLiteral("inst-2"));
             EXPECT_EQ(other->pane(), InstanceDetail::Pane::inputs);
             EXPECT_EQ(other->level(), QStringLiteral("trade"));
             EXPECT_TRUE(other->edits().values.value("fast").endsWith(QStringLiteral("7")));
             EXPECT_EQ(store->notice(), QStringLiteral("Saved.")) << "the save itself landed";
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        opened = nullptr;
        other = nullptr;
        // Each case starts with nothing selected, so setup begins from the list.
        store->select(std::nullopt);
        FilesSheet& files = open();
        ASSERT_TRUE(eventually([&] { return store->limits() && !store->bundles().empty(); }));
        ASSERT_NO_FATAL_FAILURE(c.setup(files));
        const std::size_t before = sim.requestCount(c.method, c.held);
        // Replies on the held path wait from here until they are released, while requests still
        // reach the simulator.
        sim.holdReplies(c.held);
        ASSERT_NO_FATAL_FAILURE(c.send(files));
        // Waits until the request is at the simulator, so the meanwhile step really comes between
        // sending and answering.
        ASSERT_TRUE(eventually([&] { return sim.requestCount(c.method, c.held) == before + 1; }));
        ASSERT_NO_FATAL_FAILURE(c.meanwhile(files));
        // Listings are counted before the release, so the save case can see the reload that its
        // reply starts.
        const std::size_t listings = sim.requestCount(kInstances);
        sim.releaseReplies(c.held);
        settled(c.held);
        if (c.method == "PATCH") {
            ASSERT_TRUE(eventually([&] { return sim.requestCount(kInstances) > listings; }))
                << "the lists are reloaded after the save";
        }
        // Runs the sheet's queued update from the late reply before the checks look at the screen.
        QCoreApplication::processEvents();
        c.check(files);
        sheet.reset();
        settleFor(20);
    }
}

// A row selects only when released over the same instance it was pressed on;
// the list built again under a held button (a row removed, one inserted
// above, the rows reordered) selects nothing.
// A configured bot's row by keys: a Tab stop read as one item, Down moves to
// the next row, the Menu key opens its menu, Return selects it; the keyboard
// follows into the instance view and back into the list, never dropped.
TEST_F(FilesSheetTest, AConfiguredBotsRowWorksByKeys)
{
    // Three instances. The host is activated because key focus and Tab only move inside the active
    // window.
    serveInstances(3);
    store->select(std::nullopt);
    host->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(host.get()));
    FilesSheet& files = open();
    files.setTab(FilesTab::bots);
    ASSERT_TRUE(eventually([&] { return rowNamed(files, "Trend on gold #2") != nullptr; }));
    // A round trip and an event pass let the sheet's queued update after the listing finish
    // building the rows.
    roundTrip();
    QCoreApplication::processEvents();

    // Tab reaches the row.
    QWidget* first = rowNamed(files, "Trend on gold #1");
    files.setFocus(Qt::TabFocusReason);
    // Tab at most 20 times until the first row has focus. The assert below fails if Tab never
    // reaches it.
    for (int i = 0; i < 20 && QApplication::focusWidget() != first; ++i)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), first);
    // Assistive technology must read the row as one list item carrying the bot's name.
    QAccessibleInterface* read = QAccessible::queryAccessibleInterface(first);
    EXPECT_EQ(read->role(), QAccessible::ListItem);
    EXPECT_EQ(read->text(QAccessible::Name), "Trend on gold #1");
    for (const auto& [scheme, palette] : {std::pair{"light", VLDesign::Theme::light()}, {"dark", VLDesign::Theme::dark()}}) {
        VLDesign::Env::palette.set(host.get(), palette);
        velmo::test::writePicture(*host, palette, QStringLiteral("files-bot-row-by-keys-%1.png").arg(scheme));
    }

    QStringList menuTexts;
    // #1 is running, so its menu must offer Stop and then removal. Separators are left out of the
    // comparison.
    QTest::keyClick(first, Qt::Key_Menu);
    ASSERT_TRUE(eventually([] { return qobject_cast<QMenu*>(QApplication::activePopupWidget()) != nullptr; }));
    if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
        for (QAction* action : menu->actions())
            if (!action->isSeparator())
                menuTexts << action->text();
        menu->close();
    }
    EXPECT_EQ(menuTexts, (QStringList{"Stop", "Remove this configuration"}));
    EXPECT_EQ(store->selectedInstance(), std::nullopt) << "the menu selects nothing";
    // Offscreen, nothing gives the window back its activation after a pop-up.
    host->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(host.get()));
    ASSERT_EQ(QApplication::focusWidget(), first) << "the menu leaves the keys on its row";

    // Down moves focus from row #1 to row #2, and Return selects that row's instance, inst-2.
    QTest::keyClick(first, Qt::Key_Down);
    QWidget* second = rowNamed(files, "Trend on gold #2");
    ASSERT_EQ(QApplication::focusWidget(), second);
    QTest::keyClick(second, Qt::Key_Return);
    EXPECT_EQ(store->selectedInstance(), QStringLiteral("inst-2"));
    ASSERT_TRUE(eventually([&] { return files.instanceDetail() != nullptr; }));
    EXPECT_TRUE(eventually([&] {
        return files.instanceDetail() && files.instanceDetail()->isAncestorOf(QApplication::focusWidget());
    })) << "the keyboard follows into the instance view";

    // Clearing the selection brings the list back. Focus must land on a visible widget inside the
    // sheet and not fall out of it.
    store->select(std::nullopt);
    ASSERT_TRUE(eventually([&] { return !files.instanceDetail() && rowNamed(files, "Trend on gold #1"); }));
    EXPECT_TRUE(eventually([&] {
        QWidget* focus = QApplication::focusWidget();
        return focus && files.isAncestorOf(focus) && focus->isVisible();
    })) << "the keyboard stays in the sheet";
}

// The list is rebuilt under a row's open menu (another bot changed state):
// the menu stays, and its Stop still stops the bot it was opened for.
TEST_F(FilesSheetTest, ARowsMenuOutlivesAReloadOfTheList)
{
    // The menu is opened once by the Menu key on #1 and once by Shift+F10 on #2. Both are running,
    // so the first action is Stop.
    serveInstances(3); // #1 and #2 run, #3 is stopped
    store->select(std::nullopt);
    FilesSheet& files = open();
    files.setTab(FilesTab::bots);
    ASSERT_TRUE(eventually([&] { return rowNamed(files, "Trend on gold #2") != nullptr; }));
    roundTrip();
    const struct {
        const char* how;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        const char* row;
        std::string stopPath;
    } ways[] = {
        {"Menu key", Qt::Key_Menu, Qt::NoModifier, "Trend on gold #1", "/client/bot-instances/inst-1/stop"},
        {"Shift+F10", Qt::Key_F10, Qt::ShiftModifier, "Trend on gold #2", "/client/bot-instances/inst-2/stop"},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.how);
        QWidget* row = nullptr;
        ASSERT_TRUE(eventually([&] { return (row = rowNamed(files, way.row)) != nullptr; }));
        row->setFocus();
        QTest::keyClick(row, way.key, way.modifiers);
        ASSERT_TRUE(eventually([] { return qobject_cast<QMenu*>(QApplication::activePopupWidget()) != nullptr; }));
        QPointer<QMenu> menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());

        // Another bot starts or stops: the store reloads and the rows are built anew.
        QPointer<QWidget> before(row);
        json bots = sim.bots();
        // Flips #3, the stopped one, so the refresh serves a different list and the rows are built
        // anew.
        const bool running = !bots["instances"][2]["running"].get<bool>();
        bots["instances"][2]["running"] = running;
        bots["instances"][2]["state"] = running ? "running" : "stopped";
        sim.setBots(bots);
        await(store->refresh());
        // The old row is gone, yet the menu must still exist.
        ASSERT_TRUE(eventually([&] { return before.isNull(); })) << "the row under the menu was rebuilt";
        ASSERT_TRUE(menu);

        // Clears the request counts, so the single stop counted below is the one the surviving
        // menu sent.
        sim.clearRequests();
        menu->actions().front()->trigger();
        menu->close();
        ASSERT_TRUE(eventually([&] { return sim.requestCount(way.stopPath) == 1u; }));
    }
}

// A start on its way: a second press sends nothing more, the row says it is
// starting and already offers Stop, which goes at once.
TEST_F(FilesSheetTest, AStartOnItsWayIsShownAndSentOnce)
{
    serveInstances(3); // #3 is stopped
    store->select(std::nullopt);
    FilesSheet& files = open();
    files.setTab(FilesTab::bots);
    ASSERT_TRUE(eventually([&] { return rowNamed(files, "Trend on gold #3") != nullptr; }));
    roundTrip();
    // Shadows the fixture's rowButton with one bound to #3, the stopped instance.
    const auto rowButton = [&] {
        QWidget* row = rowNamed(files, "Trend on gold #3");
        return row && row->parentWidget() ? row->parentWidget()->findChild<VLDesign::VLIconButton*>() : nullptr;
    };
    VLDesign::VLIconButton* start = nullptr;
    ASSERT_TRUE(eventually([&] { return (start = rowButton()) != nullptr; }));
    EXPECT_EQ(start->help(), "Start");

    const std::string startPath = "/client/bot-instances/inst-3/start";
    // The start's reply is held, so the start stays on its way for the checks below.
    sim.holdReplies(startPath);
    QTest::mouseClick(start, Qt::LeftButton);
    ASSERT_TRUE(eventually([&] { return sim.requestCount(startPath) == 1u; }));
    // The same start issued directly on the store while the first is still in flight. It must add
    // no request.
    store->start(store->instances()[2]); // the menu's Start, pressed as well
    // While the start is on its way, the row already offers Stop.
    ASSERT_TRUE(eventually([&] { return rowButton() && rowButton()->help() == "Stop"; }))
        << "a starting bot can be stopped";
    const BotInstance third = store->instances()[2];
    // The subtitle of a starting bot is the plain subtitle with "Starting… · " in front of it.
    EXPECT_EQ(FilesText::instanceSubtitle(third, store->toggling("inst-3")),
              QString("Starting… · ") + FilesText::instanceSubtitle(third));

    roundTrip();
    EXPECT_EQ(sim.requestCount(startPath), 1u) << "one request per intent";

    // The platform runs the bot already; only its answer is late. Stop waits
    // for that answer, then goes.
    const std::string stopPath = "/client/bot-instances/inst-3/stop";
    VLDesign::VLIconButton* stop = nullptr;
    ASSERT_TRUE(eventually([&] { return (stop = rowButton()) && stop->help() == "Stop"; }));
    QTest::mouseClick(stop, Qt::LeftButton);
    // The press only marks the bot as stopping. No stop request goes while the start still awaits
    // its answer.
    ASSERT_TRUE(eventually([&] { return store->toggling("inst-3") == BotsStore::Toggle::stopping; }));
    roundTrip();
    EXPECT_EQ(sim.requestCount(stopPath), 0u) << "one request on its way per bot";
    // Once the start is answered, the stop goes. The bot ends with one request of each kind,
    // stopped on the platform, and with the stopped outcome line.
    sim.releaseReplies(startPath);
    ASSERT_TRUE(eventually([&] { return !store->toggling("inst-3"); }));
    EXPECT_EQ(sim.requestCount(startPath), 1u);
    EXPECT_EQ(sim.requestCount(stopPath), 1u);
    EXPECT_FALSE(simRunning("inst-3"));
    EXPECT_EQ(files.outcomeText(), "Trend on gold #3 stopped. Its open positions are untouched.");
}

// A platform that answers late and serves the latest request first: whatever
// reached it, a bot ends as the trader's last press asked, Stop All Bots
// included, and the outcome line tells that state once, last.
TEST_F(FilesSheetTest, ABotEndsAsItsLastPressAskedWhateverOrderThePlatformServes)
{
    // Each control is one way to start or stop "Trend on euro" (inst-2), or to stop every bot. A
    // late press is queued by the simulator until the end of the case; any other press is served
    // and allowed to settle.
    enum class Control { rowStart, rowStop, menuStop, viewStart, viewStop, stopAll };
    struct Press {
        Control control;
        bool late; // held by the platform; otherwise served at once and let settle
    };
    struct Case {
        const char* name;
        std::vector<Press> presses;
        bool endsRunning;
        const char* lastLine;
    };
    const char* const stopped = "Trend on euro stopped. Its open positions are untouched.";
    const char* const running = "Trend on euro is running.";
    using C = Control;
    const Case cases[] = {
        {"start, then stop; the stop is served first", {{C::rowStart, true}, {C::rowStop, true}}, false, stopped},
        {"start by the row, stop by its menu", {{C::rowStart, true}, {C::menuStop, true}}, false, stopped},
        {"start, then stop, in the instance view", {{C::viewStart, true}, {C::viewStop, true}}, false, stopped},
        {"start, stop answered late, start",
         {{C::rowStart, false}, {C::rowStop, true}, {C::rowStart, true}},
         true,
         running},
        {"start answered late, then Stop All Bots", {{C::rowStart, true}, {C::stopAll, true}}, false, stopped},
        {"Stop All Bots answered late, then start", {{C::stopAll, true}, {C::rowStart, true}}, true, running},
    };
    // Start and stop paths of inst-2 plus the Stop All Bots path. The row, menu and view controls
    // share the first two.
    const std::string startPath = "/client/bot-instances/inst-2/start";
    const std::string stopPath = "/client/bot-instances/inst-2/stop";
    const std::string stopAllPath = "/client/bots/stop-all";
    // Row, menu and view stops all fall to the default case and map to the one stop path.
    const auto pathOf = [&](Control control) -> const std::string& {
        switch (control) {
        case C::rowStart:
        case C::viewStart: return startPath;
        case C::stopAll: return stopAllPath;
        default: return stopPath;
        }
    };
    const auto press = [&](FilesSheet& files, Control control) {
        switch (control) {
        case C::rowStart:
        case C::rowStop: {
            const char* help = control == C::rowStart ? "Start" : "Stop";
            VLDesign::VLIconButton* button = nullptr;
            // Waits for the row button to show the label this press needs. A previous press may
            // still be flipping it.
            ASSERT_TRUE(eventually([&] {
                return (button = rowButton(files, "Trend on euro")) && button->help() == QLatin1String(help);
            }));
            QTest::mouseClick(button, Qt::LeftButton);
            break;
        }
        case C::menuStop: {
            QPointer<QMenu> menu = openRowMenu(files, "Trend on euro");
            ASSERT_TRUE(menu);
            ASSERT_EQ(menu->actions().front()->text(), "Stop");
            menu->actions().front()->trigger();
            menu->close();
            break;
        }
        case C::viewStart:
        case C::viewStop: {
            const char* title = control == C::viewStart ? "Start" : "Stop";
            ASSERT_TRUE(eventually([&] {
                return files.instanceDetail() && files.instanceDetail()->runButton()
                       && files.instanceDetail()->runButton()->title() == QLatin1String(title);
            }));
            QTest::mouseClick(files.instanceDetail()->runButton(), Qt::LeftButton);
            break;
        }
        // Stop All Bots opens a confirm sheet first. The press only counts once its confirm button
        // is clicked.
        case C::stopAll: {
            QAbstractButton* button = filesButton(files, "Stop All Bots");
            ASSERT_TRUE(button);
            QTest::mouseClick(button, Qt::LeftButton);
            auto* confirm = qobject_cast<VLDesign::VLConfirmSheet*>(files.dependentSheet());
            ASSERT_TRUE(confirm);
            QTest::mouseClick(confirm->confirmButton(), Qt::LeftButton);
            break;
        }
        }
    };
    // The simulator's starting state, restored before every case so each starts from the same
    // running and stopped bots.
    const json fixture = sim.bots();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim.setBots(fixture);
        store->select(std::nullopt);
        store->setNotice(std::nullopt);
        FilesSheet& files = open();
        files.setTab(FilesTab::bots);
        ASSERT_TRUE(eventually([&] { return rowButton(files, "Trend on euro") != nullptr; }));
        // Cases that press in the instance view open inst-2's view before the first press.
        if (c.presses.front().control == C::viewStart) {
            ASSERT_TRUE(openInstance(files, "inst-2"));
        }
        QStringList told;
        // The connection lives as long as this QObject, which ends with the loop iteration. A
        // case's listener never hears the next case.
        QObject context;
        // Records every non-empty notice in order. The check at the end needs the bot's line to
        // appear exactly once.
        QObject::connect(store.get(), &BotsStore::noticeChanged, &context, [&] {
            if (store->notice())
                told << *store->notice();
        });

        std::vector<std::string> held; // the late presses' paths, in the order pressed
        for (const Press& p : c.presses) {
            const std::string& path = pathOf(p.control);
            // Queueing keeps a late press unanswered until it is served explicitly. A press that
            // is not late turns queueing off for its path, so it is answered at once.
            if (p.late)
                sim.queueRequests(path);
            else
                sim.stopQueueing(path);
            // Stop All Bots turns a start on its way into a stop and leaves a bot without one be.
            const std::optional<BotsStore::Toggle> intent =
                p.control == C::rowStart || p.control == C::viewStart ? BotsStore::Toggle::starting
                : p.control != C::stopAll || store->toggling("inst-2")
                    ? std::optional(BotsStore::Toggle::stopping)
                    : std::nullopt;
            ASSERT_NO_FATAL_FAILURE(press(files, p.control));
            ASSERT_TRUE(eventually([&] { return store->toggling("inst-2") == intent; }))
                << "the screen shows the newest intent";
            // While a press is on its way, the open instance view's caption carries the matching
            // "Starting… · " or "Stopping… · " prefix.
            if (InstanceDetail* view = files.instanceDetail(); view && intent) {
                EXPECT_TRUE(view->captionLabel()->text().startsWith(
                    *intent == BotsStore::Toggle::starting ? QStringLiteral("Starting… · ")
                                                           : QStringLiteral("Stopping… · ")));
            }
            roundTrip(); // what the press sent has reached the platform
            if (p.late) {
                held.push_back(path);
            } else {
                // A press served at once must finish, reload included. Its notice and the record
                // are then cleared, so only the late presses decide the final line.
                ASSERT_TRUE(eventually([&] { return !store->toggling("inst-2") && !store->loading(); }));
                store->setNotice(std::nullopt);
                told.clear();
            }
        }
        // The platform serves the latest first, then whatever else comes.
        for (auto path = held.rbegin(); path != held.rend(); ++path)
            sim.serveQueued(*path);
        // Turns queueing off on all three paths, so any request the store sends after the served
        // answers goes straight through.
        for (const std::string& path : {startPath, stopPath, stopAllPath})
            sim.stopQueueing(path);
        // Waits until every path has its answer and inst-2 has nothing on its way. The reload that
        // follows has to end as well.
        ASSERT_TRUE(eventually([&] {
            return answered(startPath) && answered(stopPath) && answered(stopAllPath) && !store->toggling("inst-2");
        }));
        roundTrip();
        ASSERT_TRUE(eventually([&] { return !store->loading(); }));

        EXPECT_EQ(simRunning("inst-2"), c.endsRunning);
        // When the last press is Stop All Bots, the first instance must not be running either.
        if (c.presses.back().control == C::stopAll) {
            EXPECT_FALSE(simRunning("inst-1")) << "no bot runs because of an earlier press";
        }
        EXPECT_EQ(files.outcomeText().toStdString(), c.lastLine);
        // The notices about this bot, joined by '|', must be exactly the expected last line. That
        // means it was told once, and no earlier state was told after it.
        EXPECT_EQ(told.filter(QStringLiteral("Trend on euro")).join(QLatin1Char('|')).toStdString(), c.lastLine)
            << "told once";
        sheet.reset();
        settleFor(20);
    }
}

// A row's menu belongs to the session it was opened in: it closes when the
// session expires or another account signs in, and a choice made as it goes
// sends nothing. So does a Stop All Bots confirmed after the session ended.
TEST_F(FilesSheetTest, WhatWasOpenedForASessionEndsWithIt)
{
    struct Case {
        const char* name;
        std::function<void()> end;
    };
    int accounts = 0;
    const Case cases[] = {
        {"the session expires",
         [&] {
             // Revoking the token makes the model's refresh fail, which signs it out.
             sim.revokeToken(kToken);
             await(model->refresh());
             ASSERT_FALSE(model->api().token()) << "signed out by the refusal";
         }},
        {"another account signs in",
         [&] {
             sim.addToken("tok-other");
             Session other;
             // A fresh login on every call ("7001", then "7002"), so each adoption is a different
             // account.
             other.login = QStringLiteral("700") + QString::number(++accounts);
             model->adopt(other, QStringLiteral("tok-other"), false);
         }},
    };
    const std::string startPath = "/client/bot-instances/inst-2/start";
    const std::string stopAllPath = "/client/bots/stop-all";
    for (const Case& c : cases) {
        for (const bool menuOpen : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (menuOpen ? ", a row's menu open" : ", Stop All Bots to confirm"));
            // Each pass starts signed in with the original token again, since the previous pass
            // ended the session.
            sim.addToken(kToken);
            model->api().setToken(QString::fromLatin1(kToken));
            FilesSheet& files = open();
            files.setTab(FilesTab::bots);
            ASSERT_TRUE(eventually([&] { return rowButton(files, "Trend on euro") != nullptr; }));
            // Counts from before the session ends. After it, neither path may gain a request.
            const std::size_t starts = sim.requestCount(startPath);
            const std::size_t stopAlls = sim.requestCount(stopAllPath);
            if (menuOpen) {
                QPointer<QMenu> menu = openRowMenu(files, "Trend on euro");
                ASSERT_TRUE(menu);
                // inst-2 is stopped here, so its menu leads with Start. The action is kept in a
                // QPointer in case it goes with the menu.
                QPointer<QAction> start = menu->actions().front();
                ASSERT_EQ(start->text(), "Start");
                ASSERT_NO_FATAL_FAILURE(c.end());
                EXPECT_FALSE(menu && menu->isVisible()) << "closed with the session";
                // If the action still exists, it is triggered after the session ended, as if
                // chosen while the menu closed. It must send nothing.
                if (start)
                    start->trigger(); // chosen as it closed
                EXPECT_TRUE(eventually([&] { return menu.isNull(); }));
            } else {
                // Stop All Bots is pressed and its confirm sheet kept open while the session ends.
                // Confirming afterwards must send no stop-all.
                QTest::mouseClick(filesButton(files, "Stop All Bots"), Qt::LeftButton);
                QPointer<VLDesign::VLConfirmSheet> confirm =
                    qobject_cast<VLDesign::VLConfirmSheet*>(files.dependentSheet());
                ASSERT_TRUE(confirm);
                ASSERT_NO_FATAL_FAILURE(c.end());
                if (confirm)
                    QTest::mouseClick(confirm->confirmButton(), Qt::LeftButton);
            }
            // A round trip gives any request sent after the session's end time to reach the
            // simulator before the counts are compared.
            roundTrip();
            EXPECT_EQ(sim.requestCount(startPath), starts);
            EXPECT_EQ(sim.requestCount(stopAllPath), stopAlls);
            sheet.reset();
            settleFor(20);
        }
    }
}

// A bot's name, instrument and last error from the platform, 10,000
// characters each: the rows and the instance view keep every control inside
// the sheet.
TEST_F(FilesSheetTest, LongTextsFromThePlatformStayInTheirBoxes)
{
    serveInstances(2);
    // 5,000 'N', a space and 4,999 'n' make 10,000 characters, with one break point in the middle.
    const std::string longText = std::string(5000, 'N') + " " + std::string(4999, 'n');
    json bots = sim.bots();
    for (json& instance : bots["instances"]) {
        instance["name"] = longText;
        instance["lastError"] = longText;
    }
    sim.setBots(bots);
    FilesSheet& files = open();
    files.setTab(FilesTab::bots);
    // Waits for both instances and a non-empty name, so the long text is actually in the store
    // before the rows are measured.
    ASSERT_TRUE(eventually([&] { return store->instances().size() == 2u && !store->instances()[0].name.isEmpty(); }));
    roundTrip();
    QCoreApplication::processEvents();
    const auto expectInside = [&](const char* where) {
        SCOPED_TRACE(where);
        // Every control found must lie inside the sheet. More than three checked ensures the check
        // did not pass on an empty sheet.
        const velmo::test::ControlsInBox shown = velmo::test::controlsInBox(files, files);
        EXPECT_TRUE(shown.outside.isEmpty()) << shown.outside.join(", ").toStdString();
        EXPECT_GT(shown.checked, 3);
    };
    expectInside("the list");
    ASSERT_TRUE(showOther(files, "inst-1"));
    QCoreApplication::processEvents();
    expectInside("the instance view");
}

TEST_F(FilesSheetTest, ARowReleasedOverAnotherInstanceSelectsNothing)
{
    // Each case presses row #1, optionally changes the served list and reloads, then releases over
    // whichever row now lies under the same point. Only the unchanged list may select inst-1.
    struct Case {
        const char* name;
        std::function<void(json& instances)> change; // none: the list stays
        std::optional<QString> selected;
    };
    const Case cases[] = {
        {"the same row", nullptr, QStringLiteral("inst-1")},
        {"the pressed row removed", [](json& i) { i.erase(i.begin()); }, std::nullopt},
        {"a row inserted above",
         [](json& i) {
             json added = i[0];
             added["id"] = "inst-0";
             added["name"] = "Inserted";
             i.insert(i.begin(), added);
         },
         std::nullopt},
        {"the rows reordered", [](json& i) { std::swap(i[0], i[1]); }, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        serveInstances(3);
        store->select(std::nullopt);
        FilesSheet& files = open();
        files.setTab(FilesTab::bots);
        ASSERT_TRUE(eventually([&] { return store->limits() && store->instances().size() == 3; }));
        ASSERT_TRUE(eventually([&] { return rowNamed(files, "Trend on gold #1") != nullptr; }));
        // The sheet's queued update after the first listing has run.
        roundTrip();
        QCoreApplication::processEvents();
        QPointer<QWidget> pressed = rowNamed(files, "Trend on gold #1");
        // The point is taken 60 pixels in, at mid height, in global coordinates, so the release
        // can target the same spot after the rows are rebuilt.
        const QPoint at = pressed->mapToGlobal(QPoint(60, pressed->height() / 2));
        QTest::mousePress(pressed, Qt::LeftButton, {}, pressed->mapFromGlobal(at));

        if (c.change) {
            json bots = sim.bots();
            c.change(bots["instances"]);
            sim.setBots(bots);
            await(store->refresh());
            // The rows are built again: the pressed one goes, new ones take its place.
            ASSERT_TRUE(eventually([&] { return !pressed && rowAt(files, at) != nullptr; }));
        }
        QWidget* under = rowAt(files, at);
        ASSERT_TRUE(under) << "a row lies under the pointer";
        // For "the pressed row removed", the row now at that point is inst-2. It must not be
        // selected, because it was not the row pressed.
        QTest::mouseRelease(under, Qt::LeftButton, {}, under->mapFromGlobal(at));
        EXPECT_EQ(store->selectedInstance(), c.selected);
        sheet.reset();
        settleFor(20);
    }
}

// Records the regions a widget is asked to paint.
class PaintedRegions : public QObject {
public:
    // Installs itself as the widget's event filter from construction, so every paint event from
    // then on is recorded.
    explicit PaintedRegions(QWidget* widget) { widget->installEventFilter(this); }
    // The union of all regions painted since it was last cleared. The test clears it before each
    // step.
    QRegion painted;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            painted += static_cast<QPaintEvent*>(event)->region();
        // Returning false lets the widget paint as usual. The filter only watches.
        return false;
    }
};

// Presented in the window, the sheet keeps its top edge where it opened while
// its height follows the content, and the dimming comes back over every strip
// the sheet (with its shadow) leaves when it shrinks.
TEST_F(FilesSheetTest, TheSheetHoldsItsTopEdgeAndTheScrimRedimsWhatItLeaves)
{
    host->resize(1000, 1000);
    QCoreApplication::processEvents();
    // Built without a parent and presented over the host by the scrim, the way the application
    // presents it in a window.
    auto* files = new FilesSheet(*model, *store, [] {}, FilesSheet::Options{.vesk = vesk.get()});
    VLDesign::VLScrim* scrim = VLDesign::VLScrim::present(host.get(), files);
    PaintedRegions spy(scrim);
    // The top edge at presentation. Every step must leave it unchanged.
    const int top = files->y();
    ASSERT_TRUE(eventually([&] { return store->limits() && !vesk->bundles().empty(); }));

    // The sheet's rectangle is grown by its shadow margins. The strips a shrinking sheet uncovers
    // then include the shadow it drew.
    const QMargins shadow = VLDesign::shadowMargins(files->shadow()).toMargins();
    InstanceDetail* view = nullptr;
    struct Step {
        const char* name;
        std::function<void()> take;
    } steps[] = {
        {"the bots list", [&] { files->setTab(FilesTab::bots); }},
        {"an instance", [&] { view = openInstance(*files, "inst-1"); }},
        {"its performance", [&] { view->setPane(InstanceDetail::Pane::performance); }},
        {"its journal's errors", [&] {
             view->setPane(InstanceDetail::Pane::journal);
             view->setLevel(QStringLiteral("error"));
         }},
        {"the indicators", [&] {
             files->setTab(FilesTab::indicators);
             store->select(std::nullopt);
         }},
    };
    int shrinks = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        const QRect before = files->geometry();
        spy.painted = {};
        ASSERT_NO_FATAL_FAILURE(step.take());
        roundTrip();
        // Several event passes let the size change, the relayout and the scrim's repaint all run
        // before the geometry is read.
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
        const QRect after = files->geometry();
        EXPECT_EQ(after.top(), top) << "the top edge moved";
        if (after.height() < before.height()) {
            ++shrinks;
            // Strips the sheet used to cover and no longer does, clipped to the scrim. With a top
            // of 100, a height going from 600 to 400 and a 20-pixel bottom shadow, the strip is
            // rows 520 to 719.
            const QRegion left =
                (QRegion(before.marginsAdded(shadow)) - QRegion(after.marginsAdded(shadow))) & scrim->rect();
            EXPECT_EQ(left - spy.painted, QRegion()) << "a strip the sheet left was not painted again";
        }
    }
    // At least one step must shrink the sheet, or the repaint check above never ran.
    EXPECT_GT(shrinks, 0) << "the steps include a smaller sheet";
}

// Title, note and tabs on top and the footer at the bottom stay where they
// are; only the content between them scrolls, and the sheet stops at 720.
TEST_F(FilesSheetTest, OnlyTheContentScrolls)
{
    // Forty instances are more than the sheet can show at its largest height.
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
    // The content's container starts on the pixel row right after the tab strip.
    EXPECT_EQ(files.tabStrip()->geometry().bottom() + 1, files.content()->parentWidget()->y());
    EXPECT_TRUE(files.footer()->isVisible());
    QScrollArea* area = files.content()->scrollArea();
    ASSERT_TRUE(area);
    // The scroll area has somewhere to scroll. Scrolling to the end must leave the tab strip and
    // footer geometry exactly as before.
    ASSERT_GT(area->verticalScrollBar()->maximum(), 0);
    const QRect tabs = files.tabStrip()->geometry(), footer = files.footer()->geometry();
    area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());
    QCoreApplication::processEvents();
    EXPECT_EQ(files.tabStrip()->geometry(), tabs);
    EXPECT_EQ(files.footer()->geometry(), footer);

    // A hairline under the tab strip and one over the footer.
    using namespace VLDesign;
    // Rendered with the dark palette, so the hairlines stand out from the surfaces around them.
    Env::palette.set(&files, Theme::dark());
    QImage image(files.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    files.render(&image);
    const int x = files.width() / 2;
    for (int y : {tabs.bottom(), footer.top()}) {
        SCOPED_TRACE(y);
        // A pixel on the hairline row must differ from one two rows away inside the neighbouring
        // area: above for the tab strip's bottom edge, below for the footer's top edge.
        EXPECT_NE(image.pixel(x, y), image.pixel(x, y + (y == tabs.bottom() ? -2 : 2)));
    }
}
} // namespace
} // namespace velmo::test

namespace velmo::test {
namespace {

// The widget at scale 2 (as `fileName`) and at scale 1 (with "-1x" before
// ".png"), when pictures are wanted.
void writeAtBothScales(QWidget& widget, const VLDesign::Palette& palette, const QString& fileName)
{
    // writePicture produces the scale-2 image under `fileName`. The scale-1 render below is saved
    // under the derived name.
    velmo::test::writePicture(widget, palette, fileName);
    QString single = fileName;
    // Inserts before the last four characters, so "files-bots-dark.png" becomes
    // "files-bots-dark-1x.png". The name therefore has to end in ".png".
    single.insert(single.size() - 4, QStringLiteral("-1x"));
    velmo::test::savePicture(velmo::test::renderPicture(widget, palette.windowBackground(), {},
                                                        QWidget::DrawWindowBackground | QWidget::DrawChildren, 1),
                             single);
}

// Both tabs with the simulator's files, light and dark at scales 2 and 1, written to
// $VELMO_PNG_DIR (files-*.png) when it is set.
TEST_F(FilesSheetTest, PicturesOfBothTabs)
{
    using namespace VLDesign;
    for (const Palette& palette : {Theme::light(), Theme::dark()}) {
        SCOPED_TRACE(palette.isDark() ? "dark" : "light");
        // Made without a parent. The layout below reparents it into the backdrop, which deletes it
        // at the end of the iteration.
        auto* files = new FilesSheet(*model, *store, [] {}, FilesSheet::Options{.vesk = vesk.get()});
        QWidget backdrop;
        auto* layout = new QVBoxLayout(&backdrop);
        // The 24-pixel margins leave room for the sheet's shadow. That is also why the backdrop is
        // 48 pixels wider than the sheet.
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
            // After the tab settles, the backdrop is fitted to the sheet's height hint plus both
            // margins, so the picture has no empty area below.
            backdrop.resize(backdrop.width(), files->sizeHint().height() + 48);
            QApplication::processEvents();
            writeAtBothScales(backdrop, palette,
                                      QStringLiteral("files-%1-%2.png")
                                          .arg(FilesText::rawValue(tab), palette.isDark() ? "dark" : "light"));
        }
    }
}


// The sheet across its views (the bots list, an instance's journal, its
// performance, its journal's errors, the configure sheet over it), presented
// in a window, light and dark at scales 2 and 1, written to $VELMO_PNG_DIR
// (files-view-*.png) when it is set.
TEST_F(FilesSheetTest, PicturesAcrossItsViews)
{
    using namespace VLDesign;
    for (const Palette& palette : {Theme::light(), Theme::dark()}) {
        SCOPED_TRACE(palette.isDark() ? "dark" : "light");
        store->select(std::nullopt);
        QWidget window;
        Env::palette.set(&window, palette);
        window.resize(1000, 860);
        window.show();
        auto* files = new FilesSheet(*model, *store, [] {}, FilesSheet::Options{.vesk = vesk.get()});
        // The scrim presents the sheet over the window, as in the application, so the pictures
        // include the dimming.
        VLScrim::present(&window, files);
        ASSERT_TRUE(eventually([&] { return store->limits() && !vesk->bundles().empty(); }));
        InstanceDetail* view = nullptr;
        // Each picture waits for a round trip and a short settle, so replies and relayout have
        // finished before rendering.
        const auto picture = [&](const char* name) {
            roundTrip();
            settleFor(50);
            writeAtBothScales(
                window, palette,
                QStringLiteral("files-view-%1-%2.png").arg(QLatin1String(name), palette.isDark() ? "dark" : "light"));
        };
        files->setTab(FilesTab::bots);
        picture("list");
        view = openInstance(*files, "inst-1");
        ASSERT_TRUE(view);
        picture("journal");
        view->setPane(InstanceDetail::Pane::performance);
        // The performance pane is pictured only once stats have arrived.
        ASSERT_TRUE(eventually([&] { return store->stats().has_value(); }));
        picture("performance");
        view->setPane(InstanceDetail::Pane::journal);
        view->setLevel(QStringLiteral("error"));
        picture("journal-errors");
        // The selection is cleared so the list's Configure button shows again, and its sheet is
        // pictured over the files sheet.
        store->select(std::nullopt);
        ASSERT_TRUE(eventually([&] { return filesButton(*files, "Configure") != nullptr; }));
        QTest::mouseClick(filesButton(*files, "Configure"), Qt::LeftButton);
        ASSERT_TRUE(eventually([&] { return qobject_cast<ConfigureSheet*>(files->dependentSheet()) != nullptr; }));
        picture("configure");
        // Deletes the scrim presenting this iteration's sheet before the window leaves scope. The
        // settle lets the deletion's events run.
        delete VLScrim::of(files);
        settleFor(20);
    }
}

// The bots tab with 0, 3 and 40 instances, light and dark at scales 2 and 1, written
// to $VELMO_PNG_DIR (files-bots-N-*.png) when it is set.
TEST_F(FilesSheetTest, PicturesOfTheBotsTabByInstanceCount)
{
    using namespace VLDesign;
    // No instances, a few, and more than fit: 40 must still keep the sheet within its maximum
    // height.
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
            // Waits until the store lists exactly the served count, including zero, before the
            // picture is sized and taken.
            ASSERT_TRUE(eventually([&] { return store->limits() && int(store->instances().size()) == count; }));
            settleFor(50);
            backdrop.resize(backdrop.width(), files->sizeHint().height() + 48);
            QApplication::processEvents();
            EXPECT_LE(files->height(), FilesSheet::maximumSheetHeight);
            writeAtBothScales(
                backdrop, palette,
                QStringLiteral("files-bots-%1-%2.png").arg(count).arg(palette.isDark() ? "dark" : "light"));
        }
    }
}

} // namespace
} // namespace velmo::test

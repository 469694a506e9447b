// A press acts on the record pressed: in every table and list with row
// actions, a press, then the list changing under the held pointer, then the
// release at the same spot acts on nothing but the record pressed. The same
// for the keyboard: a key acts on nothing but the record its row was put on,
// and on nothing once that record is gone.
#include "core/ModelTestSupport.h"
#include "support/ModelState.h"
#include "trading/AlertSheets.h"
#include "trading/AlertsTab.h"
#include "trading/HistoryTable.h"
#include "trading/InstrumentGroups.h"
#include "trading/InstrumentList.h"
#include "trading/SymbolPicker.h"
#include "trading/TradeTable.h"
#include "trading/WatchList.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <set>

using namespace velmo;
using namespace velmo::test;
using nlohmann::json;

namespace {

// One view under test: it shows records 1..4 in a given order, says where
// record `id`'s action is, and which records have been acted on.
class Probe {
public:
    virtual ~Probe() = default;
    // Lists the records in `order`, top to bottom (a view that sorts by name
    // shows them sorted).
    virtual void show(const std::vector<int>& order) = 0;
    virtual QWidget* target() = 0;
    virtual QPoint where(int id) = 0;
    virtual std::set<int> acted() = 0;
    // The widget that takes the keys; none for a view without a keyboard row.
    virtual QWidget* keyTarget() { return nullptr; }
    virtual void putKeyboardOn(int id) { Q_UNUSED(id); }
    virtual void press(Qt::Key key) { QTest::keyClick(keyTarget(), key); }
};

// Presses `key` on `target`; a context menu it opens is answered with the
// item `choice` (or dismissed when it has none).
void pressAnsweringMenu(QWidget* target, Qt::Key key, const QString& choice)
{
    QTimer answer;
    answer.setInterval(5);
    QObject::connect(&answer, &QTimer::timeout, &answer, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu)
            return;
        answer.stop();
        for (QAction* action : menu->actions())
            if (action->text() == choice)
                menu->setActiveAction(action);
        if (menu->activeAction())
            QTest::keyClick(menu, Qt::Key_Return);
        else
            menu->close();
    });
    answer.start();
    QTest::keyClick(target, key);
}

json accountWith(const char* list, const std::vector<int>& order, const std::function<json(int, int)>& record)
{
    json state = stateJson();
    state[list] = json::array();
    for (int i = 0; i < int(order.size()); ++i)
        state[list].push_back(record(order[std::size_t(i)], i));
    return state;
}

// Puts `state` on the simulator and into the model at once, as a poll would.
void poll(sim::SimPlatform& sim, TerminalModel& m, const json& state)
{
    sim.setAccountState(state);
    install(m, AccountState::fromJson(state));
}

// The row of the trade table showing position or order `id`.
int tradeRow(TradeTable& table, const TerminalModel& m, bool order, int id)
{
    for (int row = 0; row < 16; ++row) {
        const TradeTable::RowRef ref = table.rowRef(row);
        if (!order && ref.kind == TradeTable::RowRef::Kind::position && ref.index < int(m.positions().size()) &&
            m.positions()[std::size_t(ref.index)].id == id)
            return row;
        if (order && ref.kind == TradeTable::RowRef::Kind::order && ref.index < int(m.pending().size()) &&
            m.pending()[std::size_t(ref.index)].id == id)
            return row;
    }
    return -1;
}

class TradeProbe : public Probe {
public:
    // `button` 0 is Modify, 1 Close (positions) or Cancel (orders).
    TradeProbe(sim::SimPlatform& sim, TerminalModel& m, bool orders, int button)
        : m_sim(sim), m_model(m), m_orders(orders), m_button(button),
          m_table(m, [this](const Position& p) { modify(p.id); }, [this](const PendingOrder& o) { modify(o.id); },
                  tradeColumns())
    {
        m_table.resize(1200, 300);
        m_table.show();
    }
    void show(const std::vector<int>& order) override
    {
        poll(m_sim, m_model, accountWith(m_orders ? "pending" : "positions", order, [this](int id, int) {
                 return m_orders ? pendingJson(id) : positionJson(id, 1.0);
             }));
        m_installsAtShow = m_installs.count();
    }
    QWidget* target() override { return m_table.viewport(); }
    QPoint where(int id) override
    {
        const int row = tradeRow(m_table, m_model, m_orders, id);
        return m_table.buttonRects(row).at(std::size_t(m_button)).center().toPoint();
    }
    QWidget* keyTarget() override { return &m_table; }
    void putKeyboardOn(int id) override { m_table.setCurrentRow(tradeRow(m_table, m_model, m_orders, id)); }
    void press(Qt::Key key) override
    {
        pressAnsweringMenu(&m_table, key, m_button == 0 ? QStringLiteral("Modify\u2026") : QStringLiteral("Close Position"));
    }
    // The records modified, closed or cancelled.
    std::set<int> acted() override
    {
        auto sentNow = [this] {
            std::set<int> sent;
            for (int id = 1; id <= 4; ++id) {
                const std::string path = m_orders ? "/client/pending/" + std::to_string(id)
                                                  : "/client/positions/" + std::to_string(id) + "/close";
                if (m_sim.requestCount(path) > 0)
                    sent.insert(id);
            }
            return sent;
        };
        // A started close travels on the model's own connection, which a
        // round trip on another one does not wait for.
        if (m_started.count() > m_modifyCalls) {
            EXPECT_TRUE(QTest::qWaitFor([&] { return !sentNow().empty(); }, 30000));
        }
        EXPECT_TRUE(roundTrip(m_sim));
        std::set<int> acted = sentNow();
        // The trading reply carries an account state: let it land here, not
        // over the next case's list.
        for (int i = 0; i < 500 && !acted.empty() && m_installs.count() <= m_installsAtShow; ++i)
            QTest::qWait(10);
        acted.insert(m_modified.begin(), m_modified.end());
        return acted;
    }

private:
    void modify(std::int64_t id)
    {
        ++m_modifyCalls;
        m_modified.insert(int(id));
    }

    sim::SimPlatform& m_sim;
    TerminalModel& m_model;
    bool m_orders;
    int m_button;
    std::set<int> m_modified;
    qsizetype m_modifyCalls = 0; // a modify starts an action too
    TradeTable m_table;
    QSignalSpy m_installs{&m_model, &TerminalModel::stateInstalled};
    QSignalSpy m_started{&m_table, &TradeTable::actionStarted};
    qsizetype m_installsAtShow = 0;
};

class HistoryProbe : public Probe {
public:
    HistoryProbe(sim::SimPlatform& sim, TerminalModel& m)
        : m_sim(sim), m_model(m), m_table(m, HistoryRange::all, 0, 0, historyColumns())
    {
        m_table.resize(1200, 300);
        m_table.show();
    }
    void show(const std::vector<int>& order) override
    {
        // Newest first: the first of `order` is the latest deal.
        poll(m_sim, m_model, accountWith("history", order, [](int id, int index) {
                 return json{{"id", id},         {"symbol", "EURUSD"}, {"side", "sell"},   {"volume", 1},
                             {"openPrice", 1.0}, {"closePrice", 1.1},  {"commission", 0}, {"swap", 0},
                             {"pnl", 1},         {"reason", "manual"}, {"closedAt", 1765526400000LL - index * 60000}};
             }));
    }
    QWidget* target() override { return m_table.viewport(); }
    QPoint where(int id) override { return m_table.rowRect(rowOf(id)).center(); }
    QWidget* keyTarget() override { return &m_table; }
    void putKeyboardOn(int id) override { m_table.setCurrentRow(rowOf(id)); }
    void press(Qt::Key key) override { pressAnsweringMenu(&m_table, key, QStringLiteral("Details")); }
    std::set<int> acted() override
    {
        std::set<int> opened;
        if (m_table.openDeal())
            opened.insert(int(m_table.openDeal()->id));
        m_table.closeDetails();
        return opened;
    }

private:
    int rowOf(int id) const
    {
        for (int row = 0; row < int(m_table.entries().size()); ++row)
            if (m_table.entries()[std::size_t(row)].recordId == id)
                return row;
        return -1;
    }

    sim::SimPlatform& m_sim;
    TerminalModel& m_model;
    HistoryTable m_table;
};

json alertAt(int id, int) { return alertJson(id); }

class AlertSheetProbe : public Probe {
public:
    AlertSheetProbe(sim::SimPlatform& sim, TerminalModel& m)
        : m_sim(sim), m_model(m), m_sheet(m, QStringLiteral("EURUSD"), {}, {})
    {
        QObject::connect(m_sheet.rows(), &AlertRowsView::deleteClicked, m_sheet.rows(),
                         [this](const Alert& alert) { m_deleted.insert(int(alert.id)); });
        m_sheet.show();
    }
    void show(const std::vector<int>& order) override { poll(m_sim, m_model, accountWith("alerts", order, alertAt)); }
    QWidget* target() override { return m_sheet.rows(); }
    QPoint where(int id) override
    {
        const auto& alerts = m_sheet.rows()->alerts();
        for (int i = 0; i < int(alerts.size()); ++i)
            if (alerts[std::size_t(i)].id == id)
                return m_sheet.rows()->trashRect(i).center();
        return {};
    }
    std::set<int> acted() override
    {
        // The sheet sends its delete: let it land before the next case counts.
        EXPECT_TRUE(roundTrip(m_sim));
        return m_deleted;
    }

private:
    sim::SimPlatform& m_sim;
    TerminalModel& m_model;
    AlertsListSheet m_sheet;
    std::set<int> m_deleted;
};

class AlertsTabProbe : public Probe {
public:
    AlertsTabProbe(sim::SimPlatform& sim, TerminalModel& m) : m_sim(sim), m_model(m), m_table(m)
    {
        m_table.resize(1000, 300);
        m_table.show();
    }
    void show(const std::vector<int>& order) override { poll(m_sim, m_model, accountWith("alerts", order, alertAt)); }
    QWidget* target() override { return m_table.rows(); }
    QPoint where(int id) override
    {
        for (int i = 0; i < int(m_model.alerts().size()); ++i)
            if (m_model.alerts()[std::size_t(i)].id == id)
                return m_table.deleteRect(i).center().toPoint();
        return {};
    }
    std::set<int> acted() override
    {
        auto sentNow = [this] {
            std::set<int> sent;
            for (int id = 1; id <= 4; ++id)
                if (m_sim.requestCount("DELETE", "/client/alerts/" + std::to_string(id)) > 0)
                    sent.insert(id);
            return sent;
        };
        // The delete travels on the model's own connection: wait for it there.
        if (m_started.count() > 0) {
            EXPECT_TRUE(QTest::qWaitFor([&] { return !sentNow().empty(); }, 30000));
        }
        EXPECT_TRUE(roundTrip(m_sim));
        return sentNow();
    }

private:
    sim::SimPlatform& m_sim;
    TerminalModel& m_model;
    AlertsTable m_table;
    QSignalSpy m_started{&m_table, &AlertsTable::deleteStarted};
};

// Symbols named so that, sorted, 4 comes first.
QString symbolOf(int id) { return QStringLiteral("CHF") + QString::number(id % 4); }
int idOf(const QString& symbol) { const int n = symbol.right(1).toInt(); return n == 0 ? 4 : n; }

std::vector<SymbolSpec> specsOf(const std::vector<int>& order)
{
    std::vector<SymbolSpec> specs;
    for (int id : order)
        specs.push_back(SymbolSpec::fromJson(symbolJson(symbolOf(id).toStdString())));
    return specs;
}

class WatchProbe : public Probe {
public:
    // A model of its own: its list changes whole, as the others' do on a poll,
    // not symbol by symbol.
    explicit WatchProbe(Defaults& defaults) : m_model(defaults), m_list(m_model)
    {
        QObject::connect(&m_list, &WatchList::rowClicked, &m_list,
                         [this](const QString& symbol) { m_clicked.insert(idOf(symbol)); });
        QObject::connect(&m_list, &WatchList::rowMenuRequested, &m_list,
                         [this](const QString& symbol) { m_clicked.insert(idOf(symbol)); });
        m_list.resize(300, 200);
        m_list.show();
    }
    void show(const std::vector<int>& order) override
    {
        TerminalModel::Sample sample;
        for (int id : order)
            sample.watchlist.append(symbolOf(id));
        m_model.fillSample(std::move(sample));
    }
    QWidget* target() override { return &m_list; }
    QPoint where(int id) override
    {
        const int row = int(m_model.watchlist().indexOf(symbolOf(id)));
        return QPoint(30, int(row * WatchList::rowHeight + WatchList::rowHeight / 2));
    }
    std::set<int> acted() override { return m_clicked; }
    QWidget* keyTarget() override { return &m_list; }
    void putKeyboardOn(int id) override
    {
        const int row = int(m_model.watchlist().indexOf(symbolOf(id)));
        QTest::keyClick(&m_list, Qt::Key_Home);
        for (int i = 0; i < row; ++i)
            QTest::keyClick(&m_list, Qt::Key_Down);
    }
    void press(Qt::Key key) override
    {
        if (key != Qt::Key_Menu) {
            QTest::keyClick(&m_list, key);
            return;
        }
        // The desktop turns the Menu key into a context menu event.
        QContextMenuEvent menu(QContextMenuEvent::Keyboard, QPoint(), m_list.mapToGlobal(QPoint()));
        QApplication::sendEvent(&m_list, &menu);
    }

private:
    TerminalModel m_model;
    WatchList m_list;
    std::set<int> m_clicked;
};

class PickerProbe : public Probe {
public:
    PickerProbe()
    {
        QObject::connect(&m_list, &PickerList::toggled, &m_list,
                         [this](const QString& symbol) { m_toggled.insert(idOf(symbol)); });
        m_list.resize(300, 400);
        m_list.show();
    }
    void show(const std::vector<int>& order) override
    {
        m_list.setContent(groupInstruments(specsOf(order), QString()), {});
    }
    QWidget* target() override { return &m_list; }
    QPoint where(int id) override { return m_list.rowRect(symbolOf(id)).center().toPoint(); }
    std::set<int> acted() override { return m_toggled; }

private:
    PickerList m_list;
    std::set<int> m_toggled;
};

class ChooserProbe : public Probe {
public:
    ChooserProbe()
    {
        QObject::connect(&m_list, &InstrumentList::rowClicked, &m_list,
                         [this](const QString& symbol) { m_chosen.insert(idOf(symbol)); });
        m_list.resize(300, 400);
        m_list.show();
    }
    void show(const std::vector<int>& order) override
    {
        m_list.setGroups(groupInstruments(specsOf(order), QString()));
    }
    QWidget* target() override { return &m_list; }
    QPoint where(int id) override { return m_list.rowRect(symbolOf(id)).center().toPoint(); }
    std::set<int> acted() override { return m_chosen; }

private:
    InstrumentList m_list;
    std::set<int> m_chosen;
};

struct View {
    const char* name;
    bool sorted; // the view orders its rows by name
    std::function<std::unique_ptr<Probe>()> make;
    // The keys that act on the keyboard's row.
    std::set<Qt::Key> keys;
};

// Record 2 is pressed in the list 1, 2, 3; then the list becomes `after`.
struct Change {
    const char* name;
    std::vector<int> after;
    std::set<int> acted;
};

const Change changes[] = {
    {"nothing changes", {1, 2, 3}, {2}},
    {"the row above is removed", {2, 3}, {}},
    {"the pressed row is removed", {1, 3}, {}},
    {"a row is inserted above", {1, 4, 2, 3}, {}},
    {"the rows are reordered", {1, 3, 2}, {}},
};

class RowPressTest : public ModelTest {
protected:
    std::vector<View> views(TerminalModel& m)
    {
        return {
            {"trade table, Close", false, [this, &m] { return std::make_unique<TradeProbe>(sim, m, false, 1); },
             {Qt::Key_Return, Qt::Key_Delete, Qt::Key_Menu}},
            {"trade table, Modify", false, [this, &m] { return std::make_unique<TradeProbe>(sim, m, false, 0); },
             {Qt::Key_Return, Qt::Key_Delete, Qt::Key_Menu}},
            {"trade table, Cancel", false, [this, &m] { return std::make_unique<TradeProbe>(sim, m, true, 1); },
             {Qt::Key_Return, Qt::Key_Delete}},
            {"trade table, Modify order", false, [this, &m] { return std::make_unique<TradeProbe>(sim, m, true, 0); },
             {Qt::Key_Return, Qt::Key_Delete}},
            {"history table", false, [this, &m] { return std::make_unique<HistoryProbe>(sim, m); },
             {Qt::Key_Return, Qt::Key_Menu}},
            {"alerts sheet trash", false, [this, &m] { return std::make_unique<AlertSheetProbe>(sim, m); }, {}},
            {"alerts tab Delete", false, [this, &m] { return std::make_unique<AlertsTabProbe>(sim, m); }, {}},
            {"market watch", false, [this] { return std::make_unique<WatchProbe>(*defaults); },
             {Qt::Key_Return, Qt::Key_Space, Qt::Key_Menu}},
            {"symbol picker", true, [] { return std::make_unique<PickerProbe>(); }, {}},
            {"instrument chooser", true, [] { return std::make_unique<ChooserProbe>(); }, {}},
        };
    }
};

} // namespace

TEST_F(RowPressTest, AReleaseActsOnlyOnTheRecordPressed)
{
    // No poll of its own: the test is the poll.
    TerminalModel& m = signedInModel(3600000);
    await(m.refresh());

    for (const View& view : views(m)) {
        for (const Change& change : changes) {
            if (view.sorted && change.after == std::vector<int>{1, 3, 2})
                continue; // sorted by name: the order cannot change
            SCOPED_TRACE(std::string(view.name) + ": " + change.name);
            sim.clearRequests();
            const std::unique_ptr<Probe> probe = view.make();
            probe->show({1, 2, 3});
            QCoreApplication::processEvents();
            const QPoint at = probe->where(2);
            ASSERT_FALSE(at.isNull());
            QTest::mousePress(probe->target(), Qt::LeftButton, {}, at);
            probe->show(change.after);
            QCoreApplication::processEvents();
            QTest::mouseRelease(probe->target(), Qt::LeftButton, {}, at);
            EXPECT_EQ(probe->acted(), change.acted);
        }
    }
}

TEST_F(RowPressTest, AKeyActsOnlyOnTheRecordItsRowWasPutOn)
{
    TerminalModel& m = signedInModel(3600000);
    await(m.refresh());

    const struct {
        const char* name;
        Qt::Key key;
    } keys[] = {{"Delete", Qt::Key_Delete}, {"Return", Qt::Key_Return}, {"Space", Qt::Key_Space}, {"Menu", Qt::Key_Menu}};
    for (const View& view : views(m)) {
        for (const Change& change : changes) {
            for (const auto& key : keys) {
                SCOPED_TRACE(std::string(view.name) + ": " + change.name + ", " + key.name);
                sim.clearRequests();
                const std::unique_ptr<Probe> probe = view.make();
                if (!probe->keyTarget())
                    break; // no keyboard row
                probe->show({1, 2, 3});
                QCoreApplication::processEvents();
                probe->putKeyboardOn(2);
                probe->show(change.after);
                QCoreApplication::processEvents();
                probe->press(key.key);
                // The row follows its record wherever it moved; with the record gone there is none.
                const bool listed = std::count(change.after.begin(), change.after.end(), 2) > 0;
                EXPECT_EQ(probe->acted(), listed && view.keys.count(key.key) ? std::set<int>{2} : std::set<int>{});
            }
        }
    }
}

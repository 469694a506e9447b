// A press acts on the record pressed: in every table and list with row
// actions, a press, then the list changing under the held pointer, then the
// release at the same spot acts on nothing but the record pressed.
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

#include <QSignalSpy>
#include <QTest>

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
};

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
          m_table(m, [this](const Position& p) { m_modified.insert(int(p.id)); },
                  [this](const PendingOrder& o) { m_modified.insert(int(o.id)); }, tradeColumns())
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
    std::set<int> acted() override
    {
        if (m_button == 0) {
            EXPECT_TRUE(roundTrip(m_sim));
            return m_modified;
        }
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
        // A started action travels on the model's own connection, which a
        // round trip on another one does not wait for.
        if (m_started.count() > 0) {
            EXPECT_TRUE(QTest::qWaitFor([&] { return !sentNow().empty(); }, 5000));
        }
        EXPECT_TRUE(roundTrip(m_sim));
        const std::set<int> sent = sentNow();
        // The trading reply carries an account state: let it land here, not
        // over the next case's list.
        for (int i = 0; i < 500 && !sent.empty() && m_installs.count() <= m_installsAtShow; ++i)
            QTest::qWait(10);
        return sent;
    }

private:
    sim::SimPlatform& m_sim;
    TerminalModel& m_model;
    bool m_orders;
    int m_button;
    std::set<int> m_modified;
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
    QPoint where(int id) override
    {
        for (int row = 0; row < int(m_table.entries().size()); ++row)
            if (m_table.entries()[std::size_t(row)].recordId == id)
                return m_table.rowRect(row).center();
        return {};
    }
    std::set<int> acted() override
    {
        std::set<int> opened;
        if (m_table.openDeal())
            opened.insert(int(m_table.openDeal()->id));
        m_table.closeDetails();
        return opened;
    }

private:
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
            EXPECT_TRUE(QTest::qWaitFor([&] { return !sentNow().empty(); }, 5000));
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
    explicit WatchProbe(TerminalModel& m) : m_model(m), m_list(m)
    {
        QObject::connect(&m_list, &WatchList::rowClicked, &m_list,
                         [this](const QString& symbol) { m_clicked.insert(idOf(symbol)); });
        m_list.resize(300, 200);
        m_list.show();
    }
    void show(const std::vector<int>& order) override
    {
        QStringList symbols;
        for (int id : order)
            symbols.append(symbolOf(id));
        replaceWatchlist(m_model, symbols);
    }
    QWidget* target() override { return &m_list; }
    QPoint where(int id) override
    {
        const int row = int(m_model.watchlist().indexOf(symbolOf(id)));
        return QPoint(30, int(row * WatchList::rowHeight + WatchList::rowHeight / 2));
    }
    std::set<int> acted() override { return m_clicked; }

private:
    TerminalModel& m_model;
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

class RowPressTest : public ModelTest {};

} // namespace

TEST_F(RowPressTest, AReleaseActsOnlyOnTheRecordPressed)
{
    // No poll of its own: the test is the poll.
    TerminalModel& m = signedInModel(3600000);
    await(m.refresh());

    const struct {
        const char* name;
        bool sorted; // the view orders its rows by name
        std::function<std::unique_ptr<Probe>()> make;
    } views[] = {
        {"trade table, Close", false, [&] { return std::make_unique<TradeProbe>(sim, m, false, 1); }},
        {"trade table, Modify", false, [&] { return std::make_unique<TradeProbe>(sim, m, false, 0); }},
        {"trade table, Cancel", false, [&] { return std::make_unique<TradeProbe>(sim, m, true, 1); }},
        {"trade table, Modify order", false, [&] { return std::make_unique<TradeProbe>(sim, m, true, 0); }},
        {"history table", false, [&] { return std::make_unique<HistoryProbe>(sim, m); }},
        {"alerts sheet trash", false, [&] { return std::make_unique<AlertSheetProbe>(sim, m); }},
        {"alerts tab Delete", false, [&] { return std::make_unique<AlertsTabProbe>(sim, m); }},
        {"market watch", false, [&] { return std::make_unique<WatchProbe>(m); }},
        {"symbol picker", true, [] { return std::make_unique<PickerProbe>(); }},
        {"instrument chooser", true, [] { return std::make_unique<ChooserProbe>(); }},
    };
    // Record 2 is pressed in the list 1, 2, 3; then the list becomes `after`.
    const struct {
        const char* name;
        std::vector<int> after;
        std::set<int> acted;
    } changes[] = {
        {"nothing changes", {1, 2, 3}, {2}},
        {"the row above is removed", {2, 3}, {}},
        {"the pressed row is removed", {1, 3}, {}},
        {"a row is inserted above", {1, 4, 2, 3}, {}},
        {"the rows are reordered", {1, 3, 2}, {}},
    };
    for (const auto& view : views) {
        for (const auto& change : changes) {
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

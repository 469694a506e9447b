// Id-keyed list changes: the diff itself, the model reporting them on a poll
// and the row model that turns them into row signals.
#include "core/ListChange.h"
#include "core/ListRowsModel.h"
#include "ModelTestSupport.h"

#include <QSignalSpy>

namespace velmo::test {
namespace {

// id keys the diff; value makes an item with the same id count as changed, because the defaulted
// == compares both fields.
struct Item {
    int id;
    int value;
    bool operator==(const Item&) const = default;
};

// Adapts diffById to Item by projecting each item to its id.
ListChange diff(const std::vector<Item>& a, const std::vector<Item>& b)
{
    return diffById(a, b, [](const Item& i) { return i.id; });
}

TEST(ListChange, DiffsByIdIntoRemovedInsertedAndChangedRanges)
{
    struct Row {
        const char* name;
        std::vector<Item> before, after;
        bool reset;
        std::vector<RowRange> removed, inserted, changed;
    };
    // Ranges are inclusive {first, last}. Removed rows index the before list and are listed from
    // the bottom up, as {4,4},{1,2} shows; inserted rows index the after list from the top down,
    // as {0,0},{2,3} for ids 7, 8 and 9 shows. In "all at once", id 2 leaves row 1, id 4 enters
    // row 1 and id 1 changes at row 0.
    const Row rows[] = {
        {"same", {{1, 0}, {2, 0}}, {{1, 0}, {2, 0}}, false, {}, {}, {}},
        {"one changed", {{1, 0}, {2, 0}, {3, 0}}, {{1, 0}, {2, 9}, {3, 0}}, false, {}, {}, {{1, 1}}},
        {"appended", {{1, 0}}, {{1, 0}, {2, 0}, {3, 0}}, false, {}, {{1, 2}}, {}},
        {"inserted at the top and middle", {{1, 0}, {2, 0}}, {{7, 0}, {1, 0}, {8, 0}, {9, 0}, {2, 0}}, false, {},
         {{0, 0}, {2, 3}}, {}},
        {"removed, bottom first", {{1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}}, {{1, 0}, {4, 0}}, false,
         {{4, 4}, {1, 2}}, {}, {}},
        {"all at once", {{1, 0}, {2, 0}, {3, 0}}, {{1, 5}, {4, 0}, {3, 0}}, false, {{1, 1}}, {{1, 1}}, {{0, 0}}},
        {"emptied", {{1, 0}, {2, 0}}, {}, false, {{0, 1}}, {}, {}},
        {"reordered", {{1, 0}, {2, 0}}, {{2, 0}, {1, 0}}, true, {}, {}, {}},
        {"duplicate ids", {{1, 0}}, {{1, 0}, {1, 1}}, true, {}, {}, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const ListChange change = diff(row.before, row.after);
        EXPECT_EQ(change.reset, row.reset);
        // When reset is set the ranges are not checked, so reordered or duplicate-id rows only
        // need reset to be true.
        if (row.reset)
            continue;
        EXPECT_EQ(change.removed, row.removed);
        EXPECT_EQ(change.inserted, row.inserted);
        EXPECT_EQ(change.changed, row.changed);
    }
}

TEST_F(ModelTest, APollThatChangesOnePositionReportsOneChangedRow)
{
    nlohmann::json s = stateJson();
    s["positions"] = nlohmann::json::array({positionJson(1, 1.0), positionJson(2, 2.0), positionJson(3, 3.0)});
    sim.setAccountState(s);
    TerminalModel& m = signedInModel(kPollMs, kReconnectMs);
    await(m.start());
    ASSERT_EQ(m.positions().size(), 3u);

    // The data callback reads m.positions() live, so the row model sees the new list as soon as it
    // is installed; follow is handed the new size.
    ListRowsModel rows(2, int(m.positions().size()), [&m](int row, int column, int role) -> QVariant {
        if (role != Qt::DisplayRole)
            return {};
        const Position& p = m.positions()[std::size_t(row)];
        return column == 0 ? QVariant(qlonglong(p.id)) : QVariant(p.pnl);
    });
    std::vector<ListChange> changes;
    // Passing &rows as the context ties the connection to the row model's lifetime, and updates
    // for other lists are ignored.
    QObject::connect(&m, &TerminalModel::listChanged, &rows, [&](TerminalModel::List list, const ListChange& change) {
        if (list != TerminalModel::List::positions)
            return;
        changes.push_back(change);
        rows.follow(change, int(m.positions().size()));
    });
    QSignalSpy changed(&rows, &QAbstractItemModel::dataChanged);
    QSignalSpy inserted(&rows, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&rows, &QAbstractItemModel::rowsRemoved);
    QSignalSpy reset(&rows, &QAbstractItemModel::modelReset);

    // Only the pnl of the second position changes, so the diff is a single changed range, {1,1}.
    s["positions"][1]["pnl"] = 20.0;
    sim.setAccountState(s);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !changes.empty(); }, 30000));
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_FALSE(changes[0].reset);
    EXPECT_TRUE(changes[0].removed.empty());
    EXPECT_TRUE(changes[0].inserted.empty());
    EXPECT_EQ(changes[0].changed, (std::vector<RowRange>{{1, 1}}));
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed[0][0].toModelIndex().row(), 1);
    EXPECT_EQ(changed[0][1].toModelIndex().row(), 1);
    EXPECT_EQ(inserted.count() + removed.count() + reset.count(), 0);
    EXPECT_EQ(rows.index(1, 1).data().toDouble(), 20.0);

    // A closed position and a new one: one removal, one insertion.
    s["positions"] = nlohmann::json::array({positionJson(1, 1.0), positionJson(3, 3.0), positionJson(4, 4.0)});
    // Before ids 1,2,3 and after 1,3,4: id 2 is removed at row 1 and id 4 is inserted at row 2, so
    // row 2 column 0 reads 4.
    sim.setAccountState(s);
    ASSERT_TRUE(QTest::qWaitFor([&] { return changes.size() == 2; }, 30000));
    EXPECT_EQ(removed.count(), 1);
    EXPECT_EQ(inserted.count(), 1);
    EXPECT_EQ(rows.rowCount(), 3);
    EXPECT_EQ(rows.index(2, 0).data().toLongLong(), 4);
    // Stops the model's loops before the row model and the spies go out of scope.
    m.stop();
}

} // namespace
} // namespace velmo::test

// The pane hands the signed-in transport to the shared script-indicator
// library each time the chart comes on screen, so the indicators stored as
// on are listed and opened without the files sheet.
#include "chart/model/ChartViewModel.h"
#include "chart/pane/ChartPane.h"
#include "core/ModelTestSupport.h"
#include "core/TerminalModel.h"
#include "scripting/VeskLibrary.h"

#include <QTest>

#include <gtest/gtest.h>

namespace velmo::chart {
namespace {

// Waits with the event loop running; bounded only as a hang guard.
template <typename Pred>
bool eventually(Pred pred)
{
    return QTest::qWaitFor(pred, 30000);
}

class ChartPaneLibraryTest : public velmo::test::ModelTest {
protected:
    void SetUp() override
    {
        ModelTest::SetUp();
        nlohmann::json bars = nlohmann::json::array();
        for (int i = 0; i < 30; ++i) {
            nlohmann::json row = nlohmann::json::object();
            row["t"] = std::int64_t(1709424000000) + i * std::int64_t(3600000);
            row["o"] = 1.085;
            row["h"] = 1.086;
            row["l"] = 1.084;
            row["c"] = 1.0855;
            row["v"] = 1.0;
            bars.push_back(std::move(row));
        }
        sim.setCandles("EURUSD", bars);
        sim.setCandles("NOBARS", nlohmann::json::array());
        library().setTransport(nullptr);
    }

    static VeskLibrary& library() { return VeskLibrary::shared(); }
    std::size_t listings() const { return requests("/client/bots"); }
};

TEST_F(ChartPaneLibraryTest, EachTimeTheChartComesOnScreenTheLibraryListsWithTheModelsTransport)
{
    TerminalModel& m = signedInModel(600'000);
    ChartViewModel vm(*defaults);
    const std::size_t before = listings();
    {
        ChartPane pane(m, vm, [] {});
        // No bars yet: the empty state, nothing handed over.
        EXPECT_EQ(pane.content(), ChartAreaContent::empty);
        EXPECT_EQ(library().transport(), nullptr);

        vm.configure(QStringLiteral("EURUSD"), Timeframe::h1, m.api());
        ASSERT_TRUE(eventually([&] { return pane.content() == ChartAreaContent::chart; }));
        EXPECT_EQ(library().transport(), &m.transport());
        ASSERT_TRUE(eventually([&] { return listings() == before + 1; }));
        const auto listing = sim.lastRequest("/client/bots");
        ASSERT_TRUE(listing);
        EXPECT_EQ(listing->header("Authorization"), std::string("Bearer ") + velmo::test::kModelToken);
        EXPECT_NE(listing->query.find("kind=indicator"), std::string::npos) << listing->query;
        ASSERT_TRUE(eventually([&] { return !library().known().isEmpty(); }))
            << "the listing lands in the library; " << library().error().value_or(QString()).toStdString() << " q=" << library().query().toStdString();

        // An instrument without bars, then bars again: listed once more.
        vm.configure(QStringLiteral("NOBARS"), Timeframe::h1, m.api());
        ASSERT_TRUE(eventually([&] { return pane.content() == ChartAreaContent::empty; }));
        EXPECT_EQ(listings(), before + 1);
        vm.configure(QStringLiteral("EURUSD"), Timeframe::h1, m.api());
        ASSERT_TRUE(eventually([&] { return pane.content() == ChartAreaContent::chart; }));
        ASSERT_TRUE(eventually([&] { return listings() == before + 2; }));
    }
    // The pane that handed the transport over takes it back when it goes.
    EXPECT_EQ(library().transport(), nullptr);
}

TEST_F(ChartPaneLibraryTest, APaneBuiltOverBarsHandsOverAtOnce)
{
    TerminalModel& m = signedInModel(600'000);
    ChartViewModel vm(*defaults);
    vm.configure(QStringLiteral("EURUSD"), Timeframe::h1, m.api());
    ASSERT_TRUE(eventually([&] { return !vm.loading() && !vm.candles().empty(); }));
    const std::size_t before = listings();
    // As after a new sign-in, when the chart model still holds bars.
    ChartPane pane(m, vm, [] {});
    EXPECT_EQ(pane.content(), ChartAreaContent::chart);
    EXPECT_EQ(library().transport(), &m.transport());
    ASSERT_TRUE(eventually([&] { return listings() == before + 1; }));
}

} // namespace
} // namespace velmo::chart

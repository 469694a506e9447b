#pragma once
// The order sheets' tests: a signed-in model on a simulator on loopback,
// with a small instrument set (an open 5-digit pair with a 0.1 minimum, a
// 2-digit index with half-lot steps, a closed metal) and quotes for the first two.
#include "core/ModelTestSupport.h"
#include "support/ModelState.h"

#include <QTest>

#include <optional>
#include <string>

namespace velmo::test {

inline nlohmann::json instrumentJson(const std::string& sym, int digits, double minLot, double maxLot,
                                     double lotStep, bool open)
{
    return {{"sym", sym},       {"name", sym + " full name"}, {"digits", digits}, {"group", "Forex"},
            {"contract", 100000}, {"minLot", minLot},          {"maxLot", maxLot}, {"lotStep", lotStep},
            {"open", open}};
}

inline nlohmann::json ticketStateJson()
{
    nlohmann::json state = stateJson();
    state["symbols"] = nlohmann::json::array({instrumentJson("EURUSD", 5, 0.1, 100, 0.01, true),
                                              instrumentJson("US500", 2, 0.5, 100, 0.5, true),
                                              instrumentJson("XAUUSD", 2, 0.01, 50, 0.01, false)});
    state["quotes"] = {{"EURUSD", {{"bid", 1.085}, {"ask", 1.0852}, {"observed", true}}},
                       {"US500", {{"bid", 5000.25}, {"ask", 5000.75}, {"observed", true}}},
                       {"XAUUSD", {{"bid", 2300.1}, {"ask", 2300.5}, {"observed", true}}}};
    return state;
}

// A closed buy of 0.5 EURUSD with a comment, as the history lists it.
inline Deal closedDeal()
{
    Deal deal;
    deal.id = 7;
    deal.symbol = "EURUSD";
    deal.side = "buy";
    deal.volume = 0.5;
    deal.openPrice = 1.0812;
    deal.closePrice = 1.0851;
    deal.pnl = 195;
    deal.reason = "manual";
    deal.closedAt = 1765526400000LL;
    deal.comment = QString("Closed before the rate decision");
    return deal;
}

class TicketTest : public ModelTest {
protected:
    void SetUp() override
    {
        ModelTest::SetUp();
        sim.setAccountState(ticketStateJson());
        TerminalModel& m = signedInModel();
        velmo::test::install(m, state(ticketStateJson()));
    }

    // Waits for the sheet's request to end.
    template <class Sheet>
    static bool settle(const Sheet& sheet)
    {
        return QTest::qWaitFor([&] { return !sheet.busy(); }, 30000);
    }

    // Installs the record on both sides and answers the model's copy of it.
    Position holdPosition(const nlohmann::json& position)
    {
        nlohmann::json s = ticketStateJson();
        s["positions"] = nlohmann::json::array({position});
        sim.setAccountState(s);
        velmo::test::install(*model, state(s));
        return model->positions().front();
    }

    // A position, a pending order and two waiting EURUSD alerts, on both sides.
    void holdOneOfEach()
    {
        nlohmann::json s = ticketStateJson();
        nlohmann::json position = positionJson(31, 48.2);
        position["volume"] = 0.5;
        position["sl"] = 1.0790;
        nlohmann::json order = pendingJson(41);
        order["sl"] = 1.04;
        nlohmann::json above = alertJson(1);
        above["symbol"] = "EURUSD";
        above["op"] = "above";
        nlohmann::json below = alertJson(2);
        below["symbol"] = "EURUSD";
        below["op"] = "below";
        s["positions"] = nlohmann::json::array({position});
        s["pending"] = nlohmann::json::array({order});
        s["alerts"] = nlohmann::json::array({above, below});
        sim.setAccountState(s);
        velmo::test::install(*model, state(s));
    }

    PendingOrder holdOrder(const nlohmann::json& order)
    {
        nlohmann::json s = ticketStateJson();
        s["pending"] = nlohmann::json::array({order});
        sim.setAccountState(s);
        velmo::test::install(*model, state(s));
        return model->pending().front();
    }

    // The body of the last request on `path`, as JSON.
    nlohmann::json lastBody(const std::string& path) const
    {
        const auto request = sim.lastRequest(path);
        return request ? request->json() : nlohmann::json();
    }
};

} // namespace velmo::test

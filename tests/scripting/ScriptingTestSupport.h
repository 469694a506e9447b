#pragma once
// A simulator serving indicator bundles written by the bundle writer, a transport
// signed in to it and a library over a settings file in a temporary folder.
// Its bundle writer names a field `slots`, which Qt's headers make a keyword:
// the macro is lifted around it, since Qt may come first (as in a unity batch).
#pragma push_macro("slots")
#undef slots
#include "runtime/capi/CapiTestSupport.h"
#pragma pop_macro("slots")

#include "scripting/VeskLibrary.h"

#include "core/NetworkTestSupport.h"
#include "core/Transport.h"

#include <QTemporaryDir>
#include <QTest>

namespace velmo::test {

using nlohmann::json;
using vesk::capi::test::Indicator;
using vesk::capi::test::callHost;
using vesk::capi::test::op;

inline json bundleRecord(const std::string& id, const std::string& name, const std::string& kind = "indicator")
{
    return json{{"id", id}, {"name", name}, {"kind", kind}, {"bundleId", "com.example." + id},
                {"version", "1.0.0"}, {"author", ""}, {"description", ""}, {"permissions", json::object()},
                {"timeframes", json::array()}, {"events", json::array()}, {"signatureState", "unsigned"},
                {"size", 1}, {"hasSource", false}, {"uploadedAt", "2026-12-12T12:00:00Z"}};
}

// Two plots: the close over the price area and close - open as a histogram in "Osc".
inline Indicator closeAndSpread()
{
    Indicator indicator;
    indicator.plot("Close", {callHost("close", 0)});
    indicator.plot("Body", {callHost("close", 0), callHost("open", 0), op("Sub")});
    indicator.spec.image.plots.back().style = "histogram";
    indicator.spec.image.plots.back().panel = "Osc";
    return indicator;
}

// An indicator whose calculation never ends within its step budget.
inline Indicator endless()
{
    Indicator indicator;
    indicator.plot("Close", {callHost("close", 0)});
    indicator.handler("onCalculate", {op("Jump", -1)});
    return indicator;
}

inline std::vector<Candle> candles(int count, double base = 1.1)
{
    std::vector<Candle> list;
    for (int i = 0; i < count; ++i) {
        const double c = base + 0.001 * i;
        list.push_back(Candle{.t = 1'700'000'000'000 + i * 60'000LL, .o = c - 0.0005, .h = c + 0.001,
                              .l = c - 0.001, .c = c, .v = std::nullopt});
    }
    return list;
}

class ScriptingTest : public SimTest {
protected:
    void SetUp() override
    {
        SimTest::SetUp();
        ASSERT_TRUE(folder.isValid());
        transport.emplace(*api);
        makeLibrary();
    }

    void makeLibrary()
    {
        library.reset();
        defaults = std::make_unique<Defaults>(folder.filePath(QStringLiteral("defaults.json")));
        library = std::make_unique<VeskLibrary>(*defaults);
        library->setTransport(&*transport);
    }

    void serve(const std::string& id, const std::string& name, const velmo::bundlewriter::Bytes& bytes, const std::string& kind = "indicator")
    {
        served.push_back(bundleRecord(id, name, kind));
        sim.setBots(json{{"bundles", served}, {"instances", json::array()}});
        sim.setBundleBytes(id, std::string(bytes.begin(), bytes.end()));
    }

    // Also waits for the openings that switching on started beside the refresh.
    void refresh()
    {
        finish(library->refresh());
        EXPECT_TRUE(QTest::qWaitFor([&] { return library->loading().isEmpty(); }, 30000));
    }
    // The library's tasks never throw.
    static void finish(QCoro::Task<> task) { QCoro::waitFor(std::move(task)); }
    static sim::Fault status(int code)
    {
        sim::Fault fault;
        fault.status = code;
        return fault;
    }
    static sim::Fault delay(int ms)
    {
        sim::Fault fault;
        fault.delayMs = ms;
        return fault;
    }

    std::size_t downloads(const std::string& id) const { return sim.requestCount("/client/bots/" + id + "/bytes"); }

    QTemporaryDir folder;
    std::optional<Transport> transport;
    std::unique_ptr<Defaults> defaults;
    std::unique_ptr<VeskLibrary> library;
    json served = json::array();
};

} // namespace velmo::test

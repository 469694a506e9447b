// Fuzzes vesk_chart_calculate and the reply it builds. The input is a little-endian
// u16 bar count (modulo 65; with its high bit set, kFullBars instead), a byte whose low seven bits leave out the arrays they name
// (time, open, high, low, close, volume, spread) and whose high bit asks for the forming
// bar to move and come back, a little-endian u16 length, that many bytes
// of inputs JSON, then the bundle bytes, opened as given and, when its content hash does
// not match, with the hash made to match. Every reply must be UTF-8 JSON with "ok", a
// calculation's no longer than VESK_CALCULATE_REPLY_MAX; a success must give the bar count
// asked for, the plots the bundle describes and that many rows of values, and the same
// values again when the same bars come back after a moved forming bar (asked for). Each calculation
// keeps to the bundle's limits as the process sees them (RunWatch.h) and leaves no script
// object alive.
#include "runtime/capi/vesk.h"
#include "MatchingHash.h"
#include "RunWatch.h"
#include "ScriptShapes.h"
#include "runtime/format/Bundle.h"
#include "runtime/format/Manifest.h"
#include "runtime/json/Json.h"
#include "runtime/vm/Object.h"
#include "runtime/vm/Value.h"
#include "runtime/vm/Vm.h"
#include "tools/bundle-writer/BundleWriter.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace {

using velmo::fuzz::RunLimits;
using velmo::fuzz::Shape;
using vesk::vm::interp::Vm;
namespace bw = velmo::bundlewriter;

// Past every series built-in's edges; more bars only lengthen each run.
constexpr std::size_t kMaxBars = 64;
// A long history, over which a window of tens of thousands of bars costs what it would on
// a chart: work that grows with a period shows here, within the run's limits or not.
constexpr std::size_t kFullBars = 200'000;
// Bar-count arrays a kernel may work in beside its output, outside the heap count.
constexpr std::size_t kKernelArrays = 12;
// A calculation's interpreter reserves its whole value stack, outside the heap count.
constexpr std::size_t kValueStackBytes = Vm::kMaxStack * sizeof(vesk::vm::Value);
// The wall time a bundle may ask for at most.
constexpr std::int64_t kMostWallMs = 60'000;

void check(bool condition, const char* what = nullptr)
{
    if (condition)
        return;
    if (what)
        std::fprintf(stderr, "==ChartCalculate== %s\n", what);
    std::abort();
}

bool isUtf8(std::string_view text)
{
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        std::size_t length = lead < 0x80 ? 1 : lead >= 0xC2 && lead <= 0xDF ? 2 : lead >= 0xE0 && lead <= 0xEF ? 3
                             : lead >= 0xF0 && lead <= 0xF4                  ? 4
                                                                             : 0;
        if (length == 0 || i + length > text.size())
            return false;
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80)
                return false;
        }
        const auto second = length > 1 ? static_cast<unsigned char>(text[i + 1]) : 0;
        if ((lead == 0xE0 && second < 0xA0) || (lead == 0xED && second > 0x9F) || (lead == 0xF0 && second < 0x90) ||
            (lead == 0xF4 && second > 0x8F))
            return false;
        i += length;
    }
    return true;
}

// The reply as JSON: an object with a boolean "ok". The reply is freed.
vesk::json::Json readReply(char* reply, std::size_t longest = SIZE_MAX)
{
    check(reply != nullptr);
    const std::string text(reply);
    vesk_string_free(reply);
    check(text.size() <= longest, "a calculation's reply is longer than VESK_CALCULATE_REPLY_MAX");
    check(isUtf8(text));
    auto parsed = vesk::json::parse(text);
    check(parsed.ok());
    check(parsed.value().isObject());
    const vesk::json::Json* ok = parsed.value().get("ok");
    check(ok && ok->isBool());
    return parsed.value();
}

// Bars for every count up to kFullBars, made once: a calculation reads a prefix.
struct BarArrays {
    std::vector<std::int64_t> time;
    std::vector<double> open, high, low, close, volume, spread;
};

BarArrays& allBars()
{
    static BarArrays bars = [] {
        BarArrays made;
        for (std::size_t i = 0; i < kFullBars; ++i) {
            const double c = 1.1 + 0.01 * std::sin(static_cast<double>(i) * 0.3);
            made.time.push_back(1'700'000'000'000 + static_cast<std::int64_t>(i) * 60'000);
            made.open.push_back(c - 0.0005);
            made.high.push_back(c + 0.001);
            made.low.push_back(c - 0.001);
            made.close.push_back(c);
            made.volume.push_back(100 + static_cast<double>(i % 7));
            made.spread.push_back(1);
        }
        return made;
    }();
    return bars;
}

// What a calculation of this bundle may use, as the runtime reads the manifest: the whole
// calculation (init, entry, the two events and every plot together) under the heap and
// wall limits, and beside them the value stack, the reply (grown, then copied for the
// caller), the bars and the rows.
RunLimits limitsOf(const vesk::json::Json& described, std::size_t count, std::size_t plots)
{
    vesk::format::Manifest::Limits limits;
    if (const vesk::json::Json* manifest = described.get("manifest"))
        limits = vesk::format::Manifest::from_json(*manifest).limits;
    const std::size_t heap = limits.heapMb <= 0
        ? Vm::kDefaultHeapBytes
        : static_cast<std::size_t>(std::min<std::int64_t>(limits.heapMb, Vm::kMaxHeapBytes >> 20)) << 20;
    const std::int64_t wallMs =
        limits.wallMs <= 0 ? vesk::format::Manifest::Limits{}.wallMs : std::min(limits.wallMs, kMostWallMs);
    return {heap, std::chrono::milliseconds(wallMs), 1,
            kValueStackBytes + 3 * std::size_t{VESK_CALCULATE_REPLY_MAX}
                + count * (7 + plots + kKernelArrays) * sizeof(double)};
}

// One calculation; on success its values, plots × count of them.
std::vector<double> calculate(VeskChart* chart, std::size_t count, unsigned leftOut, std::size_t plots,
                              const RunLimits& limits)
{
    const BarArrays& bars = allBars();
    const auto use = [&](const auto& values, unsigned bit) { return (leftOut & (1u << bit)) ? nullptr : values.data(); };
    const VeskSymbolSpec symbol{"EURUSD", 5, 0, 0, 0, 0, 0, 0, 0, 0};
    const double* out = nullptr;
    const std::int64_t liveBefore = vesk::vm::heap::live();
    char* text = nullptr;
    {
        const velmo::fuzz::RunWatch watch("A calculation", limits);
        text = vesk_chart_calculate(chart, use(bars.time, 0), use(bars.open, 1), use(bars.high, 2), use(bars.low, 3),
                                    use(bars.close, 4), use(bars.volume, 5), use(bars.spread, 6), count, &symbol, &out);
    }
    velmo::fuzz::checkNothingOutlived(liveBefore, "their calculation");
    const vesk::json::Json reply = readReply(text, VESK_CALCULATE_REPLY_MAX);
    if (!reply.get("ok")->asBool())
        return {};
    const vesk::json::Json* barCount = reply.get("barCount");
    const vesk::json::Json* plotCount = reply.get("plotCount");
    check(barCount && barCount->isInt() && static_cast<std::size_t>(barCount->asInt()) == count);
    check(plotCount && plotCount->isInt() && static_cast<std::size_t>(plotCount->asInt()) == plots);
    check(plots == 0 || out != nullptr);
    return std::vector<double>(out, out + plots * count);
}

bool sameBits(const std::vector<double>& a, const std::vector<double>& b)
{
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0);
}

void drive(const uint8_t* bytes, size_t length, const std::string& inputs, std::size_t count, unsigned leftOut,
           bool moveForming)
{
    const std::int64_t liveBefore = vesk::vm::heap::live();
    VeskChart* chart = vesk_chart_open(bytes, length);
    if (!chart)
        return;
    const vesk::json::Json described = readReply(vesk_chart_describe(chart));
    readReply(vesk_chart_inputs(chart, inputs.c_str()));
    std::size_t plots = 0;
    if (described.get("ok")->asBool()) {
        const vesk::json::Json* list = described.get("plots");
        check(list && list->isArray());
        plots = list->asArray().size();
    }
    const RunLimits limits = limitsOf(described, count, plots);
    const std::vector<double> first = calculate(chart, count, leftOut, plots, limits);
    // The handle keeps the bars between runs: a moved forming bar is taken whole, and the
    // first bars again give the first values. Two more calculations: only when asked.
    if (moveForming && count > 0) {
        double& forming = allBars().close[count - 1];
        const double kept = forming;
        forming += 0.5;
        calculate(chart, count, leftOut, plots, limits);
        forming = kept;
        const std::vector<double> again = calculate(chart, count, leftOut, plots, limits);
        check(first.empty() || again.empty() || sameBits(first, again));
    }
    vesk_chart_close(chart);
    velmo::fuzz::checkNothingOutlived(liveBefore, "their chart");
}

// An indicator bundle of the image `build` makes, with those limits.
bw::Bytes bundleOf(const std::string& name, const std::string& limits, const std::function<void(Shape)>& build)
{
    bw::BundleSpec bundle;
    bundle.manifest = R"({"kind":"indicator","name":")" + name + R"(","limits":)" + limits + "}";
    bundle.schema = R"({"inputs":[]})";
    bundle.image = velmo::fuzz::imageOf(build);
    return bw::write(bundle);
}

// What the runtime builds once, on first use, built before any calculation is watched.
void buildTablesBeforeWatching()
{
    const bw::Bytes bytes = bundleOf("first-use", "{}", velmo::fuzz::firstUseShape);
    VeskChart* chart = vesk_chart_open(bytes.data(), bytes.size());
    check(chart != nullptr);
    const BarArrays& bars = allBars();
    const vesk::json::Json reply = readReply(vesk_chart_calculate(
        chart, bars.time.data(), bars.open.data(), bars.high.data(), bars.low.data(), bars.close.data(),
        bars.volume.data(), bars.spread.data(), 2, nullptr, nullptr));
    check(reply.get("ok")->asBool());
    vesk_chart_close(chart);
}

// Bundles that reach what mutated ones seldom do, as inputs of this target: the seed corpus
// holds them (VELMO_FUZZ_WRITE_SEEDS=<folder> writes them again). Small limits, so that
// what grows from them stops soon.
void writeSeeds(const std::string& folder)
{
    // The forming bar moves only where a seed asks: its mutants keep asking, at three
    // calculations an input.
    const auto writeBytes = [&](const std::string& name, std::uint16_t bars, const bw::Bytes& bytes,
                                bool moveForming = false) {
        std::ofstream out(folder + "/" + name, std::ios::binary);
        const char header[] = {static_cast<char>(bars & 0xFF), static_cast<char>(bars >> 8),
                               static_cast<char>(moveForming ? 0x80 : 0), 0, 0};
        out.write(header, sizeof header);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    };
    const auto write = [&](const std::string& name, std::uint16_t bars, const std::function<void(Shape)>& build,
                           const std::string& limits = R"({"heapMb":1,"wallMs":50})", bool moveForming = false) {
        writeBytes(name, bars, bundleOf(name, limits, build), moveForming);
    };
    // Every series built-in at the lengths where windows begin and end: none, one bar, all
    // the bars and one more; and over values all missing.
    const auto edges = [](std::int64_t length, std::int64_t shift) {
        return [=](Shape shape) {
            velmo::fuzz::seriesEdgeShape(shape, length, shift);
            shape.push("Return");
        };
    };
    write("series-length-0", 50, edges(0, 0));
    write("series-length-1", 50, edges(1, 0));
    write("series-length-of-the-bars", 50, edges(50, 0), R"({"heapMb":1,"wallMs":50})", true);
    write("series-length-past-the-bars", 50, edges(51, 0));
    write("series-length-of-one-bar", 1, edges(1, 0));
    write("series-length-past-one-bar", 1, edges(2, 0));
    write("series-all-missing", 50, edges(50, 50));
    // The whole history with windows of half of it, and with totals that overflow: the
    // kernels' work in a window must keep to the run's clock.
    const auto full = [](std::int64_t length, double scale) {
        return [=](Shape shape) {
            velmo::fuzz::seriesEdgeShape(shape, length, 0, scale);
            shape.push("Return");
        };
    };
    constexpr std::uint16_t kFull = 0x8000;
    write("series-full-long-period", kFull, full(kFullBars / 2, 1.0), R"({"heapMb":64,"wallMs":50})");
    write("series-full-overflowing", kFull, full(kFullBars / 2, 1e308), R"({"heapMb":64,"wallMs":50})");
    // Windows holding an infinity beside finite values whose total overflows, of the
    // other sign: the sum is that infinity.
    write("series-infinity-beside-overflow", kFull, [](Shape shape) {
        velmo::fuzz::seriesEdgeShape(shape, 5, 0, 1e303, 1.1);
        shape.push("Return");
    }, R"({"heapMb":64,"wallMs":50})");
    // Sixty plots of a loop each: one wall time for the whole calculation, not one a plot.
    {
        bw::BundleSpec bundle;
        bundle.manifest = R"({"kind":"indicator","name":"many-plots","limits":{"heapMb":1,"wallMs":50}})";
        bundle.schema = R"({"inputs":[]})";
        bundle.image = velmo::fuzz::imageOf([](Shape shape) {
            velmo::fuzz::countingShape(shape, 0, 100'000, false, 6);
            shape.push("Return");
        });
        while (bundle.image.plots.size() < 60)
            bundle.image.plots.push_back(bundle.image.plots.front());
        writeBytes("many-plots-one-wall-time", 1, bw::write(bundle));
    }
    // Each within the heap, each past the run's time or memory, or the reply's length,
    // unless the runtime holds it there: two rings compared, a search that matches
    // everywhere but the needle's end, the journal filled with long lines, and containers
    // that hold themselves when the calculation ends.
    write("rings-compared", 1, [](Shape shape) { velmo::fuzz::ringsShape(shape, 1000, 1003); });
    // One search long enough that a quadratic one takes seconds: a run's clock between
    // instructions never sees it.
    write("contains-long-needle", 1, [](Shape shape) { velmo::fuzz::searchShape(shape, 0, 1 << 20, 512 << 10, 4); },
          R"({"heapMb":4,"wallMs":50})");
    write("log-long-text", 1, [](Shape shape) { velmo::fuzz::logShape(shape, "x", 64 << 10, 300); });
    write("log-control-characters", 1, [](Shape shape) { velmo::fuzz::logShape(shape, "\x01", 16 << 10, 300); });
    write("array-holds-itself", 1, [](Shape shape) { velmo::fuzz::holdsItselfShape(shape, false); });
    write("map-holds-itself", 1, [](Shape shape) { velmo::fuzz::holdsItselfShape(shape, true); });
    // Copies a built-in callback makes for map, text changed case a piece at a time, and a
    // map's deleted entries: each within a 4 MB heap only if charged where it is made and
    // given back where it is freed.
    write("map-with-text-trim", 1, [](Shape shape) { velmo::fuzz::builtInCallbackShape(shape, "text#trim", 256 << 10, 400); },
          R"({"heapMb":4,"wallMs":50})");
    write("upper-of-case-ignorables", 1, [](Shape shape) { velmo::fuzz::caseShape(shape, "text#upper", "a'", 1 << 20); },
          R"({"heapMb":4,"wallMs":50})");
    write("map-set-and-delete", 1, [](Shape shape) { velmo::fuzz::mapChurnShape(shape, 10, 50'000, false); },
          R"({"heapMb":4,"wallMs":50})");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    if (const char* folder = std::getenv("VELMO_FUZZ_WRITE_SEEDS"))
        writeSeeds(folder);
    buildTablesBeforeWatching();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 5)
        return 0;
    const std::size_t asked = data[0] | (std::size_t{data[1]} << 8);
    const std::size_t count = (asked & 0x8000) != 0 ? kFullBars : asked % (kMaxBars + 1);
    const unsigned leftOut = data[2] & 0x7F;
    const bool moveForming = (data[2] & 0x80) != 0;
    size_t inputsLength = data[3] | (size_t{data[4]} << 8);
    if (inputsLength > size - 5)
        inputsLength = size - 5;
    const std::string inputs(reinterpret_cast<const char*>(data + 5),
                             strnlen(reinterpret_cast<const char*>(data + 5), inputsLength));
    const uint8_t* bundle = data + 5 + inputsLength;
    const size_t bundleLength = size - 5 - inputsLength;

    drive(bundle, bundleLength, inputs, count, leftOut, moveForming);
    // A hash made to match gives the same bytes again when it already did.
    if (const auto copy = velmo::fuzz::withMatchingHash(bundle, bundleLength);
        copy && std::memcmp(copy->data(), bundle, bundleLength) != 0)
        drive(copy->data(), copy->size(), inputs, count, leftOut, moveForming);
    return 0;
}

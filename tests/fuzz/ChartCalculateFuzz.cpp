// Fuzzes vesk_chart_calculate and the reply it builds. The input is a little-endian
// u16 bar count, a byte whose low seven bits leave out the arrays they name (time,
// open, high, low, close, volume, spread), a little-endian u16 length, that many bytes
// of inputs JSON, then the bundle bytes, opened as given and with its content hash
// made to match. Every reply must be UTF-8 JSON with "ok"; a success must give the bar
// count asked for, the plots the bundle describes and that many rows of values, and the
// same values again when the same bars are given again.
#include "runtime/capi/vesk.h"
#include "MatchingHash.h"
#include "runtime/format/Bundle.h"
#include "runtime/json/Json.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr std::size_t kMaxBars = 2000;

void check(bool condition)
{
    if (!condition)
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
vesk::json::Json readReply(char* reply)
{
    check(reply != nullptr);
    const std::string text(reply);
    vesk_string_free(reply);
    check(isUtf8(text));
    auto parsed = vesk::json::parse(text);
    check(parsed.ok());
    check(parsed.value().isObject());
    const vesk::json::Json* ok = parsed.value().get("ok");
    check(ok && ok->isBool());
    return parsed.value();
}

struct BarArrays {
    std::vector<std::int64_t> time;
    std::vector<double> open, high, low, close, volume, spread;
    unsigned leftOut = 0;

    template <class T>
    const T* use(const std::vector<T>& values, unsigned bit) const
    {
        return (leftOut & (1u << bit)) ? nullptr : values.data();
    }
};

BarArrays barsOf(std::size_t count, unsigned leftOut)
{
    BarArrays bars;
    bars.leftOut = leftOut;
    for (std::size_t i = 0; i < count; ++i) {
        const double c = 1.1 + 0.01 * std::sin(static_cast<double>(i) * 0.3);
        bars.time.push_back(1'700'000'000'000 + static_cast<std::int64_t>(i) * 60'000);
        bars.open.push_back(c - 0.0005);
        bars.high.push_back(c + 0.001);
        bars.low.push_back(c - 0.001);
        bars.close.push_back(c);
        bars.volume.push_back(100 + static_cast<double>(i % 7));
        bars.spread.push_back(1);
    }
    return bars;
}

// One calculation; on success its values, plots × count of them.
std::vector<double> calculate(VeskChart* chart, const BarArrays& bars, std::size_t count, std::size_t plots)
{
    const VeskSymbolSpec symbol{"EURUSD", 5, 0, 0, 0, 0, 0, 0, 0, 0};
    const double* out = nullptr;
    const vesk::json::Json reply = readReply(vesk_chart_calculate(
        chart, bars.use(bars.time, 0), bars.use(bars.open, 1), bars.use(bars.high, 2), bars.use(bars.low, 3),
        bars.use(bars.close, 4), bars.use(bars.volume, 5), bars.use(bars.spread, 6), count, &symbol, &out));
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

void drive(const uint8_t* bytes, size_t length, const std::string& inputs, std::size_t count, unsigned leftOut)
{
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
    const BarArrays bars = barsOf(count, leftOut);
    const std::vector<double> first = calculate(chart, bars, count, plots);
    // The handle keeps the bars between runs: the same bars give the same values,
    // and a moved forming bar is taken whole.
    const std::vector<double> again = calculate(chart, bars, count, plots);
    check(first.empty() || again.empty() || sameBits(first, again));
    if (count > 0) {
        BarArrays moved = bars;
        moved.close.back() += 0.5;
        calculate(chart, moved, count, plots);
    }
    vesk_chart_close(chart);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 5)
        return 0;
    const std::size_t count = (data[0] | (std::size_t{data[1]} << 8)) % (kMaxBars + 1);
    const unsigned leftOut = data[2] & 0x7F;
    size_t inputsLength = data[3] | (size_t{data[4]} << 8);
    if (inputsLength > size - 5)
        inputsLength = size - 5;
    const std::string inputs(reinterpret_cast<const char*>(data + 5),
                             strnlen(reinterpret_cast<const char*>(data + 5), inputsLength));
    const uint8_t* bundle = data + 5 + inputsLength;
    const size_t bundleLength = size - 5 - inputsLength;

    drive(bundle, bundleLength, inputs, count, leftOut);

    if (const auto copy = velmo::fuzz::withMatchingHash(bundle, bundleLength))
        drive(copy->data(), copy->size(), inputs, count, leftOut);
    return 0;
}

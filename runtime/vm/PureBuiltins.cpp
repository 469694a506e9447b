/*
 * Provides the pure built-in functions and looks them up by name in one table built on first use.
 * Each entry receives the name it was called by along with its arguments. This lets one function
 * serve several names: statistic branches on the name, namedColor looks its colour up by it and
 * nameText returns it. Arguments go through the shared lenient readers, so a missing or wrong-kind
 * argument yields NaN, 0 or none rather than an error. Functions that loop over input or build
 * texts charge the run's work and memory budget and stop early once it is spent.
 */
#include "runtime/vm/PureBuiltins.h"

#include "runtime/vm/Numbers.h"
#include "runtime/vm/Sorting.h"
#include "runtime/vm/Unicode.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_map>

namespace vesk::vm {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

Value num(double x)
{
    return Value::number(x);
}

// bool 1 or 0; int and time modulo 2^32; num and duration truncated with saturation
// first. Used where a count is taken as a 32-bit number.
std::uint32_t low32(const Value& value)
{
    // The value goes through uint64, so negatives wrap: -1 becomes 4294967295, and 2^32 + 5
    // becomes 5.
    return static_cast<std::uint32_t>(static_cast<std::uint64_t>(integer_of(value)));
}

// --- Mathematics ---------------------------------------------------------------

double sign(double x)
{
    // NaN fails both tests and, like -0.0, returns 0.
    if (x > 0)
        return 1.0;
    if (x < 0)
        return -1.0;
    return 0.0;
}

// 10^digits by repeated multiplication, or division for a negative count; stops
// once the scale can no longer change (infinity or zero), so 2^31 digits is cheap.
double decimalScale(std::int32_t digits)
{
    double scale = 1.0;
    // The count is widened to 64 bits before abs, so negating the smallest int32 cannot overflow.
    // Digits 2 give 100; digits -3 give three divisions by ten.
    const std::int64_t count = std::abs(static_cast<std::int64_t>(digits));
    for (std::int64_t i = 0; i < count && scale != 0.0 && !std::isinf(scale); ++i)
        scale = digits < 0 ? scale / 10.0 : scale * 10.0;
    return scale;
}

Value roundTo(std::string_view, Args args)
{
    const double x = number(args, 0);
    const Value& digits = argument(args, 1);
    // A missing or non-numeric digit count rounds to a whole number.
    if (!digits.isNumeric())
        return num(std::round(x));  // halves away from zero
    // low32 followed by the int32 cast turns a negative count back into itself. Digits -1 give
    // scale 0.1, so 1234 rounds to 1230; digits 2 give scale 100, so 3.14159 becomes 3.14.
    const double scale = decimalScale(static_cast<std::int32_t>(low32(digits)));
    return num(std::round(x * scale) / scale);
}

// NaN-ignoring: the other operand wins when exactly one is NaN.
Value minOf(std::string_view, Args args)
{
    return num(std::fmin(number(args, 0), number(args, 1)));
}

Value maxOf(std::string_view, Args args)
{
    return num(std::fmax(number(args, 0), number(args, 1)));
}

Value clamp(std::string_view, Args args)
{
    const double x = number(args, 0);
    const double low = number(args, 1);
    const double high = number(args, 2);
    // The bounds are not checked against each other. A NaN x passes both tests and is returned,
    // and clamp(5, 10, 0) gives 10.
    if (x < low)
        return num(low);
    if (x > high)
        return num(high);
    return num(x);
}

Value normalize(std::string_view, Args args)
{
    const double x = number(args, 0);
    const double low = number(args, 1);
    const double high = number(args, 2);
    // Equal bounds give 0 instead of dividing by zero; otherwise (5, 0, 10) gives 0.5.
    if (high == low)
        return num(0.0);
    return num((x - low) / (high - low));
}

// --- Statistics over an array -----------------------------------------------------

// The finite numeric elements, in array order; nothing when the value is no array, or
// when the run's heap has no room for them or its time ran out (the overrun is noted).
std::vector<double> sampleOf(const Value& value)
{
    std::vector<double> sample;
    if (!value.isArray())
        return sample;
    const auto& items = value.arrayValue().items;
    // Memory is checked before the reserve, so an oversized array yields an empty sample and the
    // caller returns NaN.
    if (!room_for(items.size() * sizeof(double)))
        return sample;
    sample.reserve(items.size());
    WorkMeter meter;
    for (const Value& item : items) {
        // Each element costs one work unit, non-numeric ones included; running out discards
        // everything gathered so far.
        if (!meter.add(1))
            return {};
        if (!item.isNumeric())
            continue;
        const double x = number_of(item);
        // NaN and infinities are dropped along with non-numeric items, so an array of 1, none and
        // 3 samples only 1 and 3.
        if (std::isfinite(x))
            sample.push_back(x);
    }
    return sample;
}

double meanOf(const std::vector<double>& sample)
{
    double sum = 0.0;
    for (const double x : sample)
        sum += x;
    // The sample is never empty here, because statistic returns NaN for an empty sample before
    // calling this.
    return sum / static_cast<double>(sample.size());
}

double varianceOf(const std::vector<double>& sample)
{
    const double mean = meanOf(sample);
    double sum = 0.0;
    for (const double x : sample)
        sum += (x - mean) * (x - mean);
    // Divides by n, not n - 1: for 1, 2, 3 and 4 the mean is 2.5, the squared deviations sum to 5,
    // and the variance is 1.25.
    return sum / static_cast<double>(sample.size());
}

Value statistic(std::string_view name, Args args)
{
    std::vector<double> sample = sampleOf(argument(args, 0));
    if (sample.empty())
        return num(kNaN);
    // The name picks the statistic. mean, variance and stdevOf need no ordering, so they return
    // before the sort's memory check.
    if (name == "mean")
        return num(meanOf(sample));
    if (name == "variance")
        return num(varianceOf(sample));
    if (name == "stdevOf")
        return num(std::sqrt(varianceOf(sample)));
    // The order needs kSortBytesPerItem bytes per element. Without room, or when stable_order
    // fails, the result is NaN.
    if (!room_for(sample.size() * kSortBytesPerItem))
        return num(kNaN);
    const auto order = stable_order(sample);
    if (!order)
        return num(kNaN);
    // The k-th smallest value.
    const auto ranked = [&](std::size_t k) { return sample[(*order)[k]]; };
    const std::size_t n = sample.size();
    if (name == "median")
        return num(n % 2 == 1 ? ranked(n / 2) : (ranked(n / 2 - 1) + ranked(n / 2)) * 0.5);

    // percentile
    const double p = std::clamp(number(args, 1), 0.0, 100.0);
    if (std::isnan(p))
        return num(kNaN);
    // Interpolates linearly between neighbouring ranks: n = 5 and p = 30 give r = 1.2, so the
    // result is 0.8 of the second smallest value plus 0.2 of the third.
    const double r = static_cast<double>(n - 1) * p / 100.0;
    const double lo = std::floor(r);
    const double f = r - lo;
    const auto low = static_cast<std::size_t>(lo);
    const auto high = static_cast<std::size_t>(std::ceil(r));
    // The min keeps the upper index at most n - 1.
    return num((1.0 - f) * ranked(low) + f * ranked(std::min(high, n - 1)));
}

// --- Texts and formatting ------------------------------------------------------

Value textJoin(std::string_view, Args args)
{
    const Value& list = argument(args, 0);
    // A non-array first argument gives the empty text.
    if (!list.isArray())
        return Value::text("");
    std::string out;
    // The separator is the second argument's text form.
    join_texts(out, list.arrayValue().items, text(args, 1));  // an overrun ends the run
    return Value::text(std::move(out));
}

Value textCompare(std::string_view, Args args)
{
    const TextArgument left(args, 0);
    const TextArgument right(args, 1);
    // Work is charged for the bytes that can be compared at most; when the budget is spent, the
    // texts report as equal.
    if (!charge_work(std::min(left.view().size(), right.view().size())))
        return Value::integer(0);
    const int order = left.view().compare(right.view());  // unsigned bytewise
    // The sign of compare is reduced to exactly -1, 0 or 1.
    return Value::integer(order < 0 ? -1 : (order > 0 ? 1 : 0));
}

Value textFromCode(std::string_view, Args args)
{
    // The code goes through low32 first, so 2^32 + 65 reaches from_scalar as 65.
    return Value::text(from_scalar(low32(argument(args, 0))));
}

Value textParseNum(std::string_view, Args args)
{
    const TextArgument t(args, 0);
    // The charge is by length, before parsing. A spent budget or an unparseable text gives NaN,
    // and surrounding white space is ignored.
    if (!charge_work(t.view().size()))
        return num(kNaN);
    return num(parse_number(trim_white_space(t)).value_or(kNaN));
}

Value textParseInt(std::string_view, Args args)
{
    const TextArgument t(args, 0);
    // An unparseable text gives int 0; no work is charged here.
    return Value::integer(parse_integer(trim_white_space(t)).value_or(0));
}

// "{}" takes the next value; every other character, braces included, is copied.
// Values are written once and never examined again, so braces inside them stay.
Value textFormat(std::string_view, Args args)
{
    // next counts the arguments after the pattern. format("{} of {}", 1) writes "1 of none",
    // because a missing value appends "none".
    const TextArgument patternArgument(args, 0);
    const std::string_view pattern = patternArgument;
    std::string out;
    std::size_t next = 1;
    for (std::size_t start = 0; start < pattern.size();) {
        const std::size_t open = pattern.find("{}", start);
        // When no "{}" is left, end becomes the pattern size, so the tail is copied before the
        // loop breaks.
        const std::size_t end = std::min(open, pattern.size());
        if (!append_charged(out, pattern.substr(start, end - start)) || open == std::string_view::npos)
            break;
        const bool fits = next < args.size() ? args[next].appendDisplay(out) : append_charged(out, "none");
        if (!fits)
            break;  // the run ends with its memory or time error
        ++next;
        // Resuming right after the two braces means "{{}}" yields "{", then the value, then "}".
        start = open + 2;
    }
    return Value::text(std::move(out));
}

Value pct(std::string_view, Args args)
{
    const Value& precision = argument(args, 1);
    int digits = 2;
    // Precision defaults to 2 and is clamped to 0 through 8 digits. The number is not scaled, so
    // pct(12.5) formats 12.5 itself and appends "%".
    if (precision.isNumeric())
        digits = static_cast<int>(std::clamp<std::int64_t>(integer_of(precision), 0, 8));
    return Value::text(format_fixed(number(args, 0), digits) + "%");
}

Value pips(std::string_view, Args args)
{
    return Value::text(format_number(number(args, 0)) + " pips");
}

// --- Colours -----------------------------------------------------------------------

Value rgba(std::string_view, Args args)
{
    // Each channel is read as an int and clamped, so 300 becomes 255 and -4 becomes 0.
    const auto channel = [&](std::size_t index) {
        return static_cast<std::uint32_t>(std::clamp<std::int64_t>(integer(args, index), 0, 255));
    };
    const Value& alphaArgument = argument(args, 3);
    // Alpha defaults to opaque 255. A bool picks 255 or 0, a number is taken as a fraction of 255
    // and clamped to 0 through 255, and other kinds keep 255.
    std::uint32_t alpha = 255;
    if (alphaArgument.isBool()) {
        alpha = alphaArgument.boolValue() ? 255 : 0;
    } else if (alphaArgument.isNumeric()) {
        const std::int64_t scaled = saturating_int(number_of(alphaArgument) * 255.0);
        alpha = static_cast<std::uint32_t>(std::clamp<std::int64_t>(scaled, 0, 255));
    }
    // Red goes in the top byte and alpha in the lowest: (255, 0, 0) packs to 0xFF0000FF.
    return Value::color(channel(0) << 24 | channel(1) << 16 | channel(2) << 8 | alpha);
}

// kColors entries use the same packing as rgba.
struct NamedColor {
    std::string_view name;
    std::uint32_t rgba;
};

constexpr NamedColor kColors[] = {
    {"red", 0xff3b30ff},    {"green", 0x34c759ff},    {"blue", 0x0a84ffff},      {"orange", 0xff9500ff},
    {"yellow", 0xffcc00ff}, {"purple", 0xaf52deff},   {"pink", 0xff2d55ff},      {"teal", 0x5ac8faff},
    {"grey", 0x8e8e93ff},   {"gray", 0x8e8e93ff},     {"white", 0xffffffff},     {"black", 0x000000ff},
    {"buyColor", 0x1a7f37ff}, {"sellColor", 0xd0342cff}, {"transparent", 0x00000000},
};

Value namedColor(std::string_view name, Args)
{
    // Scans linearly for the name this function was called under; an unknown name gives colour 0.
    for (const NamedColor& color : kColors) {
        if (color.name == name)
            return Value::color(color.rgba);
    }
    return Value::color(0);
}

// --- Names whose value is their own name -----------------------------------------

constexpr std::string_view kNameTexts[] = {
    // timeframes
    "M1", "M2", "M3", "M4", "M5", "M6", "M10", "M12", "M15", "M20", "M30",
    "H1", "H2", "H3", "H4", "H6", "H8", "H12", "D1", "W1", "MN1",
    // plot styles
    "line", "stepline", "area", "histogram", "columns", "dots", "cross", "arrows", "candles", "zigzag", "section",
    // line styles
    "solid", "dashed", "dotted", "dashDot",
    // panel corners
    "topLeft", "topRight", "bottomLeft", "bottomRight",
    // plot panels
    "overlay", "separate",
};

Value nameText(std::string_view name, Args)
{
    // The called name is the value: H1 gives the text "H1".
    return Value::text(std::string(name));
}

using Table = std::unordered_map<std::string_view, PureFunction>;

void addMathematics(Table& table)
{
    // unordered_map insert never replaces an existing key, so for a name registered twice the
    // first registration wins. Here mod is fmod on nums and always returns a num, unlike the
    // int-keeping remainder operator.
    table.insert({
        {"abs", [](std::string_view, Args a) { return num(std::fabs(number(a, 0))); }},
        {"sign", [](std::string_view, Args a) { return num(sign(number(a, 0))); }},
        {"sqrt", [](std::string_view, Args a) { return num(std::sqrt(number(a, 0))); }},
        {"cbrt", [](std::string_view, Args a) { return num(std::cbrt(number(a, 0))); }},
        {"exp", [](std::string_view, Args a) { return num(std::exp(number(a, 0))); }},
        {"ln", [](std::string_view, Args a) { return num(std::log(number(a, 0))); }},
        {"log10", [](std::string_view, Args a) { return num(std::log10(number(a, 0))); }},
        {"log2", [](std::string_view, Args a) { return num(std::log2(number(a, 0))); }},
        {"pow", [](std::string_view, Args a) { return num(std::pow(number(a, 0), number(a, 1))); }},
        {"mod", [](std::string_view, Args a) { return num(std::fmod(number(a, 0), number(a, 1))); }},
        {"sin", [](std::string_view, Args a) { return num(std::sin(number(a, 0))); }},
        {"cos", [](std::string_view, Args a) { return num(std::cos(number(a, 0))); }},
        {"tan", [](std::string_view, Args a) { return num(std::tan(number(a, 0))); }},
        {"asin", [](std::string_view, Args a) { return num(std::asin(number(a, 0))); }},
        {"acos", [](std::string_view, Args a) { return num(std::acos(number(a, 0))); }},
        {"atan", [](std::string_view, Args a) { return num(std::atan(number(a, 0))); }},
        {"atan2", [](std::string_view, Args a) { return num(std::atan2(number(a, 0), number(a, 1))); }},
        {"sinh", [](std::string_view, Args a) { return num(std::sinh(number(a, 0))); }},
        {"cosh", [](std::string_view, Args a) { return num(std::cosh(number(a, 0))); }},
        {"tanh", [](std::string_view, Args a) { return num(std::tanh(number(a, 0))); }},
        {"hypot", [](std::string_view, Args a) { return num(std::hypot(number(a, 0), number(a, 1))); }},
        {"floor", [](std::string_view, Args a) { return num(std::floor(number(a, 0))); }},
        {"ceil", [](std::string_view, Args a) { return num(std::ceil(number(a, 0))); }},
        {"trunc", [](std::string_view, Args a) { return num(std::trunc(number(a, 0))); }},
        {"round", roundTo},
        {"min", minOf},
        {"max", maxOf},
        {"clamp", clamp},
        {"lerp", [](std::string_view, Args a) { return num((number(a, 1) - number(a, 0)) * number(a, 2) + number(a, 0)); }},
        {"normalize", normalize},
        {"isNaN", [](std::string_view, Args a) { return Value::boolean(std::isnan(number(a, 0))); }},
        {"isFinite", [](std::string_view, Args a) { return Value::boolean(std::isfinite(number(a, 0))); }},
    });
}

void addConversionsAndStatistics(Table& table)
{
    // int, num and bool apply the shared conversions. The five statistics share one function that
    // branches on the called name.
    table.insert({
        {"int", [](std::string_view, Args a) { return Value::integer(integer(a, 0)); }},
        {"num", [](std::string_view, Args a) { return num(number(a, 0)); }},
        {"bool", [](std::string_view, Args a) { return Value::boolean(argument(a, 0).truthy()); }},
        {"mean", statistic},
        {"median", statistic},
        {"stdevOf", statistic},
        {"variance", statistic},
        {"percentile", statistic},
    });
}

void addTexts(Table& table)
{
    table.insert({
        {"text.of",
         [](std::string_view, Args a) {
             const Value& value = argument(a, 0);
             return value.isText() ? value : Value::text(render(value));  // texts never change: no copy
         }},
        {"text.trim", [](std::string_view, Args a) { return charged_text(trim_white_space(TextArgument(a, 0))); }},
        {"text.upper", [](std::string_view, Args a) { return Value::text(to_upper(TextArgument(a, 0))); }},
        {"text.lower", [](std::string_view, Args a) { return Value::text(to_lower(TextArgument(a, 0))); }},
        {"text.join", textJoin},
        {"text.compare", textCompare},
        {"text.fromCode", textFromCode},
        {"text.parseNum", textParseNum},
        {"text.parseInt", textParseInt},
        {"text.format", textFormat},
        {"pct", pct},
        {"pips", pips},
    });
}

void addConstantsAndNames(Table& table)
{
    // The constants ignore their arguments; status.failed takes its message from the first
    // argument's text.
    table.insert({
        {"rgba", rgba},
        {"E", [](std::string_view, Args) { return num(2.718281828459045); }},
        {"PI", [](std::string_view, Args) { return num(3.141592653589793); }},
        {"INF", [](std::string_view, Args) { return num(std::numeric_limits<double>::infinity()); }},
        {"EPSILON", [](std::string_view, Args) { return num(std::numeric_limits<double>::epsilon()); }},
        {"INT_MAX", [](std::string_view, Args) { return Value::integer(std::numeric_limits<std::int64_t>::max()); }},
        {"INT_MIN", [](std::string_view, Args) { return Value::integer(std::numeric_limits<std::int64_t>::min()); }},
        {"status.ok", [](std::string_view, Args) { return Value::status(true); }},
        {"status.failed", [](std::string_view, Args a) { return Value::status(false, text(a, 0)); }},
    });
    // emplace also leaves an existing key alone, so a colour or name text that collides with an
    // earlier entry keeps the earlier function.
    for (const NamedColor& color : kColors)
        table.emplace(color.name, namedColor);
    for (const std::string_view name : kNameTexts)
        table.emplace(name, nameText);
}

// Built once (thread-safe static initialisation) and read-only afterwards; never
// destroyed, so a run still going on another thread at exit cannot read freed memory.
const Table& table()
{
    // The table is built in a local and moved into the heap copy. The add functions run in this
    // order, so earlier groups win any name clash.
    static const Table* const instance = new Table([] {
        Table built;
        addMathematics(built);
        addConversionsAndStatistics(built);
        addTexts(built);
        addConstantsAndNames(built);
        return built;
    }());
    return *instance;
}

}  // namespace

PureFunction find_pure(std::string_view name)
{
    const auto found = table().find(name);
    // Gives null for an unknown name.
    return found == table().end() ? nullptr : found->second;
}

std::optional<Value> pure_call(std::string_view name, Args args)
{
    const PureFunction function = find_pure(name);
    // nullopt separates an unknown name from a function that returned none.
    if (!function)
        return std::nullopt;
    return function(name, args);
}

}  // namespace vesk::vm

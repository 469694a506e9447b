/*
 * Registers the indicator and series-helper catalogue from two constexpr descriptor tables, plus a
 * `custom` global for loading compiled indicators. registerRow turns each row into a function
 * type. parameter maps each parameter code to a required, optional or series parameter. result
 * maps the row's result code to a series of num, bool or int, or to a freshly built result object
 * whose members are all series of num. The caller supplies the Builder, so kinds, group and
 * permission come from it; indicatorTable and seriesFunctionTable expose the same rows for
 * reading.
 */
#include "runtime/std/Indicators.h"

#include "runtime/std/detail/Notation.h"

#include <array>
#include <utility>

namespace vesk::stdlib::indicators {

namespace {

// clang-format off
constexpr Descriptor kIndicators[] = {
    {"ma",         {{"source", kSeriesNum}, {"length", kInt}, {"type", kOptText}}, kSeries, "Moving average of any kind."},
    {"sma",        {{"source", kSeriesNum}, {"length", kInt}}, kSeries, "Simple moving average."},
    {"ema",        {{"source", kSeriesNum}, {"length", kInt}}, kSeries, "Exponential moving average."},
    {"smma",       {{"source", kSeriesNum}, {"length", kInt}}, kSeries, "Smoothed moving average."},
    {"lwma",       {{"source", kSeriesNum}, {"length", kInt}}, kSeries, "Linear weighted moving average."},
    {"dema",       {{"source", kSeriesNum}, {"length", kInt}}, kSeries, "Double exponential moving average."},
    {"tema",       {{"source", kSeriesNum}, {"length", kInt}}, kSeries, "Triple exponential moving average."},
    {"ama",        {{"source", kSeriesNum}, {"length", kInt}, {"fast", kOptInt}, {"slow", kOptInt}}, kSeries, "Adaptive moving average."},
    {"frama",      {{"source", kSeriesNum}, {"length", kInt}}, kSeries, "Fractal adaptive moving average."},
    {"vidya",      {{"source", kSeriesNum}, {"cmoPeriod", kInt}, {"emaPeriod", kInt}}, kSeries, "Variable index dynamic average."},
    {"sar",        {{"step", kOptNum}, {"max", kOptNum}}, kSeries, "Parabolic stop and reverse."},
    {"ichimoku",   {{"tenkan", kOptInt}, {"kijun", kOptInt}, {"senkou", kOptInt}}, kIchimoku, "Ichimoku Kinko Hyo."},
    {"alligator",  {{"jaw", kOptInt}, {"teeth", kOptInt}, {"lips", kOptInt}}, kAlligator, "Alligator indicator."},
    {"gator",      {{"jaw", kOptInt}, {"teeth", kOptInt}, {"lips", kOptInt}}, kGator, "Gator oscillator."},
    {"envelopes",  {{"source", kSeriesNum}, {"length", kInt}, {"deviation", kNum}, {"type", kOptText}}, kEnvelopes, "Envelopes around a moving average."},
    {"rsi",        {{"source", kSeriesNum}, {"length", kInt}}, kSeries, "Relative strength index, 0 to 100."},
    {"macd",       {{"source", kSeriesNum}, {"fast", kOptInt}, {"slow", kOptInt}, {"signal", kOptInt}}, kMacd, "Moving average convergence divergence."},
    {"osma",       {{"source", kSeriesNum}, {"fast", kOptInt}, {"slow", kOptInt}, {"signal", kOptInt}}, kSeries, "MACD histogram."},
    {"stoch",      {{"kPeriod", kOptInt}, {"dPeriod", kOptInt}, {"slowing", kOptInt}}, kStoch, "Stochastic oscillator."},
    {"cci",        {{"source", kSeriesNum}, {"length", kInt}}, kSeries, "Commodity channel index."},
    {"williamsR",  {{"length", kInt}}, kSeries, "Williams percent range."},
    {"momentum",   {{"source", kSeriesNum}, {"length", kInt}}, kSeries, "Momentum."},
    {"roc",        {{"source", kSeriesNum}, {"length", kInt}}, kSeries, "Rate of change, in percent."},
    {"demarker",   {{"length", kInt}}, kSeries, "DeMarker."},
    {"rvi",        {{"length", kInt}}, kRvi, "Relative vigor index."},
    {"trix",       {{"source", kSeriesNum}, {"length", kInt}}, kSeries, "Triple exponential average oscillator."},
    {"ao",         {}, kSeries, "Awesome oscillator."},
    {"ac",         {}, kSeries, "Accelerator oscillator."},
    {"bearsPower", {{"length", kInt}}, kSeries, "Bears power."},
    {"bullsPower", {{"length", kInt}}, kSeries, "Bulls power."},
    {"adx",        {{"length", kInt}}, kAdx, "Average directional index."},
    {"adxWilder",  {{"length", kInt}}, kAdx, "Average directional index in Wilder's form."},
    {"chaikin",    {{"fast", kOptInt}, {"slow", kOptInt}, {"type", kOptText}}, kSeries, "Chaikin oscillator."},
    {"force",      {{"length", kInt}, {"type", kOptText}}, kSeries, "Force index."},
    {"atr",        {{"length", kInt}}, kSeries, "Average true range."},
    {"trueRange",  {}, kSeries, "True range of each bar."},
    {"stddev",     {{"source", kSeriesNum}, {"length", kInt}}, kSeries, "Standard deviation."},
    {"bands",      {{"source", kSeriesNum}, {"length", kInt}, {"deviation", kOptNum}}, kBands, "Bollinger Bands."},
    {"volumes",    {}, kSeries, "Tick volume."},
    {"obv",        {}, kSeries, "On balance volume."},
    {"ad",         {}, kSeries, "Accumulation and distribution."},
    {"mfi",        {{"length", kInt}}, kSeries, "Money flow index."},
    {"bwmfi",      {}, kSeries, "Market facilitation index."},
    {"fractals",   {}, kFractals, "Fractals indicator."},
};

// Helpers deriving one series from others; the Bool and Int result codes select series<bool> and
// series<int>, e.g. crossesOver returns series<bool> and highestBar series<int>.
constexpr Descriptor kSeriesFunctions[] = {
    {"crossesOver",  {{"a", kSeriesNum}, {"b", kSeriesNum}}, kSeriesOfBool, "True on the bar where a crosses above b."},
    {"crossesUnder", {{"a", kSeriesNum}, {"b", kSeriesNum}}, kSeriesOfBool, "True on the bar where a crosses below b."},
    {"rising",       {{"source", kSeriesNum}, {"length", kInt}}, kSeriesOfBool, "True when the series rose across the whole window."},
    {"falling",      {{"source", kSeriesNum}, {"length", kInt}}, kSeriesOfBool, "True when the series fell across the whole window."},
    {"changed",      {{"source", kSeriesNum}}, kSeriesOfBool, "True when the value differs from the previous bar."},
    {"highest",      {{"source", kSeriesNum}, {"length", kInt}}, kSeries, "Highest value over the window."},
    {"lowest",       {{"source", kSeriesNum}, {"length", kInt}}, kSeries, "Lowest value over the window."},
    {"highestBar",   {{"source", kSeriesNum}, {"length", kInt}}, kSeriesOfInt, "Bars back to the highest value."},
    {"lowestBar",    {{"source", kSeriesNum}, {"length", kInt}}, kSeriesOfInt, "Bars back to the lowest value."},
    {"sum",          {{"source", kSeriesNum}, {"length", kInt}}, kSeries, "Rolling sum."},
    {"avg",          {{"source", kSeriesNum}, {"length", kInt}}, kSeries, "Rolling mean."},
    {"cum",          {{"source", kSeriesNum}}, kSeries, "Running total from the first bar."},
    {"correlation",  {{"a", kSeriesNum}, {"b", kSeriesNum}, {"length", kInt}}, kSeries, "Rolling correlation."},
    {"percentRank",  {{"source", kSeriesNum}, {"length", kInt}}, kSeries, "Percentile of the current value inside the window."},
    {"linreg",       {{"source", kSeriesNum}, {"length", kInt}}, kLinreg, "Linear regression over the window."},
    {"barsSince",    {{"condition", kSeriesBool}}, kSeriesOfInt, "Bars since the condition was last true."},
    {"valueWhen",    {{"condition", kSeriesBool}, {"source", kSeriesNum}, {"occurrence", kOptInt}}, kSeries, "The value of a series when a condition was last true."},
    {"pivotHigh",    {{"left", kInt}, {"right", kInt}}, kSeries, "Confirmed swing high."},
    {"pivotLow",     {{"left", kInt}, {"right", kInt}}, kSeries, "Confirmed swing low."},
    {"offset",       {{"source", kSeriesNum}, {"bars", kInt}}, kSeries, "Shifts a series forward or back."},
    {"nz",           {{"source", kSeriesNum}, {"fallback", kOptNum}}, kSeries, "Replaces missing values with a fallback."},
};

// The result objects the result codes 1 to 11 name; every member is a series<num>.
struct ResultShape {
    // The object type name a row's result gets, such as MacdResult for macd.
    std::string_view name;
    std::array<std::string_view, 5> members; // empty ends the list
};

// Row order matters: result indexes this table by code minus kMacd, so the shapes must follow the
// result codes from kMacd to kLinreg, e.g. kMacd selects row 0, MacdResult, and kLinreg the last
// row, LinregResult.
constexpr ResultShape kResultShapes[] = {
    {"MacdResult", {"line", "signal", "histogram"}},
    {"BandsResult", {"upper", "basis", "lower"}},
    {"StochResult", {"k", "d"}},
    {"AdxResult", {"main", "plusDi", "minusDi"}},
    {"IchimokuResult", {"tenkan", "kijun", "senkouA", "senkouB", "chikou"}},
    {"AlligatorResult", {"jaw", "teeth", "lips"}},
    {"GatorResult", {"upper", "lower"}},
    {"EnvelopesResult", {"upper", "lower"}},
    {"FractalsResult", {"up", "down"}},
    {"RviResult", {"main", "signal"}},
    {"LinregResult", {"value", "slope", "intercept"}},
};
// clang-format on

Parameter parameter(const DescriptorParam& param)
{
    // kOpt codes go through types::opt, while the required and series codes go through types::p;
    // series codes wrap their primitive in types::series.
    switch (param.code) {
    case kSeriesNum: return types::p(param.name, types::series(Primitive::Num));
    case kInt: return types::p(param.name, Primitive::Int);
    case kNum: return types::p(param.name, Primitive::Num);
    case kText: return types::p(param.name, Primitive::Text);
    case kOptInt: return types::opt(param.name, Primitive::Int);
    case kOptNum: return types::opt(param.name, Primitive::Num);
    case kOptText: return types::opt(param.name, Primitive::Text);
    case kSeriesBool: return types::p(param.name, types::series(Primitive::Bool));
    // An unlisted code still yields a parameter, typed Any, rather than failing registration.
    default: return types::p(param.name, Primitive::Any);
    }
}

// A fresh object for every row that names one.
Type result(std::uint8_t code)
{
    // The range test admits only codes with a row in kResultShapes; every other code falls through
    // to the series results below.
    if (code >= kMacd && code <= kLinreg) {
        const ResultShape& shape = kResultShapes[code - kMacd];
        MemberList members;
        // Members are read until the first empty slot, e.g. StochResult stops after k and d;
        // IchimokuResult fills all five slots, so its loop ends at the array's end instead.
        for (std::string_view member : shape.members) {
            if (member.empty())
                break;
            members.emplace_back(member, types::series(Primitive::Num));
        }
        // types::object is called anew for every row naming a shape, e.g. once for adx and again
        // for adxWilder, both kAdx.
        return types::object(shape.name, members);
    }
    if (code == kSeriesOfBool)
        return types::series(Primitive::Bool);
    if (code == kSeriesOfInt)
        return types::series(Primitive::Int);
    // The fallback covers kSeries and any code not matched above, so an unknown result code
    // registers as series<num>.
    return types::series(Primitive::Num);
}

} // namespace

// Views over the static tables, valid for the program's lifetime; they hold the same rows define
// registers.
std::span<const Descriptor> indicatorTable() { return kIndicators; }
std::span<const Descriptor> seriesFunctionTable() { return kSeriesFunctions; }

void registerRow(registry::Builder& builder, const Descriptor& row)
{
    std::vector<Parameter> params;
    // Parameters are read up to the first with an empty name, so a row like ao, whose list is {},
    // registers a function with no parameters.
    for (const DescriptorParam& param : row.params) {
        if (param.name.empty())
            break;
        params.push_back(parameter(param));
    }
    // Each row becomes one global under its own name, with its doc string passed through
    // unchanged.
    builder.add(row.name, types::function(std::move(params), result(row.result)), {row.doc});
}

// Indicator rows are registered before the series helpers, then custom, all through the one
// builder the caller configured.
void define(registry::Builder& builder)
{
    for (const Descriptor& row : kIndicators)
        registerRow(builder, row);
    for (const Descriptor& row : kSeriesFunctions)
        registerRow(builder, row);

    detail::Scope scope;
    // CustomIndicator enters the scope before kCustom is parsed so that custom's return type
    // resolves; it offers buffer(index) returning series<num> and a count field.
    scope.type(types::object("CustomIndicator", detail::parseMembers("buffer(index: int) -> series<num>, count: int")));
    // `...num` gives custom a rest parameter of num after bundle, so any number of numeric inputs
    // may follow the bundle name.
    constexpr detail::Row kCustom[] = {
        {"custom(bundle: text, ...num) -> CustomIndicator", "Loads a compiled .vli indicator and reads its buffers."},
    };
    detail::addGlobals(builder, kCustom, scope);
}

} // namespace vesk::stdlib::indicators

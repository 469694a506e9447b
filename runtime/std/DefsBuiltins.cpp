/*
 * Registers the Maths, Text and Collections groups on one Builder whose group and pure fields are
 * reassigned between batches. The unary maths functions come from a name-and-doc table and have
 * their function type built in code; every other entry is a Row whose signature string is parsed.
 * The Collections batch attaches method rows to the text, array, map and series types instead of
 * adding globals. The random functions are added last, after pure is cleared, so in this file they
 * alone go in with pure set to false.
 */
#include "runtime/std/DefsBuiltins.h"

#include "runtime/std/detail/Notation.h"


namespace vesk::stdlib::defs_builtins {

namespace {

using detail::Row;
using registry::Builder;
using registry::Permission;

// ---- Maths

// Each takes one required `value: num` and returns a num.
struct Unary {
    // Becomes the global's name, registered with the function type built in define().
    std::string_view name;
    // Passed to the registry as the entry's only doc line.
    std::string_view doc;
};

// Twenty rows, each expanded by the loop in define() into a function of one num returning num; a
// new entry here needs only a name and a doc line.
constexpr Unary kUnary[] = {
    {"abs", "Absolute value."},
    {"sign", "Minus one, zero or one."},
    {"sqrt", "Square root."},
    {"cbrt", "Cube root."},
    {"exp", "e raised to a power."},
    {"ln", "Natural logarithm."},
    {"log10", "Base-ten logarithm."},
    {"log2", "Base-two logarithm."},
    {"sin", "Sine."},
    {"cos", "Cosine."},
    {"tan", "Tangent."},
    {"asin", "Arc sine."},
    {"acos", "Arc cosine."},
    {"atan", "Arc tangent."},
    {"sinh", "Hyperbolic sine."},
    {"cosh", "Hyperbolic cosine."},
    {"tanh", "Hyperbolic tangent."},
    {"floor", "Rounds down."},
    {"ceil", "Rounds up."},
    {"trunc", "Drops the fractional part."},
};

// Functions whose parameters differ from the unary form are written as full signatures; a `?`
// after a parameter name, as in round's digits, marks it as optional.
constexpr Row kMaths[] = {
    {"atan2(a: num, b: num) -> num", "Arc tangent of y over x."},
    {"hypot(a: num, b: num) -> num", "Length of the hypotenuse."},
    {"pow(a: num, b: num) -> num", "Base raised to an exponent."},
    {"mod(a: num, b: num) -> num", "Remainder after division."},
    {"min(a: num, b: num) -> num", "Smaller of two values."},
    {"max(a: num, b: num) -> num", "Larger of two values."},
    {"mean(values: array<num>) -> num", "Arithmetic mean."},
    {"median(values: array<num>) -> num", "Middle value."},
    {"variance(values: array<num>) -> num", "Population variance."},
    {"stdevOf(values: array<num>) -> num", "Population standard deviation."},
    {"round(value: num, digits?: int) -> num", "Rounds to the nearest value, optionally to a number of decimals."},
    {"clamp(value: num, low: num, high: num) -> num", "Keeps a value inside a range."},
    {"lerp(a: num, b: num, t: num) -> num", "Linear interpolation between two values."},
    {"percentile(values: array<num>, p: num) -> num", "Value at a percentile."},
    {"normalize(value: num, low: num, high: num) -> num", "Maps a value into zero to one across a range."},
    {"isNaN(value: num) -> bool", "True when the value is not a number."},
    {"isFinite(value: num) -> bool", "True when the value is a real, finite number."},
};

// Kept apart from kMaths and registered at the end of define(), after pure is set to false.
constexpr Row kRandom[] = {
    {"rand() -> num", "Random number from zero up to one. Seeded per run, so a backtest reproduces."},
    {"randInt(low: int, high: int) -> int", "Random whole number inside a range."},
    {"seed(value: int) -> none", "Fixes the random sequence."},
};

// ---- Text

constexpr Row kFormatting[] = {
    {"money(value: num) -> text", "Formats an amount in the account currency, as 1,234.56 USD."},
    {"pips(value: num) -> text", "Formats a distance in pips."},
    {"pct(value: num, digits?: int) -> text", "Formats a percentage."},
    {"priceText(value: num) -> text", "Formats a price with the instrument's digits."},
    {"lotsText(value: num) -> text", "Formats a volume with the instrument's step."},
};

// Members of the text object, parsed as one list by parseMembers, so each string must be a
// complete member signature; `...any` in format takes any number of trailing arguments.
constexpr std::string_view kTextMembers[] = {
    "of(value: any) -> text",
    "upper(value: text) -> text",
    "lower(value: text) -> text",
    "trim(value: text) -> text",
    "join(values: array<text>, separator: text) -> text",
    "format(pattern: text, ...any) -> text",
    "fromCode(code: int) -> text",
    "compare(a: text, b: text) -> int",
    "parseNum(value: text) -> num",
    "parseInt(value: text) -> int",
    "parseTime(value: text, format?: text) -> time",
    "parseJson(value: text) -> any",
    "toJson(value: any, pretty?: bool) -> text",
};

// ---- Collections

constexpr Row kTextMethods[] = {
    {"len: int", "Number of characters."},
    {"upper() -> text", "Uppercase copy."},
    {"lower() -> text", "Lowercase copy."},
    {"trim() -> text", "Copy without surrounding whitespace."},
    {"trimLeft() -> text", "Copy without leading whitespace."},
    {"trimRight() -> text", "Copy without trailing whitespace."},
    {"find(search: text, from?: int) -> int", "Index of a substring, or minus one."},
    {"contains(search: text) -> bool", "True when the substring is present."},
    {"startsWith(prefix: text) -> bool", "True when the text begins with a prefix."},
    {"endsWith(suffix: text) -> bool", "True when the text ends with a suffix."},
    {"replace(search: text, with: text) -> text", "Replaces the first match."},
    {"replaceAll(search: text, with: text) -> text", "Replaces every match."},
    {"split(separator: text) -> array<text>", "Splits into parts."},
    {"slice(from: int, to?: int) -> text", "A section of the text."},
    {"charAt(index: int) -> text", "The character at an index."},
    {"code(index: int) -> int", "Character code at an index."},
    {"repeat(times: int) -> text", "The text repeated."},
    {"pad(length: int, fill?: text) -> text", "Pads on the right."},
    {"padLeft(length: int, fill?: text) -> text", "Pads on the left."},
    {"reverse() -> text", "The text backwards."},
};

// Callbacks are written as fn(...) -> type inside the signature, as in sortBy's key returning num;
// a `len: int` row without parentheses is a property rather than a method.
constexpr Row kArrayMethods[] = {
    {"len: int", "Number of elements."},
    {"push(value: any) -> int", "Appends an element."},
    {"pop() -> any?", "Removes and returns the last element."},
    {"shift() -> any?", "Removes and returns the first element."},
    {"unshift(value: any) -> int", "Inserts at the front."},
    {"insert(index: int, value: any) -> int", "Inserts at an index."},
    {"remove(index: int, count?: int) -> int", "Removes elements."},
    {"clear() -> none", "Removes every element."},
    {"resize(length: int) -> int", "Changes the length."},
    {"fill(value: any) -> none", "Sets every element."},
    {"copy() -> array<any>", "A shallow copy."},
    {"slice(from: int, to?: int) -> array<any>", "A section of the array."},
    {"reverse() -> array<any>", "Reversed copy."},
    {"sort() -> array<any>", "Sorted copy."},
    {"sortBy(key: fn(item: any) -> num) -> array<any>", "Sorted copy using a key."},
    {"indexOf(value: any) -> int", "Index of a value, or minus one."},
    {"contains(value: any) -> bool", "True when the value is present."},
    {"min() -> num", "Smallest value."},
    {"max() -> num", "Largest value."},
    {"minIndex() -> int", "Index of the smallest value."},
    {"maxIndex() -> int", "Index of the largest value."},
    {"sum() -> num", "Total of every value."},
    {"map(transform: fn(item: any) -> any) -> array<any>", "A new array with each element transformed."},
    {"filter(keep: fn(item: any) -> bool) -> array<any>", "Elements that pass a test."},
    {"reduce(combine: fn(total: any, item: any) -> any, initial: any) -> any", "Folds the array into one value."},
    {"find(match: fn(item: any) -> bool) -> any?", "The first element that passes a test."},
    {"any(match: fn(item: any) -> bool) -> bool", "True when any element passes."},
    {"all(match: fn(item: any) -> bool) -> bool", "True when every element passes."},
    {"join(separator: text) -> text", "Joins into text."},
};

// Map keys and values are typed any, unlike the text-only keys of store and globals.
constexpr Row kMapMethods[] = {
    {"len: int", "Number of entries."},
    {"get(key: any) -> any?", "Value for a key."},
    {"set(key: any, value: any) -> none", "Stores a value."},
    {"has(key: any) -> bool", "True when the key exists."},
    {"delete(key: any) -> bool", "Removes a key."},
    {"clear() -> none", "Removes every entry."},
    {"keys() -> array<any>", "Every key."},
    {"values() -> array<any>", "Every value."},
};

// Methods returning series<num> or series<bool> yield a series rather than a single value; last
// and previous match indexes 0 and 1, counted newest first.
constexpr Row kSeriesMethods[] = {
    {"length: int", "Number of bars available."},
    {"last: num", "The current bar's value, the same as [0]."},
    {"previous: num", "The previous bar's value, the same as [1]."},
    {"toArray(count: int) -> array<num>", "The most recent values as an array, newest first."},
    {"highest(length: int) -> series<num>", "Rolling maximum."},
    {"lowest(length: int) -> series<num>", "Rolling minimum."},
    {"avg(length: int) -> series<num>", "Rolling mean."},
    {"sum(length: int) -> series<num>", "Rolling sum."},
    {"offset(bars: int) -> series<num>", "Shifted copy."},
    {"changed() -> series<bool>", "True when the value differs from the previous bar."},
};

} // namespace

void define(registry::Registry& registry)
{
    // Starts in Maths with pure set to true. Both fields are reassigned below, so the order of the
    // batches decides each entry's group and purity.
    Builder builder{registry::kAllKinds, "Maths", registry, Permission::None, true};
    // types::p gives the single parameter its name and type; every unary entry shares exactly this
    // shape.
    for (const Unary& row : kUnary)
        builder.add(row.name, types::function({types::p("value", Primitive::Num)}, Primitive::Num), {row.doc});
    detail::addGlobals(builder, kMaths);

    // The formatting functions and the text object land in Text because group is reassigned before
    // they are added.
    builder.group = "Text";
    detail::addGlobals(builder, kFormatting);
    builder.add("text", types::object("text", detail::parseMembers(kTextMembers)),
                {"Text helpers. Also callable as text(x) to convert any value."});

    // addMethods attaches rows to the named type rather than adding globals, so the text methods
    // here are separate from the text object added just above.
    builder.group = "Collections";
    detail::addMethods(builder, "text", kTextMethods);
    detail::addMethods(builder, "array", kArrayMethods);
    detail::addMethods(builder, "map", kMapMethods);
    detail::addMethods(builder, "series", kSeriesMethods);

    // Group goes back to Maths for the random functions.
    builder.group = "Maths";
    // Clearing pure only after every pure batch keeps the earlier entries pure; moving kRandom
    // above this line would register it as pure.
    builder.pure = false;
    detail::addGlobals(builder, kRandom);
}

} // namespace vesk::stdlib::defs_builtins

/*
 * Turns the trader's edits to a bot's declared inputs into typed values ready to send, or into the
 * first problem found. buildTypedInputs walks the inputs in order: booleans take the edit or the
 * input's default flag, blank edits are left out, types not known as numbers pass as text, and
 * numbers go through plainDecimal, then wholeNumber for integers or from_chars for the rest, then
 * withinBounds. boundsText supplies the range wording that outOfBounds puts in its message.
 */
#include "bots/ui/BotInputEdits.h"

#include "bots/ui/BotViewText.h"
#include "core/Fmt.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

namespace velmo {

namespace {

enum class NumberKind { integer, floating };

// A type not listed here is sent as the typed text, with no check at all.
std::optional<NumberKind> numberKind(const QString& type)
{
    if (type == QLatin1String("int"))
        return NumberKind::integer;
    for (const char* word : {"num", "lots", "price", "duration"}) {
        if (type == QLatin1String(word))
            return NumberKind::floating;
    }
    return std::nullopt;
}

// "-12", "+1,5", " 0.25 ": an optional sign, digits, and one "." or "," with
// digits on at least one side of it. Returns the text with "." as the point,
// or nothing when the text is no such number.
std::optional<std::string> plainDecimal(const QString& typed)
{
    // Digits, points and signs of any script first become ASCII.
    const std::optional<std::string> folded = Fmt::foldTyped(typed.trimmed());
    if (!folded)
        return std::nullopt;
    const std::string& text = *folded;
    std::string out;
    int digits = 0;
    bool point = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // Only the first character may be a sign; a "+" is dropped, so "+1,5" yields "1.5", and
        // "1+2" is refused.
        if (i == 0 && (c == '-' || c == '+')) {
            if (c == '-')
                out.push_back('-');
        } else if (c >= '0' && c <= '9') {
            out.push_back(c);
            ++digits;
        } else if ((c == '.' || c == ',') && !point) {
            out.push_back('.');
            point = true;
        } else {
            return std::nullopt;
        }
    }
    // A lone sign or point, such as "-" or ".", has no digits and is refused.
    if (digits == 0)
        return std::nullopt;
    return out;
}

QString quoted(const BotInput& input)
{
    // An input without a label is named by its name.
    const QString label = input.label.isEmpty() ? input.name : input.label;
    return QStringLiteral("\u201C") + label + QStringLiteral("\u201D");
}

// Digits alone: "1,000" and "1.000" read as a thousand in one script and as
// one in another, so a whole number takes no separator at all.
std::optional<std::int64_t> wholeNumber(const std::string& decimal)
{
    if (decimal.find('.') != std::string::npos)
        return std::nullopt;
    const std::string& whole = decimal;
    std::int64_t value = 0;
    const auto [end, ec] = std::from_chars(whole.data(), whole.data() + whole.size(), value);
    // This also fails when the value overflows 64 bits, so an over-long integer is reported as
    // needing a whole number.
    if (ec != std::errc() || end != whole.data() + whole.size())
        return std::nullopt;
    return value;
}

// Within the declared min and max, and on the step's grid counted from the
// min (from zero without one). A grid point may sit a rounding error off.
bool withinBounds(const BotInput& input, double value)
{
    if (input.min && value < *input.min)
        return false;
    if (input.max && value > *input.max)
        return false;
    if (input.step && *input.step > 0) {
        // Example: with min 1 and step 0.5, the value 2.5 gives 3 steps and passes, while 2.2
        // gives 2.4 and fails.
        const double steps = (value - input.min.value_or(0)) / *input.step;
        // The tolerance grows with the step count, so large values far from the min are not
        // refused for float rounding alone.
        if (std::abs(steps - std::round(steps)) > 1e-7 * std::max(1.0, std::abs(steps)))
            return false;
    }
    return true;
}

} // namespace

std::optional<QString> boundsText(const BotInput& input)
{
    const bool stepped = input.step && *input.step > 0;
    // A step of zero or less counts as no grid at all, both here and in withinBounds.
    if (!input.min && !input.max && !stepped)
        return std::nullopt;
    QString range;
    if (input.min && input.max)
        range = Fmt::shortest(*input.min) + QStringLiteral(" to ") + Fmt::shortest(*input.max);
    else if (input.min)
        range = Fmt::shortest(*input.min) + QStringLiteral(" or more");
    else if (input.max)
        range = QStringLiteral("up to ") + Fmt::shortest(*input.max);
    if (stepped) {
        const QString step = QStringLiteral("steps of ") + Fmt::shortest(*input.step);
        // With only a step the text is just "steps of …"; with a range the step is appended, as in
        // "… to …, in steps of …".
        range = range.isEmpty() ? step : range + QStringLiteral(", in ") + step;
    }
    return range;
}

std::optional<QString> outOfBounds(const BotInput& input, double value)
{
    if (withinBounds(input, value))
        return std::nullopt;
    // A value can only fail when a min, a max or a positive step exists, so boundsText has text
    // here.
    return quoted(input) + QStringLiteral(" takes ") + boundsText(input).value_or(QString()) + u'.';
}

TypedInputs buildTypedInputs(const std::vector<BotInput>& inputs, const BotInputEdits& edits)
{
    TypedInputs typed;
    for (const BotInput& input : inputs) {
        const std::string key = input.name.toStdString();
        if (input.type == QLatin1String("bool")) {
            const auto flag = edits.flags.constFind(input.name);
            // A bool input is always sent, as the edit or else the input's default flag.
            typed.inputs[key] = flag != edits.flags.constEnd() ? *flag : BotViewText::valueFlag(input);
            continue;
        }
        const auto value = edits.values.constFind(input.name);
        // An empty or untouched field leaves the input out entirely rather than sending a blank.
        if (value == edits.values.constEnd() || value->isEmpty())
            continue;
        const std::optional<NumberKind> kind = numberKind(input.type);
        if (!kind) {
            typed.inputs[key] = value->toStdString();
            continue;
        }
        const std::optional<std::string> decimal = plainDecimal(*value);
        if (!decimal) {
            typed.problem = quoted(input) + QStringLiteral(" needs a number.");
            // The first bad field ends the walk: typed keeps the inputs read so far and names only
            // this problem.
            return typed;
        }
        if (*kind == NumberKind::integer) {
            // "1,000" became "1.000" in plainDecimal, so it is refused here rather than read as
            // one or as a thousand.
            const std::optional<std::int64_t> whole = wholeNumber(*decimal);
            if (!whole) {
                typed.problem = quoted(input) + QStringLiteral(" needs a whole number.");
                return typed;
            }
            if (auto problem = outOfBounds(input, double(*whole))) {
                typed.problem = std::move(problem);
                return typed;
            }
            typed.inputs[key] = *whole;
            continue;
        }
        double number = 0;
        const char* first = decimal->data();
        const auto [end, ec] = std::from_chars(first, first + decimal->size(), number);
        // A partial parse, an overflow or a non-finite result is refused as not a number.
        if (ec != std::errc() || end != first + decimal->size() || !std::isfinite(number)) {
            typed.problem = quoted(input) + QStringLiteral(" needs a number.");
            return typed;
        }
        if (auto problem = outOfBounds(input, number)) {
            typed.problem = std::move(problem);
            return typed;
        }
        typed.inputs[key] = number;
    }
    return typed;
}

} // namespace velmo

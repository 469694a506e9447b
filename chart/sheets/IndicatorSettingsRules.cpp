/*
 * Rules for an indicator settings sheet: its title and display names, default line colours, stock
 * parameter values, and row descriptors that read and write IndicatorSettings fields through
 * member pointers, plus conversions for script (vesk) inputs between JSON values, typed text,
 * colours and switches. Typed numbers pass through numberFilter as keys are pressed,
 * committableWhileTyping to decide whether a partial entry may be applied, and numberInputValue,
 * which chains parseNumber, clampNumber and, for integer types, toInt64. No state is kept between
 * calls, so the functions may be called in any order.
 */
#include "chart/sheets/IndicatorSettingsRules.h"

#include "core/Fmt.h"
#include "core/Graphemes.h"

#include <QLocale>

#include <charconv>
#include <cmath>
#include <limits>

namespace velmo::chart {

// Built-in targets get the "builtin:" prefix and every other kind "vesk:", so a built-in "sma"
// becomes "builtin:sma".
QString IndicatorSettingsTarget::id() const
{
    return (m_kind == Kind::builtIn ? QStringLiteral("builtin:") : QStringLiteral("vesk:")) + m_value;
}

namespace sheetrules {

// A name such as "RSI" becomes "RSI · Settings".
QString sheetTitle(const QString& name)
{
    return name + QStringLiteral(" \u00B7 Settings");
}

// The first present name wins: legend name, then pane name, then the key upper-cased, so "macd"
// with neither becomes "MACD".
QString builtInName(const QString& key, const std::optional<QString>& activeLegendName,
                    const std::optional<QString>& paneName)
{
    if (activeLegendName)
        return *activeLegendName;
    if (paneName)
        return *paneName;
    return key.toUpper();
}

QString veskName(const std::optional<QString>& knownName)
{
    return knownName ? *knownName : QStringLiteral("Indicator");
}

// Keys not matched below, unknown ones included, fall through to the last colour.
std::uint32_t defaultColor(const QString& key)
{
    if (key == u"sma" || key == u"roc")
        return 0xF5C542;
    if (key == u"ema" || key == u"keltner" || key == u"rsi" || key == u"atr")
        return 0x8E7BFF;
    if (key == u"psar" || key == u"env")
        return 0xE6B23A;
    if (key == u"donchian" || key == u"williams")
        return 0x16C784;
    return 0x2F6FEB;
}

// Keys without a note get an empty string.
QString styleNote(const QString& key)
{
    if (key == u"vol")
        return QStringLiteral("Volume bars use the chart's bar colours, set in Chart Colours.");
    if (key == u"super" || key == u"ichimoku")
        return QStringLiteral("This indicator colours itself up and down with the chart's own colours.");
    return {};
}

// Only the given key's own fields are reset on a copy; every other indicator's fields stay as they
// were, and an unknown key returns the copy unchanged.
IndicatorSettings resetParameters(const IndicatorSettings& settings, const QString& key)
{
    IndicatorSettings s = settings;
    if (key == u"sma") {
        s.smaPeriod = 20;
    } else if (key == u"ema") {
        s.emaPeriod = 50;
    } else if (key == u"bb") {
        s.bbPeriod = 20;
        s.bbMult = 2.0;
    } else if (key == u"psar") {
        s.psarStep = 0.02;
        s.psarMax = 0.2;
    } else if (key == u"donchian") {
        s.donchianPeriod = 20;
    } else if (key == u"keltner") {
        s.keltnerPeriod = 20;
        s.keltnerAtr = 10;
        s.keltnerMult = 2.0;
    } else if (key == u"env") {
        s.envPeriod = 20;
        s.envPct = 1.0;
    } else if (key == u"super") {
        s.superAtr = 10;
        s.superMult = 3.0;
    } else if (key == u"rsi") {
        s.rsiPeriod = 14;
    } else if (key == u"macd") {
        s.macdFast = 12;
        s.macdSlow = 26;
        s.macdSignal = 9;
    } else if (key == u"stoch") {
        s.stochK = 14;
        s.stochD = 3;
    } else if (key == u"atr") {
        s.atrPeriod = 14;
    } else if (key == u"cci") {
        s.cciPeriod = 20;
    } else if (key == u"williams") {
        s.williamsPeriod = 14;
    } else if (key == u"roc") {
        s.rocPeriod = 10;
    }
    return s;
}

// Only the member pointer matching whole is used; integer fields are widened to double.
double BuiltInRow::read(const IndicatorSettings& s) const
{
    return whole ? static_cast<double>(s.*wholeField) : s.*decimalField;
}

// Integer rows go through toInt64, which truncates (20.7 becomes 20, NaN becomes 0); lo and hi are
// not applied here.
IndicatorSettings BuiltInRow::write(const IndicatorSettings& s, double value) const
{
    IndicatorSettings out = s;
    if (whole)
        out.*wholeField = toInt64(value);
    else
        out.*decimalField = value;
    return out;
}

// Integer rows print plain digits; decimal rows use Fmt::trimmed.
QString BuiltInRow::text(const IndicatorSettings& s) const
{
    if (whole)
        return QString::number(static_cast<qlonglong>(s.*wholeField));
    return Fmt::trimmed(s.*decimalField);
}

namespace {
// Integer rows always step by 1.
BuiltInRow wholeRow(const char* label, std::int64_t IndicatorSettings::* field, double lo, double hi)
{
    BuiltInRow r;
    r.label = QString::fromUtf8(label);
    r.whole = true;
    r.lo = lo;
    r.hi = hi;
    r.step = 1;
    r.wholeField = field;
    return r;
}

BuiltInRow decimalRow(const char* label, double IndicatorSettings::* field, double lo, double hi, double step)
{
    BuiltInRow r;
    r.label = QString::fromUtf8(label);
    r.whole = false;
    r.lo = lo;
    r.hi = hi;
    r.step = step;
    r.decimalField = field;
    return r;
}
} // namespace

// Each key maps to its rows with bounds and step in the listed order; an unknown key gives an
// empty vector.
std::vector<BuiltInRow> builtInRows(const QString& key)
{
    using S = IndicatorSettings;
    if (key == u"sma")
        return {wholeRow("Period", &S::smaPeriod, 2, 500)};
    if (key == u"ema")
        return {wholeRow("Period", &S::emaPeriod, 2, 500)};
    if (key == u"bb")
        return {wholeRow("Period", &S::bbPeriod, 2, 200), decimalRow("Deviation", &S::bbMult, 0.5, 5, 0.5)};
    if (key == u"psar")
        return {decimalRow("Step", &S::psarStep, 0.01, 0.2, 0.01), decimalRow("Maximum", &S::psarMax, 0.1, 1, 0.05)};
    if (key == u"donchian")
        return {wholeRow("Period", &S::donchianPeriod, 2, 500)};
    if (key == u"keltner")
        return {wholeRow("EMA Period", &S::keltnerPeriod, 2, 200), wholeRow("ATR Period", &S::keltnerAtr, 2, 200),
                decimalRow("Multiplier", &S::keltnerMult, 0.5, 6, 0.5)};
    if (key == u"env")
        return {wholeRow("Period", &S::envPeriod, 2, 500), decimalRow("Percent", &S::envPct, 0.1, 10, 0.1)};
    if (key == u"super")
        return {wholeRow("ATR Period", &S::superAtr, 2, 200), decimalRow("Multiplier", &S::superMult, 0.5, 10, 0.5)};
    if (key == u"rsi")
        return {wholeRow("Period", &S::rsiPeriod, 2, 200)};
    if (key == u"macd")
        return {wholeRow("Fast", &S::macdFast, 2, 100), wholeRow("Slow", &S::macdSlow, 3, 200),
                wholeRow("Signal", &S::macdSignal, 2, 100)};
    if (key == u"stoch")
        return {wholeRow("%K", &S::stochK, 2, 100), wholeRow("%D", &S::stochD, 1, 50)};
    if (key == u"atr")
        return {wholeRow("Period", &S::atrPeriod, 2, 200)};
    if (key == u"cci")
        return {wholeRow("Period", &S::cciPeriod, 2, 200)};
    if (key == u"williams")
        return {wholeRow("Period", &S::williamsPeriod, 2, 200)};
    if (key == u"roc")
        return {wholeRow("Period", &S::rocPeriod, 2, 200)};
    return {};
}

// Moves one step and stops at the bound: 4.8 up by 0.5 with hi 5 gives 5, while a value already at
// or past the bound, such as 5.5, is returned unchanged.
double stepped(double value, double step, double lo, double hi, bool up)
{
    if (up)
        return value >= hi ? value : std::min(value + step, hi);
    return value <= lo ? value : std::max(value - step, lo);
}

// Invalid colours give 0; converting to extended RGB lets components fall outside 0..1, which byte
// clamps to 0..255.
std::uint32_t hexOf(const QColor& colour)
{
    if (!colour.isValid())
        return 0;
    const QColor rgb = colour.convertTo(QColor::ExtendedRgb);
    if (!rgb.isValid())
        return 0;
    auto byte = [](float c) -> std::uint32_t {
        // A component of 0.5 rounds 127.5 to 128; NaN fails the v > 0 test and gives 0.
        const double v = std::round(static_cast<double>(c) * 255.0);
        if (!(v > 0))
            return 0;
        return v >= 255 ? 255u : static_cast<std::uint32_t>(v);
    };
    // Packs the channels as 0xRRGGBB.
    return (byte(rgb.redF()) & 0xFF) << 16 | (byte(rgb.greenF()) & 0xFF) << 8 | (byte(rgb.blueF()) & 0xFF);
}

// Bits above 23 are ignored.
QColor colourOf(std::uint32_t rgb)
{
    return QColor::fromRgb(static_cast<int>(rgb >> 16 & 0xFF), static_cast<int>(rgb >> 8 & 0xFF),
                           static_cast<int>(rgb & 0xFF));
}

// A list of options overrides the declared type; type names match exactly and case-sensitively,
// and anything unmatched gets a text field.
InputControl controlFor(const QString& type, bool hasOptions)
{
    if (hasOptions)
        return InputControl::options;
    if (type == u"bool" || type == u"boolean")
        return InputControl::toggle;
    if (type == u"color" || type == u"colour")
        return InputControl::colour;
    if (type == u"int" || type == u"integer" || type == u"float" || type == u"double" || type == u"number"
        || type == u"num")
        return InputControl::number;
    return InputControl::text;
}

bool isIntegerType(const QString& type)
{
    return type == u"int" || type == u"integer";
}

// Strings pass through, booleans become "1" or "0", integers print exactly, and finite doubles
// print in shortest fixed notation, e.g. 0.5 as "0.5"; null, arrays and objects give an empty
// string.
QString textForm(const std::optional<VeskJson>& value)
{
    if (!value)
        return {};
    const VeskJson& v = *value;
    if (v.is_string())
        return QString::fromStdString(v.get<std::string>());
    if (v.is_boolean())
        return v.get<bool>() ? QStringLiteral("1") : QStringLiteral("0");
    if (v.is_number_integer()) {
        if (v.is_number_unsigned())
            return QString::number(static_cast<qulonglong>(v.get<std::uint64_t>()));
        return QString::number(static_cast<qlonglong>(v.get<std::int64_t>()));
    }
    if (v.is_number_float()) {
        const double d = v.get<double>();
        if (!std::isfinite(d))
            return QLocale::c().toString(d);
        char buf[64];
        // A fixed form longer than the 64-byte buffer, such as 1e100, makes to_chars fail and
        // yields an empty string.
        const auto r = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::fixed);
        if (r.ec == std::errc())
            return QString::fromLatin1(buf, static_cast<qsizetype>(r.ptr - buf));
        return {};
    }
    return {};
}

std::optional<double> parseNumber(const QString& text)
{
    // Empty text and text starting with whitespace or NUL are rejected before folding.
    if (text.isEmpty())
        return std::nullopt;
    const QChar first = text.front();
    if (first == u' ' || first == u'\t' || first == u'\n' || first == u'\v' || first == u'\f' || first == u'\r'
        || first == QChar(0))
        return std::nullopt;
    // Digits of any script read as 0-9 (Fmt::foldTyped); then the C rules.
    const std::optional<std::string> folded = Fmt::foldTyped(text);
    if (!folded)
        return std::nullopt;
    const std::string& bytes = *folded;
    const char* p = bytes.data();
    const char* end = p + bytes.size();
    bool negative = false;
    // from_chars rejects a leading '+' and a "0x" prefix, so both are taken off here and the sign
    // is put back at the end.
    if (*p == '+' || *p == '-') {
        negative = *p == '-';
        ++p;
    }
    // A lone sign or a doubled one such as "+-5" is rejected.
    if (p == end || *p == '+' || *p == '-')
        return std::nullopt;
    auto fmt = std::chars_format::general;
    // Hex is chosen only when at least one character follows "0x".
    if (end - p > 2 && p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
        fmt = std::chars_format::hex;
        p += 2;
        if (*p == '+' || *p == '-')
            return std::nullopt;
    }
    double x = 0;
    const auto r = std::from_chars(p, end, x, fmt);
    // Trailing characters the parser did not consume reject the whole text.
    if (r.ptr != end)
        return std::nullopt;
    if (r.ec == std::errc::result_out_of_range) {
        // Overflow reads as infinity, underflow as zero, as the C parser does.
        const QByteArray rest(p, static_cast<qsizetype>(end - p));
        const QByteArray lower = rest.toLower();
        const char mark = fmt == std::chars_format::hex ? 'p' : 'e';
        const qsizetype e = lower.indexOf(mark);
        // The exponent's sign decides: "1e999" becomes infinity, "1e-999" becomes 0.
        const bool tiny = e >= 0 && e + 1 < lower.size() && lower[e + 1] == '-';
        x = tiny ? 0.0 : std::numeric_limits<double>::infinity();
    } else if (r.ec != std::errc()) {
        return std::nullopt;
    }
    return negative ? -x : x;
}

// With min 2 and max 5, 7 becomes 5; NaN becomes the lower bound, or the lowest double when there
// is no min.
double clampNumber(double x, std::optional<double> min, std::optional<double> max)
{
    const double lo = min.value_or(std::numeric_limits<double>::lowest());
    const double hi = max.value_or(std::numeric_limits<double>::max());
    if (std::isnan(x))
        x = lo;
    return std::min(std::max(x, lo), hi);
}

std::int64_t toInt64(double x)
{
    if (std::isnan(x))
        return 0;
    // 2^63 is exactly representable; anything at or above it does not fit.
    constexpr double top = 9223372036854775808.0;
    // 1e19 saturates to the largest int64; smaller values truncate toward zero, so -3.9 becomes
    // -3.
    if (x >= top)
        return std::numeric_limits<std::int64_t>::max();
    // -2^63 itself fits, so only values below it saturate.
    if (x < -top)
        return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(std::trunc(x));
}

// "12.7" with an integer type and max 10 gives the integer 10; with a float type and no bounds it
// gives 12.7.
std::optional<VeskJson> numberInputValue(const QString& text, const QString& type, std::optional<double> min,
                                         std::optional<double> max)
{
    const auto parsed = parseNumber(text);
    if (!parsed)
        return std::nullopt;
    const double clamped = clampNumber(*parsed, min, max);
    if (isIntegerType(type))
        return VeskJson(toInt64(clamped));
    return VeskJson(clamped);
}

// Keeps digits of any script, turns the first typed decimal point into '.', drops later points,
// and keeps a minus only as the first kept character when allowed, so "-1.2.3a" becomes "-1.23".
QString numberFilter(const QString& text, bool allowMinus)
{
    QString out;
    out.reserve(text.size());
    bool point = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar ch = text[i];
        if (ch.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            // A digit outside the basic plane (mathematical digits) keeps both halves.
            if (QChar::isDigit(QChar::surrogateToUcs4(ch, text[i + 1])))
                out.append(text.mid(i, 2));
            // The low surrogate is skipped whether or not the pair was kept; an unpaired surrogate
            // falls to the later branches.
            ++i;
        } else if (ch.isDigit()) {
            out.append(ch);
        } else if (Fmt::isTypedPoint(ch.unicode())) {
            if (!point)
                out.append(u'.');
            point = true;
        } else if (Fmt::foldTyped(QStringView(&ch, 1)) == "-" && allowMinus && out.isEmpty()) {
            out.append(u'-');
        }
    }
    return out;
}

// Bounds are checked without clamping, so with min 2 the text "1" is not committable.
bool committableWhileTyping(const QString& text, std::optional<double> min, std::optional<double> max)
{
    const auto x = parseNumber(text);
    if (!x || std::isnan(*x))
        return false;
    return (!min || *x >= *min) && (!max || *x <= *max);
}

// 0x2F6FEB becomes "#2f6febff"; "ff" is always appended as the alpha digits.
QString colourInputText(std::uint32_t rgb)
{
    static constexpr char digits[] = "0123456789abcdef";
    QString out(QStringLiteral("#"));
    // "#%06x": at least six digits, more when bits above 23 are set.
    QString hex;
    std::uint32_t v = rgb;
    do {
        hex.prepend(QLatin1Char(digits[v & 0xF]));
        v >>= 4;
    } while (v != 0);
    while (hex.size() < 6)
        hex.prepend(QLatin1Char('0'));
    return out + hex + QStringLiteral("ff");
}

// Numbers count as on only when exactly 1; strings and absent values are off.
bool switchOn(const std::optional<VeskJson>& value)
{
    if (!value)
        return false;
    if (value->is_boolean())
        return value->get<bool>();
    if (value->is_number())
        return value->get<double>() == 1.0;
    return false;
}

// The value's text form is matched against option values; the first match's label is shown,
// otherwise the text form itself.
QString chipText(const std::vector<std::pair<QString, QString>>& options, const std::optional<VeskJson>& value)
{
    const QString form = textForm(value);
    for (const auto& [optionValue, label] : options)
        if (optionValue == form)
            return label;
    return form;
}

// Defers the cut at maxGraphemes user-perceived characters to graphemePrefix.
QString cutGraphemes(const QString& text, int maxGraphemes) { return graphemePrefix(text, maxGraphemes); }

} // namespace sheetrules
} // namespace velmo::chart

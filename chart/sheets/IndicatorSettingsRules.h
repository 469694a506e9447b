#pragma once

// Pure rules behind the chart settings sheets: what the sheets show and what
// they write, kept apart from the widgets so they can be tested as tables.

#include "chart/model/IndicatorSettings.h"
#include "scripting/VeskChartHandle.h"

#include <QColor>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace velmo::chart {

// The indicator an indicator settings sheet edits: built-in by key, script by bundle id.
class IndicatorSettingsTarget {
public:
    enum class Kind { builtIn, vesk };

    static IndicatorSettingsTarget builtIn(QString key) { return {Kind::builtIn, std::move(key)}; }
    static IndicatorSettingsTarget vesk(QString bundleID) { return {Kind::vesk, std::move(bundleID)}; }

    Kind kind() const { return m_kind; }
    const QString& value() const { return m_value; }
    // "builtin:<key>" or "vesk:<bundle id>", so the two kinds never collide.
    QString id() const;

    bool operator==(const IndicatorSettingsTarget&) const = default;

private:
    IndicatorSettingsTarget(Kind kind, QString value) : m_kind(kind), m_value(std::move(value)) {}
    Kind m_kind;
    QString m_value;
};

namespace sheetrules {

// "<name> · Settings".
QString sheetTitle(const QString& name);

// A built-in indicator's display name: its legend name while on the chart,
// else its lower-pane name, else the key upper-cased.
QString builtInName(const QString& key, const std::optional<QString>& activeLegendName,
                    const std::optional<QString>& paneName);

// A script indicator's display name; "Indicator" when the library knows no such bundle.
QString veskName(const std::optional<QString>& knownName);

// Line colour of a built-in indicator while no colour of its own is stored.
std::uint32_t defaultColor(const QString& key);

// The Style tab's note for indicators without a colour row; empty when the key has a row.
QString styleNote(const QString& key);

// Reset Defaults: the key's parameters back to their starting values, every
// other field (switches included) as it was.
IndicatorSettings resetParameters(const IndicatorSettings& settings, const QString& key);

// One stepper row of a built-in indicator's inputs.
struct BuiltInRow {
    QString label;
    bool whole = true;   // std::int64_t field, else double
    double lo = 0;
    double hi = 0;
    double step = 1;
    std::int64_t IndicatorSettings::* wholeField = nullptr;
    double IndicatorSettings::* decimalField = nullptr;

    double read(const IndicatorSettings& s) const;
    IndicatorSettings write(const IndicatorSettings& s, double value) const;
    // Value text: "%lld" for whole rows, six decimals trimmed for fractional ones.
    QString text(const IndicatorSettings& s) const;
};

// The rows for a key, compared case-sensitively; empty for keys without inputs.
std::vector<BuiltInRow> builtInRows(const QString& key);

// A stepper press: one step up or down. A value inside the range never leaves
// it; a value already outside only moves toward the range.
double stepped(double value, double step, double lo, double hi, bool up);

// A picked colour as 0xRRGGBB in sRGB, opacity dropped; 0 when it has no sRGB form.
std::uint32_t hexOf(const QColor& colour);
// A stored 0xRRGGBB as an opaque colour.
QColor colourOf(std::uint32_t rgb);

// Script inputs ----------------------------------------------------------

enum class InputControl { options, toggle, colour, number, text };
InputControl controlFor(const QString& type, bool hasOptions);
bool isIntegerType(const QString& type);

// The text form of an input value: text as is, whole numbers without a
// fraction, booleans "1"/"0", nothing "".
QString textForm(const std::optional<VeskJson>& value);

// Whole-text parse (POSIX rules, locale-independent, digits of any script);
// nullopt when refused.
std::optional<double> parseNumber(const QString& text);
// Clamp into min…max (missing ends are the finite double limits); NaN gives lo, hi wins over lo.
double clampNumber(double x, std::optional<double> min, std::optional<double> max);
// What a number field writes for a typed text, or nullopt when the text is refused.
std::optional<VeskJson> numberInputValue(const QString& text, const QString& type,
                                         std::optional<double> min, std::optional<double> max);
// Truncated toward zero and held inside the 64-bit range.
std::int64_t toInt64(double x);

// The script number field's keystroke filter: digits of any script, one point
// (any typed point, written "."), and one leading minus (written "-") only
// where negative values are allowed.
QString numberFilter(const QString& text, bool allowMinus);
// Whether a typed text may be committed while typing: it reads and lies in min…max.
bool committableWhileTyping(const QString& text, std::optional<double> min, std::optional<double> max);

// A colour input's stored text: "#rrggbbff".
QString colourInputText(std::uint32_t rgb);
// Whether a switch input shows on: boolean true or the number 1.
bool switchOn(const std::optional<VeskJson>& value);
// The options chip's text: the label of the matching option, else the value's text form.
QString chipText(const std::vector<std::pair<QString, QString>>& options, const std::optional<VeskJson>& value);

// Cuts a text to at most maxGraphemes user-perceived characters.
QString cutGraphemes(const QString& text, int maxGraphemes);

} // namespace sheetrules
} // namespace velmo::chart

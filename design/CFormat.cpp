/*
 * Formats one double through a printf-style format that holds exactly one f, e or g conversion,
 * with literal text and %% around it. parse splits the format into the text before, the conversion
 * and the text after. convert writes the magnitude with std::to_chars, then adds case, sign and
 * padding. tryCFormat gives nothing for any other format, and cFormat turns that into an empty
 * string.
 */
#include "design/CFormat.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

namespace VLDesign {

namespace {

// The caps keep the to_chars buffer below large enough: "%.999f" is read with precision 100.
constexpr int maxPrecision = 100;
constexpr int maxWidth = 100;

// One conversion of a printf-style format.
struct Conversion {
    bool leftAlign = false;
    bool plus = false;
    bool space = false;
    bool zeroPad = false;
    bool alternate = false;
    int width = 0;
    int precision = 6;
    char kind = 'f'; // f, e or g
    bool upper = false;
};

struct ParsedFormat {
    QString before;
    Conversion conversion;
    QString after;
};

// Reads `format`; none unless it holds exactly one floating-point conversion.
std::optional<ParsedFormat> parse(const QString& format)
{
    ParsedFormat parsed;
    bool found = false;
    // Literal text goes into before until the conversion is found, then into after.
    QString* out = &parsed.before;
    for (qsizetype i = 0; i < format.size(); ++i) {
        const QChar c = format[i];
        if (c != u'%') {
            out->append(c);
            continue;
        }
        // A trailing lone % or a second conversion rejects the whole format.
        if (++i >= format.size())
            return std::nullopt;
        if (format[i] == u'%') {
            out->append(u'%');
            continue;
        }
        if (found)
            return std::nullopt;
        Conversion& conv = parsed.conversion;
        for (; i < format.size(); ++i) {
            const QChar f = format[i];
            if (f == u'-') conv.leftAlign = true;
            else if (f == u'+') conv.plus = true;
            else if (f == u' ') conv.space = true;
            else if (f == u'0') conv.zeroPad = true;
            else if (f == u'#') conv.alternate = true;
            else break;
        }
        for (; i < format.size() && format[i].isDigit(); ++i)
            conv.width = std::min(maxWidth, conv.width * 10 + format[i].digitValue());
        // A dot with no digits gives precision 0, as in printf: "%.f" writes 3.7 as 4.
        if (i < format.size() && format[i] == u'.') {
            conv.precision = 0;
            for (++i; i < format.size() && format[i].isDigit(); ++i)
                conv.precision = std::min(maxPrecision, conv.precision * 10 + format[i].digitValue());
        }
        // The length modifiers l and L are skipped, since they do not change how a double is
        // written.
        while (i < format.size() && (format[i] == u'l' || format[i] == u'L'))
            ++i;
        if (i >= format.size())
            return std::nullopt;
        const char kind = format[i].toLatin1();
        switch (kind) {
        case 'f': case 'F': conv.kind = 'f'; break;
        case 'e': case 'E': conv.kind = 'e'; break;
        case 'g': case 'G': conv.kind = 'g'; break;
        default: return std::nullopt;
        }
        conv.upper = kind == 'F' || kind == 'E' || kind == 'G';
        found = true;
        out = &parsed.after;
    }
    if (!found)
        return std::nullopt;
    return parsed;
}

QString convert(double value, const Conversion& conv)
{
    // signbit is used rather than value < 0, so -0.0 keeps its minus sign.
    const bool negative = std::signbit(value);
    const double magnitude = std::fabs(value);
    QString digits;
    if (std::isnan(value) || std::isinf(value)) {
        digits = QString::fromLatin1(std::isnan(value) ? "nan" : "inf");
    } else {
        const std::chars_format style = conv.kind == 'f'   ? std::chars_format::fixed
                                        : conv.kind == 'e' ? std::chars_format::scientific
                                                           : std::chars_format::general;
        // %g counts significant digits, and 0 of them means 1.
        const int precision = conv.kind == 'g' ? std::max(conv.precision, 1) : conv.precision;
        // The largest double written out in full, with every decimal.
        std::array<char, 320 + maxPrecision> buffer{};
        const auto [end, error] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), magnitude, style,
                                                precision);
        // When to_chars fails, the conversion comes back empty, but tryCFormat still returns the
        // text around it.
        if (error != std::errc())
            return QString();
        digits = QString::fromLatin1(buffer.data(), int(end - buffer.data()));
        // With # a point is forced in before any exponent: "%#.0e" of 5 gives "5.e+00".
        if (conv.alternate && !digits.contains(u'.')) {
            const qsizetype exponent = digits.indexOf(u'e');
            digits.insert(exponent < 0 ? digits.size() : exponent, u'.');
        }
    }
    // This also turns nan, inf and the exponent's e into upper case.
    if (conv.upper)
        digits = digits.toUpper();
    const QString sign = negative ? QStringLiteral("-") : conv.plus ? QStringLiteral("+")
                                                      : conv.space ? QStringLiteral(" ")
                                                                   : QString();
    // Padding fills whatever width is left: "%08.2f" of -3.5 has sign "-", digits "3.50" and pad
    // 3, giving "-0003.50".
    const qsizetype pad = std::max<qsizetype>(0, conv.width - sign.size() - digits.size());
    const bool finite = std::isfinite(value);
    if (conv.leftAlign)
        return sign + digits + QString(pad, u' ');
    // Left alignment wins over zero padding, and nan or inf are always padded with spaces.
    if (conv.zeroPad && finite)
        return sign + QString(pad, u'0') + digits;
    return QString(pad, u' ') + sign + digits;
}

} // namespace

std::optional<QString> tryCFormat(const QString& format, double value)
{
    const std::optional<ParsedFormat> parsed = parse(format);
    if (!parsed)
        return std::nullopt;
    return parsed->before + convert(value, parsed->conversion) + parsed->after;
}

QString cFormat(const char* format, double value)
{
    return tryCFormat(QString::fromLatin1(format), value).value_or(QString());
}

} // namespace VLDesign

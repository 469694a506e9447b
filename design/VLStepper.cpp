#include "design/VLStepper.h"

#include "design/EnvironmentValues.h"
#include "design/Fonts.h"
#include "design/RoundedRect.h"

#include <QMouseEvent>
#include <QPainter>
#include <array>
#include <charconv>
#include <cmath>
#include <optional>

namespace VLDesign {

namespace {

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
    QString* out = &parsed.before;
    for (qsizetype i = 0; i < format.size(); ++i) {
        const QChar c = format[i];
        if (c != u'%') {
            out->append(c);
            continue;
        }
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
        if (i < format.size() && format[i] == u'.') {
            conv.precision = 0;
            for (++i; i < format.size() && format[i].isDigit(); ++i)
                conv.precision = std::min(maxPrecision, conv.precision * 10 + format[i].digitValue());
        }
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
        if (error != std::errc())
            return QString();
        digits = QString::fromLatin1(buffer.data(), int(end - buffer.data()));
        if (conv.alternate && !digits.contains(u'.')) {
            const qsizetype exponent = digits.indexOf(u'e');
            digits.insert(exponent < 0 ? digits.size() : exponent, u'.');
        }
    }
    if (conv.upper)
        digits = digits.toUpper();
    const QString sign = negative ? QStringLiteral("-") : conv.plus ? QStringLiteral("+")
                                                      : conv.space ? QStringLiteral(" ")
                                                                   : QString();
    const qsizetype pad = std::max<qsizetype>(0, conv.width - sign.size() - digits.size());
    const bool finite = std::isfinite(value);
    if (conv.leftAlign)
        return sign + digits + QString(pad, u' ');
    if (conv.zeroPad && finite)
        return sign + QString(pad, u'0') + digits;
    return QString(pad, u' ') + sign + digits;
}

const QFont& glyphFont()
{
    static const QFont font = Font::system(13);
    return font;
}

} // namespace

VLStepper::VLStepper(double value, double step, double minimum, double maximum, const QString& format,
                     QWidget* parent)
    : QWidget(parent),
      m_value(value),
      m_step(step),
      m_minimum(minimum),
      m_maximum(maximum),
      m_format(format)
{
    setFixedSize(sizeHint());
    setFocusPolicy(Qt::NoFocus);
}

void VLStepper::setValue(double value)
{
    // Compares bit for bit so NaN, which equals nothing, does not emit forever.
    if (value == m_value || (std::isnan(value) && std::isnan(m_value)))
        return;
    m_value = value;
    update();
    Q_EMIT valueChanged(m_value);
}

double VLStepper::decremented() const
{
    const double next = m_value - m_step;
    return m_minimum <= next ? next : m_minimum;
}

double VLStepper::incremented() const
{
    const double next = m_value + m_step;
    return next < m_maximum ? next : m_maximum;
}

void VLStepper::press(double next)
{
    setValue(next);
    Q_EMIT valueEdited(m_value);
}

void VLStepper::decrement()
{
    press(decremented());
}

void VLStepper::increment()
{
    press(incremented());
}

QString VLStepper::format(double value, const QString& format)
{
    static const ParsedFormat fallback = *parse(QString::fromLatin1(defaultFormat));
    const std::optional<ParsedFormat> parsed = parse(format);
    const ParsedFormat& use = parsed ? *parsed : fallback;
    return use.before + convert(value, use.conversion) + use.after;
}

QString VLStepper::text() const
{
    return format(m_value, m_format);
}

void VLStepper::mousePressEvent(QMouseEvent* event)
{
    const QPoint at = event->position().toPoint();
    m_pressed = event->button() != Qt::LeftButton ? Cell::none
                : minusRect().contains(at)         ? Cell::minus
                : plusRect().contains(at)          ? Cell::plus
                                                   : Cell::none;
    event->accept();
}

void VLStepper::mouseReleaseEvent(QMouseEvent* event)
{
    const Cell pressed = std::exchange(m_pressed, Cell::none);
    if (event->button() != Qt::LeftButton)
        return;
    const QPoint at = event->position().toPoint();
    if (pressed == Cell::minus && minusRect().contains(at))
        decrement();
    else if (pressed == Cell::plus && plusRect().contains(at))
        increment();
}

void VLStepper::paintEvent(QPaintEvent*)
{
    const Palette palette = Env::palette(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF strip(0, 0, sizeHint().width(), height);
    const QPainterPath outline = roundedRectPath(strip, 4);
    painter.save();
    painter.setClipPath(outline);
    painter.fillRect(minusRect(), palette.surfaceRaised());
    painter.fillRect(QRect(buttonWidth, 0, valueWidth, height), palette.surface());
    painter.fillRect(plusRect(), palette.surfaceRaised());
    painter.restore();
    // Inset by half the line so the whole 1 pt outline shows.
    painter.strokePath(roundedRectPath(strip.adjusted(0.5, 0.5, -0.5, -0.5), 3.5), QPen(palette.borderSoft(), 1));

    painter.setFont(glyphFont());
    painter.setPen(palette.textSecondary());
    painter.drawText(minusRect(), Qt::AlignCenter, QStringLiteral("\u2212"));
    painter.drawText(plusRect(), Qt::AlignCenter, QStringLiteral("+"));

    painter.setFont(Font::monospacedDigit(Font::vlControlStrong()));
    painter.setPen(palette.text());
    painter.drawText(QRect(buttonWidth, 0, valueWidth, height), Qt::AlignCenter | Qt::TextSingleLine, text());
}

} // namespace VLDesign

/*
 * Parses the design tables' colour specs and compares colours with gtest assertion results that
 * print both sides on failure. sameColor matches a spec by its exact 8-bit RGB and an opacity
 * within a thousandth. near compares two colours with a per-channel tolerance.
 */
#pragma once
// Colours written the way the design tables write them: "#RRGGBB",
// "#RRGGBB@0.82", "white@0.8", "black@0.35". Compared channel by channel
// (8-bit) with opacity to a thousandth.
#include <QColor>
#include <QString>
#include <gtest/gtest.h>

namespace velmo::test {

inline QColor colorFromSpec(const QString& spec)
{
    const QStringList parts = spec.split('@');
    // "white" and "black" are mapped by hand; any other name goes to QColor's own parser.
    QColor color = parts[0] == "white" ? QColor(Qt::white) : parts[0] == "black" ? QColor(Qt::black) : QColor(parts[0]);
    if (parts.size() > 1)
        color.setAlphaF(parts[1].toFloat());
    return color;
}

inline ::testing::AssertionResult sameColor(const QColor& actual, const QString& spec)
{
    const QColor expected = colorFromSpec(spec);
    if (actual.isValid() && actual.red() == expected.red() && actual.green() == expected.green()
        && actual.blue() == expected.blue() && std::abs(actual.alphaF() - expected.alphaF()) < 1e-3)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << actual.name(QColor::HexArgb).toStdString() << " alpha "
                                         << actual.alphaF() << ", expected " << spec.toStdString();
}

// Two opaque colours within `tolerance` per 8-bit channel.
inline ::testing::AssertionResult near(const QColor& actual, const QColor& expected, int tolerance = 2)
{
    // Takes the largest difference over all four channels, alpha included; with the default
    // tolerance of 2, being off by 2 passes and off by 3 fails.
    const int d = std::max({std::abs(actual.red() - expected.red()), std::abs(actual.green() - expected.green()),
                            std::abs(actual.blue() - expected.blue()), std::abs(actual.alpha() - expected.alpha())});
    if (d <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << actual.name(QColor::HexArgb).toStdString() << " vs "
                                         << expected.name(QColor::HexArgb).toStdString() << " (off by " << d << ")";
}

} // namespace velmo::test

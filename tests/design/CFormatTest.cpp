#include "design/CFormat.h"

#include <QLocale>
#include <gtest/gtest.h>

#include <limits>

using VLDesign::cFormat;
using VLDesign::tryCFormat;

// Qt's fixed conversion rounds ties away from zero; C rounds the exact binary
// value, ties to even. The rows separate the two.
TEST(CFormat, RoundsTheExactValueTiesToEven)
{
    const QLocale saved;
    QLocale::setDefault(QLocale::German);
    const struct {
        const char* format;
        double value;
        const char* text;
    } rows[] = {
        {"%.0f", 10.5, "10"},
        {"%.0f", 11.5, "12"},
        {"%.0f", 0.5, "0"},
        {"%.0f", -2.5, "-2"},
        {"%.1f", 0.25, "0.2"},
        {"%.1f", 0.75, "0.8"},
        {"%.2f%%", 100.125, "100.12%"},
        {"%.2f%%", 100.375, "100.38%"},
        // Not ties once stored: 0.35 lies below, 0.15 above, 2.675 below.
        {"%.1f", 0.35, "0.3"},
        {"%.1f", 0.15, "0.1"},
        {"%.2f", 2.675, "2.67"},
        {"%.1f", 0.2500001, "0.3"},
        {"%.2f", 1234567.891, "1234567.89"},
        {"%.1f", -0.04, "-0.0"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(std::string(r.format) + " of " + std::to_string(r.value));
        EXPECT_EQ(cFormat(r.format, r.value), r.text);
    }
    QLocale::setDefault(saved);
}

TEST(CFormat, OneFloatingConversionOrNone)
{
    EXPECT_EQ(tryCFormat("Level %.2f%%", 5), "Level 5.00%");
    EXPECT_EQ(tryCFormat("%.1f", std::numeric_limits<double>::infinity()), "inf");
    EXPECT_EQ(tryCFormat("%d", 5), std::nullopt);
    EXPECT_EQ(tryCFormat("%.1f %.1f", 5), std::nullopt);
    EXPECT_EQ(tryCFormat("100%", 5), std::nullopt);
    EXPECT_EQ(cFormat("%s", 5), QString());
}

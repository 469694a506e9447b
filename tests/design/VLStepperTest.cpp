/*
 * Tests VLStepper, a numeric field with minus and plus cells, a step, a range and a printf-style
 * format for its text. Each press moves by one step and clamps only against the bound it moves
 * toward: minus gives max(bottom, value − step), and plus gives min(top, value + step). A value
 * outside the range can therefore jump to a bound or move one step further out. Each press emits
 * valueEdited; setValue emits only valueChanged, and only on a real change. Text formatting
 * ignores the locale, while the stored value keeps its floating-point error.
 */
#include "design/VLStepper.h"

#include <QLocale>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using VLDesign::VLStepper;

TEST(VLStepper, PressesStepAndClampToTheRange)
{
    enum Press { minus, plus };
    struct Row {
        const char* name;
        double value;
        Press press;
        double expected;
    };
    // Step 0.01, range 0.01…100.
    const Row rows[] = {
        {"plus at the top writes the top again", 100, plus, 100},
        {"minus from the top", 100, minus, 100 - 0.01},
        {"minus at the bottom writes the bottom again", 0.01, minus, 0.01},
        {"minus below the range jumps to the bottom", -5, minus, 0.01},
        {"plus below the range adds one step", -5, plus, -5 + 0.01},
        {"plus above the range drops to the top", 150, plus, 100},
        {"minus above the range subtracts one step", 150, minus, 150 - 0.01},
        {"plus past the top", 99.995, plus, 100},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        VLStepper stepper(row.value);
        QSignalSpy edited(&stepper, &VLStepper::valueEdited);
        const QRect cell = row.press == plus ? stepper.plusRect() : stepper.minusRect();
        QTest::mouseClick(&stepper, Qt::LeftButton, {}, cell.center());
        // An exact comparison works because the expected values are computed with the same double
        // arithmetic.
        EXPECT_EQ(stepper.value(), row.expected);
        // A press counts as an edit even when clamping leaves the value unchanged.
        EXPECT_EQ(edited.count(), 1);
    }
}

TEST(VLStepper, TextRoundsWithAFullStopUnderAnyLocaleWhileTheValueKeepsItsError)
{
    const QLocale saved;
    // German uses a decimal comma; the text must still use a full stop.
    QLocale::setDefault(QLocale::German);
    VLStepper stepper(0.01);
    // Five steps of 0.01 from 0.01 land slightly above 0.06 in binary floating point, but the text
    // rounds to two places.
    for (int i = 0; i < 5; ++i)
        stepper.increment();
    EXPECT_GT(stepper.value(), 0.06);
    EXPECT_EQ(stepper.text(), "0.06");

    stepper.setValue(100);
    EXPECT_EQ(stepper.text(), "100.00");
    stepper.setValue(1234.5);
    EXPECT_EQ(stepper.text(), "1234.50");

    // Arguments: value 2.5, step 1, range 0 to 10, format "%.0f". One increment gives 3.5, and the
    // text shows "4".
    VLStepper whole(2.5, 1, 0, 10, "%.0f");
    whole.increment();
    EXPECT_EQ(whole.value(), 3.5);
    EXPECT_EQ(whole.text(), "4");
    EXPECT_EQ(VLStepper::format(-0.5, "%.3f"), "-0.500");
    QLocale::setDefault(saved);
}

TEST(VLStepper, FormatsLikePrintfWithoutTheLocale)
{
    const QLocale saved;
    QLocale::setDefault(QLocale::German);
    const struct {
        double value;
        const char* format;
        const char* text;
    } rows[] = {
        {1.5, "%.2f", "1.50"},
        {0.125, "%.1f lots", "0.1 lots"},
        {2.5, "%5.1f", "  2.5"},
        {2.5, "%-6.1f|", "2.5   |"},
        {2.5, "%06.2f", "002.50"},
        {2.5, "%+.1f", "+2.5"},
        {-2.5, "% .1f", "-2.5"},
        {2.5, "% .1f", " 2.5"},
        {1234.5, "%f", "1234.500000"},
        {1234.5, "%.3e", "1.234e+03"},
        {1234.5, "%.3E", "1.234E+03"},
        {0.0001, "%g", "0.0001"},
        {1234567.0, "%g", "1.23457e+06"},
        {3, "%#.0f", "3."},
        {12.5, "%lf%%", "12.500000%"},
        {7.25, "x = %.2f", "x = 7.25"},
        // Not exactly one floating-point conversion: the default format.
        {7.25, "%d", "7.25"},
        {7.25, "%.1f %.1f", "7.25"},
        {7.25, "plain", "7.25"},
        {7.25, "%", "7.25"},
        {7.25, "%s", "7.25"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.format);
        EXPECT_EQ(VLStepper::format(r.value, r.format), r.text);
    }
    VLStepper stepper(3.25, 0.5, 0, 10, "%.1f");
    // The format is applied like printf: the exact tie 3.25 printed with "%.1f" gives "3.2".
    EXPECT_EQ(stepper.text(), "3.2");
    EXPECT_EQ(stepper.format(), "%.1f");
    QLocale::setDefault(saved);
}

TEST(VLStepper, AProgrammaticWriteIsNoEditAndAPressOutsideTheCellsDoesNothing)
{
    VLStepper stepper(1);
    QSignalSpy changed(&stepper, &VLStepper::valueChanged);
    QSignalSpy edited(&stepper, &VLStepper::valueEdited);
    stepper.setValue(2);
    // Writing the same value again emits nothing, and a click at (50, 15) hits neither cell.
    stepper.setValue(2);
    QTest::mouseClick(&stepper, Qt::LeftButton, {}, QPoint(50, 15));
    EXPECT_EQ(stepper.value(), 2);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(edited.count(), 0);
    EXPECT_EQ(stepper.size(), QSize(102, 31));
}

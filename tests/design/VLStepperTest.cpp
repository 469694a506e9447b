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
        EXPECT_EQ(stepper.value(), row.expected);
        EXPECT_EQ(edited.count(), 1);
    }
}

TEST(VLStepper, TextRoundsWithAFullStopUnderAnyLocaleWhileTheValueKeepsItsError)
{
    const QLocale saved;
    QLocale::setDefault(QLocale::German);
    VLStepper stepper(0.01);
    for (int i = 0; i < 5; ++i)
        stepper.increment();
    EXPECT_GT(stepper.value(), 0.06);
    EXPECT_EQ(stepper.text(), "0.06");

    stepper.setValue(100);
    EXPECT_EQ(stepper.text(), "100.00");
    stepper.setValue(1234.5);
    EXPECT_EQ(stepper.text(), "1234.50");

    VLStepper whole(2.5, 1, 0, 10, 0);
    whole.increment();
    EXPECT_EQ(whole.value(), 3.5);
    EXPECT_EQ(whole.text(), "4");
    EXPECT_EQ(VLStepper::format(-0.5, 3), "-0.500");
    QLocale::setDefault(saved);
}

TEST(VLStepper, AProgrammaticWriteIsNoEditAndAPressOutsideTheCellsDoesNothing)
{
    VLStepper stepper(1);
    QSignalSpy changed(&stepper, &VLStepper::valueChanged);
    QSignalSpy edited(&stepper, &VLStepper::valueEdited);
    stepper.setValue(2);
    stepper.setValue(2);
    QTest::mouseClick(&stepper, Qt::LeftButton, {}, QPoint(50, 15));
    EXPECT_EQ(stepper.value(), 2);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(edited.count(), 0);
    EXPECT_EQ(stepper.size(), QSize(102, 31));
}

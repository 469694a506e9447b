// The press-and-release rule every row action goes through.
#include "design/PressedRecord.h"

#include <QString>
#include <gtest/gtest.h>

#include <cstdint>

using VLDesign::PressedRecord;

TEST(PressedRecord, TheReleaseActsOnlyOnTheRecordAndPartPressed)
{
    // One release scenario: the record under the pointer at release (empty when none), the part
    // released on, and the record the release should act on.
    struct Case {
        const char* what;
        std::optional<std::int64_t> under;
        int releasedPart;
        std::optional<std::int64_t> acts;
    };
    const Case cases[] = {
        {"same record, same part", 2, 1, 2},
        {"another record moved under the pointer", 3, 1, std::nullopt},
        {"the record is gone, nothing under the pointer", std::nullopt, 1, std::nullopt},
        {"same record, another button", 2, 0, std::nullopt},
    };
    for (const auto& c : cases) {
        PressedRecord<std::int64_t> press;
        // Every case starts from the same press, on record 2 and part 1, so only the release
        // differs.
        press.press(2, 1);
        EXPECT_TRUE(press.isPressed()) << c.what;
        EXPECT_EQ(press.release(c.under, c.releasedPart), c.acts) << c.what;
        // A release ends the press in every case, whether it acted or not.
        EXPECT_FALSE(press.isPressed()) << c.what;
    }
}

TEST(PressedRecord, AReleaseWithoutAPressOrAfterACancelActsOnNothing)
{
    PressedRecord<QString> press;
    // A release with no press before it acts on nothing.
    EXPECT_EQ(press.release(QString("EURUSD")), std::nullopt);
    press.press("EURUSD");
    ASSERT_NE(press.id(), nullptr);
    EXPECT_EQ(*press.id(), "EURUSD");
    press.cancel();
    EXPECT_EQ(press.release(QString("EURUSD")), std::nullopt);
    EXPECT_EQ(press.id(), nullptr);

    press.press("EURUSD");
    // pressOn(nullopt) clears the earlier press, and pressOn with a record starts a new one, just
    // as press() does.
    press.pressOn(std::nullopt);
    EXPECT_EQ(press.release(QString("EURUSD")), std::nullopt) << "a press on no row ends the one before";
    press.pressOn(QString("GBPUSD"));
    EXPECT_EQ(press.release(QString("GBPUSD")), QString("GBPUSD"));
}

/*
 * Checks the entry used for ticket prices and lots, whose typed keys and later setText writes go
 * through the same cleaning. A comma becomes a dot, letters and a second separator are dropped,
 * and lots keep a capped number of whole and decimal digits. The caps come from optional lot
 * limits, a maximum lot and a lot step, with three whole digits and two decimals when there are
 * none.
 */
#include "trading/TicketTextField.h"

#include "QtPrinters.h"

#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include <optional>

using velmo::TicketTextField;

namespace {

// Types the keys and checks that the field reports exactly what its entry shows.
QString typed(TicketTextField& field, const QString& keys)
{
    QTest::keyClicks(field.entry(), keys);
    EXPECT_EQ(field.entry()->text(), field.text());
    return field.text();
}

} // namespace

TEST(TicketTextFieldTest, TypingIsCleaned)
{
    struct Case {
        const char* name;
        bool decimals;
        std::optional<TicketTextField::LotLimits> limits;
        QString keys;
        QString expected;
    };
    // For "price", the comma becomes the dot, and the later '.' and the 'a' are dropped, leaving
    // four kept keys. A 1000-lot maximum allows four whole digits, and a 0.001 step allows three
    // decimals.
    const Case cases[] = {
        {"price", true, std::nullopt, "1,2.3a", "1.23"},
        {"lots decimals", false, std::nullopt, "123.456", "123.45"},
        {"lots whole digits", false, std::nullopt, "12345", "123"},
        {"lots within a 1000 lot maximum", false, TicketTextField::LotLimits{1000, 0.01}, "12345.678", "1234.67"},
        {"lots with a finer step", false, TicketTextField::LotLimits{50, 0.001}, "1.23456", "1.234"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TicketTextField field("Price", "", c.decimals, c.limits);
        QSignalSpy edited(&field, &TicketTextField::textEdited);
        EXPECT_EQ(typed(field, c.keys), c.expected);
        EXPECT_EQ(edited.count(), c.expected.size()); // a dropped key changes nothing
    }
}

TEST(TicketTextFieldTest, WritesAreCleanedLikeTyping)
{
    // The first text is shown as given; every later one is cleaned.
    TicketTextField lots("Lots", " 1.5 ", false);
    EXPECT_EQ(lots.text(), " 1.5 ");
    QSignalSpy changed(&lots, &TicketTextField::textChanged);
    QSignalSpy edited(&lots, &TicketTextField::textEdited);
    lots.setText("1000");
    // With no limits only three whole digits are kept.
    EXPECT_EQ(lots.text(), "100");
    lots.setText("100");
    // Writing the same text again emits nothing, and writes from code never count as edits.
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(edited.count(), 0);

    // Limits from a 1000-lot maximum keep what the ladder writes.
    TicketTextField wide("Lots", "", false, TicketTextField::LotLimits{.maxLot = 1000, .lotStep = 0.01});
    wide.setText("1000");
    EXPECT_EQ(wide.text(), "1000");
    EXPECT_EQ(wide.entry()->text(), "1000");
    wide.setLimits(std::nullopt);
    // Dropping the limits cleans the current text again with the default caps.
    EXPECT_EQ(wide.text(), "100");
}

TEST(TicketTextFieldTest, LimitDigits)
{
    using Limits = TicketTextField::LotLimits;
    struct Case {
        std::optional<Limits> limits;
        int whole;
        int decimals;
    };
    // Whole digits follow the maximum and decimals follow the step, never fewer than three and
    // two. Zero or negative limits act as none, and huge ones are capped at 15 and 8.
    const Case cases[] = {
        {std::nullopt, 3, 2},       {Limits{100, 0.01}, 3, 2},  {Limits{999.99, 0.01}, 3, 2},
        {Limits{1000, 0.01}, 4, 2}, {Limits{2500, 0.1}, 4, 2},  {Limits{10, 0.001}, 3, 3},
        {Limits{0, 0}, 3, 2},       {Limits{-5, -1}, 3, 2},     {Limits{1e300, 1e-300}, 15, 8},
    };
    for (const Case& c : cases) {
        // -1 labels the case without limits.
        SCOPED_TRACE(c.limits ? c.limits->maxLot : -1);
        EXPECT_EQ(TicketTextField::wholeDigits(c.limits), c.whole);
        EXPECT_EQ(TicketTextField::decimalDigits(c.limits), c.decimals);
    }
}

/*
 * Checks the card that edits a take-profit ladder. A switch turns the ladder on, each level line
 * binds a price field and a lots field to one ladder row, add and remove buttons change the row
 * count, and a hint label reports how the levels cover the order's volume. The card writes edits
 * into the TpLadder and redraws from it. So the tests either drive the widgets and check the
 * ladder, or drive the ladder and check the widgets. The hint is a static function of ladder and
 * volume that gives a text and a warning flag, which picks the label's colour.
 */
#include "trading/TpLadderCard.h"

#include "QtPrinters.h"
#include "design/EnvironmentValues.h"
#include "design/Theme.h"
#include "design/VLSwitch.h"
#include "trading/TicketTextField.h"
#include "trading/TpLadder.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

using velmo::TicketTextField;
using velmo::TpLadder;
using velmo::TpLadderCard;

namespace {

// Builds an owned, switched-on ladder with a fresh id per row, so a card can hold a reference to
// it.
std::unique_ptr<TpLadder> cardLadderOf(std::vector<std::pair<QString, QString>> texts)
{
    auto ladder = std::make_unique<TpLadder>();
    std::vector<TpLadder::Row> rows;
    for (auto& [price, lots] : texts)
        rows.push_back({QUuid::createUuid(), price, lots});
    ladder->setRows(std::move(rows));
    ladder->setOn(true);
    return ladder;
}

void tapSwitch(VLDesign::VLSwitch* control)
{
    QTest::mouseClick(control, Qt::LeftButton, {}, control->rect().center());
}

} // namespace

TEST(TpLadderCardTest, Hint)
{
    const QString missing = "Give every level a price and a size.";
    struct Case {
        const char* name;
        std::vector<std::pair<QString, QString>> rows;
        double volume;
        TpLadderCard::Hint hint;
    };
    // Over is flagged whenever the sizes sum past the volume, even while the missing-text message
    // wins. A lots text with a leading blank counts as missing, and a comma is read as a dot. Here
    // a price only has to be non-blank, so "abc" passes.
    const Case cases[] = {
        {"price missing", {{"1.2345", "0.15"}, {"", "0.15"}}, 0.3, {missing, false}},
        {"whole volume", {{"1.2345", "0.15"}, {"1.25", "0.15"}}, 0.3, {"Closes the whole 0.3 lots in steps.", false}},
        {"partial", {{"1.2", "0.3"}, {"1.3", "0.3"}}, 1,
         {"Closes 0.6 of 1.00 lots in steps - 0.4 keeps running.", false}},
        {"over", {{"1.2", "0.2"}, {"1.3", "0.2"}}, 0.3,
         {"These levels close 0.4 lots - more than the 0.3 on this order.", true}},
        {"over while a size is missing", {{"1.2", "0.4"}, {"1.3", ""}}, 0.3, {missing, true}},
        {"leading blank in lots", {{"1.2", " 0.2"}}, 0.2, {missing, false}},
        {"comma lots", {{"1.2", "0,2"}}, 0.2, {"Closes the whole 0.2 lots in steps.", false}},
        {"blank price", {{" \t", "0.2"}}, 0.2, {missing, false}},
        {"unparsed price is fine here", {{"abc", "0.2"}}, 0.2, {"Closes the whole 0.2 lots in steps.", false}},
        {"no rows", {}, 1, {"Closes 0.00 of 1.00 lots in steps - 1.00 keeps running.", false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TpLadderCard::hint(*cardLadderOf(c.rows), c.volume), c.hint);
    }
}

TEST(TpLadderCardTest, SwitchingOnSplitsTheVolume)
{
    TpLadder ladder;
    TpLadderCard card(ladder, 0.3, "1.2345");
    card.resize(420, card.sizeHint().height());
    card.show();
    EXPECT_FALSE(card.onSwitch()->isOn());
    EXPECT_EQ(card.levelLineCount(), 0);
    EXPECT_FALSE(card.addButton()->isVisibleTo(&card));

    // Switching on an empty ladder makes two rows. The ticket's take profit goes to the first, 0.3
    // lots split 0.15 each, and the hint asks for the missing price in the quiet colour.
    tapSwitch(card.onSwitch());
    ASSERT_TRUE(ladder.on());
    ASSERT_EQ(card.levelLineCount(), 2);
    EXPECT_EQ(card.priceField(0)->text(), "1.2345");
    EXPECT_EQ(card.lotsField(0)->text(), "0.15");
    EXPECT_EQ(card.priceField(1)->text(), "");
    EXPECT_EQ(card.lotsField(1)->text(), "0.15");
    EXPECT_EQ(card.hintLabel()->text(), "Give every level a price and a size.");
    EXPECT_EQ(card.hintLabel()->palette().color(QPalette::WindowText), VLDesign::Theme::light().textQuiet());

    // Typing into a field writes the row text into the ladder.
    QTest::keyClicks(card.priceField(1)->entry(), "1.25");
    EXPECT_EQ(ladder.rows()[1].price, "1.25");
    // With both prices set, the sizes sum to the whole volume.
    EXPECT_EQ(card.hintLabel()->text(), "Closes the whole 0.3 lots in steps.");

    // Off keeps the rows; on again shows them unchanged.
    tapSwitch(card.onSwitch());
    EXPECT_FALSE(ladder.on());
    EXPECT_FALSE(card.addButton()->isVisibleTo(&card));
    EXPECT_EQ(ladder.rows().size(), 2u);
    tapSwitch(card.onSwitch());
    EXPECT_EQ(card.priceField(1)->text(), "1.25");
}

TEST(TpLadderCardTest, AddAndRemoveLevels)
{
    TpLadder ladder;
    TpLadderCard card(ladder, 1, "");
    card.show();
    // Each add re-splits the whole lot over the rows, here into 0.33, 0.33 and 0.34.
    ladder.enable(1, "");
    QTest::mouseClick(card.addButton(), Qt::LeftButton);
    ASSERT_EQ(card.levelLineCount(), 3);
    EXPECT_EQ(card.lotsField(2)->text(), "0.34");
    QTest::mouseClick(card.addButton(), Qt::LeftButton);
    EXPECT_EQ(card.levelLineCount(), 4);
    // Four lines is the card's limit, so the add button stays hidden until a level is removed.
    EXPECT_FALSE(card.addButton()->isVisibleTo(&card));

    QTest::mouseClick(card.removeButton(0), Qt::LeftButton);
    ASSERT_EQ(card.levelLineCount(), 3);
    EXPECT_TRUE(card.addButton()->isVisibleTo(&card));
    QTest::mouseClick(card.removeButton(2), Qt::LeftButton);
    QTest::mouseClick(card.removeButton(1), Qt::LeftButton);
    ASSERT_EQ(card.levelLineCount(), 1);
    EXPECT_EQ(card.lotsField(0)->text(), "1.00"); // one row takes the whole volume
    // A single row keeps the button's 20 pt, hidden.
    EXPECT_FALSE(card.removeButton(0)->isVisibleTo(&card));
    EXPECT_TRUE(card.removeButton(0)->sizePolicy().retainSizeWhenHidden());
}

TEST(TpLadderCardTest, LargeSplitSurvivesTheLotsField)
{
    TpLadder ladder;
    TpLadderCard card(ladder, 2000, "");
    ladder.enable(2000, "");
    ASSERT_EQ(card.levelLineCount(), 2);
    // A lots field without limits keeps three whole digits, so this shows that the 1000-lot halves
    // reach the field and the rows whole.
    EXPECT_EQ(card.lotsField(0)->text(), "1000");
    EXPECT_EQ(ladder.rows()[0].lots, "1000");
    EXPECT_EQ(ladder.rows()[1].lots, "1000");
}

TEST(TpLadderCardTest, VolumeChangeUpdatesTheHintOnly)
{
    auto ladder = cardLadderOf({{"1.2", "0.2"}, {"1.3", "0.2"}});
    TpLadderCard card(*ladder, 0.4, "");
    EXPECT_EQ(card.hintLabel()->text(), "Closes the whole 0.4 lots in steps.");
    // Only the hint follows the new volume: 0.4 allocated against 0.3 gives the over message in
    // the theme's down colour, and the rows keep their lots.
    card.setTotalVolume(0.3);
    EXPECT_EQ(card.hintLabel()->text(), "These levels close 0.4 lots - more than the 0.3 on this order.");
    EXPECT_EQ(card.hintLabel()->palette().color(QPalette::WindowText), VLDesign::Theme::light().down());
    EXPECT_EQ(ladder->rows()[0].lots, "0.2");

    // Setting the dark palette on the card recolours the warning to the dark theme's down colour.
    VLDesign::Env::palette.set(&card, VLDesign::Theme::dark());
    EXPECT_EQ(card.hintLabel()->palette().color(QPalette::WindowText), VLDesign::Theme::dark().down());
}

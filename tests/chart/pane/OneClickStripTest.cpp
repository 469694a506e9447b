#include "chart/pane/OneClickStrip.h"

#include "chart/model/ChartViewModel.h"
#include "chart/pane/ChartPane.h"
#include "chart/pane/ChartToolbar.h"
#include "chart/pane/OneClickRules.h"
#include "chart/ui/ChartBarControls.h"
#include "core/ModelTestSupport.h"
#include "core/TerminalModel.h"
#include "core/TradeOutcome.h"
#include "core/TradeWatch.h"
#include "core/RequestsInDoubt.h"
#include "design/VLScrim.h"
#include "design/EnvironmentValues.h"
#include "design/Theme.h"
#include "design/VLButton.h"
#include "support/Await.h"
#include "support/InputMethod.h"

#include <QAccessible>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace velmo::chart {
namespace {

using oneclick::VolumeState;

TEST(OneClickRules, StepsKeepTheVolumeOnTheHundredthsWithinItsBounds)
{
    struct Case {
        double from;
        int direction;
        double volume;
        const char* text;
    };
    for (const Case& c : {Case{0.1, +1, 0.11, "0.11"}, Case{0.99, +1, 1, "1.00"}, Case{0.01, -1, 0.01, "0.01"},
                          Case{100, +1, 100, "100.00"}, Case{0.11, -1, 0.1, "0.1"}, Case{2.5, -1, 2.49, "2.49"}}) {
        SCOPED_TRACE(c.text);
        const VolumeState next = oneclick::withVolume(c.from + c.direction * oneclick::volumeStep);
        EXPECT_DOUBLE_EQ(next.volume, c.volume);
        EXPECT_EQ(next.text, c.text);
    }
    EXPECT_DOUBLE_EQ(oneclick::normalisedVolume(std::nan("")), 0.01);
    EXPECT_DOUBLE_EQ(oneclick::normalisedVolume(0.125), 0.13); // halves away from zero
    EXPECT_DOUBLE_EQ(oneclick::normalisedVolume(-3), 0.01);
    EXPECT_EQ(oneclick::withVolume(oneclick::startVolume).text, "0.1");
}

TEST(OneClickRules, TypingFollowsTheTextAndCommittingRewritesIt)
{
    struct Case {
        const char* typed;
        const char* text;          // the field right after typing
        double volume;             // the volume right after typing
        const char* committedText; // after Return or focus loss
        double committedVolume;
    };
    const VolumeState start = oneclick::withVolume(0.1);
    for (const Case& c : {Case{"1,5", "1.5", 1.5, "1.5", 1.5}, Case{"1234", "123", 100, "100.00", 100},
                          Case{"0", "0", 0.1, "0.01", 0.01}, Case{"", "", 0.1, "0.1", 0.1},
                          Case{".", ".", 0.1, ".", 0.1}, Case{"2.345", "2.34", 2.34, "2.34", 2.34},
                          Case{"abc0.5x", "0.5", 0.5, "0.5", 0.5}}) {
        SCOPED_TRACE(c.typed);
        const VolumeState typed = oneclick::typed(start, QString::fromLatin1(c.typed));
        EXPECT_EQ(typed.text, c.text);
        EXPECT_DOUBLE_EQ(typed.volume, c.volume);
        const VolumeState committed = oneclick::committed(typed);
        EXPECT_EQ(committed.text, c.committedText);
        EXPECT_DOUBLE_EQ(committed.volume, c.committedVolume);
    }
}

// Digits of every script read; text that does not read stays as typed and is
// the strip's problem, never swapped for the volume before it.
TEST(OneClickRules, TypedVolumeInEveryScript)
{
    struct Case {
        const char* name;
        QString typed;
        QString text;
        double volume;                 // after typing and after committing
        std::optional<QString> problem;
    };
    const std::optional<QString> unreadable = QStringLiteral("Volume is not a number.");
    const VolumeState start = oneclick::withVolume(0.1);
    for (const Case& c : {Case{"ASCII", "5", "5", 5, std::nullopt}, Case{"Arabic-Indic", "٥", "٥", 5, std::nullopt},
                          Case{"Extended Arabic-Indic", "۰٫۲۵", "۰.۲۵", 0.25, std::nullopt},
                          Case{"Devanagari", "१.५", "१.५", 1.5, std::nullopt},
                          Case{"full-width", "２．５", "２.５", 2.5, std::nullopt},
                          Case{"lone point", ".", ".", 0.1, unreadable},
                          Case{"vulgar fraction", "½", "½", 0.1, unreadable}}) {
        SCOPED_TRACE(c.name);
        const VolumeState typed = oneclick::typed(start, c.typed);
        EXPECT_EQ(typed.text, c.text);
        EXPECT_DOUBLE_EQ(typed.volume, c.volume);
        EXPECT_EQ(oneclick::volumeProblem(typed), c.problem);
        const VolumeState committed = oneclick::committed(typed);
        EXPECT_DOUBLE_EQ(committed.volume, c.volume);
        EXPECT_EQ(oneclick::volumeProblem(committed), c.problem);
        if (c.problem) {
            EXPECT_EQ(committed.text, c.text);
        }
    }
}

TEST(OneClickRules, SidesTradeOnlyWithAQuoteAndAnOpenOrUnknownInstrument)
{
    Quote quote;
    quote.bid = 1.08512, quote.ask = 1.08527;
    SymbolSpec open, closed, threeDigits;
    open.sym = "EURUSD", open.open = true, open.digits = 5;
    closed = open, closed.open = false;
    threeDigits = open, threeDigits.digits = 3;
    EXPECT_TRUE(oneclick::sideAvailable(&quote, nullptr));
    EXPECT_TRUE(oneclick::sideAvailable(&quote, &open));
    EXPECT_FALSE(oneclick::sideAvailable(&quote, &closed));
    EXPECT_FALSE(oneclick::sideAvailable(nullptr, &open));
    EXPECT_EQ(oneclick::priceText(quote.bid, nullptr), "1.08512");
    EXPECT_EQ(oneclick::priceText(quote.ask, &threeDigits), "1.085");
    EXPECT_EQ(oneclick::priceText(std::nullopt, &open), "-");
    EXPECT_EQ(oneclick::orderBody(QStringLiteral("EURUSD"), QStringLiteral("sell"), 0.25),
              (nlohmann::json{{"symbol", "EURUSD"}, {"side", "sell"}, {"volume", 0.25}}));
}

class OneClickStripTest : public velmo::test::ModelTest {
protected:
    TerminalModel& live()
    {
        TerminalModel& m = signedInModel(600'000);
        velmo::test::await(m.refresh());
        return m;
    }
    std::vector<QString> notices;
    std::function<void(const QString&)> notice()
    {
        return [this](const QString& text) { notices.push_back(text); };
    }
    // A strip on EURUSD in `window`, shown.
    OneClickStrip* shownStrip(TerminalModel& m, QWidget& window)
    {
        window.resize(900, 300);
        auto* strip = new OneClickStrip(m, {}, notice(), &window);
        strip->setSymbol(QStringLiteral("EURUSD"));
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
        return strip;
    }
    // A Buy whose reply a gateway lost (the platform places it later), then
    // a second Buy: the question it asks.
    QPointer<VLDesign::VLConfirmSheet> askAboutASecondBuy(OneClickStrip& strip)
    {
        sim::Fault gateway = sim::Fault::gatewayPage(504);
        gateway.landsLate = true;
        sim.setFault("/client/orders", gateway);
        strip.buyButton()->click();
        EXPECT_TRUE(QTest::qWaitFor([&] { return !strip.busy(); }, 30000));
        strip.buyButton()->click();
        return strip.resendQuestion();
    }
};

TEST_F(OneClickStripTest, SellSendsTheMarketOrderAndInstallsTheReply)
{
    TerminalModel& m = live();
    OneClickStrip strip(m, {}, notice());
    strip.setSymbol(QStringLiteral("EURUSD"));
    EXPECT_EQ(strip.volumeText(), "0.1");
    EXPECT_TRUE(strip.sellButton()->isEnabled());
    ASSERT_TRUE(m.positions().empty());

    // Typed but not committed: the click commits it before the body is built.
    strip.volumeField()->setText(QString());
    QTest::keyClicks(strip.volumeField(), QStringLiteral("0,25"));
    EXPECT_EQ(strip.volumeText(), "0.25");
    QSignalSpy busy(&strip, &OneClickStrip::busyChanged);
    strip.sellButton()->click();
    EXPECT_TRUE(strip.busy());
    EXPECT_FALSE(strip.buyButton()->isEnabled());
    ASSERT_TRUE(busy.wait(30000) || !strip.busy());
    EXPECT_FALSE(strip.busy());

    const auto request = sim.lastRequest("/client/orders");
    ASSERT_TRUE(request);
    EXPECT_EQ(request->json(), (nlohmann::json{{"symbol", "EURUSD"}, {"side", "sell"}, {"volume", 0.25}}));
    EXPECT_EQ(request->header("Authorization"), std::string("Bearer ") + velmo::test::kModelToken);
    ASSERT_EQ(m.positions().size(), 1u);
    EXPECT_EQ(m.positions()[0].side, "sell");
    EXPECT_EQ(strip.volumeText(), "0.25");
    EXPECT_TRUE(notices.empty());
}

// "٥" typed in the field went out as the volume before it (0.1).
TEST_F(OneClickStripTest, AVolumeInArabicIndicDigitsIsTheVolumeSent)
{
    TerminalModel& m = live();
    OneClickStrip strip(m, {}, notice());
    strip.setSymbol(QStringLiteral("EURUSD"));
    strip.volumeField()->setText(QString());
    velmo::test::commitText(strip.volumeField(), QStringLiteral("٥"));
    QSignalSpy busy(&strip, &OneClickStrip::busyChanged);
    strip.buyButton()->click();
    ASSERT_TRUE(busy.wait(30000) || !strip.busy());
    const auto request = sim.lastRequest("/client/orders");
    ASSERT_TRUE(request);
    EXPECT_EQ(request->json(), (nlohmann::json{{"symbol", "EURUSD"}, {"side", "buy"}, {"volume", 5.0}}));

    // Text that does not read disables both sides, says why, and survives a click and a commit.
    strip.volumeField()->setText(QString());
    velmo::test::commitText(strip.volumeField(), QStringLiteral("½"));
    EXPECT_FALSE(strip.buyButton()->isEnabled());
    EXPECT_FALSE(strip.sellButton()->isEnabled());
    EXPECT_EQ(strip.volumeField()->toolTip(), "Volume is not a number.");
    strip.place(QStringLiteral("sell"));
    strip.commitVolumeText();
    EXPECT_FALSE(strip.busy());
    EXPECT_EQ(strip.volumeText(), "½");
    EXPECT_EQ(sim.requestCount("/client/orders"), 1u);
    strip.volumeField()->setText(QString());
    velmo::test::commitText(strip.volumeField(), QStringLiteral("١"));
    EXPECT_TRUE(strip.sellButton()->isEnabled());
    EXPECT_EQ(strip.volumeField()->toolTip(), QString());
}

TEST_F(OneClickStripTest, AFailedOrderShowsThePlatformsMessageAndLeavesTheStripAsItWas)
{
    TerminalModel& m = live();
    OneClickStrip strip(m, {}, notice());
    strip.setSymbol(QStringLiteral("EURUSD"));
    strip.setVolume(0.3);
    sim.setFault("/client/orders", velmo::test::errorFault(200, "Not enough money."));
    QSignalSpy busy(&strip, &OneClickStrip::busyChanged);
    strip.buyButton()->click();
    ASSERT_TRUE(busy.wait(30000) || !strip.busy());
    EXPECT_FALSE(strip.busy());
    EXPECT_TRUE(strip.buyButton()->isEnabled());
    EXPECT_EQ(notices, std::vector<QString>{QStringLiteral("Not enough money.")});
    EXPECT_TRUE(m.positions().empty());
    EXPECT_DOUBLE_EQ(strip.volume(), 0.3);
    EXPECT_EQ(strip.volumeText(), "0.3");
}

// An order whose reply was lost and that the account does not show yet may
// still be placed: the strip says so, asks before a second one, and the
// model tells the first when the account shows it, as like it: sent without
// a comment, nothing tells it from another client's, so it stays watched.
TEST_F(OneClickStripTest, AnOrderThatMayStillBePlacedIsAskedForAgain)
{
    TerminalModel& m = live();
    QWidget window;
    OneClickStrip* strip = shownStrip(m, window);
    QStringList told;
    QObject::connect(&m.tradeWatch(), &TradeWatch::told, [&](const QString& text) { told.append(text); });
    sim::Fault gateway = sim::Fault::gatewayPage(504);
    gateway.landsLate = true;
    sim.setFault("/client/orders", gateway);
    const TradeIntent intent{evidence::order("buy", strip->volume(), "EURUSD"), TradeAct::place, {}};

    strip->buyButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !strip->busy(); }, 30000));
    ASSERT_FALSE(notices.empty());
    EXPECT_EQ(notices.back(), tradetext::notYet(intent));
    strip->buyButton()->click();
    ASSERT_TRUE(strip->resendQuestion());
    EXPECT_FALSE(strip->busy());
    QTest::mouseClick(strip->resendQuestion()->cancelButton(), Qt::LeftButton);
    EXPECT_EQ(sim.requestCount("/client/orders"), 1u) << "no second order without a yes";

    sim.landLate("/client/orders");
    ASSERT_TRUE(QTest::qWaitFor([&] { return sim.landedLate("/client/orders") == 1; }, 30000));
    velmo::test::await(m.refresh());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !told.isEmpty(); }, 30000));
    EXPECT_EQ(told, QStringList{tradetext::alike(intent, false)});

    // Still watched: the next click asks again, and a yes sends it.
    sim.clearFaults();
    strip->buyButton()->click();
    ASSERT_TRUE(strip->resendQuestion());
    QTest::mouseClick(strip->resendQuestion()->confirmButton(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return sim.requestCount("/client/orders") == 2u; }, 30000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !strip->busy(); }, 30000));
    EXPECT_EQ(sim.requestCount("/client/orders"), 2u);
    EXPECT_EQ(m.positions().size(), 2u);
}

// The strip asks "Send another?"; a position like the first order shows on
// the account before the trader answers. Sent without a comment, the order
// may still land if that position is another's: the question stays as true
// as it was, and goes only when the first order's watch ends, so a yes on
// stale words cannot open a second position.
TEST_F(OneClickStripTest, AQuestionStaysWhileItsFirstOrderMayStillLandAndGoesWithItsWatch)
{
    // Long enough for the landing to be read within it, short for the test.
    baseTiming.lostReplyWatchMs = 3000;
    baseTiming.lostReplyGraceMs = 3000;
    TerminalModel& m = live();
    QWidget window;
    OneClickStrip* strip = shownStrip(m, window);
    const QPointer<VLDesign::VLConfirmSheet> question = askAboutASecondBuy(*strip);
    ASSERT_TRUE(question);

    sim.landLate("/client/orders");
    ASSERT_TRUE(QTest::qWaitFor([&] { return sim.landedLate("/client/orders") == 1; }, 30000));
    velmo::test::await(m.refresh());
    QCoreApplication::sendPostedEvents(&m.tradeWatch());
    ASSERT_EQ(m.positions().size(), 1u);
    EXPECT_FALSE(m.requestsInDoubt().empty()) << "only like it: still watched";
    EXPECT_EQ(strip->resendQuestion(), question.data());

    ASSERT_TRUE(QTest::qWaitFor([&] { return m.requestsInDoubt().empty(); }, 30000));
    EXPECT_FALSE(strip->resendQuestion()) << "withdrawn before it can be answered";
    EXPECT_TRUE(!question || VLDesign::VLScrim::of(question) == nullptr ||
                VLDesign::VLScrim::of(question)->isDismissing());
    EXPECT_EQ(sim.requestCount("/client/orders"), 1u);
    EXPECT_EQ(m.positions().size(), 1u);
}

// The strip asks "Send another?" about a EURUSD order; the chart moves to
// GBPUSD before the trader answers: the question goes with its instrument,
// so no yes can send the order on the instrument shown now.
TEST_F(OneClickStripTest, AQuestionGoesWithTheInstrumentItWasAskedFor)
{
    TerminalModel& m = live();
    QWidget window;
    OneClickStrip* strip = shownStrip(m, window);
    const QPointer<VLDesign::VLConfirmSheet> question = askAboutASecondBuy(*strip);
    ASSERT_TRUE(question);

    strip->setSymbol(QStringLiteral("GBPUSD"));
    EXPECT_FALSE(strip->resendQuestion());
    EXPECT_TRUE(!question || VLDesign::VLScrim::of(question) == nullptr ||
                VLDesign::VLScrim::of(question)->isDismissing());
    EXPECT_FALSE(strip->busy());
    EXPECT_EQ(sim.requestCount("/client/orders"), 1u);
    sim.clearFaults();
}

// The strip asks "Send another?" and the session ends before the trader
// answers: the question was asked of that account, so it goes with it.
TEST_F(OneClickStripTest, AQuestionShowingAsTheSessionEndsIsWithdrawn)
{
    TerminalModel& m = live();
    QWidget window;
    OneClickStrip* strip = shownStrip(m, window);
    ASSERT_TRUE(askAboutASecondBuy(*strip));

    m.signOut();
    EXPECT_FALSE(strip->resendQuestion()) << "withdrawn before it can be answered";
    EXPECT_FALSE(m.requestsInDoubt().empty()) << "the first order is still in doubt";
    EXPECT_EQ(sim.requestCount("/client/orders"), 1u);
    sim.landLate("/client/orders");
}

// While the first order's account cannot be read (its reply lost), the
// strip's like order asks all the same; another client's look-alike with a
// comment is not the strip's order, which is sent without one.
TEST_F(OneClickStripTest, AnOrderInDoubtIsAskedForFromItsFirstMomentAndOnlyItsOwnRecordCounts)
{
    TerminalModel& m = live();
    QWidget window;
    OneClickStrip* strip = shownStrip(m, window);
    QStringList told;
    QObject::connect(&m.tradeWatch(), &TradeWatch::told, [&](const QString& text) { told.append(text); });
    const TradeIntent intent{evidence::order("buy", strip->volume(), "EURUSD"), TradeAct::place, {}};
    sim.setFault("/client/orders", sim::Fault::gatewayPage(504));
    sim.setFault(velmo::test::kStatePath, velmo::test::errorFault(500, "Busy."));
    strip->buyButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !notices.empty() && notices.back() == tradetext::unknown(intent); },
                                30000));
    // A second strip on another chart, the same order.
    OneClickStrip other(m, {}, notice(), &window);
    other.setSymbol(QStringLiteral("EURUSD"));
    other.place(QStringLiteral("buy"));
    EXPECT_TRUE(other.resendQuestion()) << "asked while the account cannot be read";
    EXPECT_EQ(sim.requestCount("/client/orders"), 1u);

    // Another client's look-alike lands while the account is unreadable; the strip's own never did.
    sim.openPositionAs({{"symbol", "EURUSD"}, {"side", "buy"}, {"volume", strip->volume()}, {"comment", "copy #7781"}});
    sim.clearFaults();
    velmo::test::await(m.refresh());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !strip->busy(); }, 30000));
    EXPECT_EQ(notices.back(), tradetext::notYet(intent)) << "not taken for the strip's order";
    EXPECT_TRUE(told.isEmpty());
    EXPECT_FALSE(m.requestsInDoubt().empty());
}

TEST_F(OneClickStripTest, BusyBlocksASecondOrderUntilTheFirstAnswers)
{
    TerminalModel& m = live();
    OneClickStrip strip(m, {}, notice());
    strip.setSymbol(QStringLiteral("EURUSD"));
    sim.setFault("/client/orders", velmo::test::delayFault(300));
    strip.place(QStringLiteral("buy"));
    EXPECT_TRUE(strip.busy());
    strip.place(QStringLiteral("sell"));
    strip.sellButton()->click();
    // The stepper stays usable while the order is in flight.
    strip.plusButton()->click();
    EXPECT_EQ(strip.volumeText(), "0.11");
    QTRY_VERIFY_WITH_TIMEOUT(!strip.busy(), 30000);
    EXPECT_EQ(sim.requestCount("/client/orders"), 1u);
    ASSERT_EQ(m.positions().size(), 1u);
    EXPECT_EQ(m.positions()[0].side, "buy");
    EXPECT_DOUBLE_EQ(m.positions()[0].volume, 0.1) << "the order keeps the volume it was sent with";
}

TEST_F(OneClickStripTest, InThePaneAFailedOrderReachesTheChartsNotice)
{
    TerminalModel& m = live();
    ChartViewModel vm(*defaults);
    vm.configure(QStringLiteral("EURUSD"), Timeframe::h1, m.api());
    ChartPane pane(m, vm, [] {});
    pane.setNoticeSink(notice());
    OneClickStrip* strip = pane.toolbar()->oneClickStrip();
    ASSERT_EQ(strip->symbol(), "EURUSD");
    sim.setFault("/client/orders", velmo::test::errorFault(200, "Trading is disabled for this account."));
    strip->sellButton()->click();
    QTRY_VERIFY_WITH_TIMEOUT(!strip->busy(), 30000);
    EXPECT_EQ(notices, std::vector<QString>{QStringLiteral("Trading is disabled for this account.")});
}

// A failed one-click order is announced whatever the chart area shows: over
// the spinner and the empty state by the pane, over bars by the chart's own
// bar stack, one notice at a time.
TEST_F(OneClickStripTest, AFailedOrderIsAnnouncedWhateverTheChartAreaShows)
{
    TerminalModel& m = live();
    sim.setFault("/client/orders", velmo::test::errorFault(200, "Trading is disabled for this account."));
    const QStringList announced{QStringLiteral("Trading is disabled for this account.")};
    const auto shown = [](const ChartPane& pane) {
        QStringList texts;
        for (const BarNotice* notice : pane.findChildren<BarNotice*>()) {
            if (notice->isVisible())
                texts << notice->text();
        }
        return texts;
    };
    // What a screen reader reads of the notices shown.
    const auto named = [](const ChartPane& pane) {
        QStringList names;
        for (BarNotice* notice : pane.findChildren<BarNotice*>()) {
            QAccessibleInterface* read = QAccessible::queryAccessibleInterface(notice);
            if (notice->isVisible() && read)
                names << read->text(QAccessible::Name);
        }
        return names;
    };
    std::vector<Candle> bars;
    for (int i = 0; i < 30; ++i)
        bars.push_back({.t = 1709424000000 + i * 3600000LL, .o = 1.085, .h = 1.086, .l = 1.084, .c = 1.085, .v = 1});

    for (const ChartAreaContent content : {ChartAreaContent::progress, ChartAreaContent::empty}) {
        SCOPED_TRACE(content == ChartAreaContent::progress ? "over the spinner" : "over the empty state");
        if (content == ChartAreaContent::progress) {
            sim.setFault("/client/candles", velmo::test::delayFault(30000)); // loading till the end
        } else {
            sim.clearFault("/client/candles");
            sim.setCandles("EURUSD", nlohmann::json::array());
        }
        ChartViewModel vm(*defaults);
        vm.configure(QStringLiteral("EURUSD"), Timeframe::h1, m.api());
        ChartPane pane(m, vm, [] {});
        pane.resize(900, 500);
        pane.show();
        ASSERT_TRUE(QTest::qWaitFor([&] { return pane.content() == content; }, 30000));
        pane.toolbar()->oneClickStrip()->sellButton()->click();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !shown(pane).isEmpty(); }, 30000));
        EXPECT_EQ(shown(pane), announced);
        EXPECT_EQ(named(pane), announced);
        EXPECT_EQ(pane.content(), content);
        vm.setCandles(bars);
        ASSERT_EQ(pane.content(), ChartAreaContent::chart);
        EXPECT_EQ(shown(pane), announced);
    }
}

TEST_F(OneClickStripTest, SidesFollowTheQuoteAndTheMarketState)
{
    nlohmann::json state = velmo::test::stateJson();
    state["symbols"].push_back(velmo::test::symbolJson("XAUUSD", false));
    state["quotes"]["XAUUSD"] = {{"bid", 2000.5}, {"ask", 2001.0}, {"observed", true}};
    sim.setAccountState(state);
    TerminalModel& m = live();
    OneClickStrip strip(m, {}, notice());
    strip.setSymbol(QStringLiteral("XAUUSD"));
    EXPECT_FALSE(strip.sellButton()->isEnabled()) << "closed, though quoted";
    EXPECT_FALSE(strip.buyButton()->isEnabled());
    strip.setSymbol(QStringLiteral("GBPUSD"));
    EXPECT_FALSE(strip.sellButton()->isEnabled()) << "no quote";
    strip.setSymbol(QStringLiteral("EURUSD"));
    EXPECT_TRUE(strip.sellButton()->isEnabled());
    int newOrders = 0;
    OneClickStrip withTicket(m, [&] { ++newOrders; }, notice());
    withTicket.newOrderButton()->click();
    EXPECT_EQ(newOrders, 1);
}

// The side buttons are as wide as their title or price, whichever is wider,
// and follow each new price text; the width is kept while the text stays.
TEST_F(OneClickStripTest, TheSidesAreAsWideAsTheirPriceText)
{
    nlohmann::json state = velmo::test::stateJson();
    nlohmann::json gold = velmo::test::symbolJson("XAUUSD");
    gold["digits"] = 2;
    state["symbols"].push_back(gold);
    state["quotes"]["XAUUSD"] = {{"bid", 1.0}, {"ask", 1.5}, {"observed", true}};
    sim.setAccountState(state);
    TerminalModel& m = live();
    OneClickStrip strip(m, {}, notice());
    strip.setSymbol(QStringLiteral("XAUUSD"));
    ASSERT_TRUE(strip.sellButton()->isEnabled());
    const int narrow = strip.sellButton()->width();
    EXPECT_EQ(narrow, 64) << "a short price: the least width";

    const struct {
        const char* name;
        double bid;
        bool open;
        bool wider;
    } steps[] = {
        {"a long price widens", 123456789.25, true, true},
        {"closed at the same price: same width", 123456789.25, false, true},
        {"a short price again narrows", 1.0, true, false},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        state["symbols"].back()["open"] = step.open;
        state["quotes"]["XAUUSD"]["bid"] = step.bid;
        sim.setAccountState(state);
        velmo::test::await(m.refresh());
        EXPECT_EQ(strip.sellButton()->isEnabled(), step.open);
        EXPECT_EQ(strip.sellButton()->width() > narrow, step.wider);
        EXPECT_EQ(strip.buyButton()->width(), narrow) << "the ask stays short";
    }
}

// Built before its window's palette is known, as in the toolbar: the field
// takes each palette set above it, like the cells around it.
TEST_F(OneClickStripTest, TheVolumeFieldFollowsThePalette)
{
    TerminalModel& m = makeModel();
    QWidget frame;
    auto* strip = new OneClickStrip(m, {}, notice(), &frame);
    const QLineEdit* field = strip->volumeField();
    for (const VLDesign::Palette* palette : {&VLDesign::Theme::dark(), &VLDesign::Theme::light(), &VLDesign::Theme::dark()}) {
        SCOPED_TRACE(palette->isDark() ? "dark" : "light");
        VLDesign::Env::palette.set(&frame, *palette);
        EXPECT_EQ(field->palette().color(QPalette::Base), palette->surface());
        EXPECT_EQ(field->palette().color(QPalette::Text), palette->text());
    }
}

} // namespace
} // namespace velmo::chart

// Streamed and polled quotes reach the views once per frame, as the set of
// symbols that changed.
#include "ModelTestSupport.h"

#include <string>

namespace velmo::test {
namespace {

// A frame timer the test advances by hand.
struct Frames {
    int arms = 0;
    std::function<void()> pending;

    void tick()
    {
        const std::function<void()> fire = std::exchange(pending, nullptr);
        if (fire)
            fire();
    }
};

class HandFrameTimer final : public FrameTimer {
public:
    explicit HandFrameTimer(std::shared_ptr<Frames> frames)
        : m_frames(std::move(frames))
    {
    }
    void arm(std::function<void()> fire) override
    {
        if (m_frames->pending)
            return;
        ++m_frames->arms;
        m_frames->pending = std::move(fire);
    }
    bool armed() const override { return bool(m_frames->pending); }

private:
    std::shared_ptr<Frames> m_frames;
};

class QuoteFrameTest : public ModelTest {
protected:
    TerminalModel& frameModel()
    {
        TerminalModelTiming timing;
        timing.pollIntervalMs = 600'000; // no poll replaces the streamed quotes meanwhile
        timing.reconnectDelayMs = kReconnectMs;
        timing.frameTimer = [frames = frames] { return std::make_unique<HandFrameTimer>(frames); };
        retire();
        model = std::make_unique<TerminalModel>(*defaults, timing);
        model->adopt(sessionNamed(QStringLiteral("5001")), QString::fromLatin1(kModelToken), false);
        return *model;
    }

    std::shared_ptr<Frames> frames = std::make_shared<Frames>();
};

TEST_F(QuoteFrameTest, ABurstOfQuotesIsOneUpdatePerFrameNamingEachSymbolOnce)
{
    TerminalModel& m = frameModel();
    QSignalSpy frameSpy(&m, &TerminalModel::quotesFrame);
    await(m.start());
    // The first state's quotes make a frame of their own.
    frames->tick();
    ASSERT_EQ(frameSpy.count(), 1);
    EXPECT_EQ(frameSpy[0][0].value<QSet<QString>>(), QSet<QString>{QStringLiteral("EURUSD")});
    frameSpy.clear();
    // The stream's opening batch (the one quote of the state), out of the way.
    QSignalSpy opening(&m, &TerminalModel::quotesWritten);
    ASSERT_TRUE(QTest::qWaitFor([&] { return opening.count() == 1; }, 30000));
    frames->tick();
    frameSpy.clear();

    QSignalSpy written(&m, &TerminalModel::quotesWritten);
    const int armsBefore = frames->arms;
    std::string burst;
    QSet<QString> symbols;
    for (int i = 0; i < 1000; ++i) {
        std::string symbol = "S";
        symbol += std::to_string(i % 50); // appended: GCC 12 warns falsely on "S" + temporary at -O3
        symbols.insert(QString::fromStdString(symbol));
        burst += "event: quotes\ndata: {\"" + symbol + "\":{\"bid\":1." + std::to_string(i)
            + ",\"ask\":2.0,\"observed\":true}}\n\n";
    }
    sim.sendStream(sim::SimPlatform::kQuoteStream, burst);
    ASSERT_TRUE(QTest::qWaitFor([&] { return written.count() == 1000; }, 30000)) << written.count();

    // Every quote was stored and announced as before, but the frame was armed
    // once and nothing reached the frame's listeners until it ended.
    EXPECT_EQ(m.quotes().size(), 51);
    EXPECT_EQ(frames->arms - armsBefore, 1);
    EXPECT_EQ(frameSpy.count(), 0);
    frames->tick();
    ASSERT_EQ(frameSpy.count(), 1);
    EXPECT_EQ(frameSpy[0][0].value<QSet<QString>>(), symbols);
    frames->tick();
    EXPECT_EQ(frameSpy.count(), 1) << "a quiet frame says nothing";
}

TEST_F(QuoteFrameTest, APolledStateNamesTheSymbolsWhoseQuotesDiffer)
{
    nlohmann::json s = stateJson();
    s["quotes"]["GBPUSD"] = {{"bid", 1.25}, {"ask", 1.2501}, {"observed", true}};
    sim.setAccountState(s);
    TerminalModel& m = frameModel();
    QSignalSpy frameSpy(&m, &TerminalModel::quotesFrame);
    await(m.start());
    frames->tick();
    frameSpy.clear();

    s["quotes"].erase("EURUSD");
    s["quotes"]["GBPUSD"]["bid"] = 1.26;
    s["quotes"]["USDJPY"] = {{"bid", 150.0}, {"ask", 150.01}, {"observed", true}};
    sim.setAccountState(s);
    await(m.refresh());
    frames->tick();
    ASSERT_EQ(frameSpy.count(), 1);
    EXPECT_EQ(frameSpy[0][0].value<QSet<QString>>(),
              (QSet<QString>{QStringLiteral("EURUSD"), QStringLiteral("GBPUSD"), QStringLiteral("USDJPY")}));
}

} // namespace
} // namespace velmo::test

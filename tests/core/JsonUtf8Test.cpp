// Invalid UTF-8 inside a string is read as U+FFFD, one for each maximal
// ill-formed subpart as browsers decode; a text that is not JSON is still
// refused. One careless byte in one note never hides the whole account.
#include "ModelTestSupport.h"

#include "core/detail/Json.h"

#include <QEventLoop>

namespace velmo::test {
namespace {

using detail::replacingInvalidUtf8;

const std::string kFFFD = "\xEF\xBF\xBD";

TEST(JsonUtf8, IllFormedSequencesBecomeOneReplacementEach)
{
    const struct {
        const char* name;
        std::string text;
        std::optional<std::string> repaired; // none: well-formed, left as it is
    } rows[] = {
        {"ASCII", "{\"a\":\"b\"}", std::nullopt},
        {"every length well-formed", "\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", std::nullopt},
        {"a lone 0xFF", "a\xFFz", "a" + kFFFD + "z"},
        {"a lone continuation byte", "\x80", kFFFD},
        {"an overlong two-byte lead", "\xC0\xAF", kFFFD + kFFFD},
        {"a truncated three-byte sequence", "\xE2\x82z", kFFFD + "z"},
        {"a surrogate", "\xED\xA0\x80", kFFFD + kFFFD + kFFFD},
        {"past U+10FFFF", "\xF4\x90\x80\x80", kFFFD + kFFFD + kFFFD + kFFFD},
        {"cut at the end", "ok\xF0\x9F\x98", "ok" + kFFFD},
        {"a lead followed by ASCII", "\xC3(", kFFFD + "("},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(replacingInvalidUtf8(row.text), row.repaired);
    }
}

TEST(JsonUtf8, AnInvalidByteInAStringReadsAndOutsideOneDoesNot)
{
    const detail::Json note = detail::parseJson("{\"note\":\"gold \xFF above\"}");
    ASSERT_FALSE(note.is_discarded());
    EXPECT_EQ(note["note"].get<std::string>(), "gold " + kFFFD + " above");
    EXPECT_TRUE(detail::parseJson("{\"note\":1}\xFF").is_discarded()) << "not JSON: still refused";
    EXPECT_TRUE(detail::parseJson("<html>\xFF</html>").is_discarded());
}

// The model against the simulator, on loopback: the account state and the
// quote stream with such texts.
class OutsideBytes : public ModelTest {
protected:
    using QuoteMap = TerminalModel::QuoteMap;

    // A model signed in and started; once live, its quote stream has brought
    // its first batch. It never polls: each refresh is the test's own.
    TerminalModel& liveModel()
    {
        TerminalModel& m = signedInModel(600'000);
        m.setOnQuotes([this](const QuoteMap& batch) {
            batches.push_back(batch);
            if (m_waiting)
                m_waiting->quit();
        });
        await(m.start());
        if (m.phase() == TerminalModel::Phase::live)
            awaitBatches(1);
        return m;
    }

    // Runs the event loop until the stream has brought `count` batches. No
    // clock: only the case's deadline ends a hang.
    void awaitBatches(std::size_t count)
    {
        while (batches.size() < count) {
            QEventLoop loop;
            m_waiting = &loop;
            loop.exec();
            m_waiting = nullptr;
        }
    }

    // Sends `data` as a quotes event and another batch behind it on the same
    // stream: once that one is in, the first was applied or dropped. The
    // batches `data` made (one, or none when it was dropped).
    std::vector<QuoteMap> streamed(const std::string& data)
    {
        const std::size_t before = batches.size();
        sim.sendEvent(sim::SimPlatform::kQuoteStream, "quotes", data);
        sim.sendEvent(sim::SimPlatform::kQuoteStream, "quotes", R"({"BEHIND":{"bid":1,"ask":2,"observed":true}})");
        for (std::size_t next = before;; ++next) {
            awaitBatches(next + 1);
            if (batches[next].contains(QStringLiteral("BEHIND")))
                return {batches.begin() + std::ptrdiff_t(before), batches.begin() + std::ptrdiff_t(next)};
        }
    }

    std::vector<QuoteMap> batches;

private:
    QEventLoop* m_waiting = nullptr;
};

// The account state with one 0xFF in one alert's note: the sign-in goes live
// and every record shows; then a quote event with an invalid byte still lands.
TEST_F(OutsideBytes, OneBadByteNeverTakesTheAccount)
{
    nlohmann::json state = stateJson();
    state["alerts"] = nlohmann::json::array({alertJson(1, "NOTE_HERE")});
    state["positions"] = nlohmann::json::array({positionJson(31, 12.5)});
    std::string body = nlohmann::json{{"ok", true}, {"data", state}}.dump();
    body.replace(body.find("NOTE_HERE"), 9, "gold \xFF\xFE note");
    sim.setFault(kStatePath, bodyFault(200, body));

    TerminalModel& m = liveModel();
    ASSERT_EQ(m.phase(), TerminalModel::Phase::live) << m.lastError().value_or("").toStdString();
    ASSERT_EQ(m.alerts().size(), 1u);
    EXPECT_EQ(m.alerts().front().note, QString::fromUtf8("gold \uFFFD\uFFFD note"));
    EXPECT_EQ(m.positions().size(), 1u) << "the trader can see and close the position";

    const std::vector<QuoteMap> applied = streamed(
        "{\"EURUSD\":{\"bid\":1.2,\"ask\":1.3,\"observed\":true},\"\xFF\":{\"bid\":1,\"ask\":2,\"observed\":true}}");
    ASSERT_EQ(applied.size(), 1u) << "the event with the bad byte was applied";
    EXPECT_EQ(applied.front().value(QStringLiteral("EURUSD")).bid, 1.2);
    EXPECT_TRUE(applied.front().contains(QStringLiteral("\uFFFD")));

    // A reply that is not JSON at all is still refused.
    sim.setFault(kStatePath, bodyFault(200, "\xFF\xFE not json"));
    await(m.refresh());
    EXPECT_EQ(m.lastError(), QStringLiteral("Unexpected response from server."));
    m.stop();
}

} // namespace
} // namespace velmo::test

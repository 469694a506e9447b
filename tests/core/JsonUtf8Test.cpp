// Outside text that is not sound Unicode reads as U+FFFD where it stands: an
// ill-formed UTF-8 sequence (one for each maximal subpart, as browsers
// decode) and, inside a string, a surrogate escape without its other half, as
// a server that cuts UTF-16 text in the middle of an emoji sends it. A text
// that is not JSON is still refused. One careless note never hides the whole
// account.
#include "ModelTestSupport.h"

#include "core/detail/CandleReply.h"
#include "core/detail/Json.h"

#include <QEventLoop>

namespace velmo::test {
namespace {

using detail::repairedJsonText;

const std::string kFFFD = "\xEF\xBF\xBD";
const std::string kEmoji = "\xF0\x9F\x98\x80"; // U+1F600, "\ud83d\ude00" as escapes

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
        {"a character after a backslash in a string", "\"\\\xC3\xA9\"", std::nullopt},
        {"a bad byte after a backslash in a string", "\"\\\xFF\"", "\"\\" + kFFFD + "\""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(repairedJsonText(row.text), row.repaired);
    }
}

// Each text stands inside a string of a reply, as a note's value and as a
// key; every reader of replies takes it the same way, the rest of the text
// byte for byte as sent.
TEST(JsonUtf8, ALoneSurrogateEscapeReadsAsOneReplacement)
{
    const struct {
        const char* name;
        std::string escaped;                 // between the quotes, as sent
        std::string read;                    // the string read, as UTF-8
        std::optional<std::string> repaired; // what the parser is given instead; none: as sent
    } rows[] = {
        {"a lone first half", R"(a\ud83d b)", "a" + kFFFD + " b", R"(a\ufffd b)"},
        {"a lone second half", R"(\ude00)", kFFFD, R"(\ufffd)"},
        {"a second half before text", R"(\udc00abc)", kFFFD + "abc", R"(\ufffdabc)"},
        {"a first half ending the string", R"(note \ud800)", "note " + kFFFD, R"(note \ufffd)"},
        {"a reversed pair", R"(\ude00\ud83d)", kFFFD + kFFFD, R"(\ufffd\ufffd)"},
        {"two first halves, then a second", R"(\ud83d\ud83d\ude00)", kFFFD + kEmoji, R"(\ufffd\ud83d\ude00)"},
        {"a first half before other escapes", R"(\ud83d\u0041\n)", kFFFD + "A\n", R"(\ufffd\u0041\n)"},
        {"beside a raw bad byte", "\\ud83d\xFF", kFFFD + kFFFD, "\\ufffd" + kFFFD},
        {"after an escaped quote", R"(\"\udc00)", "\"" + kFFFD, R"(\"\ufffd)"},
        {"after an escaped backslash", R"(\\\udc00)", "\\" + kFFFD, R"(\\\ufffd)"},
        {"an escaped backslash before u is no escape", R"(\\ud83d)", R"(\ud83d)", std::nullopt},
        {"a pair", R"(\ud83d\ude00)", kEmoji, std::nullopt},
        {"a pair in capitals", R"(\uD83D\uDE00)", kEmoji, std::nullopt},
        {"NUL", R"(a\u0000b)", std::string("a\0b", 3), std::nullopt},
    };
    const auto reply = [](const std::string& inside) {
        return R"({"ok":false,"error":")" + inside + R"(","k)" + inside + R"(":1})";
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string text = reply(row.escaped);
        EXPECT_EQ(repairedJsonText(text), row.repaired ? std::optional(reply(*row.repaired)) : std::nullopt);

        const detail::Json value = detail::parseJson(text);
        ASSERT_FALSE(value.is_discarded());
        EXPECT_EQ(value["error"].get<std::string>(), row.read);
        EXPECT_EQ(value.count("k" + row.read), 1u) << "a key reads the same";

        const QByteArray body = QByteArray::fromStdString(text);
        const QString read = QString::fromUtf8(row.read.data(), qsizetype(row.read.size()));
        EXPECT_EQ(decodeEnvelope<VoidPayload>(body).error, read) << "every reply";
        EXPECT_EQ(detail::decodeCandleEnvelope(body).error, read) << "the candles";
    }
}

TEST(JsonUtf8, OutsideAStringNothingIsRepairedAndNotJsonIsRefused)
{
    const struct {
        const char* name;
        std::string text;
    } rows[] = {
        {"a bad byte after the value", "{\"note\":1}\xFF"},
        {"a page with a bad byte", "<html>\xFF</html>"},
        {"an escape after the value", R"({"note":1}\ud83d)"},
        {"an escape for a value", R"([\ud83d])"},
        {"a lone half, then an escape short of digits", R"({"note":"\ud83d\u12"})"},
        {"a lone half in a string never closed", R"({"note":"\ud83d)"},
        {"an escaped quote ends no string", R"({"note":"\"})"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_TRUE(detail::parseJson(row.text).is_discarded());
        EXPECT_THROW(detail::decodeCandleEnvelope(QByteArray::fromStdString(row.text)), DecodingError);
    }
    EXPECT_EQ(repairedJsonText(R"({"note":1}\ud83d)"), std::nullopt);
    EXPECT_EQ(repairedJsonText(R"({"a":"\\"}\udc00)"), std::nullopt) << "the string ended at its quote";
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

// An alert's note cut by the platform at 120 UTF-16 units, inside an emoji:
// the account goes live with the note's first 119 characters and U+FFFD, and
// an order's reply, the same account state, shows the new position.
TEST_F(OutsideBytes, AHalfEmojiInANoteNeverTakesTheAccount)
{
    const std::string kept(119, 'n');
    nlohmann::json state = stateJson();
    state["alerts"] = nlohmann::json::array({alertJson(1, kept + kEmoji + " and more")});
    sim.setAccountState(state);
    sim.setNoteCut(120);

    TerminalModel& m = liveModel();
    ASSERT_EQ(m.phase(), TerminalModel::Phase::live) << m.lastError().value_or("").toStdString();
    ASSERT_EQ(m.alerts().size(), 1u);
    EXPECT_EQ(m.alerts().front().note, QString::fromStdString(kept) + QChar(0xFFFD));

    const AccountState placed = await(m.api().placeMarketOrder(QStringLiteral("EURUSD"), QStringLiteral("buy"), 0.01,
                                                               std::nullopt, std::nullopt, std::nullopt,
                                                               std::nullopt, std::nullopt));
    EXPECT_EQ(placed.positions.size(), 1u);
    ASSERT_EQ(placed.alerts.size(), 1u);
    EXPECT_EQ(placed.alerts.front().note, m.alerts().front().note);
    m.stop();
}

// A quote event whose symbol holds a lone half of a surrogate pair is
// applied, the half read as U+FFFD, instead of being dropped.
TEST_F(OutsideBytes, AHalfEmojiInAQuoteEventIsApplied)
{
    TerminalModel& m = liveModel();
    const std::vector<QuoteMap> applied =
        streamed(R"({"EURUSD":{"bid":1.2,"ask":1.3,"observed":true},"X\ud83d":{"bid":1,"ask":2,"observed":true}})");
    ASSERT_EQ(applied.size(), 1u) << "the event was dropped";
    EXPECT_EQ(m.quotes().value(QStringLiteral("EURUSD")).bid, 1.2);
    EXPECT_TRUE(m.quotes().contains(QStringLiteral("X\uFFFD")));
    m.stop();
}

} // namespace
} // namespace velmo::test

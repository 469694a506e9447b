/*
 * Tests the line parser that turns server-sent text into named events, and the event stream that
 * Transport opens against the simulated platform. The parser tests check a table of line rules.
 * They also check that random chunkings give the same events, and that an over-long line fails the
 * parser for good. parseWhole is the reference parse that the other parser tests compare against.
 * The stream tests open a stream with transport->lines and pull events with next() until it yields
 * nullopt or throws. They cover request headers, refused replies, dropped connections,
 * cancellation, destruction, client teardown and the queue and line bounds.
 */
#include "core/EventStream.h"
#include "core/StreamLineParser.h"
#include "core/Transport.h"
#include "NetworkTestSupport.h"

#include <QTest>
#include <QTimer>

#include <random>

using namespace velmo;
using namespace velmo::test;

namespace {

// Reference parse: feeds all bytes as one chunk, then calls finish so that an unterminated last
// line still yields its event. It uses EXPECT rather than ASSERT because gtest's ASSERT macros
// only work in functions returning void.
std::vector<StreamEvent> parseWhole(std::string_view bytes)
{
    StreamLineParser parser;
    std::vector<StreamEvent> events;
    EXPECT_TRUE(parser.feed(bytes, events));
    EXPECT_TRUE(parser.finish(events));
    return events;
}

// One table case: a name for the failure trace, the raw input bytes and the exact events expected,
// in order.
struct LineRow {
    const char* name;
    std::string bytes;
    std::vector<StreamEvent> events;
};

} // namespace

TEST(StreamLineParser, LineRules)
{
    // Rules these rows pin down. An event name persists across data lines until an empty line
    // resets it. Data with no name set is named "message", but "event:" with nothing after it sets
    // an empty name, not "message". Only the exact lowercase field names at the very start of a
    // line count. Every data line yields its own event.
    const std::vector<LineRow> rows = {
        {"named event then data", "event: quotes\ndata: {\"a\":1}\n", {{"quotes", "{\"a\":1}"}}},
        {"data without a name is a message", "data: x\n", {{"message", "x"}}},
        {"a comment changes nothing", "event: a\n: hello\ndata: 1\n", {{"a", "1"}}},
        {"exactly data: gives empty data", "data:\n", {{"message", ""}}},
        {"two data lines stay two events", "event: e\ndata: 1\ndata: 2\n", {{"e", "1"}, {"e", "2"}}},
        {"no space after event:", "event:quotes\ndata:1\n", {{"quotes", "1"}}},
        {"exactly event: sets the empty name", "event:\ndata: 1\ndata: 2\n", {{"", "1"}, {"", "2"}}},
        {"an empty line resets the name", "event: e\ndata: 1\n\ndata: 2\n", {{"e", "1"}, {"message", "2"}}},
        {"other case, leading space, id and retry are ignored",
         "Event: x\n data: no\nid: 4\nretry: 10\nDATA: no\nevent\ndata: yes\n", {{"message", "yes"}}},
        {"spaces and tabs trimmed at both ends", "data: \t  v a l \t \n", {{"message", "v a l"}}},
        {"unicode space separators trimmed", "event:\xC2\xA0q\xE3\x80\x80\ndata:\xE2\x80\x83x\xE2\x80\xAF\n",
         {{"q", "x"}}},
        {"CRLF and lone CR end lines", "event: e\r\ndata: 1\rdata: 2\r\n\r\ndata: 3", {{"e", "1"}, {"e", "2"},
                                                                                      {"message", "3"}}},
        {"a last line without terminator counts at the end", "data: tail", {{"message", "tail"}}},
        {"non-space characters are kept", "data: \xE2\x80\x8Bx\n", {{"message", "\xE2\x80\x8Bx"}}},
    };
    // SCOPED_TRACE attaches the row name to any failure in this iteration, so the failing rule can
    // be told apart.
    for (const LineRow& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(parseWhole(row.bytes), row.events);
    }
}

TEST(StreamLineParser, AnyChunkingGivesTheSameEvents)
{
    // A fixed seed makes every round reproducible; a failure prints its round number.
    std::mt19937 random(20261212);
    const std::vector<std::string> lines = {
        "event: quotes", "data: {\"EURUSD\":{\"bid\":1.1,\"ask\":1.2,\"observed\":true}}", "", ": keep-alive",
        "data:", "event:", "data: \t x \t", "id: 7", "event:\xC2\xA0state\xC2\xA0", "data: \xE2\x80\x80journal",
        "DATA: no", " data: no", "retry: 1000"};
    const std::vector<std::string> terminators = {"\n", "\r\n", "\r"};
    for (int round = 0; round < 200; ++round) {
        std::string bytes;
        // From 0 to 59 lines, so a round can also be empty input.
        const int count = int(random() % 60);
        for (int i = 0; i < count; ++i)
            bytes += lines[random() % lines.size()] + terminators[random() % terminators.size()];
        const std::vector<StreamEvent> expected = parseWhole(bytes);

        StreamLineParser parser;
        std::vector<StreamEvent> events;
        std::size_t offset = 0;
        while (offset < bytes.size()) {
            // Chunks are 0 to 8 bytes long, so empty feeds also occur. The min keeps the last
            // chunk inside the buffer; a zero size just draws again without advancing.
            const std::size_t size = std::min<std::size_t>(bytes.size() - offset, random() % 9);
            ASSERT_TRUE(parser.feed(std::string_view(bytes).substr(offset, size), events));
            offset += size;
        }
        ASSERT_TRUE(parser.finish(events));
        ASSERT_EQ(events, expected) << "round " << round;
    }
}

TEST(StreamLineParser, ALineOverTheBoundFailsTheStream)
{
    StreamLineParser parser;
    std::vector<StreamEvent> events;
    // big holds exactly kMaxLineBytes bytes.
    const std::string big(StreamLineParser::kMaxLineBytes, 'x');
    // The 6 bytes of "data: " plus kMaxLineBytes - 6 x's give a line of exactly kMaxLineBytes
    // before its terminator, which is accepted and yields one event.
    EXPECT_TRUE(parser.feed("data: " + big.substr(6) + "\n", events)) << "exactly the bound is fine";
    ASSERT_EQ(events.size(), 1u);
    // Opens a 106-byte unterminated line, still under the bound, so this feed succeeds.
    EXPECT_TRUE(parser.feed("data: " + big.substr(0, 100), events));
    // The held line passes the bound only with this second chunk, so the limit counts bytes
    // carried across feeds, not bytes per chunk.
    EXPECT_FALSE(parser.feed(big, events)) << "one byte over, split across chunks";
    // Once the bound is broken, later feeds keep failing even for well-formed lines, and no
    // further events are emitted.
    EXPECT_FALSE(parser.feed("data: more\n", events));
    EXPECT_EQ(events.size(), 1u);
}

namespace {

// Fixture adding a Transport built over SimTest's api, so each test can open streams against the
// simulated platform.
class EventStreamTest : public SimTest {
protected:
    void SetUp() override
    {
        SimTest::SetUp();
        // Emplaced only after SimTest::SetUp has created api. Being optional, it can be destroyed
        // early by the teardown tests.
        transport.emplace(*api);
    }

    // Drives the opening to completion and returns the stream, or throws whatever the opening
    // threw. By default the cancel token is empty.
    std::unique_ptr<EventStream> open(const char* path, CancelTokenPtr cancel = {})
    {
        return run(transport->lines(path, std::move(cancel)));
    }

    std::optional<Transport> transport;
};

} // namespace

TEST_F(EventStreamTest, YieldsEventsInOrderAndEndsWhenTheServerCloses)
{
    auto stream = open("client/stream");
    // The platform's first event on this stream is a quotes snapshot in which EURUSD is marked
    // observed.
    const auto first = run(stream->next());
    ASSERT_TRUE(first);
    EXPECT_EQ(first->event, "quotes");
    EXPECT_EQ(nlohmann::json::parse(first->data).at("EURUSD").at("observed"), true);

    // last() gives the most recent request the simulator recorded at the quote stream. It must
    // carry exactly one event-stream Accept header and the bearer token.
    const auto r = last(sim::SimPlatform::kQuoteStream);
    EXPECT_EQ(r.headerCount("Accept"), 1u);
    EXPECT_EQ(r.header("Accept").value_or(""), "text/event-stream");
    EXPECT_EQ(r.header("Authorization").value_or(""), std::string("Bearer ") + kToken);

    // The events are sent and the stream closed before anything is read. The queued events still
    // come out first, and the empty line resets the name so "plain" arrives as "message".
    sim.sendStream(sim::SimPlatform::kQuoteStream, "event: quotes\ndata: {}\n\ndata: plain\n");
    sim.closeStreams(sim::SimPlatform::kQuoteStream);
    EXPECT_EQ(run(stream->next()), (StreamEvent{"quotes", "{}"}));
    EXPECT_EQ(run(stream->next()), (StreamEvent{"message", "plain"}));
    // After the end, next() keeps returning nullopt rather than throwing.
    EXPECT_EQ(run(stream->next()), std::nullopt);
    EXPECT_EQ(run(stream->next()), std::nullopt);
}

TEST_F(EventStreamTest, TheBotStreamCarriesStateEvents)
{
    auto stream = open("client/bots/stream");
    const auto first = run(stream->next());
    ASSERT_TRUE(first);
    EXPECT_EQ(first->event, "state");
    // sendEvent pushes one named event with the given data onto the bot stream.
    sim.sendEvent(sim::SimPlatform::kBotStream, "journal", R"({"id":"inst-1"})");
    EXPECT_EQ(run(stream->next()), (StreamEvent{"journal", R"({"id":"inst-1"})"}));
}

TEST_F(EventStreamTest, RefusedRepliesThrowBeforeAnyLineIsRead)
{
    // A 204 reply with an empty body is refused: the opening throws an http APIError carrying that
    // status, and no stream is returned.
    sim::Fault noContent;
    noContent.status = 204;
    noContent.body = "";
    sim.setFault(sim::SimPlatform::kQuoteStream, noContent);
    auto error = apiError(failureOf(transport->lines("client/stream")));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), APIError::Kind::http);
    EXPECT_EQ(error->status(), 204);

    sim.clearFaults();
    // Without a token the opening fails as unauthorized. The simulator still recorded the request,
    // which carried no Authorization header.
    api->setToken(std::nullopt);
    error = apiError(failureOf(transport->lines("client/stream")));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), APIError::Kind::unauthorized);
    EXPECT_EQ(last(sim::SimPlatform::kQuoteStream).headerCount("Authorization"), 0u);
}

TEST_F(EventStreamTest, ADroppedConnectionEndsTheStreamWithItsErrorAfterTheBufferedEvents)
{
    nlohmann::json state = sim.accountState();
    // Empty quotes make the opening event's data exactly "{}", so the byte count up to the cut is
    // known.
    state["quotes"] = nlohmann::json::object();
    sim.setAccountState(state);
    const std::string opening = "event: quotes\ndata: {}\n\n";
    sim::Fault drop;
    // The 24 opening bytes plus the 16 of "data: a\n" and "data: b\n" give 40, so the connection
    // drops just as "data: c" would begin.
    drop.dropAfterBytes = long(opening.size()) + 16; // cut before the third data line
    sim.setFault(sim::SimPlatform::kQuoteStream, drop);

    auto stream = open("client/stream");
    EXPECT_EQ(run(stream->next()), (StreamEvent{"quotes", "{}"}));
    sim.sendStream(sim::SimPlatform::kQuoteStream, "data: a\ndata: b\ndata: c\n");
    EXPECT_EQ(run(stream->next()), (StreamEvent{"message", "a"}));
    EXPECT_EQ(run(stream->next()), (StreamEvent{"message", "b"}));
    // Qt reports a chunked body cut short as a failure, or, when it sees the
    // close together with the last bytes, as the reply's normal end: the
    // stream then ends without an error. Either way nothing follows.
    std::optional<std::optional<StreamEvent>> end;
    // end receives next()'s value, or failure its exception; waitFor runs the event loop until
    // next() completes.
    std::exception_ptr failure;
    QCoro::waitFor(catching(stream->next(), &end, &failure));
    if (failure) {
        const auto error = caught<NetworkError>(failure);
        ASSERT_TRUE(error) << "expected the network's error, got " << describe(failure);
        EXPECT_FALSE(error->isCancelled());
        EXPECT_FALSE(isCancellationError(failure));
    } else {
        ASSERT_TRUE(end);
        EXPECT_EQ(*end, std::nullopt);
    }
}

TEST_F(EventStreamTest, CancellingTheTokenEndsAWaitingConsumerAndClosesTheConnection)
{
    auto cancel = std::make_shared<CancelToken>();
    auto stream = open("client/stream", cancel);
    ASSERT_TRUE(run(stream->next()));
    ASSERT_EQ(sim.openStreams(sim::SimPlatform::kQuoteStream), 1);
    // The timer is bound to the token as its context object and fires while next() is waiting. The
    // captured shared_ptr keeps the token alive until then.
    QTimer::singleShot(50, cancel.get(), [cancel] { cancel->cancel(); });
    // The waiting consumer wakes with a CancellationError rather than the next event or an end.
    const auto failure = failureOf(stream->next());
    EXPECT_TRUE(caught<CancellationError>(failure)) << describe(failure);
    EXPECT_TRUE(isCancellationError(failure));
    // The server sees the close asynchronously, so poll for up to 30 s.
    EXPECT_TRUE(QTest::qWaitFor([&] { return sim.openStreams(sim::SimPlatform::kQuoteStream) == 0; }, 30000));
}

TEST_F(EventStreamTest, CancellingWhileOpeningThrowsTheCancellation)
{
    sim::Fault slow;
    // The 30 s delay keeps the opening waiting, so the cancellation at 50 ms must end it long
    // before any reply.
    slow.delayMs = 30'000;
    sim.setFault(sim::SimPlatform::kQuoteStream, slow);
    auto cancel = std::make_shared<CancelToken>();
    QTimer::singleShot(50, cancel.get(), [cancel] { cancel->cancel(); });
    const auto failure = failureOf(transport->lines("client/stream", cancel));
    EXPECT_TRUE(isCancellationError(failure));
}

TEST_F(EventStreamTest, DestroyingTheStreamClosesTheConnection)
{
    auto stream = open("client/stream");
    ASSERT_EQ(sim.openStreams(sim::SimPlatform::kQuoteStream), 1);
    // Destroying the stream unread must also close its connection at the server.
    stream.reset();
    EXPECT_TRUE(QTest::qWaitFor([&] { return sim.openStreams(sim::SimPlatform::kQuoteStream) == 0; }, 30000));
}

TEST_F(EventStreamTest, AStreamThatOutlivesItsClientEndsAndIsDestroyedCleanly)
{
    // The client's network manager owns the reply too; after sign-out it can go
    // first. The waiting consumer wakes with the manager's abort, and destroying
    // the stream afterwards must not touch the freed reply.
    auto stream = open("client/stream");
    ASSERT_TRUE(run(stream->next()));
    // The transport goes first because it was built over *api.
    transport.reset();
    api.reset();
    // Only that next() fails is required here; the kind of failure is not checked.
    const auto failure = failureOf(stream->next());
    EXPECT_TRUE(failure);
    stream.reset();
}

TEST_F(EventStreamTest, OpeningAStreamWhoseClientGoesAwayFailsWithoutTouchingTheFreedReply)
{
    // The session ends while the stream's headers are still on their way.
    sim::Fault slow;
    // A 2 s delay keeps the headers pending well past the teardown at 50 ms.
    slow.delayMs = 2000;
    sim.setFault(sim::SimPlatform::kQuoteStream, slow);
    auto opening = transport->lines("client/stream");
    // Tears down in the same order as the test above, while the opening is still awaiting its
    // reply.
    QTimer::singleShot(50, [this] {
        transport.reset();
        api.reset();
    });
    EXPECT_TRUE(failureOf(std::move(opening)));
}

TEST_F(EventStreamTest, AConsumerThatFallsTooFarBehindOrAnEndlessLineFailsTheStream)
{
    struct Row {
        const char* name;
        std::string bytes;
    };
    // Each line is 6 + 1000 + 1 = 1007 bytes.
    const std::string line = "data: " + std::string(1000, 'q') + "\n";
    std::string backlog;
    // Stops once the backlog exceeds kMaxQueuedBytes by more than one line, so the unread bytes
    // surely pass the queue bound.
    while (backlog.size() <= EventStream::kMaxQueuedBytes + line.size())
        backlog += line;
    for (const Row& row : {Row{"unread events", backlog},
                           Row{"one line over 1 MiB", "data: " + std::string(StreamLineParser::kMaxLineBytes, 'x')}}) {
        SCOPED_TRACE(row.name);
        auto stream = open("client/stream");
        sim.sendStream(sim::SimPlatform::kQuoteStream, row.bytes);
        // isFinished turns true without any next() call, so the stream reads, and fails, on its
        // own in the background.
        ASSERT_TRUE(QTest::qWaitFor([&] { return stream->isFinished(); }, 30000));
        std::exception_ptr failure;
        // Queued events are drained until the failure surfaces; backlog.size() only bounds the
        // loop.
        for (std::size_t events = 0; !failure && events < backlog.size(); ++events)
            failure = failureOf(stream->next());
        // Both cases fail with StreamOverflowError, which is not a cancellation, and the
        // connection is closed.
        EXPECT_TRUE(caught<StreamOverflowError>(failure)) << describe(failure);
        EXPECT_FALSE(isCancellationError(failure));
        EXPECT_TRUE(QTest::qWaitFor([&] { return sim.openStreams(sim::SimPlatform::kQuoteStream) == 0; }, 30000));
    }
}

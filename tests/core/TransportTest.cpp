/*
 * Tests Transport, which is built over the fixture's APIClient `api` and sends bot requests to the
 * simulated server `sim`. A table of rows checks the exact method, path, query, headers and body
 * of every bots call. Further tests cover the bearer token being read at each send, how ids become
 * path segments, how status and body map to APIError kinds, raw byte replies, network and
 * cancellation errors, ending in-flight tasks when their sender is destroyed, and refusing bodies
 * JSON cannot hold. The Transport is an optional so a test can destroy it and build a fresh one
 * over the same client.
 */
#include "core/Transport.h"
#include "NetworkTestSupport.h"

#include <QTest>
#include <QTimer>

#include <functional>

using namespace velmo;
using namespace velmo::test;
using nlohmann::json;

namespace {

class TransportTest : public SimTest {
protected:
    // The base SetUp must run first, because it creates the `api` that the Transport is built
    // over.
    void SetUp() override
    {
        SimTest::SetUp();
        transport.emplace(*api);
    }
    // Empty until SetUp; the destruction test resets it mid-run and re-emplaces it for its next
    // row.
    std::optional<Transport> transport;
};

// One table row: a call to make and the request the simulated server must record for it.
struct BotWire {
    const char* name;
    // Result-bearing calls are wrapped in discard so every row has the same Task<void> type; the
    // delete calls already return it.
    std::function<QCoro::Task<void>(Transport&)> run;
    std::string method;
    std::string path;
    // Compared as an exact string, so parameter order and percent-encoding both matter.
    std::string query;
    // nullopt means the request must carry no Content-Type header at all.
    std::optional<std::string> contentType;
    std::optional<json> body; // compared as JSON when the content type is JSON
    // Compared byte for byte when `body` is absent; the empty default means the request must have
    // no body.
    std::string rawBody = {};
};

// Worked cases: "tr end" is sent as q=tr%20end and "a+b" as q=a%2Bb, so a plus can't be read back
// as a space. Empty filters are left out, while limit=100 for lists and limit=200 for the journal
// are always present. A journal cursor of -3 is passed through unchanged. In save, {} leaves a
// field out of the JSON, but QString("") sends "name":"", so an empty value is kept apart from one
// that was not given.
std::vector<BotWire> botRows()
{
    // Captured by value in the configure and save lambdas, so each row owns its own copy.
    const json inputs{{"fast", 10}, {"mode", "x"}};
    return {
        {"bundles, no filters", [](Transport& t) { return discard(t.bundles("", "")); }, "GET", "/client/bots",
         "limit=100", std::nullopt, std::nullopt},
        {"bundles, query and kind", [](Transport& t) { return discard(t.bundles("tr end", "indicator")); }, "GET",
         "/client/bots", "limit=100&q=tr%20end&kind=indicator", std::nullopt, std::nullopt},
        {"instances, no query", [](Transport& t) { return discard(t.instances("")); }, "GET",
         "/client/bot-instances", "limit=100", std::nullopt, std::nullopt},
        {"instances, query", [](Transport& t) { return discard(t.instances("a+b")); }, "GET",
         "/client/bot-instances", "limit=100&q=a%2Bb", std::nullopt, std::nullopt},
        {"limits", [](Transport& t) { return discard(t.limits()); }, "GET", "/client/bots/limits", "", std::nullopt,
         std::nullopt},
        {"upload", [](Transport& t) { return discard(t.upload(QByteArray("\x00\x01VLB\xff", 6))); }, "POST",
         "/client/bots", "", "application/octet-stream", std::nullopt, std::string("\x00\x01VLB\xff", 6)},
        {"removal", [](Transport& t) { return discard(t.removal("bnd-trend")); }, "GET",
         "/client/bots/bnd-trend/removal", "", std::nullopt, std::nullopt},
        {"delete bundle", [](Transport& t) { return t.deleteBundle("bnd-rsi"); }, "DELETE", "/client/bots/bnd-rsi",
         "", std::nullopt, std::nullopt},
        {"configure", [inputs](Transport& t) { return discard(t.configure("bnd-trend", "", "EURUSD", "M15", inputs)); },
         "POST", "/client/bot-instances", "", "application/json",
         json{{"botId", "bnd-trend"}, {"name", ""}, {"symbol", "EURUSD"}, {"timeframe", "M15"}, {"inputs", inputs}}},
        {"instance", [](Transport& t) { return discard(t.instance("inst-1")); }, "GET", "/client/bot-instances/inst-1",
         "", std::nullopt, std::nullopt},
        {"journal, defaults", [](Transport& t) { return discard(t.journal("inst-1", "", std::nullopt)); }, "GET",
         "/client/bot-instances/inst-1/journal", "limit=200", std::nullopt, std::nullopt},
        {"journal, level and cursor", [](Transport& t) { return discard(t.journal("inst-1", "error", 57)); }, "GET",
         "/client/bot-instances/inst-1/journal", "limit=200&level=error&cursor=57", std::nullopt, std::nullopt},
        {"journal, negative cursor", [](Transport& t) { return discard(t.journal("inst-1", "", -3)); }, "GET",
         "/client/bot-instances/inst-1/journal", "limit=200&cursor=-3", std::nullopt, std::nullopt},
        {"stats", [](Transport& t) { return discard(t.stats("inst-1")); }, "GET", "/client/bot-instances/inst-1/stats",
         "", std::nullopt, std::nullopt},
        {"save, inputs only", [inputs](Transport& t) { return discard(t.save("inst-1", {}, {}, {}, inputs)); },
         "PATCH", "/client/bot-instances/inst-1", "", "application/json", json{{"inputs", inputs}}},
        {"save, empty name given",
         [inputs](Transport& t) { return discard(t.save("inst-1", QString(""), {}, QString("H1"), inputs)); },
         "PATCH", "/client/bot-instances/inst-1", "", "application/json",
         json{{"inputs", inputs}, {"name", ""}, {"timeframe", "H1"}}},
        {"start", [](Transport& t) { return discard(t.start("inst-1")); }, "POST",
         "/client/bot-instances/inst-1/start", "", std::nullopt, std::nullopt},
        {"stop", [](Transport& t) { return discard(t.stop("inst-1")); }, "POST", "/client/bot-instances/inst-1/stop",
         "", std::nullopt, std::nullopt},
        {"webhook", [](Transport& t) { return discard(t.webhook("inst-1")); }, "POST",
         "/client/bot-instances/inst-1/webhook", "", std::nullopt, std::nullopt},
        {"delete instance", [](Transport& t) { return t.deleteInstance("inst-1"); }, "DELETE",
         "/client/bot-instances/inst-1", "", std::nullopt, std::nullopt},
        {"stop all", [](Transport& t) { return discard(t.call<BotStopped>("POST", "client/bots/stop-all")); },
         "POST", "/client/bots/stop-all", "", std::nullopt, std::nullopt},
        {"notification preferences",
         [](Transport& t) {
             // The generic call takes a path with no leading slash, yet the server records
             // "/client/settings"; the JSON body is passed as the fourth argument.
             return discard(t.call<VoidPayload>(
                 "PUT", "client/settings", {},
                 json{{"notifySltp", true}, {"notifyFills", false}, {"notifyOpenclose", true}}));
         },
         "PUT", "/client/settings", "", "application/json",
         json{{"notifySltp", true}, {"notifyFills", false}, {"notifyOpenclose", true}}},
        {"input schema", [](Transport& t) { return discard(t.call<json>("GET", "client/bots/bnd-trend")); }, "GET",
         "/client/bots/bnd-trend", "", std::nullopt, std::nullopt},
    };
}

} // namespace

TEST_F(TransportTest, EveryBotsRequestSendsItsMethodPathQueryHeadersAndBody)
{
    for (const BotWire& row : botRows()) {
        SCOPED_TRACE(row.name);
        // Clearing first means last(row.path) can only return the request sent by this row.
        sim.clearRequests();
        // A failure is reported but not fatal, so the header checks still run and show what was
        // actually sent.
        const std::exception_ptr failure = failureOf(row.run(*transport));
        EXPECT_FALSE(failure) << describe(failure);
        const sim::RecordedRequest r = last(row.path);
        EXPECT_EQ(r.method, row.method);
        EXPECT_EQ(r.query, row.query);
        // The Accept header must be present exactly once, not merely present.
        EXPECT_EQ(r.headerCount("Accept"), 1u);
        EXPECT_EQ(r.header("Accept").value_or(""), "application/json");
        EXPECT_EQ(r.header("Authorization").value_or(""), std::string("Bearer ") + kToken);
        // Both sides are optionals, so a row expecting nullopt fails if any Content-Type is sent.
        EXPECT_EQ(r.header("Content-Type"), row.contentType);
        if (row.body) {
            // Compared as parsed JSON, so a different key order or whitespace in the sent body
            // still matches.
            EXPECT_EQ(r.json(), *row.body);
        } else {
            EXPECT_EQ(r.body, row.rawBody);
        }
    }
}

// With no token the Authorization header is left out entirely (a count of 0, not an empty value),
// and the next call picks up the restored token.
TEST_F(TransportTest, ReadsTheTokenAfreshForEveryRequest)
{
    api->setToken(std::nullopt);
    // The result is ignored; only the headers of the attempt matter here.
    failureOf(transport->limits());
    EXPECT_EQ(last("/client/bots/limits").headerCount("Authorization"), 0u);
    api->setToken(QString(kToken));
    EXPECT_FALSE(failureOf(transport->limits()));
    EXPECT_EQ(last("/client/bots/limits").header("Authorization").value_or(""), std::string("Bearer ") + kToken);
}

// Worked case: "a/b?c#d e" travels as the single segment a%2Fb%3Fc%23d%20e, with / as %2F, ? as
// %3F, # as %23 and a space as %20.
TEST_F(TransportTest, IdsBecomeOneEncodedPathSegmentAndEmptyIdsAreRefused)
{
    failureOf(transport->instance("a/b?c#d e"));
    // The server looks requests up by their decoded path, while `target` keeps the raw encoded
    // form.
    const auto request = sim.lastRequest("/client/bot-instances/a/b?c#d e");
    ASSERT_TRUE(request);
    EXPECT_EQ(request->target, "/client/bot-instances/a%2Fb%3Fc%23d%20e");

    // "", "." and ".." must be refused with badURL before anything is sent, so each of them leaves
    // zero recorded requests.
    for (const char* id : {"", ".", ".."}) {
        SCOPED_TRACE(id);
        sim.clearRequests();
        const auto error = apiError(failureOf(transport->stats(id)));
        ASSERT_TRUE(error);
        EXPECT_EQ(error->kind(), APIError::Kind::badURL);
        EXPECT_EQ(sim.requestCount("/client/bot-instances/" + std::string(id) + "/stats"), 0u);
    }
    // The raw-bytes call refuses an empty id in the same way.
    EXPECT_EQ(apiError(failureOf(transport->bytes("")))->kind(), APIError::Kind::badURL);
}

namespace {

// One decoder case: an HTTP status and a body, plus the error expected from them.
struct DecoderRow {
    const char* name;
    int status;
    std::string body;
    // When an error is expected, rows that give no httpStatus or text use 0 and an empty string.
    std::optional<APIError::Kind> kind; // none: success
    int httpStatus = 0;
    QString text = {};
};

} // namespace

// Worked rules: an envelope with "ok":true and boolean data succeeds under any status, even 500 or
// 401. An empty body gives `empty` on 200 but `http` carrying the status otherwise. A 401 is
// unauthorized whatever its body, while 403 gets no special treatment. "ok":false becomes `server`
// with its error text, or "Something went wrong." when there is none. The maintenance flag has no
// effect, and a missing ok or non-boolean data is a decoding error.
TEST_F(TransportTest, ReplyDecoderRowByRow)
{
    using K = APIError::Kind;
    const std::vector<DecoderRow> rows = {
        {"200 empty", 200, "", K::empty, 0, "Empty response."},
        {"204 empty", 204, "", K::http, 204},
        {"500 empty", 500, "", K::http, 500},
        {"200 html", 200, "<html>", K::decoding},
        {"401 html", 401, "<html>", K::unauthorized},
        {"403 html is not special", 403, "<html>", K::decoding},
        {"502 html", 502, "<html>", K::decoding},
        {"ok with data", 200, R"({"ok":true,"data":true})", std::nullopt},
        {"ok with data whatever the status, 500", 500, R"({"ok":true,"data":true})", std::nullopt},
        {"ok with data whatever the status, 401", 401, R"({"ok":true,"data":true})", std::nullopt},
        {"401 failure envelope", 401, R"({"ok":false,"error":"x"})", K::unauthorized},
        {"403 failure envelope", 403, R"({"ok":false,"error":"Forbidden."})", K::server, 0, "Forbidden."},
        {"ok false without text", 200, R"({"ok":false})", K::server, 0, "Something went wrong."},
        {"ok without data", 200, R"({"ok":true})", K::server, 0, "Something went wrong."},
        {"maintenance is never read", 503, R"({"ok":false,"maintenance":true,"error":"m"})", K::server, 0, "m"},
        {"maintenance with ok and data succeeds", 200, R"({"ok":true,"data":true,"maintenance":true})", std::nullopt},
        {"ok missing", 200, R"({"data":true})", K::decoding},
        {"wrong data type", 200, R"({"ok":true,"data":1})", K::decoding},
    };
    for (const DecoderRow& row : rows) {
        SCOPED_TRACE(row.name);
        sim::Fault fault;
        fault.status = row.status;
        fault.body = row.body;
        // The fault replaces the reply of the limits path, so every row is read through the same
        // endpoint.
        sim.setFault("/client/bots/limits", fault);
        // Decoded as bool, which is why "data":1 in the last row is a decoding error.
        const std::exception_ptr failure = failureOf(transport->call<bool>("GET", "client/bots/limits"));
        expectMapped(failure, row.kind, row.httpStatus, row.text);
    }
}

// Calls the decoder directly with a reply that has no HTTP status; each error then carries status
// 0.
TEST(TransportDecoder, AResponseThatIsNotHttpCountsAsStatusZero)
{
    const auto kindOf = [](const HttpReply& reply) {
        try {
            mapTransportReply<bool>(reply);
        } catch (const APIError& error) {
            return std::pair(error.kind(), error.status());
        }
        // A sentinel for "nothing thrown", so an unexpected success still fails the comparison.
        return std::pair(APIError::Kind::transport, -1);
    };
    // Empty body gives http 0, a non-JSON body gives decoding, and a failure envelope gives
    // server.
    EXPECT_EQ(kindOf({std::nullopt, ""}), std::pair(APIError::Kind::http, 0));
    EXPECT_EQ(kindOf({std::nullopt, "x"}), std::pair(APIError::Kind::decoding, 0));
    EXPECT_EQ(kindOf({std::nullopt, R"({"ok":false})"}), std::pair(APIError::Kind::server, 0));
}

// A delete only succeeds with a confirmation record: {"ok":true} with no data is a server error,
// and a record whose "removed" is a string is a decoding error.
TEST_F(TransportTest, DeletionsNeedTheConfirmationRecord)
{
    // Only the body is set on this fault; the status is left as the fault's default.
    sim::Fault bare;
    bare.body = R"({"ok":true})";
    sim.setFault("/client/bots/bnd-rsi", bare);
    const auto error = apiError(failureOf(transport->deleteBundle("bnd-rsi")));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), APIError::Kind::server);

    sim::Fault wrong;
    wrong.body = R"({"ok":true,"data":{"removed":"1"}})";
    sim.setFault("/client/bots/bnd-rsi", wrong);
    EXPECT_EQ(apiError(failureOf(transport->deleteBundle("bnd-rsi")))->kind(), APIError::Kind::decoding);
}

TEST_F(TransportTest, RawRepliesByStatus)
{
    // The length is passed explicitly because the bytes contain a zero, which would end a plain
    // C-string conversion.
    const QByteArray bundle("VLB\x00\x01", 5);
    const BotUpload upload = run(transport->upload(bundle));
    EXPECT_FALSE(upload.replaced);
    // The uploaded bundle is looked up through the list endpoint, so the test learns its id from
    // the server.
    const BotBundleList list = run(transport->bundles("Uploaded", ""));
    ASSERT_EQ(list.items.size(), 1u);
    const std::string id = list.items[0].id.toStdString();
    EXPECT_EQ(upload.bundle.id.toStdString(), id);
    // The download must return exactly the bytes that were uploaded.
    EXPECT_EQ(run(transport->bytes(QString::fromStdString(id))), bundle);
    const auto r = last("/client/bots/" + id + "/bytes");
    EXPECT_EQ(r.headerCount("Accept"), 1u);
    // Raw downloads ask for octet-stream, not JSON.
    EXPECT_EQ(r.header("Accept").value_or(""), "application/octet-stream");

    struct Row {
        int status;
        std::string body;
        APIError::Kind kind;
        int httpStatus;
    };
    // Raw replies are judged by status alone: an empty 200 or 204 is an http error carrying its
    // status, 401 is unauthorized with status 0, 403 is http 403, and even a JSON failure envelope
    // on 404 stays http 404 because the body is never read as an envelope.
    for (const Row& row : {Row{200, "", APIError::Kind::http, 200}, Row{204, "", APIError::Kind::http, 204},
                           Row{401, "x", APIError::Kind::unauthorized, 0}, Row{403, "x", APIError::Kind::http, 403},
                           Row{404, R"({"ok":false})", APIError::Kind::http, 404}}) {
        SCOPED_TRACE(row.status);
        sim::Fault fault;
        fault.status = row.status;
        fault.body = row.body;
        sim.setFault("/client/bots/" + id + "/bytes", fault);
        const auto error = apiError(failureOf(transport->bytes(QString::fromStdString(id))));
        ASSERT_TRUE(error);
        EXPECT_EQ(error->kind(), row.kind);
        EXPECT_EQ(error->status(), row.httpStatus);
    }
}

// Failures below HTTP reach the caller as their own types, not wrapped in APIError.
TEST_F(TransportTest, NetworkFailuresAndCancellationsPassThroughUnwrapped)
{
    sim::Fault cut;
    // The connection is cut after 5 bytes, so the reply never arrives complete.
    cut.dropAfterBytes = 5;
    sim.setFault("/client/bots/limits", cut);
    const auto dropped = failureOf(transport->limits());
    try {
        std::rethrow_exception(dropped);
    } catch (const NetworkError& error) {
        EXPECT_FALSE(error.isCancelled());
        EXPECT_FALSE(error.message().isEmpty());
    } catch (...) {
        ADD_FAILURE() << "expected the network's own error";
    }
    EXPECT_FALSE(isCancellationError(dropped));

    sim::Fault slow;
    // A 30-second delay keeps the request pending long enough for the 50 ms cancel to win.
    slow.delayMs = 30'000;
    sim.setFault("/client/bots/limits", slow);
    auto cancel = std::make_shared<CancelToken>();
    // The token object is the timer's context, and the lambda holds a shared_ptr to keep the token
    // alive until it fires.
    QTimer::singleShot(50, cancel.get(), [cancel] { cancel->cancel(); });
    const auto cancelled = failureOf(transport->limits(cancel));
    try {
        std::rethrow_exception(cancelled);
    } catch (const CancellationError&) {
    } catch (...) {
        ADD_FAILURE() << "expected CancellationError";
    }
    EXPECT_TRUE(isCancellationError(cancelled));
}

// Two rows destroy both the client and the transport, one destroys only the transport; in each the
// held request must still finish, as a cancellation.
TEST_F(TransportTest, DestroyingTheSenderEndsItsRequestsInFlightAsCancelled)
{
    // Whoever sent a request may go while its reply is held at the server
    // (the session ends, the window closes): the awaiting task must still
    // end, with the cancellation error, and free itself.
    struct Row {
        const char* name;
        std::string path;
        std::function<QCoro::Task<void>(APIClient&, Transport&)> send;
        // Whether the APIClient is destroyed as well as the transport.
        bool clientGoes; // else only the transport goes
    };
    const std::vector<Row> rows{
        {"a candle request, its client destroyed", "/client/candles",
         [](APIClient& a, Transport&) { return discard(a.candles("EURUSD", Timeframe::m15, {})); }, true},
        {"an order, its client destroyed", "/client/orders",
         [](APIClient& a, Transport&) { return discard(a.placeMarketOrder("EURUSD", "buy", 0.1, {}, {}, {}, {}, {})); },
         true},
        {"a bots request, its transport destroyed", "/client/bots/limits",
         [](APIClient&, Transport& t) { return discard(t.limits()); }, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A previous row may have reset the client, so a fresh one is built against the same
        // server and token.
        if (!api)
            api.emplace(QUrl(QString::fromStdString(sim.baseUrl())), QString::fromLatin1(kToken));
        if (!transport)
            transport.emplace(*api);
        // Holding replies keeps the request in flight until the row releases it.
        sim.holdReplies(row.path);
        std::optional<bool> unused;
        std::exception_ptr failure;
        // `running` is kept so its completion can be polled; `catching` stores any exception in
        // `failure`.
        QCoro::Task<bool> running = catching(row.send(*api, *transport), &unused, &failure);
        // Waiting until the server has the request ensures the destruction happens while it is in
        // flight, not before it is sent.
        ASSERT_TRUE(QTest::qWaitFor([&] { return sim.requestCount(row.path) == 1; }, 30000));
        // The transport always goes before the client, the reverse of the order they were built
        // in.
        transport.reset();
        if (row.clientGoes)
            api.reset();
        EXPECT_TRUE(QTest::qWaitFor([&] { return running.isReady(); }, 30000)) << "the task never ended";
        EXPECT_TRUE(isCancellationError(failure)) << describe(failure);
        // Released so the held reply can't leak into the next row.
        sim.releaseReplies(row.path);
    }
}

// Infinity has no JSON form, so encoding the body fails with BodyEncodingError and nothing reaches
// the server.
TEST_F(TransportTest, AJsonBodyWithANonFiniteNumberIsNotSent)
{
    const auto failure = failureOf(transport->configure("bnd-trend", "n", "EURUSD", "H1",
                                                        json{{"level", std::numeric_limits<double>::infinity()}}));
    EXPECT_TRUE(caught<BodyEncodingError>(failure)) << describe(failure);
    EXPECT_EQ(sim.requestCount("/client/bot-instances"), 0u);
}

/*
 * Exercises APIClient against the simulator that SimTest runs, reached through sim and api. A
 * table of operations checks what each one puts on the wire: method, path, raw query, the Accept,
 * Authorization and Content-Type headers, and the JSON body. Other tests use sim.setFault to give
 * a path a chosen status and body, a delay, a cut connection or a redirect. They then check the
 * decoded data or the APIError kind the client raises, reading the requests back by path through
 * last(). Further checks cover base URL rules, URL joining, comment cutting and non-finite
 * numbers.
 */
#include "core/APIClient.h"
#include "NetworkTestSupport.h"

#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <limits>

using namespace velmo;
using namespace velmo::test;
using nlohmann::json;

namespace {

// What one named operation must put on the wire.
struct Wire {
    const char* name;
    // Starts the operation on a client; rows wrap calls in discard so that every row has the same
    // void task type.
    std::function<QCoro::Task<void>(APIClient&)> run;
    std::string method;
    std::string path;
    std::string query;            // raw, as sent
    bool auth;                    // "Authorization: Bearer <token>" present
    std::optional<json> body;     // none: no body and no Content-Type
};

// The same two levels that the tps JSON below expects.
std::vector<TpLevel> ladder() { return {TpLevel{1.09, 0.05}, TpLevel{1.1, 0.05}}; }

std::vector<Wire> wireRows()
{
    // The JSON form of ladder(), expected wherever a row sends it.
    const json tps = json::array({json{{"price", 1.09}, {"volume", 0.05}}, json{{"price", 1.1}, {"volume", 0.05}}});
    // The rows pin down these rules. A market order leaves out absent levels, a blank comment and
    // an empty ladder. The modify calls send every level, null when absent, an empty ladder as []
    // and a blank comment as "". Login omits an absent or empty server but sends a blank one as
    // is. Query values are percent-encoded, é as its UTF-8 bytes, and candles send tf in minutes
    // (1440 for d1, 15 for m15).
    return {
        {"brokers with an empty query", [](APIClient& a) { return discard(a.brokers("", 20)); }, "GET",
         "/client/brokers", "q=&limit=20", false, std::nullopt},
        {"brokers encodes every reserved character", [](APIClient& a) { return discard(a.brokers("a+b c&d=é", 5)); },
         "GET", "/client/brokers", "q=a%2Bb%20c%26d%3D%C3%A9&limit=5", false, std::nullopt},
        {"login without server", [](APIClient& a) { return discard(a.login("5001234", "pw", std::nullopt)); },
         "POST", "/client/login", "", false, json{{"login", "5001234"}, {"password", "pw"}}},
        {"login with an empty server", [](APIClient& a) { return discard(a.login("5001234", "pw", QString())); },
         "POST", "/client/login", "", false, json{{"login", "5001234"}, {"password", "pw"}}},
        {"login sends a blank server untrimmed",
         [](APIClient& a) { return discard(a.login("5001234", "pw", QString("  "))); }, "POST", "/client/login", "",
         false, json{{"login", "5001234"}, {"password", "pw"}, {"server", "  "}}},
        {"candles without since", [](APIClient& a) { return discard(a.candles("EURUSD", Timeframe::d1, {})); }, "GET",
         "/client/candles", "symbol=EURUSD&tf=1440", true, std::nullopt},
        {"candles with since",
         [](APIClient& a) { return discard(a.candles("EURUSD", Timeframe::m15, 1700000000000)); }, "GET",
         "/client/candles", "symbol=EURUSD&tf=15&since=1700000000000", true, std::nullopt},
        {"changePassword", [](APIClient& a) { return a.changePassword("old", "new-secret"); }, "POST",
         "/client/password", "", true, json{{"current", "old"}, {"next", "new-secret"}}},
        {"registerPush", [](APIClient& a) { return a.registerPush("dev", "macos"); }, "POST", "/client/push/register",
         "", true, json{{"token", "dev"}, {"platform", "macos"}}},
        {"unregisterPush", [](APIClient& a) { return a.unregisterPush("d/e+v"); }, "DELETE", "/client/push/register",
         "token=d%2Fe%2Bv", true, std::nullopt},
        {"placeMarketOrder, bare",
         [](APIClient& a) {
             return discard(a.placeMarketOrder("EURUSD", "buy", 0.1, {}, {}, {}, {}, {}));
         },
         "POST", "/client/orders", "", true, json{{"symbol", "EURUSD"}, {"side", "buy"}, {"volume", 0.1}}},
        {"placeMarketOrder, everything",
         [](APIClient& a) {
             // The comment is trimmed of its surrounding spaces, tab and newlines down to "hi".
             return discard(a.placeMarketOrder("EURUSD", "sell", 0.2, 1.1, 1.05, 15.0, ladder(), QString(" \n hi \t")));
         },
         "POST", "/client/orders", "", true,
         json{{"symbol", "EURUSD"}, {"side", "sell"}, {"volume", 0.2}, {"sl", 1.1}, {"tp", 1.05},
              {"trailDistance", 15.0}, {"tps", tps}, {"comment", "hi"}}},
        {"placeMarketOrder drops a blank comment and an empty ladder",
         [](APIClient& a) {
             return discard(a.placeMarketOrder("EURUSD", "buy", 0.1, {}, {}, {}, std::vector<TpLevel>{}, QString("   ")));
         },
         "POST", "/client/orders", "", true, json{{"symbol", "EURUSD"}, {"side", "buy"}, {"volume", 0.1}}},
        {"closePosition in full has no body", [](APIClient& a) { return discard(a.closePosition(41001, {})); },
         "POST", "/client/positions/41001/close", "", true, std::nullopt},
        {"closePosition in part", [](APIClient& a) { return discard(a.closePosition(41001, 0.05)); }, "POST",
         "/client/positions/41001/close", "", true, json{{"volume", 0.05}}},
        {"modifyPosition restates every level as null",
         [](APIClient& a) { return discard(a.modifyPosition(41001, {}, {}, {}, {}, {})); }, "PATCH",
         "/client/positions/41001", "", true, json{{"sl", nullptr}, {"tp", nullptr}, {"trailDistance", nullptr}}},
        {"modifyPosition sends a blank comment as empty and an empty ladder",
         [](APIClient& a) {
             return discard(a.modifyPosition(41001, 1.08, {}, 10.0, std::vector<TpLevel>{}, QString("  ")));
         },
         "PATCH", "/client/positions/41001", "", true,
         json{{"sl", 1.08}, {"tp", nullptr}, {"trailDistance", 10.0}, {"tps", json::array()}, {"comment", ""}}},
        {"modifyPending",
         [](APIClient& a) { return discard(a.modifyPending(52001, 1.26, 1.25, {}, std::vector<TpLevel>{}, {})); },
         "PATCH", "/client/pending/52001", "", true,
         json{{"price", 1.26}, {"sl", 1.25}, {"tp", nullptr}, {"tps", json::array()}}},
        {"modifyPending with ladder and comment",
         [](APIClient& a) { return discard(a.modifyPending(52001, 1.26, {}, 1.27, ladder(), QString("x"))); },
         "PATCH", "/client/pending/52001", "", true,
         json{{"price", 1.26}, {"sl", nullptr}, {"tp", 1.27}, {"tps", tps}, {"comment", "x"}}},
        {"cancelPending", [](APIClient& a) { return discard(a.cancelPending(52001)); }, "DELETE",
         "/client/pending/52001", "", true, std::nullopt},
        {"deleteAlert", [](APIClient& a) { return a.deleteAlert(301); }, "DELETE", "/client/alerts/301", "", true,
         std::nullopt},
    };
}

} // namespace

class APIClientTest : public SimTest {};

TEST_F(APIClientTest, EveryOperationSendsItsMethodPathQueryHeadersAndBody)
{
    // Earlier rows place orders and close positions, so the account is put back to this starting
    // state before each row.
    const json initial = sim.accountState();
    for (const Wire& row : wireRows()) {
        SCOPED_TRACE(row.name);
        sim.setAccountState(initial);
        // Cleared so that last(row.path) sees only this row's request.
        sim.clearRequests();
        // failureOf yields the exception the task ended with; a null pointer means success.
        const std::exception_ptr failure = failureOf(row.run(*api));
        EXPECT_FALSE(failure) << describe(failure);
        const sim::RecordedRequest r = last(row.path);
        EXPECT_EQ(r.method, row.method);
        EXPECT_EQ(r.query, row.query);
        // The target is the path alone when there is no query, otherwise the path, a question mark
        // and the query.
        EXPECT_EQ(r.target, row.query.empty() ? row.path : row.path + "?" + row.query);
        // Accept must appear exactly once, not merely be present.
        EXPECT_EQ(r.headerCount("Accept"), 1u);
        EXPECT_EQ(r.header("Accept").value_or(""), "application/json");
        if (row.auth) {
            EXPECT_EQ(r.header("Authorization").value_or(""), std::string("Bearer ") + kToken);
        } else {
            EXPECT_EQ(r.headerCount("Authorization"), 0u);
        }
        if (row.body) {
            EXPECT_EQ(r.header("Content-Type").value_or(""), "application/json");
            EXPECT_EQ(r.json(), *row.body);
        } else {
            EXPECT_EQ(r.headerCount("Content-Type"), 0u);
            EXPECT_TRUE(r.body.empty());
        }
    }
}

TEST_F(APIClientTest, OperationsReturnTheDecodedData)
{
    const BrokersResponse brokers = run(api->brokers("velmo", 20));
    ASSERT_EQ(brokers.items.size(), 1u);
    EXPECT_EQ(brokers.items[0].name, "Velmo Markets");

    // The market order's reply decodes as the whole account state; 3 is the position count the
    // simulator reports after it.
    const AccountState state = run(api->placeMarketOrder("EURUSD", "buy", 0.3, {}, {}, {}, {}, {}));
    EXPECT_EQ(state.positions.size(), 3u);
    const std::vector<Candle> candles = run(api->candles("EURUSD", Timeframe::h1, {}));
    EXPECT_FALSE(candles.empty());
    const LoginResponse login = run(api->login("5001234", "secret", std::nullopt));
    EXPECT_EQ(login.session.login, "5001234");
}

// The simulator's history once followed the bid at each request, so a reload
// moved every bar and the newest stood apart from the live bid. It is one
// series now: a later request repeats the bars an earlier one had, each bar
// opens where the one before closed, and the forming bar closes at the bid.
TEST_F(APIClientTest, SimulatorHistoryIsOneSeriesThatEndsAtTheLiveBid)
{
    // A fixed clock in milliseconds, moved by hand below, so bar times are predictable.
    std::atomic<std::int64_t> now = 1'765'432'117'000;
    sim.setClock([&now] { return now.load(); });
    const auto bidOf = [&] { return sim.accountState()["quotes"]["EURUSD"]["bid"].get<double>(); };
    for (const Timeframe tf : {Timeframe::m1, Timeframe::m15, Timeframe::h1}) {
        SCOPED_TRACE(int(tf));
        const std::vector<Candle> first = run(api->candles("EURUSD", tf, {}));
        ASSERT_EQ(first.size(), 200u);
        EXPECT_EQ(first.back().c, bidOf());

        // Five bars later the bid has moved on.
        now += 5 * std::int64_t(tf) * 60'000 + 17'000;
        json state = sim.accountState();
        // Raises the bid by 0.04% so that the forming bar has to move to meet it.
        state["quotes"]["EURUSD"]["bid"] = bidOf() * 1.0004;
        sim.setAccountState(state);
        const std::vector<Candle> second = run(api->candles("EURUSD", tf, {}));
        ASSERT_EQ(second.size(), 200u);
        EXPECT_EQ(second.back().c, bidOf()) << "the forming bar meets the live bid";
        EXPECT_LE(second.back().l, bidOf());
        EXPECT_GE(second.back().h, bidOf());

        // Every bar that was complete in the first reply is the same in the second.
        std::size_t shared = 0;
        // The first reply's last bar was still forming, so only the 199 bars before it are
        // compared.
        for (std::size_t i = 0; i + 1 < first.size(); ++i) {
            const auto again = std::find_if(second.begin(), second.end(),
                                            [&](const Candle& c) { return c.t == first[i].t; });
            if (again == second.end())
                continue;
            ++shared;
            EXPECT_EQ(*again, first[i]) << "bar at " << first[i].t;
        }
        // Five new bars push the five oldest of those 199 out of the 200-bar window: 199 - 5 =
        // 194.
        EXPECT_EQ(shared, 194u);
        for (std::size_t i = 1; i < second.size(); ++i)
            EXPECT_EQ(second[i].o, second[i - 1].c) << "bar " << i << " opens where the one before closed";
    }
}

TEST_F(APIClientTest, WithoutTokenAuthenticatedRequestsGoOutWithoutTheHeader)
{
    // With no token the request still goes out, without an Authorization header, and the reply
    // maps to unauthorized.
    api->setToken(std::nullopt);
    const auto failure = failureOf(api->cancelPending(52001));
    EXPECT_EQ(apiError(failure)->kind(), APIError::Kind::unauthorized);
    EXPECT_EQ(last("/client/pending/52001").headerCount("Authorization"), 0u);

    api->setToken(QString("later"));
    // Only this request's header matters, so its outcome is ignored.
    failureOf(api->cancelPending(52001));
    EXPECT_EQ(last("/client/pending/52001").header("Authorization").value_or(""), "Bearer later");
}

namespace {

struct MappingRow {
    const char* name;
    int status;
    std::string body;
    bool voidResult; // decode as VoidPayload instead of bool
    std::optional<APIError::Kind> kind; // none: success
    int httpStatus = 0;
    QString text = {};  // the error's description
};

} // namespace

TEST_F(APIClientTest, ReplyMappingRowByRow)
{
    using K = APIError::Kind;
    // A true maintenance flag overrides ok true, and statuses 401 and 403 are unauthorized
    // whatever the body. An envelope with ok true and data succeeds even on status 500, while ok
    // false is a server error with its text or "Request failed.". A missing or non-boolean ok, or
    // a body that is not JSON, is a decoding error on 2xx and an http error carrying the status
    // otherwise. Null data counts as absent, which a bool result rejects but VoidPayload accepts,
    // along with data of any type.
    const std::vector<MappingRow> rows = {
        {"ok with data", 200, R"({"ok":true,"data":true})", false, std::nullopt},
        {"ok false with error", 200, R"({"ok":false,"error":"Nope."})", false, K::server, 0, "Nope."},
        {"ok false without error", 200, R"({"ok":false})", false, K::server, 0, "Request failed."},
        {"ok without data, void", 200, R"({"ok":true})", true, std::nullopt},
        {"ok without data, bool", 200, R"({"ok":true})", false, K::server, 0, "Request failed."},
        {"ok false, void", 200, R"({"ok":false})", true, K::server, 0, "Request failed."},
        {"401 with a good envelope", 401, R"({"ok":true,"data":true})", false, K::unauthorized},
        {"403 whatever the body", 403, "<html>", false, K::unauthorized},
        {"502 html", 502, "<html>bad gateway</html>", false, K::http, 502, "Server error (502)."},
        {"200 html", 200, "<html>", false, K::decoding, 0, "Unexpected response from server."},
        {"204 empty", 204, "", false, K::decoding},
        {"503 maintenance with text", 503, R"({"ok":false,"maintenance":true,"error":"Back soon."})", false,
         K::maintenance, 0, "Back soon."},
        {"503 maintenance without text", 503, R"({"ok":false,"maintenance":true})", false, K::maintenance, 0,
         "The platform is under maintenance."},
        {"maintenance beats ok", 200, R"({"ok":true,"data":true,"maintenance":true})", false, K::maintenance},
        {"500 with ok and data succeeds", 500, R"({"ok":true,"data":true})", false, std::nullopt},
        {"500 failure envelope is a server error", 500, R"({"ok":false,"error":"Boom"})", false, K::server, 0, "Boom"},
        {"ok missing, 2xx", 200, R"({"data":true})", false, K::decoding},
        {"ok missing, 500", 500, R"({"data":true})", false, K::http, 500},
        {"ok a string, 2xx", 200, R"({"ok":"true","data":true})", false, K::decoding},
        {"ok a string, 404", 404, R"({"ok":"true"})", false, K::http, 404},
        {"data null is no data", 200, R"({"ok":true,"data":null})", false, K::server, 0, "Request failed."},
        {"maintenance false has no effect", 200, R"({"ok":true,"data":true,"maintenance":false})", false,
         std::nullopt},
        {"maintenance null has no effect", 200, R"({"ok":true,"data":true,"maintenance":null})", false, std::nullopt},
        {"data of the wrong type", 200, R"({"ok":true,"data":"yes"})", false, K::decoding},
        {"error of the wrong type", 200, R"({"ok":false,"error":5})", false, K::decoding},
        {"void takes any data", 200, R"({"ok":true,"data":[1]})", true, std::nullopt},
    };
    for (const MappingRow& row : rows) {
        SCOPED_TRACE(row.name);
        sim::Fault fault;
        fault.status = row.status;
        fault.body = row.body;
        // The fault replaces the simulator's reply on this path with the row's status and body.
        sim.setFault("/client/state", fault);
        // The same reply is decoded as either VoidPayload or bool, which differ in whether data is
        // required.
        const std::exception_ptr failure =
            row.voidResult ? failureOf(api->get<VoidPayload>("/client/state", {}, true))
                           : failureOf(api->get<bool>("/client/state", {}, true));
        expectMapped(failure, row.kind, row.httpStatus, row.text);
    }
}

TEST(APIClientMapping, AReplyThatIsNotHttpIsEmpty)
{
    try {
        // A reply with no status maps to the empty kind, even with a good envelope.
        mapClientReply<bool>(HttpReply{std::nullopt, R"({"ok":true,"data":true})"});
        ADD_FAILURE();
    } catch (const APIError& error) {
        EXPECT_EQ(error.kind(), APIError::Kind::empty);
    }
}

TEST_F(APIClientTest, DeleteAlertNeedsATruthValueInData)
{
    // Both true and false in data succeed: only a boolean has to be present.
    for (const char* body : {R"({"ok":true,"data":true})", R"({"ok":true,"data":false})"}) {
        SCOPED_TRACE(body);
        sim::Fault fault;
        fault.body = body;
        sim.setFault("/client/alerts/301", fault);
        EXPECT_FALSE(failureOf(api->deleteAlert(301)));
    }
    sim::Fault bare;
    bare.body = R"({"ok":true})";
    sim.setFault("/client/alerts/301", bare);
    const auto error = apiError(failureOf(api->deleteAlert(301)));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), APIError::Kind::server);
    EXPECT_EQ(error->errorDescription(), "Request failed.");
}

TEST_F(APIClientTest, CancellingTheTokenFailsTheRequestAsACancelledTransport)
{
    sim::Fault slow;
    slow.delayMs = 30'000;
    sim.setFault("/client/state", slow);
    auto cancel = std::make_shared<CancelToken>();
    // The lambda holds its own shared_ptr to the token, and the token object serves as the timer's
    // context.
    QTimer::singleShot(50, cancel.get(), [cancel] { cancel->cancel(); });
    QElapsedTimer clock;
    clock.start();
    const auto failure = failureOf(api->get<AccountState>("/client/state", {}, true, cancel));
    // Finishing under 15 seconds shows the cancel ended the wait, not the 30-second reply.
    EXPECT_LT(clock.elapsed(), slow.delayMs / 2) << "not after the reply";
    const auto error = apiError(failure);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), APIError::Kind::transport);
    EXPECT_TRUE(error->isCancellation());
    EXPECT_TRUE(isCancellationError(failure));
}

TEST_F(APIClientTest, NetworkFailuresAreTransportErrorsThatAreNotCancellations)
{
    sim::Fault cut;
    // The simulator cuts the connection after 10 bytes.
    cut.dropAfterBytes = 10;
    sim.setFault("/client/state", cut);
    const auto error = apiError(failureOf(api->get<AccountState>("/client/state", {}, true)));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), APIError::Kind::transport);
    EXPECT_FALSE(error->isCancellation());

    // The port is read before stopping, so the new client aims at a port where the simulator no
    // longer listens.
    const int port = sim.port();
    sim.stop();
    APIClient closed(QUrl(QString("http://127.0.0.1:%1").arg(port)));
    const auto refused = apiError(failureOf(closed.brokers("", 20)));
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->kind(), APIError::Kind::transport);
    EXPECT_FALSE(refused->errorDescription().isEmpty());
}

TEST_F(APIClientTest, BaseURLMustBeHttpsOrLoopback)
{
    // Rejected: plain http off loopback, a non-http scheme, user info, a query, and text that is
    // not a URL. Each fails with badURL once a request is made.
    for (const char* base : {"http://platform.velmo.example", "ftp://127.0.0.1", "https://user:pw@host.example",
                             "https://host.example/?q=1", "not a url"}) {
        SCOPED_TRACE(base);
        APIClient client{QUrl(base), QString("t")};
        const auto error = apiError(failureOf(client.brokers("", 20)));
        ASSERT_TRUE(error);
        EXPECT_EQ(error->kind(), APIError::Kind::badURL);
    }
    EXPECT_TRUE(url::isAcceptableBaseURL(APIClient::defaultBaseURL()));
    // Plain http is accepted for loopback, whether by name or by IPv6 address.
    EXPECT_TRUE(url::isAcceptableBaseURL(QUrl("http://localhost:8080")));
    EXPECT_TRUE(url::isAcceptableBaseURL(QUrl("http://[::1]:8080")));
}

TEST_F(APIClientTest, ABaseURLPathStaysInFrontOfTheRequestPath)
{
    // With or without a trailing slash, the base path stays in front of the request path with a
    // single slash between them.
    for (const char* suffix : {"/api", "/api/"}) {
        SCOPED_TRACE(suffix);
        const QUrl joined = url::join(QUrl(QString::fromStdString(sim.baseUrl()) + suffix), "/client/state");
        EXPECT_EQ(joined.path(), "/api/client/state");
    }
    EXPECT_EQ(url::join(APIClient::defaultBaseURL(), "/client/state").toString(),
              "https://platform.velmo.example/client/state");
}

TEST_F(APIClientTest, ANonFiniteNumberFailsTheRequestBeforeSending)
{
    // NaN and infinity cannot be written as JSON numbers, so encoding the body throws before
    // anything is sent, as the zero request count checks.
    for (double bad : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
        const auto failure = failureOf(api->closePosition(41001, bad));
        EXPECT_TRUE(caught<BodyEncodingError>(failure)) << describe(failure);
    }
    EXPECT_EQ(sim.requestCount("/client/positions/41001/close"), 0u);
}

TEST(APIClientComment, CutsAfter120UserPerceivedCharacters)
{
    // 130 of these make 260 UTF-16 units; cutting to 120 characters keeps 240 once the surrounding
    // spaces and newline are trimmed.
    const QString accented = QString("e") + QChar(0x0301); // one character, two code points
    QString long130;
    for (int i = 0; i < 130; ++i)
        long130 += accented;
    const QString cut = APIClient::commentText("  " + long130 + "\n");
    EXPECT_EQ(cut.size(), 240);
    // Whitespace alone becomes empty, while inner spaces survive the trim.
    EXPECT_EQ(APIClient::commentText(" \t\n "), "");
    EXPECT_EQ(APIClient::commentText(" x y "), "x y");
    const QString exactly120 = QString(120, 'a');
    EXPECT_EQ(APIClient::commentText(exactly120), exactly120);
}

TEST_F(APIClientTest, RedirectsAreFollowedOnlyWithinTheOrigin)
{
    sim::Fault sameOrigin;
    // A redirect to another path on the same simulator is followed, and the followed request still
    // carries the token.
    sameOrigin.location = sim.baseUrl() + "/client/settings";
    sim.setFault("/client/state", sameOrigin);
    EXPECT_NO_THROW(run(api->get<ClientSettings>("/client/state", {}, true)));
    EXPECT_EQ(last("/client/settings").header("Authorization").value_or(""), std::string("Bearer ") + kToken);

    // The second simulator has its own base URL and so is a different origin.
    sim::SimPlatform elsewhere;
    ASSERT_GT(elsewhere.start(), 0);
    sim::Fault away;
    away.location = elsewhere.baseUrl() + "/client/state";
    sim.setFault("/client/state", away);
    const auto error = apiError(failureOf(api->get<AccountState>("/client/state", {}, true)));
    ASSERT_TRUE(error);
    // The redirect fails the request with some error other than unauthorized, and the other server
    // sees no request at all.
    EXPECT_NE(error->kind(), APIError::Kind::unauthorized);
    EXPECT_EQ(elsewhere.requestCount("/client/state"), 0u) << "the token must not reach another origin";
}

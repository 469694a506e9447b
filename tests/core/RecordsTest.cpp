/*
 * Checks the strict JSON decoding of the account, market and session records, plus a few helpers
 * that sit next to them. Each fixture in recordCases is one full object with its required keys.
 * From that object the generic test builds variants: required keys alone, extra unknown keys, each
 * key removed or set to null, and each key given a wrong type. It then checks which of these
 * decode and which are equal. The other tests cover integer ranges, how one bad nested value fails
 * a whole reply, error paths, equality and hashing, reason labels, the saved Session form, number
 * text under a German locale, and timeframe mapping.
 */
#include "core/AccountState.h"
#include "core/MarketRecords.h"
#include "core/SessionRecords.h"
#include "core/Timeframe.h"
#include "core/detail/Json.h"

#include "GermanLocale.h"
#include "WireRuleCases.h"

#include <QSet>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <functional>
#include <string>
#include <vector>

using nlohmann::json;
using namespace velmo;

namespace {

using test::DecodeFn;
using test::decoderOf;
// Whether two texts decode to equal records (true for records without equality).
using SameFn = std::function<bool(const json&, const json&)>;

// The choice is made at compile time: for a type without operator== the function returns true, so
// the sameness checks pass by default and only whether decoding succeeds is tested for that type.
template <class T>
SameFn sameOf()
{
    return [](const json& a, const json& b) {
        if constexpr (std::equality_comparable<T>)
            return T::fromJson(a) == T::fromJson(b);
        else
            return true;
    };
}

// A record's fixture: a full object, which keys are required, and which of
// the optional keys are FlexibleDate times (they never fail on a type).
struct RecordCase {
    std::string name;
    DecodeFn decode;
    SameFn same;
    json full;
    // Keys whose removal or null must make decoding fail; every other key of full is treated as
    // optional. Each one must be present in full, because the minimal object is built with at(),
    // which throws for an absent key.
    std::vector<std::string> required;
    // Keys the wrong-type loop skips; they still go through the missing and null checks.
    std::vector<std::string> flexibleTimes = {};
};

// The fixture text is parsed here, so malformed fixture JSON throws out of recordCases before any
// assertion runs.
template <class T>
RecordCase recordCase(std::string name, const char* full, std::vector<std::string> required,
                      std::vector<std::string> flexibleTimes = {})
{
    return {std::move(name), decoderOf<T>(), sameOf<T>(), json::parse(full), std::move(required),
            std::move(flexibleTimes)};
}

// Every optional Position key is filled in, so the equality test can change sl, tps and stale on a
// decoded copy.
const char* const positionRecordJson = R"({"id":11,"symbol":"EURUSD","side":"buy","volume":0.5,"openPrice":1.1,
    "sl":1.05,"tp":1.2,"tps":[{"price":1.15,"volume":0.25}],"trailDistance":30,"commission":-1.5,
    "openedAt":1700000000000,"pnl":12.5,"swap":-0.3,"stale":false,"moneyPerUnit":50000,"magic":7,
    "botInstanceId":"bot-1","comment":"hi"})";

// The position leaves out sl and tps, and the orderHistory entry leaves out at.
// AccountStateCarriesItsParts relies on these gaps, and on serverTime having a fractional part.
const char* const accountStateJson = R"({
    "account":{"login":"1001","name":"Ann","currency":"USD","leverage":100,"balance":10000},
    "snapshot":{"balance":10000,"floating":0,"usedMargin":0,"equity":10000,"freeMargin":10000,"level":0},
    "positions":[{"id":11,"symbol":"EURUSD","side":"buy","volume":0.5,"openPrice":1.1,"commission":0,
                  "openedAt":1700000000000,"pnl":0,"swap":0,"stale":false}],
    "pending":[],"history":[],"operations":[],
    "orderHistory":[{"id":3,"symbol":"EURUSD","side":"sell","kind":"stop","volume":1,"price":1.2,"reason":"margin"}],
    "quotes":{"EURUSD":{"bid":1.1,"ask":1.2,"observed":true}},
    "symbols":[],"alerts":[],"serverTime":1700000000123.5})";

std::vector<RecordCase> recordCases()
{
    return {
        recordCase<AccountInfo>("AccountInfo", R"({"login":"1001","name":"Ann","currency":"USD","leverage":100,
            "chosenLeverage":50,"balance":10000,"group":"g","swapFree":true,"brokerName":"B","brokerLogo":"https://l",
            "copytradingEnabled":false,"serverName":"S","serverType":"demo"})",
                                {"login", "name", "currency", "leverage", "balance"}),
        recordCase<Snapshot>("Snapshot", R"({"balance":1,"floating":2,"usedMargin":3,"equity":4,"freeMargin":5,
            "level":6.5})",
                             {"balance", "floating", "usedMargin", "equity", "freeMargin", "level"}),
        recordCase<Position>("Position", positionRecordJson,
                             {"id", "symbol", "side", "volume", "openPrice", "commission", "openedAt", "pnl", "swap",
                              "stale"}),
        recordCase<PendingOrder>("PendingOrder", R"({"id":5,"symbol":"XAUUSD","side":"sell","kind":"limit",
            "volume":1,"price":2000,"sl":2010,"tp":1990,"tps":[],"magic":0,"botInstanceId":"b","comment":"c"})",
                                 {"id", "symbol", "side", "kind", "volume", "price"}),
        recordCase<Deal>("Deal", R"({"id":9,"symbol":"EURUSD","side":"buy","volume":1,"openPrice":1.1,
            "closePrice":1.2,"commission":-2,"swap":0,"pnl":100,"reason":"tp","closedAt":1700000000000,
            "openedAt":1690000000000,"magic":3,"botInstanceId":"b","comment":"c"})",
                         {"id", "symbol", "side", "volume", "openPrice", "closePrice", "commission", "swap", "pnl",
                          "reason", "closedAt"}),
        recordCase<CashOp>("CashOp", R"({"id":1,"type":"deposit","amount":500,"note":"n",
            "at":"2023-11-14T22:13:20Z"})",
                           {"id", "type", "amount"}, {"at"}),
        recordCase<CancelledOrder>("CancelledOrder", R"({"id":2,"symbol":"EURUSD","side":"buy","kind":"stop",
            "volume":1,"price":1.3,"reason":"margin","at":1700000000})",
                                   {"id", "symbol", "side", "kind", "volume", "price", "reason"}, {"at"}),
        recordCase<AccountState>("AccountState", accountStateJson,
                                 {"account", "snapshot", "positions", "pending", "history", "operations", "quotes",
                                  "symbols", "alerts"}),
        recordCase<Quote>("Quote", R"({"bid":1.1,"ask":1.2,"observed":true})", {"bid", "ask", "observed"}),
        recordCase<SymbolSpec>("SymbolSpec", R"({"sym":"EURUSD","name":"Euro","digits":5,"group":"FX",
            "contract":100000,"minLot":0.01,"maxLot":100,"lotStep":0.01,"open":true})",
                               {"sym", "name", "digits", "group", "contract", "minLot", "maxLot", "lotStep", "open"}),
        recordCase<Candle>("Candle", R"({"t":1700000000000,"o":1,"h":2,"l":0.5,"c":1.5,"v":100})",
                           {"t", "o", "h", "l", "c"}),
        recordCase<Alert>("Alert", R"({"id":4,"symbol":"EURUSD","op":"above","price":1.2,"note":"",
            "triggeredAt":1700000000,"createdAt":"2023-11-14T22:13:20.250Z"})",
                          {"id", "symbol", "op", "price", "note"}, {"triggeredAt", "createdAt"}),
        recordCase<TpLevel>("TpLevel", R"({"price":1.2,"volume":0.1})", {"price", "volume"}),
        recordCase<Session>("Session", R"({"login":"1001","name":"Ann","brokerName":"B","brokerLogo":"https://l",
            "serverName":"S","serverType":"Demo","currency":"EUR","leverage":30,"balance":5000.5,
            "copytradingEnabled":true})",
                            {"login", "name", "brokerName", "serverName", "currency", "leverage", "balance"}),
        recordCase<LoginResponse>("LoginResponse", R"({"token":"t","session":{"login":"1","name":"n",
            "brokerName":"b","serverName":"s","currency":"USD","leverage":1,"balance":0}})",
                                  {"token", "session"}),
        recordCase<DemoCreateResponse>("DemoCreateResponse", R"({"token":"t","password":"p","emailSent":false,
            "email":"a@b","session":{"login":"1","name":"n","brokerName":"b","serverName":"s","currency":"USD",
            "leverage":1,"balance":0}})",
                                       {"token", "password", "emailSent", "email", "session"}),
        recordCase<Broker>("Broker", R"({"name":"B","logo":"https://l","servers":3})", {"name", "servers"}),
        recordCase<BrokersResponse>("BrokersResponse", R"({"items":[{"name":"B","servers":1}],"total":1})",
                                    {"items", "total"}),
        recordCase<ServerInfo>("ServerInfo", R"({"serverName":"S","type":"real"})", {"serverName", "type"}),
        recordCase<ClientSettings>("ClientSettings", R"({"canDeleteAccount":true,"email":"a@b"})",
                                   {"canDeleteAccount"}),
    };
}

// Only DecodingError counts as a failed decode; any other exception escapes and fails the test as
// an error, not as a rejection.
bool decodes(const RecordCase& c, const json& value)
{
    bool ok = true;
    try {
        c.decode(value);
    } catch (const DecodingError&) {
        ok = false;
    }
    return ok;
}

} // namespace

TEST(RecordsTest, EveryRecordFollowsTheStrictDecodingRules)
{
    for (const RecordCase& c : recordCases()) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(decodes(c, c.full));

        // Built from the required keys only, so any optional key the decoder wrongly demands shows
        // up as a failure here.
        json minimal = json::object();
        for (const auto& key : c.required)
            minimal[key] = c.full.at(key);
        EXPECT_TRUE(decodes(c, minimal)) << "required members alone decode";

        json withUnknown = c.full;
        withUnknown["unknownMember"] = {{"nested", true}};
        // "ID" differs from the real "id" key only in case, so it must be ignored like any unknown
        // key and not read as the id.
        withUnknown["ID"] = "case differs";
        EXPECT_TRUE(decodes(c, withUnknown));
        EXPECT_TRUE(c.same(withUnknown, c.full)) << "unknown keys are ignored";

        for (const auto& [key, value] : c.full.items()) {
            SCOPED_TRACE(key);
            json missing = c.full;
            missing.erase(key);
            json null = c.full;
            null[key] = nullptr;
            // Required keys must fail both when absent and when null. Optional keys must accept
            // null and decode to the same record as when the key is absent.
            if (test::containsKey(c.required, key)) {
                EXPECT_FALSE(decodes(c, missing));
                EXPECT_FALSE(decodes(c, null));
            } else {
                EXPECT_TRUE(decodes(c, null));
                EXPECT_TRUE(c.same(null, missing)) << "null and absent are both no value";
            }
            // Flexible time keys take more than one JSON type, so no single wrong-type value is
            // certain to be rejected.
            if (test::containsKey(c.flexibleTimes, key))
                continue;
            // Each value from test::mismatchesFor replaces the key in turn, and every one of them
            // must be rejected.
            for (const json& other : test::mismatchesFor(value)) {
                json wrong = c.full;
                wrong[key] = other;
                EXPECT_FALSE(decodes(c, wrong)) << "accepted " << other.dump();
            }
        }
        EXPECT_FALSE(decodes(c, json::array()));
        // This is a JSON string holding the text {} rather than an object, so it is rejected like
        // the array and the null.
        EXPECT_FALSE(decodes(c, "{}"));
        EXPECT_FALSE(decodes(c, nullptr));
    }
}

TEST(RecordsTest, IntegerFieldsTakeOnlyWholeNumbersInRange)
{
    struct Row {
        const char* id;
        bool ok;
        // Read only when ok is true; rejected rows leave it at 0.
        std::int64_t expected = 0;
    };
    // Whole numbers are accepted whatever their JSON form: 5.0 becomes 5, 1e3 becomes 1000 and
    // -0.0 becomes 0, but 5.5 is rejected. INT64_MAX plus one is rejected. The double
    // 9.223372036854775807e18 rounds to 2^63, which is past INT64_MAX, while
    // -9.223372036854775808e18 is exactly -2^63, which is INT64_MIN.
    const Row rows[] = {
        {"5", true, 5},
        {"5.0", true, 5},
        {"-0.0", true, 0},
        {"5.5", false},
        {"1e3", true, 1000},
        {"9223372036854775807", true, INT64_MAX},
        {"-9223372036854775808", true, INT64_MIN},
        {"9223372036854775808", false},
        {"18446744073709551615", false},
        {"9.223372036854775807e18", false}, // rounds to 2^63
        {"-9.223372036854775808e18", true, INT64_MIN},
        {"1e300", false},
        {"true", false},
        {"\"5\"", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        // digits is the last key and the only one that changes, so each row tests the integer rule
        // alone.
        const json j = json::parse(std::string(R"({"sym":"X","name":"","group":"","contract":1,"minLot":0.01,
            "maxLot":1,"lotStep":0.01,"open":true,"digits":)") + row.id + "}");
        if (row.ok)
            EXPECT_EQ(SymbolSpec::fromJson(j).digits, row.expected);
        else
            EXPECT_THROW(SymbolSpec::fromJson(j), DecodingError);
    }
}

TEST(RecordsTest, DoubleFieldsTakeIntegralNumbers)
{
    // The integer literals 100 and 10000 are accepted into double fields; only the opposite
    // direction, a number into a text field, is rejected.
    const auto info = AccountInfo::fromJson(
        json::parse(R"({"login":"1","name":"","currency":"USD","leverage":100,"balance":10000})"));
    EXPECT_EQ(info.leverage, 100.0);
    EXPECT_EQ(info.balance, 10000.0);
    EXPECT_THROW(AccountInfo::fromJson(json::parse(
                     R"({"login":1001,"name":"","currency":"USD","leverage":100,"balance":10000})")),
                 DecodingError)
        << "a login is text";
}

TEST(RecordsTest, OneBadNestedRecordFailsTheWholeReply)
{
    const json good = json::parse(accountStateJson);
    struct Row {
        const char* name;
        json::json_pointer pointer;
        json value;
    };
    // A null value in a row means remove the key at the pointer, not write a JSON null.
    const Row rows[] = {
        {"position sl as text", "/positions/0/sl"_json_pointer, "1.05"},
        {"position without id", "/positions/0/id"_json_pointer, nullptr},
        {"ladder step without volume", "/positions/0/tps"_json_pointer, json::parse(R"([{"price":1}])")},
        {"quote without observed", "/quotes/EURUSD"_json_pointer, json::parse(R"({"bid":1,"ask":2})")},
        {"cancelled order with fractional id", "/orderHistory/0/id"_json_pointer, 3.5},
        {"account login as number", "/account/login"_json_pointer, 1001},
        {"symbols not an array", "/symbols"_json_pointer, json::object()},
        {"alert without note", "/alerts"_json_pointer,
         json::parse(R"([{"id":1,"symbol":"X","op":"below","price":1}])")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        json bad = good;
        // For "/positions/0/id" the parent pointer is "/positions/0" and back() is "id", so the
        // erase acts on the position object.
        if (row.value.is_null())
            bad[row.pointer.parent_pointer()].erase(row.pointer.back());
        else
            bad[row.pointer] = row.value;
        EXPECT_THROW(AccountState::fromJson(bad), DecodingError);
    }
}

TEST(RecordsTest, FailurePathNamesTheMember)
{
    json bad = json::parse(accountStateJson);
    bad["positions"][0]["sl"] = "1.05";
    try {
        AccountState::fromJson(bad);
        FAIL();
    } catch (const DecodingError& e) {
        // The path starts with a dot for each member and uses [index] for array elements, then
        // names the expected and found JSON types.
        EXPECT_STREQ(e.what(), ".positions[0].sl: expected number, found string");
    }
}

TEST(RecordsTest, AccountStateCarriesItsParts)
{
    json j = json::parse(accountStateJson);
    AccountState state = AccountState::fromJson(j);
    EXPECT_EQ(state.account.login, "1001");
    EXPECT_EQ(state.positions.size(), 1u);
    // sl and tps are absent in the fixture, so both optionals are empty.
    EXPECT_FALSE(state.positions[0].sl);
    EXPECT_FALSE(state.positions[0].tps);
    ASSERT_TRUE(state.orderHistory);
    EXPECT_EQ(state.orderHistory->at(0).reason, "margin");
    EXPECT_FALSE(state.orderHistory->at(0).at);
    EXPECT_EQ(state.quotes.value("EURUSD"), (Quote{1.1, 1.2, true}));
    EXPECT_EQ(state.serverTime, 1700000000123.5);

    // Removing the optional top-level keys leaves empty optionals. An empty tps array is
    // different: it is present but empty, not absent.
    j.erase("orderHistory");
    j.erase("serverTime");
    j["positions"][0]["tps"] = json::array();
    state = AccountState::fromJson(j);
    EXPECT_FALSE(state.orderHistory);
    EXPECT_FALSE(state.serverTime);
    ASSERT_TRUE(state.positions[0].tps);
    EXPECT_TRUE(state.positions[0].tps->empty());
}

TEST(RecordsTest, EqualityAndHashCoverEveryField)
{
    // Each change below touches a different kind of field: a flag, an element inside an optional
    // list, and whether an optional holds a value. Any one of them must break equality.
    const Position a = Position::fromJson(json::parse(positionRecordJson));
    Position b = a;
    EXPECT_EQ(a, b);
    EXPECT_EQ(qHash(a), qHash(b));
    b.stale = true;
    EXPECT_NE(a, b);
    b = a;
    b.tps->push_back({1.3, 0.1});
    EXPECT_NE(a, b);
    b = a;
    b.sl.reset();
    EXPECT_NE(a, b);

    // 0.0 and -0.0 compare equal, so their hashes must agree too. NaN is unequal to itself, which
    // shows doubles are compared by value and not by bit pattern.
    Snapshot zero{};
    Snapshot negativeZero{};
    negativeZero.floating = -0.0;
    EXPECT_EQ(zero, negativeZero);
    EXPECT_EQ(qHash(zero), qHash(negativeZero));
    Snapshot nan{};
    nan.level = std::nan("");
    EXPECT_NE(nan, nan);

    // createdAt is given as the number 1 here, and FlexibleDate{2} must compare unequal to it.
    // triggeredAt is absent, so it stays empty.
    const json alertJson = json::parse(R"({"id":4,"symbol":"X","op":"above","price":1,"note":"","createdAt":1})");
    const Alert alert = Alert::fromJson(alertJson);
    Alert later = alert;
    later.createdAt = FlexibleDate{2};
    EXPECT_NE(alert, later);
    EXPECT_FALSE(alert.triggeredAt) << "an alert without a trigger time is waiting";
}

TEST(RecordsTest, ReasonLabels)
{
    // Known lower-case codes get fixed labels, and the match is case-sensitive: "SL" and "Manual"
    // are not matched. Any other text gets each word's first letter upper-cased and the rest
    // lower-cased. Tabs, newlines and spaces split words, but underscores do not, and all spacing
    // is kept. "ß" upper-cases to "SS".
    const std::pair<const char*, const char*> rows[] = {
        {"sl", "Stop Loss"},
        {"tp", "Take Profit"},
        {"stopout", "Stop Out"},
        {"manual", "Manual Close"},
        {"", "Manual Close"},
        {"dealer", "Closed by Broker"},
        {"bot", "Robot"},
        {"copy", "Copied Trade"},
        {"copyapi", "Copied Trade"},
        {"SL", "Sl"},
        {"Manual", "Manual"},
        {"stop out", "Stop Out"},
        {"margin_call", "Margin_call"},
        {"STOP\tOUT\nnow", "Stop\tOut\nNow"},
        {"  two  spaces ", "  Two  Spaces "},
        {"élan ßig", "Élan SSig"},
    };
    for (const auto& [reason, label] : rows) {
        SCOPED_TRACE(reason);
        Deal deal;
        deal.reason = QString::fromUtf8(reason);
        EXPECT_EQ(deal.reasonLabel(), QString::fromUtf8(label));
    }
}

TEST(RecordsTest, SessionSavedFormLeavesEmptyOptionalsOut)
{
    // serverType "DEMO" in capitals still counts as demo. isDemo is false for "real" and when the
    // key is absent.
    const Session full = Session::fromJson(json::parse(R"({"login":"1001","name":"Ann","brokerName":"B",
        "brokerLogo":"https://l","serverName":"S","serverType":"DEMO","currency":"EUR","leverage":30,
        "balance":5000.25,"copytradingEnabled":false})"));
    EXPECT_EQ(Session::fromJson(full.toJson()), full);
    EXPECT_EQ(Session::fromJson(json::parse(full.toJson().dump())), full);
    // All 10 keys present on input are written back.
    EXPECT_EQ(full.toJson().size(), 10u);
    EXPECT_TRUE(full.isDemo());

    // A null brokerLogo is the same as an absent one. The saved form then holds only the 7
    // required keys, and no nulls are written for the empty optionals.
    const Session minimal = Session::fromJson(json::parse(R"({"login":"1","name":"n","brokerName":"b",
        "serverName":"s","currency":"USD","leverage":100,"balance":0,"brokerLogo":null})"));
    const json saved = minimal.toJson();
    EXPECT_EQ(saved.size(), 7u);
    EXPECT_FALSE(saved.contains("brokerLogo"));
    EXPECT_FALSE(saved.contains("serverType"));
    EXPECT_FALSE(saved.contains("copytradingEnabled"));
    EXPECT_EQ(Session::fromJson(saved), minimal);
    EXPECT_FALSE(minimal.isDemo());

    Session live = minimal;
    live.serverType = "real";
    EXPECT_FALSE(live.isDemo());
}

TEST(RecordsTest, NumbersReadAndWriteTheSameUnderAGermanLocale)
{
    // The locale change lasts while german is in scope. The checks show that decimal points are
    // still read and written as "." under it.
    velmo::test::GermanLocale german;
    const Session session = Session::fromJson(json::parse(R"({"login":"1","name":"n","brokerName":"b",
        "serverName":"s","currency":"USD","leverage":33.5,"balance":5000.25})"));
    EXPECT_EQ(session.leverage, 33.5);
    EXPECT_EQ(session.balance, 5000.25);
    EXPECT_NE(session.toJson().dump().find("5000.25"), std::string::npos);
    EXPECT_EQ(Session::fromJson(json::parse(session.toJson().dump())), session);
}

TEST(RecordsTest, SignInRepliesFailAsAWhole)
{
    // A reply without its session fails, and so does a reply whose nested session lacks currency.
    EXPECT_THROW(LoginResponse::fromJson(json::parse(R"({"token":"t"})")), DecodingError);
    EXPECT_THROW(LoginResponse::fromJson(json::parse(R"({"token":"t","session":{"login":"1","name":"n",
        "brokerName":"b","serverName":"s","leverage":1,"balance":0}})")),
                 DecodingError)
        << "a session without currency";
    const auto brokers = BrokersResponse::fromJson(json::parse(R"({"items":[],"total":0})"));
    EXPECT_TRUE(brokers.items.empty());
    // One broker item without the required servers key fails the whole response.
    EXPECT_THROW(BrokersResponse::fromJson(json::parse(R"({"items":[{"name":"B"}],"total":1})")), DecodingError);
    const auto settings = ClientSettings::fromJson(json::parse(R"({"canDeleteAccount":false})"));
    EXPECT_FALSE(settings.canDeleteAccount);
    // email is optional, so leaving it out gives an empty optional, not a failure.
    EXPECT_FALSE(settings.email);
}

TEST(RecordsTest, ListsAndMapsDecodeThroughTheSameRules)
{
    // detail::decode applies the same rules to lists and maps. One bad element fails the whole
    // list, and an object where an array is expected is rejected.
    const auto servers = detail::decode<std::vector<ServerInfo>>(
        json::parse(R"([{"serverName":"A","type":"demo"},{"serverName":"B","type":"real"}])"));
    ASSERT_EQ(servers.size(), 2u);
    EXPECT_EQ(servers[1], (ServerInfo{"B", "real"}));
    EXPECT_THROW(detail::decode<std::vector<ServerInfo>>(json::parse(R"([{"serverName":"A"}])")), DecodingError);
    EXPECT_THROW(detail::decode<std::vector<ServerInfo>>(json::object()), DecodingError);

    const auto quotes = detail::decode<QHash<QString, Quote>>(json::parse(R"({"A":{"bid":1,"ask":2,"observed":false}})"));
    EXPECT_EQ(quotes.size(), 1);
    EXPECT_THROW((detail::decode<QHash<QString, Quote>>(json::parse(R"({"A":{"bid":1,"ask":2}})"))), DecodingError);

    const auto candle = Candle::fromJson(json::parse(R"({"t":1,"o":1,"h":1,"l":1,"c":1})"));
    EXPECT_FALSE(candle.v);
    // The integer rule also covers t, so a fractional time is rejected. v is optional and stays
    // empty when left out.
    EXPECT_THROW(Candle::fromJson(json::parse(R"({"t":1.5,"o":1,"h":1,"l":1,"c":1})")), DecodingError);
}

TEST(RecordsTest, TpLevelRoundTripsThroughItsTwoKeys)
{
    // toJson writes exactly price and volume. The round trip through dump() text shows that the
    // printed doubles parse back to the same values.
    const TpLevel level{1.23456, 0.07};
    const json j = level.toJson();
    EXPECT_EQ(j.size(), 2u);
    EXPECT_EQ(TpLevel::fromJson(j), level);
    EXPECT_EQ(TpLevel::fromJson(json::parse(j.dump())), level);
}

TEST(RecordsTest, TimeframeByMinutes)
{
    // Only the seven listed timeframes map from minutes; 120 and 0 give nullopt.
    EXPECT_EQ(timeframeFromMinutes(240), Timeframe::h4);
    EXPECT_EQ(timeframeFromMinutes(120), std::nullopt);
    EXPECT_EQ(timeframeFromMinutes(0), std::nullopt);
    EXPECT_EQ(allTimeframes.front(), Timeframe::m1);
    EXPECT_EQ(allTimeframes.back(), Timeframe::d1);
    QStringList labels;
    for (Timeframe tf : allTimeframes) {
        labels << timeframeLabel(tf);
        EXPECT_EQ(decodeTimeframe(encodeTimeframe(tf)), tf);
    }
    EXPECT_EQ(labels, QStringList({"M1", "M5", "M15", "M30", "H1", "H4", "D1"}));
    EXPECT_EQ(minutes(Timeframe::d1), 1440);
    EXPECT_EQ(QSet<Timeframe>(allTimeframes.begin(), allTimeframes.end()).size(), 7);
    // decodeTimeframe throws on an unknown minute count and on a string, but accepts 60.0 because
    // it is a whole number.
    EXPECT_THROW(decodeTimeframe(120), DecodingError);
    EXPECT_THROW(decodeTimeframe("60"), DecodingError);
    EXPECT_EQ(decodeTimeframe(60.0), Timeframe::h1);
}

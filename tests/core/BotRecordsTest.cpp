/*
 * Checks the JSON decoding of the bot records against one valid fixture object per record, read
 * from bot-records.json. A case table names each record's decoder and which of its keys may be
 * missing or null. The first test derives variants from each fixture: an unknown extra member,
 * each key removed or nulled, and each value swapped for other kinds. It expects DecodingError
 * exactly where the rules demand. Later tests pin whole-number integers, whole-list failure, empty
 * values, BotValue kinds, equality and hashing, the permission sentence, and how mapTransportReply
 * turns a status and body into a record or an APIError kind.
 */
#include "core/BotRecords.h"
#include "core/Envelope.h"

#include "WireRuleCases.h"

#include <QFile>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <functional>
#include <string>
#include <vector>

using nlohmann::json;
using namespace velmo;

namespace {

// One valid object per record, keyed by the record's name.
const json& fixtures()
{
    // Parsed once and cached in a function-local static. A missing file yields an empty object, so
    // the first test fails with its own message instead of the parser throwing.
    static const json all = [] {
        QFile file(QStringLiteral(VELMO_CORE_FIXTURES "/bot-records.json"));
        if (!file.open(QIODevice::ReadOnly))
            return json::object();
        return json::parse(file.readAll().toStdString());
    }();
    return all;
}

// at() throws when the fixture file lacks the named record, so a missing entry surfaces as an
// exception in whichever test asks for it.
json fixture(const char* name) { return fixtures().at(name); }

using test::DecodeFn;
using test::decoderOf;

struct BotRecordCase {
    const char* name;
    // Type-erased decoder from decoderOf, called only to see whether it throws DecodingError.
    DecodeFn decode;
    std::vector<std::string> optional; // every other key of the fixture is required
    std::vector<std::string> anyKind = {}; // members that take any JSON kind
};

// Keys listed second may be missing or null. BotInput's value is also listed as any kind, because
// a BotValue accepts every JSON kind and the kind-mismatch loop would otherwise expect a failure.
std::vector<BotRecordCase> botRecordCases()
{
    return {
        {"BotPermissions", decoderOf<BotPermissions>(),
         {"network", "ai", "notify", "email", "maxOrdersPerMinute", "readsOtherSymbols"}},
        {"BotBundle", decoderOf<BotBundle>(), {}},
        {"BotBundleList", decoderOf<BotBundleList>(), {}},
        {"BotUpload", decoderOf<BotUpload>(), {"previousVersion"}},
        {"BotOpenPosition", decoderOf<BotOpenPosition>(), {}},
        {"BotRemoval", decoderOf<BotRemoval>(), {}},
        {"BotRemoved", decoderOf<BotRemoved>(), {}},
        {"BotStopped", decoderOf<BotStopped>(), {}},
        {"BotWebhook", decoderOf<BotWebhook>(), {}},
        {"BotRuntimeStatus", decoderOf<BotRuntimeStatus>(), {}},
        {"BotLimits", decoderOf<BotLimits>(), {}},
        {"BotInstance", decoderOf<BotInstance>(), {"lastError", "startedAt", "lastEventAt"}},
        {"BotInstanceList", decoderOf<BotInstanceList>(), {}},
        {"BotInputGroup", decoderOf<BotInputGroup>(), {"advanced"}},
        {"BotOption", decoderOf<BotOption>(), {}},
        {"BotInput", decoderOf<BotInput>(), {"min", "max", "step", "value", "testOk", "testError", "options"},
         {"value"}},
        {"BotInstanceDetail", decoderOf<BotInstanceDetail>(), {"lastError"}},
        {"BotJournalLine", decoderOf<BotJournalLine>(), {"line"}},
        {"BotJournal", decoderOf<BotJournal>(), {"nextCursor"}},
        {"BotStatsDay", decoderOf<BotStatsDay>(), {}},
        {"BotStatsTotal", decoderOf<BotStatsTotal>(), {}},
        {"BotStats", decoderOf<BotStats>(), {"winRate", "uptimeFrom"}},
    };
}

// Only DecodingError counts as a refusal; any other exception escapes and fails the test instead
// of being read as a rejection.
bool decodes(const DecodeFn& decode, const json& value)
{
    try {
        decode(value);
    } catch (const DecodingError&) {
        return false;
    }
    return true;
}

// Calls the record's static fromJson directly, so failures reach EXPECT_THROW as thrown
// DecodingError.
template <class T>
T decoded(const json& j)
{
    return T::fromJson(j);
}

} // namespace

// For each record, the fixture decodes and an extra unknown member is ignored. Removing or nulling
// a key fails exactly when that key is not in the optional list. A top-level array or null is
// never accepted as a record.
TEST(BotRecordsTest, EveryRecordFollowsTheWireRules)
{
    ASSERT_FALSE(fixtures().empty()) << "fixture file not found";
    for (const BotRecordCase& c : botRecordCases()) {
        SCOPED_TRACE(c.name);
        const json full = fixture(c.name);
        ASSERT_TRUE(decodes(c.decode, full));

        json withUnknown = full;
        withUnknown["unknownMember"] = {{"nested", true}};
        EXPECT_TRUE(decodes(c.decode, withUnknown));

        for (const auto& [key, value] : full.items()) {
            SCOPED_TRACE(key);
            json missing = full;
            missing.erase(key);
            json null = full;
            null[key] = nullptr;
            const bool optional = test::containsKey(c.optional, key);
            EXPECT_EQ(decodes(c.decode, missing), optional);
            EXPECT_EQ(decodes(c.decode, null), optional);
            if (test::containsKey(c.anyKind, key))
                continue;
            // Each value from mismatchesFor must be refused in place of the fixture's value for
            // this key.
            for (const json& other : test::mismatchesFor(value)) {
                json wrong = full;
                wrong[key] = other;
                EXPECT_FALSE(decodes(c.decode, wrong)) << "accepted " << other.dump();
            }
        }
        EXPECT_FALSE(decodes(c.decode, json::array()));
        EXPECT_FALSE(decodes(c.decode, nullptr));
    }
}

// An integer field takes a JSON number only if it is whole and fits in int64, so 3.0 becomes 3.
// 1.5, 1e30 and 2^63 (one past the int64 maximum) all throw, as do booleans and numeric strings.
TEST(BotRecordsTest, IntegersTakeWholeNumbersOnly)
{
    struct Row {
        const char* value;
        bool ok;
        std::int64_t expected = 0;
    };
    const Row rows[] = {
        {"20480", true, 20480}, {"3.0", true, 3},  {"1.5", false},        {"-2", true, -2},
        {"1e30", false},        {"9223372036854775808", false}, {"true", false}, {"\"3\"", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.value);
        json bundle = fixture("BotBundle");
        bundle["size"] = json::parse(row.value);
        if (row.ok) {
            EXPECT_EQ(decoded<BotBundle>(bundle).size, row.expected);
        } else {
            EXPECT_THROW(decoded<BotBundle>(bundle), DecodingError);
        }
    }
    // A double field accepts an integer literal, and an optional integer keeps 0 as a present
    // value rather than treating it as absent.
    json position = fixture("BotOpenPosition");
    position["volume"] = 1;
    EXPECT_EQ(decoded<BotOpenPosition>(position).volume, 1.0);
    json journal = fixture("BotJournal");
    journal["nextCursor"] = 0;
    EXPECT_EQ(decoded<BotJournal>(journal).nextCursor, std::optional<std::int64_t>(0));
}

// A list decodes only if every element does, so one bad element fails the whole enclosing record.
// This holds for instances, permission hosts, an input's options and journal lines.
TEST(BotRecordsTest, OneBadElementFailsTheWholeList)
{
    json list = fixture("BotInstanceList");
    list["items"] = json::array({fixture("BotInstance"), fixture("BotInstance")});
    EXPECT_EQ(decoded<BotInstanceList>(list).items.size(), 2u);
    list["items"][1].erase("strikes");
    EXPECT_THROW(decoded<BotInstanceList>(list), DecodingError);

    json bundle = fixture("BotBundle");
    bundle["permissions"]["network"] = json::array({"a.example", 1});
    EXPECT_THROW(decoded<BotBundle>(bundle), DecodingError);

    json input = fixture("BotInput");
    input["options"].push_back(json{{"value", 2}, {"label", "Two"}});
    json detail = fixture("BotInstanceDetail");
    detail["inputs"].push_back(input);
    EXPECT_THROW(decoded<BotInstanceDetail>(detail), DecodingError) << "an option's value is text";

    json journal = fixture("BotJournal");
    json line = fixture("BotJournalLine");
    // A numeric string is not accepted for line, so the journal that holds it fails to decode.
    line["line"] = "41";
    journal["items"] = json::array({line});
    EXPECT_THROW(decoded<BotJournal>(journal), DecodingError);
}

// Empty arrays and an empty permissions object decode to real values: the permissions equal a
// default BotPermissions. Empty options stay a present empty vector, distinct from options being
// missing.
TEST(BotRecordsTest, EmptyListsAndEmptyPermissionsAreValues)
{
    json bundle = fixture("BotBundle");
    bundle["timeframes"] = json::array();
    bundle["permissions"] = json::object();
    const BotBundle decodedBundle = decoded<BotBundle>(bundle);
    EXPECT_TRUE(decodedBundle.timeframes.empty());
    EXPECT_EQ(decodedBundle.permissions, BotPermissions{});

    json input = fixture("BotInput");
    input["options"] = json::array();
    EXPECT_EQ(decoded<BotInput>(input).options, std::optional<std::vector<BotOption>>(std::vector<BotOption>{}));
    input.erase("options");
    EXPECT_EQ(decoded<BotInput>(input).options, std::nullopt);
}

// BotValue picks its kind from the JSON type. Numbers may be whole or fractional, and -0.0 equals
// 0. Strings stay text even when they read "true", and booleans and null keep their own kinds.
// Objects and arrays, whatever they contain, become none.
TEST(BotRecordsTest, ValuesDecodeInTheFixedOrder)
{
    struct Row {
        const char* json;
        BotValue expected;
    };
    const Row rows[] = {
        {"3", BotValue::number(3)},         {"3.0", BotValue::number(3)},
        {"2.5", BotValue::number(2.5)},     {"-0.0", BotValue::number(0)},
        {"\"x\"", BotValue::text("x")},     {"\"true\"", BotValue::text("true")},
        {"true", BotValue::flag(true)},     {"false", BotValue::flag(false)},
        {"null", BotValue::none()},         {"{}", BotValue::none()},
        {"[]", BotValue::none()},           {"[1,2]", BotValue::none()},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.json);
        const BotValue value = BotValue::fromJson(json::parse(row.json));
        EXPECT_EQ(value, row.expected);
        EXPECT_EQ(value.kind(), row.expected.kind());
    }

    // Inside an input, a missing or null value is no value at all; only objects and arrays are `none`.
    json input = fixture("BotInput");
    input["value"] = nullptr;
    EXPECT_EQ(decoded<BotInput>(input).value, std::nullopt);
    input.erase("value");
    EXPECT_EQ(decoded<BotInput>(input).value, std::nullopt);
    input["value"] = json::object();
    EXPECT_EQ(decoded<BotInput>(input).value, std::optional<BotValue>(BotValue::none()));
}

// Equality compares every field. -0.0 equals 0.0 and hashes alike, and text, flag and number never
// compare equal to each other. List order matters, and a missing optional equals a null one with
// the same hash.
TEST(BotRecordsTest, EqualityAndHashingFollowEveryField)
{
    EXPECT_EQ(BotValue::number(0.0), BotValue::number(-0.0));
    EXPECT_EQ(qHash(BotValue::number(0.0)), qHash(BotValue::number(-0.0)));
    EXPECT_NE(BotValue::text("true"), BotValue::flag(true));
    EXPECT_NE(BotValue::number(1), BotValue::flag(true));
    EXPECT_NE(BotValue::number(1), BotValue::text("1"));

    const BotBundle bundle = decoded<BotBundle>(fixture("BotBundle"));
    json swapped = fixture("BotBundle");
    swapped["events"] = json::array({"tick", "bar"});
    EXPECT_NE(decoded<BotBundle>(swapped), bundle) << "list order counts";
    EXPECT_EQ(qHash(decoded<BotBundle>(fixture("BotBundle"))), qHash(bundle));

    json missing = fixture("BotInstance");
    json null = fixture("BotInstance");
    // Drops or nulls all three optional instance keys in one pass, building two objects that
    // differ only in how absence is written.
    for (const char* key : {"lastError", "startedAt", "lastEventAt"}) {
        missing.erase(key);
        null[key] = nullptr;
    }
    EXPECT_EQ(decoded<BotInstance>(missing), decoded<BotInstance>(null));
    EXPECT_EQ(qHash(decoded<BotInstance>(missing)), qHash(decoded<BotInstance>(null)));
    json later = fixture("BotInstance");
    later["lastEventAt"] = "2026-12-01T11:00:01Z";
    EXPECT_NE(decoded<BotInstance>(later), decoded<BotInstance>(fixture("BotInstance")));

    json reordered = fixture("BotInput");
    reordered["options"] = json::array({{{"value", "b"}, {"label", "B"}}, {{"value", "a"}, {"label", "A"}}});
    json ordered = reordered;
    std::swap(ordered["options"][0], ordered["options"][1]);
    EXPECT_NE(decoded<BotInput>(reordered), decoded<BotInput>(ordered));
}

// The fixed nothing-sentence covers permissions that are empty, false, null, zero or negative, and
// those with no sentence part, such as email or readsOtherSymbols. Otherwise the parts join in the
// order network hosts, AI, notifications, orders per minute, and "order" is singular only for 1.
TEST(BotRecordsTest, PermissionSentence)
{
    struct Row {
        const char* permissions;
        const char* sentence;
    };
    const Row rows[] = {
        {R"({})", "This bot asks for nothing beyond trading on this account."},
        {R"({"email":true})", "This bot asks for nothing beyond trading on this account."},
        {R"({"readsOtherSymbols":true,"ai":false,"notify":null})",
         "This bot asks for nothing beyond trading on this account."},
        {R"({"network":[]})", "This bot asks for nothing beyond trading on this account."},
        {R"({"network":null})", "This bot asks for nothing beyond trading on this account."},
        {R"({"maxOrdersPerMinute":0})", "This bot asks for nothing beyond trading on this account."},
        {R"({"maxOrdersPerMinute":-3})", "This bot asks for nothing beyond trading on this account."},
        {R"({"ai":true,"maxOrdersPerMinute":1})", "This bot wants to ask an AI model, place up to 1 order a minute."},
        {R"({"maxOrdersPerMinute":2})", "This bot wants to place up to 2 orders a minute."},
        {R"({"maxOrdersPerMinute":12000})", "This bot wants to place up to 12000 orders a minute."},
        {R"({"network":["a.example"]})", "This bot wants to contact a.example."},
        {R"({"maxOrdersPerMinute":5,"notify":true,"ai":true,"network":["a.example","b.example"]})",
         "This bot wants to contact a.example, b.example, ask an AI model, send you notifications, "
         "place up to 5 orders a minute."},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.permissions);
        EXPECT_EQ(BotPermissions::fromJson(json::parse(row.permissions)).sentence(), QString::fromUtf8(row.sentence));
    }
}

namespace {

struct ReplyRow {
    const char* name;
    std::optional<int> status; // none: not an HTTP response
    std::string body;
    std::optional<APIError::Kind> kind; // none: the record
    // An httpStatus of 0 skips the status check, and a null text skips the description check.
    int httpStatus = 0;
    QString text = {};
};

// Wraps data in a success envelope with ok true, serialised as compact JSON text.
std::string envelopeWith(const json& data) { return json{{"ok", true}, {"data", data}}.dump(); }

} // namespace

// A decodable success envelope wins at any status, even 401 or 500 and with maintenance set.
// Otherwise an empty body is empty at 200, but http carrying its status elsewhere, and http
// without an HTTP status. Every 401 row without a decodable record is unauthorized, while HTML or
// broken data elsewhere is a decoding error. ok without usable data and ok false are server errors
// that use the error text or a fixed fallback, and maintenance is never read.
TEST(BotRecordsTest, ReplyTable)
{
    using K = APIError::Kind;
    json broken = fixture("BotLimits");
    broken.erase("runtime");
    const std::string good = envelopeWith(fixture("BotLimits"));
    const std::vector<ReplyRow> rows = {
        {"record at 200", 200, good, std::nullopt},
        {"record at 500", 500, good, std::nullopt},
        {"record at 401", 401, good, std::nullopt},
        {"record with maintenance set", 200,
         json{{"ok", true}, {"data", fixture("BotLimits")}, {"maintenance", true}}.dump(), std::nullopt},
        {"empty at 200", 200, "", K::empty, 0, "Empty response."},
        {"empty at 204", 204, "", K::http, 204, "Server error (204)."},
        {"empty, not HTTP", std::nullopt, "", K::http, 0},
        {"html at 401", 401, "<html></html>", K::unauthorized, 0, "Your session has expired. Please sign in again."},
        {"html at 502", 502, "<html></html>", K::decoding, 0, "Unexpected response from server."},
        {"data lacks a member", 200, envelopeWith(broken), K::decoding},
        {"data lacks a member at 401", 401, envelopeWith(broken), K::unauthorized},
        {"ok with null data", 200, R"({"ok":true,"data":null})", K::server, 0, "Something went wrong."},
        {"ok without data at 401", 401, R"({"ok":true})", K::unauthorized},
        {"failure with text", 200, R"({"ok":false,"error":"No such bot."})", K::server, 0, "No such bot."},
        {"failure without text", 500, R"({"ok":false})", K::server, 0, "Something went wrong."},
        {"maintenance is not read", 503, R"({"ok":false,"maintenance":true})", K::server, 0,
         "Something went wrong."},
    };
    for (const ReplyRow& row : rows) {
        SCOPED_TRACE(row.name);
        const HttpReply reply{row.status, QByteArray::fromStdString(row.body)};
        try {
            const BotLimits limits = mapTransportReply<BotLimits>(reply);
            EXPECT_FALSE(row.kind) << "decoded a record";
            // Checks that the record's data really came from the fixture's runtime section.
            EXPECT_EQ(limits.runtime.processes, 1);
        } catch (const APIError& error) {
            ASSERT_TRUE(row.kind) << error.what();
            EXPECT_EQ(error.kind(), *row.kind);
            if (row.httpStatus) {
                EXPECT_EQ(error.status(), row.httpStatus);
            }
            if (!row.text.isNull()) {
                EXPECT_EQ(error.errorDescription(), row.text);
            }
        }
    }
}

// The one JSON reader of the terminal: nesting is bounded while parsing, so
// megabytes of "[" fail at the limit instead of becoming a tree of millions of
// values; everything within the limit reads as nlohmann's own parse would.
#include "core/Envelope.h"
#include "core/detail/Json.h"

#include <gtest/gtest.h>

#include <string>

namespace velmo {
namespace {

using detail::Json;
using detail::kMaxJsonDepth;

// Nested empty arrays, depth deep: arrays(2) is "[[]]".
std::string arrays(std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

// Nested objects, each with the key "a", and 1 innermost: objects(2) is {"a":{"a":1}}.
std::string objects(std::size_t depth)
{
    std::string text;
    for (std::size_t i = 0; i < depth; ++i)
        text += R"({"a":)";
    text += "1";
    return text + std::string(depth, '}');
}

// One array holding count arrays "[1]". The depth stays 2 however large count is, so this tests
// width, not depth.
std::string siblings(std::size_t count)
{
    std::string text = "[";
    for (std::size_t i = 0; i < count; ++i)
        text += i ? ",[1]" : "[1]";
    return text + "]";
}

TEST(JsonDepth, NestingIsReadUpToTheLimitAndRefusedPastIt)
{
    // Depth counts containers from the outermost. Wrapping arrays(kMaxJsonDepth) in a record adds
    // two levels and is refused. "Deep and then closed" reaches exactly the limit inside one
    // level, which shows that depth drops again once a container closes.
    const struct Row {
        const char* name;
        std::string text;
        bool reads;
    } rows[] = {
        {"arrays at the limit", arrays(kMaxJsonDepth), true},
        {"arrays one past it", arrays(kMaxJsonDepth + 1), false},
        {"objects at the limit", objects(kMaxJsonDepth), true},
        {"objects one past it", objects(kMaxJsonDepth + 1), false},
        {"deep member of an ordinary record", R"({"ok":true,"data":{"x":)" + arrays(kMaxJsonDepth) + "}}", false},
        {"many shallow siblings", siblings(100'000), true},
        {"16 MiB of [", std::string(16 * 1024 * 1024, '['), false},
        {"deep and then closed, sibling after", "[" + arrays(kMaxJsonDepth - 1) + ",[1]]", true},
        {"text after the value", "{} {}", false},
        {"not JSON", "{not json", false},
        {"empty", "", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const Json value = detail::parseJson(row.text);
        // A refused text comes back as a discarded value, so reads is compared against
        // is_discarded.
        EXPECT_EQ(!value.is_discarded(), row.reads);
        if (row.reads) {
            EXPECT_EQ(value, Json::parse(row.text)) << "the same tree as nlohmann's parse";
        }
        // The template form with ordered_json must apply the same limit.
        const nlohmann::ordered_json ordered = detail::parseJson<nlohmann::ordered_json>(row.text);
        EXPECT_EQ(!ordered.is_discarded(), row.reads) << "ordered records read the same way";
    }
}

TEST(JsonDepth, OrdinaryRecordsKeepTheirMembersAndOrder)
{
    const std::string text = R"({"z":1,"a":[true,null,"x",1.5,-2,18446744073709551615],"m":{"k":"v"}})";
    EXPECT_EQ(detail::parseJson(text), Json::parse(text));
    EXPECT_EQ(detail::parseJson<nlohmann::ordered_json>(text).dump(), nlohmann::ordered_json::parse(text).dump());
    // With a repeated key, the last value wins: "a" reads as 2.
    EXPECT_EQ(detail::parseJson(R"({"a":1,"a":2})").at("a"), 2) << "the last of a repeated key, as before";
}

TEST(JsonDepth, AReplyNestedTooDeepIsADecodingError)
{
    // Any present value is a VoidPayload: only the depth refuses this one.
    const QByteArray deep = R"({"ok":true,"data":)" + QByteArray::fromStdString(arrays(kMaxJsonDepth + 1)) + "}";
    // The same too-deep body gives decoding from mapClientReply only on status 200; on 500 it
    // reports http. mapTransportReply reports decoding for both.
    for (int status : {200, 500}) {
        SCOPED_TRACE(status);
        const HttpReply reply{status, deep};
        EXPECT_THROW((void)decodeEnvelope<VoidPayload>(deep), DecodingError);
        try {
            (void)mapClientReply<VoidPayload>(reply);
            ADD_FAILURE() << "decoded";
        } catch (const APIError& error) {
            EXPECT_EQ(error.kind(), status == 200 ? APIError::Kind::decoding : APIError::Kind::http);
        }
        try {
            (void)mapTransportReply<VoidPayload>(reply);
            ADD_FAILURE() << "decoded";
        } catch (const APIError& error) {
            EXPECT_EQ(error.kind(), APIError::Kind::decoding);
        }
    }
    // Moderate nesting inside data decodes without error, so the refusal above comes from depth
    // alone.
    const QByteArray normal = R"({"ok":true,"data":{"x":)" + QByteArray::fromStdString(arrays(8)) + "}}";
    EXPECT_NO_THROW((void)mapClientReply<VoidPayload>(HttpReply{200, normal}));
}

} // namespace
} // namespace velmo

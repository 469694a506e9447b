// The candle reply's streaming reader against the tree decoder every other
// reply goes through: each body, good or broken, maps to the same bars or to
// the same failure with the same decoding message.
#include "core/detail/CandleReply.h"
#include "tests/support/CandleReplyOutcome.h"

#include <gtest/gtest.h>

#include <string>

namespace velmo {
namespace {

using test::CandleReplyOutcome;
using test::candleReplyOutcome;

// Returns depth opening brackets followed by as many closing ones, e.g. nested(2) is "[[]]", to
// test the decoders' nesting limit.
std::string nested(std::size_t depth)
{
    return std::string(depth, '[') + std::string(depth, ']');
}

// Each row's expectation is whatever the tree decoder gives. The streamed reader must agree on the
// bars, or on the failure's kind, status, detail and description, including for duplicates, wrong
// types and broken text.
TEST(CandleReply, ReadsEveryBodyAsTheTreeDecoderDoes)
{
    // One complete bar, reused to build many rows so that a fault sits after or around valid bars.
    const std::string bar = R"({"t":1700000000000,"o":1.1,"h":1.2,"l":1.0,"c":1.15,"v":10})";
    const struct Row {
        const char* name;
        std::string body;
        // Rows give a status only to test non-200 replies; 0 in the table stands for a reply with
        // no status.
        int status = 200;
    } rows[] = {
        {"two bars", R"({"ok":true,"data":[)" + bar + "," + bar + "]}"},
        {"no bars", R"({"ok":true,"data":[]})"},
        {"data before ok, members in any order", R"({"data":[{"c":1,"v":null,"l":1,"h":2,"o":1,"t":5}],"ok":true})"},
        {"volume absent", R"({"ok":true,"data":[{"t":1,"o":1,"h":1,"l":1,"c":1}]})"},
        {"unknown members, nested, are skipped",
         R"({"ok":true,"x":{"a":[1,{"b":null}]},"data":[{"t":1,"o":1,"h":1,"l":1,"c":1,"z":[[{"q":"w"}]]}]})"},
        {"escaped keys", R"({"\u006fk":true,"data":[{"\u0074":1,"o":1,"h":1,"l":1,"c":1}]})"},
        {"whole float time", R"({"ok":true,"data":[{"t":5.0,"o":1,"h":1,"l":1,"c":1}]})"},
        {"integer prices", R"({"ok":true,"data":[{"t":1,"o":1,"h":18446744073709551615,"l":-3,"c":0}]})"},
        {"huge price", R"({"ok":true,"data":[{"t":1,"o":1e400,"h":1,"l":1,"c":1}]})"},
        {"a later duplicate member wins", R"({"ok":true,"data":[{"t":1,"t":2,"o":1,"h":1,"l":1,"c":1}]})"},
        {"a later null duplicate wins", R"({"ok":true,"data":[{"t":1,"o":1,"h":1,"l":1,"c":1,"c":null}]})"},
        {"a later data member wins over a bad one",
         R"({"ok":true,"data":[{"t":"x"}],"data":[{"t":1,"o":1,"h":1,"l":1,"c":1}]})"},
        {"a later data member replaces the bars of an earlier one",
         R"({"ok":true,"data":[)" + bar + R"(],"data":[{"t":2,"o":1,"h":1,"l":1,"c":1}]})"},
        {"a later bad data member wins over a good one",
         R"({"ok":true,"data":[{"t":1,"o":1,"h":1,"l":1,"c":1}],"data":[{"t":1}]})"},
        {"a later null data member", R"({"ok":true,"data":[)" + bar + R"(],"data":null})"},
        {"fractional time", R"({"ok":true,"data":[{"t":1.5,"o":1,"h":1,"l":1,"c":1}]})"},
        {"time out of range", R"({"ok":true,"data":[{"t":9223372036854775808,"o":1,"h":1,"l":1,"c":1}]})"},
        {"time far out of range", R"({"ok":true,"data":[{"t":1e300,"o":1,"h":1,"l":1,"c":1}]})"},
        {"price as text", R"({"ok":true,"data":[{"t":1,"o":"1","h":1,"l":1,"c":1}]})"},
        {"price as boolean", R"({"ok":true,"data":[{"t":1,"o":1,"h":true,"l":1,"c":1}]})"},
        {"price as array", R"({"ok":true,"data":[{"t":1,"o":1,"h":1,"l":[1],"c":1}]})"},
        {"price as object", R"({"ok":true,"data":[{"t":1,"o":1,"h":1,"l":1,"c":{"a":1}}]})"},
        {"volume as text", R"({"ok":true,"data":[{"t":1,"o":1,"h":1,"l":1,"c":1,"v":"9"}]})"},
        {"price missing", R"({"ok":true,"data":[{"t":1,"h":1,"l":1,"c":1}]})"},
        {"price null", R"({"ok":true,"data":[{"t":1,"o":null,"h":1,"l":1,"c":1}]})"},
        {"several faults in one bar: the first in member order", R"({"ok":true,"data":[{"c":"x","t":"y"}]})"},
        {"the first bad bar is named", R"({"ok":true,"data":[)" + bar + R"(,{"t":1},{"o":2}]})"},
        {"a bar that is a number", R"({"ok":true,"data":[)" + bar + R"(,7]})"},
        {"a bar that is an array", R"({"ok":true,"data":[[1,2]]})"},
        {"a bar that is null", R"({"ok":true,"data":[null]})"},
        {"data as an object", R"({"ok":true,"data":{"t":1}})"},
        {"data as text", R"({"ok":true,"data":"bars"})"},
        {"data null", R"({"ok":true,"data":null})"},
        {"data absent", R"({"ok":true})"},
        {"ok absent", R"({"data":[]})"},
        {"ok as a number", R"({"ok":1,"data":[]})"},
        {"ok as an array", R"({"ok":[true],"data":[]})"},
        {"a bad ok is named before bad data", R"({"ok":"yes","data":[{"t":"x"}]})"},
        {"server error", R"({"ok":false,"error":"No such symbol."})"},
        {"server error as a number", R"({"ok":false,"error":5})"},
        {"maintenance", R"({"ok":false,"maintenance":true,"error":"Back soon."})"},
        {"maintenance as text", R"({"ok":true,"maintenance":"yes","data":[]})"},
        {"root array", R"([{"ok":true}])"},
        {"root number", "5"},
        {"root null", "null"},
        {"empty body", ""},
        {"truncated", R"({"ok":true,"data":[)" + bar},
        {"a bad bar, then a broken text: the text's fault wins", R"({"ok":true,"data":[{"t":"x"},]})"},
        {"trailing garbage", R"({"ok":true,"data":[]} x)"},
        {"two roots", R"({"ok":true,"data":[]}{})"},
        {"invalid UTF-8 in a skipped string", "{\"ok\":true,\"n\":\"\xff\",\"data\":[]}"},
        {"control character in a string", "{\"ok\":true,\"error\":\"a\x01\",\"data\":[]}"},
        {"nesting at the limit in an unknown member", R"({"ok":true,"x":)" + nested(255) + R"(,"data":[]})"},
        {"nesting past the limit in an unknown member", R"({"ok":true,"x":)" + nested(256) + R"(,"data":[]})"},
        {"nesting past the limit inside a bar", R"({"ok":true,"data":[{"x":)" + nested(300) + "}]}"},
        {"a bad body on an error status", "<html>", 502},
        {"a good body on an error status", R"({"ok":false,"error":"Busy."})", 503},
        {"bars on an error status", R"({"ok":true,"data":[)" + bar + "]}", 500},
        {"unauthorized", R"({"ok":true,"data":[]})", 401},
        {"forbidden", "", 403},
        {"no status", R"({"ok":true,"data":[]})", 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A status of 0 is turned into an absent status instead of being sent as the number 0.
        const HttpReply reply{row.status == 0 ? std::nullopt : std::optional<int>(row.status),
                              QByteArray::fromStdString(row.body)};
        // The tree path runs the generic client-reply mapping for a vector of candles, the same
        // mapping other replies use.
        const CandleReplyOutcome tree =
            candleReplyOutcome([](const HttpReply& r) { return mapClientReply<std::vector<Candle>>(r); }, reply);
        // candleReplyOutcome records either the bars or the failure's fields, so the two mappers
        // can be compared field by field.
        const CandleReplyOutcome streamed = candleReplyOutcome(&detail::mapCandleReply, reply);
        EXPECT_EQ(streamed.bars, tree.bars);
        EXPECT_EQ(streamed.kind, tree.kind);
        EXPECT_EQ(streamed.status, tree.status);
        // Detail and description are compared as text, so even the wording of a decoding failure
        // must match the tree decoder.
        EXPECT_EQ(streamed.detail, tree.detail);
        EXPECT_EQ(streamed.description, tree.description);
    }
}

// Agreement alone would pass if both decoders misread a value, so this test checks the fields
// against known numbers.
TEST(CandleReply, ReadsTheValuesOfEveryBar)
{
    // The second bar has a negative time, zero prices and a null volume.
    const QByteArray body =
        R"({"ok":true,"data":[{"t":1700000000000,"o":1.5,"h":2,"l":0.25,"c":1,"v":3},{"t":-4,"o":0,"h":0,"l":0,"c":0,"v":null}]})";
    const std::vector<Candle> bars = detail::mapCandleReply(HttpReply{200, body});
    // A null volume reads as nullopt, while 3 reads as a value; integer prices such as 2 and 1
    // read as doubles.
    const std::vector<Candle> expected{
        {.t = 1700000000000, .o = 1.5, .h = 2, .l = 0.25, .c = 1, .v = 3},
        {.t = -4, .o = 0, .h = 0, .l = 0, .c = 0, .v = std::nullopt},
    };
    EXPECT_EQ(bars, expected);
}

} // namespace
} // namespace velmo

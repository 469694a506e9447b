// The candle reply's streaming reader against the tree decoder: every body
// maps to the same bars, or to the same failure with the same status,
// description and decoding message; any difference, or any other exception,
// is a finding.
#include "core/detail/CandleReply.h"
#include "tests/support/CandleReplyOutcome.h"

#include <cstdint>
#include <cstdlib>
#include <string>

using namespace velmo;
using velmo::test::CandleReplyOutcome;
using velmo::test::candleReplyOutcome;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    // The first byte picks a success or an error status; the rest is the body.
    const HttpReply reply{data[0] % 2 ? 200 : 500,
                          QByteArray(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1))};
    const CandleReplyOutcome tree =
        candleReplyOutcome([](const HttpReply& r) { return mapClientReply<std::vector<Candle>>(r); }, reply);
    const CandleReplyOutcome streamed = candleReplyOutcome(&detail::mapCandleReply, reply);
    // Bars compare by value: the text never holds a NaN.
    if (!(tree == streamed))
        std::abort();
    return 0;
}

// The candle reply's streaming reader against the tree decoder: every body
// maps to the same bars, or to the same failure with the same decoding
// message; any difference, or any other exception, is a finding.
#include "core/detail/CandleReply.h"

#include <cstdint>
#include <cstdlib>
#include <string>

using namespace velmo;

namespace {

struct Outcome {
    std::optional<std::vector<Candle>> bars;
    std::optional<APIError::Kind> kind;
    std::string detail;

    bool operator==(const Outcome&) const = default;
};

template <class Map>
Outcome outcomeOf(Map map, const HttpReply& reply)
{
    Outcome outcome;
    try {
        outcome.bars = map(reply);
    } catch (const APIError& error) {
        outcome.kind = error.kind();
        if (error.underlying()) {
            try {
                std::rethrow_exception(error.underlying());
            } catch (const DecodingError& decoding) {
                outcome.detail = decoding.what();
            }
        }
    }
    return outcome;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    // The first byte picks a success or an error status; the rest is the body.
    const HttpReply reply{data[0] % 2 ? 200 : 500,
                          QByteArray(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1))};
    const Outcome tree = outcomeOf([](const HttpReply& r) { return mapClientReply<std::vector<Candle>>(r); }, reply);
    const Outcome streamed = outcomeOf(&detail::mapCandleReply, reply);
    // Bars compare by value: the text never holds a NaN.
    if (!(tree == streamed))
        std::abort();
    return 0;
}

#pragma once
// What a candle reply maps to, compared between the streaming reader and the
// tree decoder: the bars, or the failure with its decoding message. Any other
// exception escapes.
#include "core/APIError.h"
#include "core/detail/CandleReply.h"

#include <optional>
#include <string>
#include <vector>

namespace velmo::test {

struct CandleReplyOutcome {
    std::optional<std::vector<Candle>> bars;
    std::optional<APIError::Kind> kind;
    int status = 0;
    std::string detail; // the decoding error's text, with the path of the bad member
    QString description;

    bool operator==(const CandleReplyOutcome&) const = default;
};

template <class Map>
CandleReplyOutcome candleReplyOutcome(Map map, const HttpReply& reply)
{
    CandleReplyOutcome outcome;
    try {
        outcome.bars = map(reply);
    } catch (const APIError& error) {
        outcome.kind = error.kind();
        outcome.status = error.status();
        outcome.description = error.errorDescription();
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

} // namespace velmo::test

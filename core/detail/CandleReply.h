#pragma once
// The candle reply read straight from its text into the bars, without a JSON
// tree between (a long history is megabytes of JSON, and a tree of it many
// times that): the same rules, errors and depth bound as decodeEnvelope over a
// parsed tree, so the reply maps to the same bars or the same failure.
#include "core/Envelope.h"
#include "core/MarketRecords.h"

#include <QByteArray>

#include <vector>

namespace velmo::detail {

Envelope<std::vector<Candle>> decodeCandleEnvelope(const QByteArray& body);

// mapClientReply over the reader above.
inline std::vector<Candle> mapCandleReply(const HttpReply& reply)
{
    return mapClientReply<std::vector<Candle>>(reply, &decodeCandleEnvelope);
}

} // namespace velmo::detail

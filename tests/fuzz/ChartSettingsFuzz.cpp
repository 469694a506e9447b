// Reads arbitrary bytes as each stored chart value: a reader may refuse, never
// crash; what it accepts must write back and read back the same.
#include "chart/model/ChartStyle.h"
#include "chart/model/Drawing.h"
#include "chart/model/IndicatorSettings.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace velmo::chart;
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    if (const auto drawings = decodeDrawings(bytes)) {
        const auto again = encodeDrawings(*drawings);
        if (!again || decodeDrawings(*again) != drawings)
            std::abort();
    }
    if (const auto styles = decodeStyles(bytes)) {
        const auto again = encodeStyles(*styles);
        if (!again || decodeStyles(*again) != styles)
            std::abort();
    }
    if (const auto settings = IndicatorSettings::decode(bytes)) {
        const auto again = settings->encode();
        if (!again || IndicatorSettings::decode(*again) != settings)
            std::abort();
    }
    if (const auto style = ChartStyle::decode(bytes)) {
        if (ChartStyle::decode(style->encode()) != style)
            std::abort();
    }
    return 0;
}

// The bundle writer names a field `slots`, a keyword once Qt's headers came
// first (as they may in a unity batch).
#pragma push_macro("slots")
#undef slots
#include "runtime/capi/CapiTestSupport.h"
#pragma pop_macro("slots")

#include "ScriptIndicator.h"

namespace velmo::e2e {

std::string closePlotBundle()
{
    namespace bw = velmo::bundlewriter;
    using vesk::capi::test::callHost;
    using vesk::capi::test::op;
    vesk::capi::test::Indicator indicator;
    // Spelled out rather than through plot(): its generated function name
    // trips GCC 12's false -Wrestrict here.
    bw::FunctionSpec close;
    close.name = "close";
    close.code = {callHost("close", 0), op("Return")};
    indicator.spec.image.functions.push_back(std::move(close));
    bw::PlotSpec plot;
    plot.title = "Close";
    plot.function = 0;
    plot.color = kPlotColour;
    plot.width = 2;
    indicator.spec.image.plots.push_back(std::move(plot));
    const bw::Bytes bytes = indicator.bytes();
    return std::string(bytes.begin(), bytes.end());
}

} // namespace velmo::e2e

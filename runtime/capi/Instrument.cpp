/*
 * Turns the caller's optional instrument record into the runtime's SymbolSpec, keeping the spec's
 * own default for each field the record leaves empty, NULL, zero or negative. A positive digit
 * count sets point and pip together. Tick size, contract size and tick value then fall back in a
 * chain, each built from the ones before it.
 */
#include "runtime/capi/Instrument.h"

#include "runtime/capi/detail/Utf8Text.h"

#include <cmath>
#include <string_view>

namespace vesk::capi {
namespace {

// Also false for NaN.
bool positive(double value)
{
    return value > 0;
}

}  // namespace

vm::SymbolSpec symbol_spec(const VeskSymbolSpec* record)
{
    vm::SymbolSpec spec;
    if (!record)
        return spec;
    if (record->name && record->name[0] != '\0')
        spec.name = detail::utf8_text(record->name);
    if (record->digits > 0) {
        spec.digits = record->digits;
        // With digits 5, point is 1 / 10^5 = 0.00001 and pip is ten points, 0.0001; with digits 2,
        // point and pip are both 0.01.
        spec.point = 1 / std::pow(10.0, static_cast<double>(record->digits));
        spec.pip = (record->digits == 3 || record->digits == 5) ? spec.point * 10 : spec.point;
    }
    spec.tickSize = positive(record->tickSize) ? record->tickSize : spec.point;
    spec.contractSize = positive(record->contractSize) ? record->contractSize : 100000;
    // Without any tick fields and with digits 5, tickSize falls back to 0.00001, so tickValue is
    // 0.00001 * 100000 = 1.
    spec.tickValue = positive(record->tickValue) ? record->tickValue : spec.tickSize * spec.contractSize;
    if (positive(record->volumeMin))
        spec.volumeMin = record->volumeMin;
    if (positive(record->volumeMax))
        spec.volumeMax = record->volumeMax;
    if (positive(record->volumeStep))
        spec.volumeStep = record->volumeStep;
    return spec;
}

}  // namespace vesk::capi

#pragma once
// The one text-to-number conversion of the SVG readers: C locale, the whole
// text must be used, no surrounding space. A value too large for a double
// reads as an infinity and one too small as zero, as strtod would give.
#include <QStringView>
#include <optional>

namespace VLDesign {

std::optional<double> svgNumber(QStringView text);

} // namespace VLDesign

#pragma once
// An icon glyph kept as SVG markup (a flat run of shape tags) drawn in a
// square box of side `viewBox`.
#include <QString>

namespace VLDesign {

struct WebGlyph {
    QString markup;
    qreal viewBox = 24;

    bool operator==(const WebGlyph&) const = default;
};

} // namespace VLDesign

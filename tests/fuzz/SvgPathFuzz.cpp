// Feeds arbitrary text to the SVG path-data parser and the markup reader:
// both must end normally, with finite geometry, on any input.
#include "design/SVG.h"
#include "design/SVGParser.h"
#include "design/SVGPath.h"

#include <QString>
#include <cmath>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));

    const VLDesign::SVGPathData parsed = VLDesign::SVGParser::parse(text);
    for (const VLDesign::SVGSegment& s : parsed.segments) {
        for (const QPointF p : {s.c1, s.c2, s.end}) {
            if (!std::isfinite(p.x()) || !std::isfinite(p.y()))
                std::abort();
        }
    }
    parsed.toPainterPath().boundingRect();
    VLDesign::SVGPath(text, 24).path(QRectF(0, 0, 48, 30)).boundingRect();

    for (const VLDesign::SVG::Element& element : VLDesign::SVG::elements(text))
        element.path.boundingRect();
    VLDesign::SVG::numbers(text);
    return 0;
}

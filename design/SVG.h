#pragma once
// A minimal reader for the SVG markup of the web glyphs: a flat run of shape
// tags (path, line, rect, circle, ellipse, polyline, polygon) with no
// enclosing document. Malformed markup yields fewer elements, never an error.
#include <QPainterPath>
#include <QStringView>
#include <optional>
#include <vector>

namespace VLDesign::SVG {

// One drawable shape, in the glyph's box coordinates.
struct Element {
    QPainterPath path;
    bool filled = false; // fill attribute present and not "none"; else stroked
    double opacity = 1;
};

// Longest markup read; the rest is ignored.
inline constexpr qsizetype maxMarkupLength = 1 << 20;

// The shapes of `markup`, in markup order.
std::vector<Element> elements(QStringView markup);

// The text of attribute `name` in `tag`: the first occurrence of name="…"
// (a plain text search) up to the next double quote; none without one.
std::optional<QStringView> attribute(QStringView name, QStringView tag);

// The number in attribute `name` of `tag`, or `fallback` when the attribute is
// missing, unterminated or not a number.
double value(QStringView name, QStringView tag, double fallback);

// The numbers in `text`: "3,15 9,9" gives 3, 15, 9, 9; a sign after digits
// starts the next number; a sign after "e" belongs to the exponent.
std::vector<double> numbers(QStringView text);

} // namespace VLDesign::SVG

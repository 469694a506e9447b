#pragma once
// The one way outside or typed text (a comment, the platform's error text, a
// symbol or bot name) becomes a tooltip. Qt takes a tooltip that looks like
// markup for rich text: it would draw the tags, and an <img> would make it
// read a local file. Escaped inside a paragraph that keeps spaces and line
// breaks, the text shows exactly as written.
#include <QString>

namespace VLDesign {

// `text` as a tooltip showing it verbatim; empty (no tooltip) for an empty text.
QString plainToolTip(const QString& text);

} // namespace VLDesign

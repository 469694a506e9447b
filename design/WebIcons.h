#pragma once
// The glyph set the terminal's own views draw with VLWebIcon: 36 drawings on
// a 24-unit box. Filled shapes carry fill="currentColor" stroke="none".
#include "design/WebGlyph.h"

namespace VLDesign {

struct WebIcons {
    static const WebGlyph plus;
    static const WebGlyph minus;
    static const WebGlyph close;
    static const WebGlyph check;
    static const WebGlyph chevronDown;
    static const WebGlyph chevronRight;
    static const WebGlyph back;
    static const WebGlyph search;
    static const WebGlyph indicators;
    static const WebGlyph drawTools;
    static const WebGlyph trash;
    static const WebGlyph files;
    static const WebGlyph range;
    static const WebGlyph alert;
    static const WebGlyph pending;
    static const WebGlyph settings;
    static const WebGlyph appearance;
    static const WebGlyph export_; // "export" is a keyword
    static const WebGlyph trade;
    static const WebGlyph history;
    static const WebGlyph account;
    static const WebGlyph chart;
    static const WebGlyph watchlist;
    static const WebGlyph freeMove;
    static const WebGlyph copytrading;
    static const WebGlyph password;
    static const WebGlyph warning;
    static const WebGlyph eye;
    static const WebGlyph candles;
    static const WebGlyph hollow;
    static const WebGlyph heikin;
    static const WebGlyph bars;
    static const WebGlyph lineChart;
    static const WebGlyph areaChart;
    static const WebGlyph volume;
    static const WebGlyph bot;

    // Every glyph with its name, in the order above, for galleries and tests.
    struct Entry {
        const char* name;
        const WebGlyph* glyph;
    };
    static const Entry all[36];
};

} // namespace VLDesign

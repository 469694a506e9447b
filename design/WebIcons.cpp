/*
 * Defines each icon glyph as a static WebGlyph holding SVG markup with a 24-unit box, and lists
 * every glyph with its name in WebIcons::all. The markup is parsed later by SVG::elements when a
 * VLWebIcon draws it. Entries in all point at these statics, so their addresses stay valid for the
 * whole program. The table's names are the member names, except that export_ is listed as
 * "export".
 */
#include "design/WebIcons.h"

namespace VLDesign {

// Each use expands to the definition of one static member: the markup becomes a QStringLiteral,
// and the box is fixed at 24 whatever the markup's coordinates are.
#define VL_GLYPH(name, markup) const WebGlyph WebIcons::name{QStringLiteral(markup), 24};

// The wanted attribute comes first in each tag: the reader's attribute search
// is a plain text search, so x="…" would also match the end of rx="…".
VL_GLYPH(plus, R"(<line x1="12" y1="5" x2="12" y2="19"/><line x1="5" y1="12" x2="19" y2="12"/>)")
VL_GLYPH(minus, R"(<line x1="5" y1="12" x2="19" y2="12"/>)")
VL_GLYPH(close, R"(<line x1="18" y1="6" x2="6" y2="18"/><line x1="6" y1="6" x2="18" y2="18"/>)")
VL_GLYPH(check, R"(<polyline points="20 6 9 17 4 12"/>)")
VL_GLYPH(chevronDown, R"(<path d="M6 9l6 6 6-6"/>)")
VL_GLYPH(chevronRight, R"(<path d="M9 6l6 6-6 6"/>)")
VL_GLYPH(back, R"(<path d="M15 18l-6-6 6-6"/>)")
VL_GLYPH(search, R"(<circle cx="11" cy="11" r="7"/><path d="M20 20l-4.2-4.2"/>)")
VL_GLYPH(indicators, R"(<path d="M3 17l6-6 4 4 8-8"/><path d="M14 7h7v7"/>)")
VL_GLYPH(drawTools, R"(<path d="M4 20l1-4L16 5a2.1 2.1 0 0 1 3 3L8 19z"/><path d="M14 7l3 3"/>)")
VL_GLYPH(trash, R"(<path d="M4 7h16"/><path d="M9 7V4.5h6V7"/><path d="M6 7l1 13h10l1-13"/>)")
VL_GLYPH(files, R"(<path d="M14 3H7a2 2 0 0 0-2 2v14a2 2 0 0 0 2 2h10a2 2 0 0 0 2-2V8zM14 3v5h5"/>)")
VL_GLYPH(range, R"(<rect x="3" y="3" width="18" height="18" rx="2"/><line x1="8" y1="17" x2="8" y2="12"/><line x1="12" y1="17" x2="12" y2="7"/><line x1="16" y1="17" x2="16" y2="10"/>)")
VL_GLYPH(alert, R"(<path d="M6 16v-5a6 6 0 0 1 12 0v5l1.5 2h-15z"/><path d="M10 21h4"/>)")
VL_GLYPH(pending, R"(<circle cx="12" cy="12" r="9"/><path d="M12 7v5l3 2"/>)")
VL_GLYPH(settings, R"(<circle cx="12" cy="12" r="3"/><path d="M18.95 10.14L21.33 10.19L21.33 13.81L18.95 13.86L18.24 15.6L19.88 17.31L17.31 19.88L15.6 18.24L13.86 18.95L13.81 21.33L10.19 21.33L10.14 18.95L8.4 18.24L6.69 19.88L4.12 17.31L5.76 15.6L5.05 13.86L2.67 13.81L2.67 10.19L5.05 10.14L5.76 8.4L4.12 6.69L6.69 4.12L8.4 5.76L10.14 5.05L10.19 2.67L13.81 2.67L13.86 5.05L15.6 5.76L17.31 4.12L19.88 6.69L18.24 8.4Z"/>)")
VL_GLYPH(appearance, R"(<path d="M12 3a9 9 0 1 0 0 18c1.1 0 2-.9 2-2 0-.5-.2-1-.5-1.3-.3-.4-.5-.8-.5-1.3 0-1.1 .9-2 2-2h2.4A4.6 4.6 0 0 0 21 9.8C21 6 17 3 12 3z"/><circle cx="7.5" cy="12" r="1.3" fill="currentColor" stroke="none"/><circle cx="10" cy="8" r="1.3" fill="currentColor" stroke="none"/><circle cx="15" cy="8.5" r="1.3" fill="currentColor" stroke="none"/>)")
VL_GLYPH(export_, R"(<path d="M21 15v4a2 2 0 0 1-2 2H5a2 2 0 0 1-2-2v-4"/><polyline points="17 8 12 3 7 8"/><line x1="12" y1="3" x2="12" y2="15"/>)")
VL_GLYPH(trade, R"(<path d="M7 20V4M3 8l4-4 4 4M17 4v16M13 16l4 4 4-4"/>)")
VL_GLYPH(history, R"(<path d="M3.5 12a8.5 8.5 0 1 0 2.5-6L3.5 8.5M3.5 4v4.5H8"/><path d="M12 8v4l3 2"/>)")
VL_GLYPH(account, R"(<circle cx="12" cy="8" r="4"/><path d="M4 21c0-4.4 3.6-8 8-8s8 3.6 8 8"/>)")
VL_GLYPH(chart, R"(<path d="M4 4v16h16"/><path d="M8 16v-5M12 16V7M16 16v-7M20 16v-3"/>)")
VL_GLYPH(watchlist, R"(<path d="M12 3l2.8 5.7 6.2 .9-4.5 4.4 1.1 6.2L12 17.3l-5.6 2.9 1.1-6.2L3 9.6l6.2-.9z"/>)")
VL_GLYPH(freeMove, R"(<polyline points="9 5 12 2 15 5"/><polyline points="9 19 12 22 15 19"/><polyline points="5 9 2 12 5 15"/><polyline points="19 9 22 12 19 15"/><line x1="12" y1="2" x2="12" y2="22"/><line x1="2" y1="12" x2="22" y2="12"/>)")
VL_GLYPH(copytrading, R"(<path d="M6 8a3 3 0 1 0 6 0 3 3 0 1 0-6 0z"/><path d="M3 20c0-3.3 2.7-6 6-6s6 2.7 6 6"/><path d="M15 5.2a3 3 0 0 1 0 5.6"/><path d="M17 14.3c2.4 .8 4 3 4 5.7"/>)")
VL_GLYPH(password, R"(<path d="M7 11h10a2 2 0 0 1 2 2v6a2 2 0 0 1-2 2H7a2 2 0 0 1-2-2v-6a2 2 0 0 1 2-2z"/><path d="M8 11V7a4 4 0 0 1 8 0v4"/><circle cx="12" cy="16" r="1.2"/>)")
VL_GLYPH(warning, R"(<path d="M10.3 4.2L2.7 17.5A2 2 0 0 0 4.4 20.5h15.2a2 2 0 0 0 1.7-3L13.7 4.2a2 2 0 0 0-3.4 0zM12 9.5v4M12 17v.01"/>)")
VL_GLYPH(eye, R"(<path d="M2 12s3.5-7 10-7 10 7 10 7-3.5 7-10 7S2 12 2 12z"/><circle cx="12" cy="12" r="3"/>)")
VL_GLYPH(candles, R"(<line x1="5" y1="3" x2="5" y2="7"/><line x1="5" y1="15" x2="5" y2="19"/><line x1="12" y1="6" x2="12" y2="9"/><line x1="12" y1="17" x2="12" y2="21"/><line x1="19" y1="2" x2="19" y2="5"/><line x1="19" y1="13" x2="19" y2="17"/><rect x="3" y="7" width="4" height="8" fill="currentColor" stroke="none"/><rect x="10" y="9" width="4" height="8" fill="currentColor" stroke="none"/><rect x="17" y="5" width="4" height="8" fill="currentColor" stroke="none"/>)")
VL_GLYPH(hollow, R"(<line x1="8" y1="3" x2="8" y2="7"/><line x1="8" y1="16" x2="8" y2="20"/><line x1="16" y1="5" x2="16" y2="9"/><line x1="16" y1="17" x2="16" y2="21"/><rect x="5.5" y="7" width="5" height="9"/><rect x="13.5" y="9" width="5" height="8"/>)")
VL_GLYPH(heikin, R"(<line x1="8" y1="3" x2="8" y2="7"/><line x1="8" y1="16" x2="8" y2="20"/><line x1="16" y1="5" x2="16" y2="9"/><line x1="16" y1="17" x2="16" y2="21"/><rect x="5.5" y="7" width="5" height="9" rx="1" fill="currentColor" stroke="none"/><rect x="13.5" y="9" width="5" height="8" rx="1" fill="currentColor" stroke="none"/>)")
VL_GLYPH(bars, R"(<line x1="8" y1="4" x2="8" y2="18"/><line x1="5" y1="7" x2="8" y2="7"/><line x1="8" y1="15" x2="11" y2="15"/><line x1="16" y1="6" x2="16" y2="20"/><line x1="13" y1="16" x2="16" y2="16"/><line x1="16" y1="9" x2="19" y2="9"/>)")
VL_GLYPH(lineChart, R"(<polyline points="3 17 8 11 13 14 21 5"/>)")
VL_GLYPH(areaChart, R"(<polyline points="3,15 9,9 13,12 21,4"/><path d="M3 15 L9 9 L13 12 L21 4 L21 20 L3 20 Z" fill="currentColor" stroke="none" opacity="0.25"/>)")
VL_GLYPH(volume, R"(<rect x="3" y="3" width="18" height="18" rx="2"/><line x1="8" y1="17" x2="8" y2="12"/><line x1="12" y1="17" x2="12" y2="7"/><line x1="16" y1="17" x2="16" y2="10"/>)")
VL_GLYPH(bot, R"(<rect x="4" y="8" width="16" height="12" rx="3"/><path d="M12 8V4.5"/><circle cx="12" cy="4" r="1.2" fill="currentColor" stroke="none"/><circle cx="9" cy="13.5" r="1.3" fill="currentColor" stroke="none"/><circle cx="15" cy="13.5" r="1.3" fill="currentColor" stroke="none"/>)")

#undef VL_GLYPH

const WebIcons::Entry WebIcons::all[36] = {
    {"plus", &plus}, {"minus", &minus}, {"close", &close}, {"check", &check},
    {"chevronDown", &chevronDown}, {"chevronRight", &chevronRight}, {"back", &back}, {"search", &search},
    {"indicators", &indicators}, {"drawTools", &drawTools}, {"trash", &trash}, {"files", &files},
    {"range", &range}, {"alert", &alert}, {"pending", &pending}, {"settings", &settings},
    {"appearance", &appearance}, {"export", &export_}, {"trade", &trade}, {"history", &history},
    {"account", &account}, {"chart", &chart}, {"watchlist", &watchlist}, {"freeMove", &freeMove},
    {"copytrading", &copytrading}, {"password", &password}, {"warning", &warning}, {"eye", &eye},
    {"candles", &candles}, {"hollow", &hollow}, {"heikin", &heikin}, {"bars", &bars},
    {"lineChart", &lineChart}, {"areaChart", &areaChart}, {"volume", &volume}, {"bot", &bot},
};

} // namespace VLDesign

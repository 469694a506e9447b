#pragma once
// The cursor's drag as plain rules over the laid-out items: what a drag does,
// decided where it began; what each of its moves previews; and what its
// release does (commit a line, count as a click, or neither). A press, each
// move with the button down and the release form one drag; a click is a drag
// of no length.
#include "chart/layout/ChartLayout.h"
#include "chart/model/ChartViewModel.h"
#include "chart/model/Drawing.h"
#include "chart/ui/ChartSelectionRules.h"
#include "core/AccountState.h"

#include <QPointF>

#include <optional>
#include <vector>

namespace velmo::chart {

// What the current cursor drag does, decided at its first change.
enum class DragMode { undecided, pan, move, handle, level, pendingMove, alertMove, scaleY };

inline constexpr double dragClickMove = 8;    // a drawing's drag: below is a click
inline constexpr double dragLevelMove = 6;    // line drags: beyond commits, below clicks
inline constexpr double dragLineGrab = 16;    // the selected item's lines
inline constexpr double dragEntryGrab = 20;   // a new line pulled out of the entry
inline constexpr double dragHandleGrab = 18;  // a drawing's point
inline constexpr double dragAxisStrip = 6;    // the price-axis strip left of the plot edge
inline constexpr double dragAxisDoubleTap = 14; // the price axis's double click, from the plot edge
inline constexpr double axisDoubleTapSeconds = 0.35;

// How far a drag went, as its length across plus down.
double dragDistance(QPointF translation);

// What a drag that began at `start` does, and what it holds.
struct DragStart {
    DragMode mode = DragMode::undecided;
    // level: the selected position, the kind of its line (none for a line
    // pulled out of the entry, which takes its kind from where it goes) and
    // the take-profit ladder step, if any.
    std::optional<Position> position{};
    std::optional<ChartViewModel::LevelKind> levelKind{};
    std::optional<int> tpIndex{};
    // pendingMove, alertMove: the line's preview, at its own price.
    std::optional<ChartViewModel::AlertDrag> lineDrag{};
    // move, handle: the selected drawing's points and the point taken.
    std::vector<DataPoint> original{};
    int handleIndex = 0;
};
// The selected position's stop, targets or entry, then the selected pending
// order's and alert's lines, the price-axis strip, the selected drawing's
// points and then its shape; anything else pans.
DragStart startDrag(QPointF start, const ChartLayout& layout, const ChartItems& items);

// A level drag previews only once it went further than dragLevelMove.
bool levelDragMoved(QPointF translation);
// The level's price for the pointer at `price`: that price when it rounds at
// `digits` to one finite and above zero, else the last good one.
std::optional<double> levelPrice(double price, int digits, std::optional<double> last);
// A line pulled out of the entry is a target on the side of profit (at the
// entry, a buy's), else a stop.
ChartViewModel::LevelKind levelKindFromEntry(const Position& position, double price);
// A pending order's or alert's line follows prices finite and above zero only.
std::optional<double> linePrice(double price);
// The drawing moved by the pointer going from `from` to `to`.
std::vector<DataPoint> movedPoints(std::vector<DataPoint> points, DataPoint from, DataPoint to);
// The drawing with its point `index` at `to`.
std::vector<DataPoint> handleMoved(std::vector<DataPoint> points, int index, DataPoint to);
// The offset a pan by `dx` from `anchor` shows: the plot's right edge never
// goes back past the tenth-oldest bar, nor beyond the live edge.
double panOffset(double anchor, double dx, const ChartLayout& layout, double barCount);
// The price scale a drag on the axis strip gives, 0.3 to 6.
double dragPriceScale(double startScale, double startY, double y);

// What a release does.
struct DragRelease {
    bool commit = false;     // send the line's preview
    bool drawingTap = false; // a click on the selected drawing: its small movement is undone
    bool click = false;      // a click: the axis's double click, or a selection
    bool select = false;     // the click selects what is under it
    bool operator==(const DragRelease&) const = default;
};
// `previewed`: the line drag has a preview to send.
DragRelease releaseDrag(DragMode mode, double moved, bool previewed);
// A second click on the price axis within axisDoubleTapSeconds resets the view.
bool axisDoubleClick(QPointF at, const ChartLayout& layout, double now, double lastTap);

} // namespace velmo::chart

#pragma once
// The shell's decisions as plain functions of plain values, so they are
// tested without windows: the window title, the effective darkness, the
// resizer clamps, where the window buttons sit, what a double click on the
// bar does, what zooming targets, and whether a point is the bar's empty
// background.
#include "core/Appearance.h"
#include "core/SessionRecords.h"

#include <QList>
#include <QPointF>
#include <QRect>
#include <QRectF>
#include <QString>
#include <QStringList>

#include <optional>

namespace velmo::terminal {

// --- window ---
inline constexpr qreal kBarHeight = 34;
inline constexpr QSize kDefaultWindowSize{1460, 920};
inline constexpr QSize kMinimumWindowSize{1100, 700};
inline const QString kFrameAutosaveName = QStringLiteral("VelmoTerminalMain");
// Facts on one line are joined by a space, a middle dot and a space.
inline const QString kFactSeparator = QStringLiteral(" \u00B7 ");

// "Velmo" without a session; with one, its login and the active symbol (or
// "Velmo" when no symbol is active) joined by " · ".
QString windowTitle(const std::optional<Session>& session, const QString& activeSymbol);

// Dark and light force their darkness; system follows the desktop's.
bool effectiveDarkness(Appearance appearance, bool systemIsDark);

// --- terminal layout ---
inline const QString kWatchWidthKey = QStringLiteral("watchWidth");
inline const QString kPanelHeightKey = QStringLiteral("panelHeight");
inline constexpr double kDefaultWatchWidth = 220;
inline constexpr double kDefaultPanelHeight = 120;

// A drag of the market-watch handle: the old width plus the change, kept within 200...420.
double draggedWatchWidth(double width, double change);
// The market watch is drawn at least 200 wide, whatever is stored.
double drawnWatchWidth(double storedWidth);
// A drag of the panel handle: dragging up (a negative change) makes the
// panel taller; kept within 120...620.
double draggedPanelHeight(double height, double change);
// The stored sizes as the layout starts with them: within the drag's limits,
// so a hand-edited 1300 or 3000 cannot push the chart and both handles out of
// the window; the default when none is stored or it is not a finite number.
double storedWatchWidth(std::optional<double> stored);
double storedPanelHeight(std::optional<double> stored);

// --- window buttons ---
enum class WindowButton { close, minimise, zoom };
inline constexpr qreal kWindowButtonDiameter = 12;
// Close at x 13, minimise at 33, zoom at 53, centred in the bar.
QRectF windowButtonRect(WindowButton button, qreal barHeight);
// The menu button follows the window buttons in the bar.
QRectF menuButtonRect(qreal barHeight);

// --- double click on the bar ---
inline const QString kDoubleClickActionKey = QStringLiteral("AppleActionOnDoubleClick");
enum class DoubleClickAction { minimise, none, zoom };
// "Minimize" minimises, "None" does nothing; missing, "Maximize" or any other text zooms.
DoubleClickAction doubleClickAction(const std::optional<QString>& preference);

// What lies under a point of the bar, from the widget hit there up its parents.
enum class BarHit { dragArea, control, other };
// A point of the bar (window coordinates) is its empty background when it
// lies within the top `barHeight` points, more than 3 points away from every
// window button, and not on a control (a drag area always counts as background).
bool isBarBackground(QPointF point, qreal barHeight, const QList<QRectF>& buttonRects, BarHit hit);

// --- zoom ---
struct ZoomStep {
    QRect target;
    // The frame to return to on the next zoom; none once it was used.
    std::optional<QRect> saved;
};
// A window that fills the available area goes back to its saved frame, or,
// with none, to the area inset by 10 % of its size on each side; any other
// window saves its frame and fills the area. Nothing in full screen.
std::optional<ZoomStep> zoomStep(const QRect& frame, const QRect& available, const std::optional<QRect>& saved,
                                 bool fullScreen);

// --- edge resizing ---
inline constexpr int kResizeGrip = 5;
// The window edges a point (window coordinates) grabs: those within `grip`
// points of it; none for a point further inside or outside the window.
Qt::Edges resizeEdges(QPoint point, QSize windowSize, int grip = kResizeGrip);
// The frame after dragging `edges` by `delta`, never smaller than `minimum`
// (the opposite edges stay put).
QRect resizedFrame(const QRect& start, Qt::Edges edges, QPoint delta, QSize minimum);

// --- saved frame ---
// "x y width height" in whole points.
QString frameText(const QRect& frame);
// A stored frame, when it reads as four integers with a positive size; the
// size is raised to `minimum`.
std::optional<QRect> frameFromText(const QString& text, QSize minimum);

// Where the window opens, in device-independent points, given the available
// areas of the screens (the primary first). A stored frame stays where it
// is while its bar (the top `barHeight` points: window buttons, menu button
// and drag area) lies on the screens; otherwise it is moved onto the screen
// nearest to it. Without one, the default size is centred on the primary
// screen. Either way the frame is never larger than its screen's available
// area (a small screen, or a large scale factor, shrinks it, past the usual
// minimum if need be) and its top-left corner lies inside that area.
QRect placedFrame(const std::optional<QRect>& stored, const QList<QRect>& areas, QSize defaultSize, qreal barHeight);

// --- web pages ---
// The base ("velmo.host", else the default host) followed directly by the path.
QString pageAddress(const std::optional<QString>& host, const QString& defaultHost, const QString& path);

// --- snapshot flags ---
enum class SnapshotMode { icons, snapshot };
struct SnapshotRequest {
    SnapshotMode mode;
    QString directory;
};
// "--icons DIR" first, else "--snapshot DIR"; a flag without a value after it counts as absent.
std::optional<SnapshotRequest> snapshotRequest(const QStringList& arguments);

} // namespace velmo::terminal

namespace velmo::terminal {

// --- connecting face ---
struct ConnectingState {
    bool spinner = true;
    // The failure shown with "Retry" and "Sign Out"; none while an attempt runs.
    std::optional<QString> problem;
    bool operator==(const ConnectingState&) const = default;
};
// While an attempt runs: the spinner alone. After a failed one: the
// maintenance notice (or its standard text when empty) before the last error;
// the spinner alone again when neither is known, as after a cancellation.
ConnectingState connectingState(bool attemptRunning, const std::optional<QString>& lastError,
                                const std::optional<QString>& maintenance);

// --- quote hook ---
// The chart's quote in a streamed batch, when the batch holds its symbol.
template <class QuoteMap>
auto chartQuote(const QuoteMap& batch, const QString& chartSymbol) -> std::optional<typename QuoteMap::mapped_type>
{
    if (batch.isEmpty())
        return std::nullopt;
    const auto found = batch.constFind(chartSymbol);
    if (found == batch.cend())
        return std::nullopt;
    return *found;
}

} // namespace velmo::terminal

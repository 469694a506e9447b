/*
 * Holds the shell's window rules as functions of plain values: title and darkness, layout size
 * clamps, title-bar button geometry, the bar's double click, zoom targets, edge resizing, saved
 * frame text and placement on screens, page addresses, snapshot flags and the connecting face.
 * None of them touches a widget; callers pass in the current frame, screens, preferences or
 * arguments and apply what comes back. placedFrame relies on three local helpers: one measures
 * overlap, one picks the nearest screen and one moves a frame inside an area. frameText writes
 * text that frameFromText reads back as the same frame whenever its size is at least the minimum.
 */
#include "app/ShellRules.h"

#include "accounts/AccountText.h"

#include <QLocale>
#include <QRegion>

#include <algorithm>
#include <cmath>

namespace velmo::terminal {

namespace {

const QString kAppName = QStringLiteral("Velmo");
constexpr qreal kButtonClearance = 3;

} // namespace

QString windowTitle(const std::optional<Session>& session, const QString& activeSymbol)
{
    if (!session)
        return kAppName;
    // Login "500100" with symbol "EURUSD" gives "500100 · EURUSD"; with no symbol active it gives
    // "500100 · Velmo".
    return session->login + kFactSeparator + (activeSymbol.isEmpty() ? kAppName : activeSymbol);
}

bool effectiveDarkness(Appearance appearance, bool systemIsDark)
{
    switch (appearance) {
    case Appearance::dark:
        return true;
    case Appearance::light:
        return false;
    case Appearance::system:
        break;
    }
    return systemIsDark;
}

// A width of 400 dragged by +50 gives 420; a width of 210 dragged by -30 gives 200.
double draggedWatchWidth(double width, double change) { return std::clamp(width + change, 200.0, 420.0); }

double drawnWatchWidth(double storedWidth) { return std::max(storedWidth, 200.0); }

// The change is subtracted, so a drag of -100 on a height of 200 gives 300.
double draggedPanelHeight(double height, double change) { return std::clamp(height - change, 120.0, 620.0); }

double storedWatchWidth(std::optional<double> stored)
{
    // NaN and infinities fall back to the default; a stored 3000 becomes 420 and a stored 150
    // becomes 200.
    return stored && std::isfinite(*stored) ? draggedWatchWidth(*stored, 0) : kDefaultWatchWidth;
}

double storedPanelHeight(std::optional<double> stored)
{
    return stored && std::isfinite(*stored) ? draggedPanelHeight(*stored, 0) : kDefaultPanelHeight;
}

QRectF windowButtonRect(WindowButton button, qreal barHeight)
{
    // The buttons are 20 apart; in a bar 34 high each one's top is (34 - 12) / 2 = 11.
    const qreal x = button == WindowButton::close ? 13 : button == WindowButton::minimise ? 33 : 53;
    return {x, (barHeight - kWindowButtonDiameter) * 0.5, kWindowButtonDiameter, kWindowButtonDiameter};
}

QRectF menuButtonRect(qreal barHeight)
{
    constexpr qreal size = 24;
    // A 24-point square at x 75; in a 34-high bar its top is at 5.
    return {75, (barHeight - size) * 0.5, size, size};
}

DoubleClickAction doubleClickAction(const std::optional<QString>& preference)
{
    const QString value = preference.value_or(QStringLiteral("Maximize"));
    // The comparison is case-sensitive, so "minimize" in lower case zooms.
    if (value == QLatin1String("Minimize"))
        return DoubleClickAction::minimise;
    if (value == QLatin1String("None"))
        return DoubleClickAction::none;
    return DoubleClickAction::zoom;
}

bool isBarBackground(QPointF point, qreal barHeight, const QList<QRectF>& buttonRects, BarHit hit)
{
    if (point.y() < 0 || point.y() >= barHeight)
        return false;
    for (const QRectF& rect : buttonRects) {
        // Each button is grown by 3 on every side and edges count as inside, so with the close
        // button spanning x 13 to 25, a point at x 27 is not background.
        if (rect.adjusted(-kButtonClearance, -kButtonClearance, kButtonClearance, kButtonClearance).contains(point))
            return false;
    }
    // Both dragArea and other count as background; only a control does not.
    return hit != BarHit::control;
}

std::optional<ZoomStep> zoomStep(const QRect& frame, const QRect& available, const std::optional<QRect>& saved,
                                 bool fullScreen)
{
    if (fullScreen || available.isEmpty())
        return std::nullopt;
    // Any difference, in position as well as size, counts as not zoomed: the window fills the area
    // and its current frame is kept to return to.
    if (frame != available)
        return ZoomStep{available, frame};
    // The saved frame is handed back as the target and the slot is cleared, so the next zoom fills
    // the area again.
    if (saved)
        return ZoomStep{*saved, std::nullopt};
    // For an area 1920 × 1080 the inset is 192 and 108, giving a 1536 × 864 frame centred in the
    // area.
    const int dx = int(std::lround(available.width() * 0.1));
    const int dy = int(std::lround(available.height() * 0.1));
    return ZoomStep{available.adjusted(dx, dy, -dx, -dy), std::nullopt};
}

Qt::Edges resizeEdges(QPoint point, QSize windowSize, int grip)
{
    if (point.x() < 0 || point.y() < 0 || point.x() >= windowSize.width() || point.y() >= windowSize.height())
        return {};
    Qt::Edges edges;
    // The else gives the left edge priority when a window narrower than twice the grip puts a
    // point within reach of both sides; the top edge wins the same way.
    if (point.x() < grip)
        edges |= Qt::LeftEdge;
    else if (point.x() >= windowSize.width() - grip)
        edges |= Qt::RightEdge;
    if (point.y() < grip)
        edges |= Qt::TopEdge;
    else if (point.y() >= windowSize.height() - grip)
        edges |= Qt::BottomEdge;
    return edges;
}

QRect resizedFrame(const QRect& start, Qt::Edges edges, QPoint delta, QSize minimum)
{
    QRect frame = start;
    // QRect's right and bottom are inclusive, hence the +1 and -1. With left 100, right 1299, a
    // minimum width of 1100 and a delta of +300, left becomes min(400, 200) = 200, leaving the
    // width at exactly 1100.
    if (edges & Qt::LeftEdge)
        frame.setLeft(std::min(start.left() + delta.x(), start.right() + 1 - minimum.width()));
    if (edges & Qt::RightEdge)
        frame.setRight(std::max(start.right() + delta.x(), start.left() + minimum.width() - 1));
    if (edges & Qt::TopEdge)
        frame.setTop(std::min(start.top() + delta.y(), start.bottom() + 1 - minimum.height()));
    if (edges & Qt::BottomEdge)
        frame.setBottom(std::max(start.bottom() + delta.y(), start.top() + minimum.height() - 1));
    return frame;
}

QString frameText(const QRect& frame)
{
    const QLocale c = QLocale::c();
    return c.toString(frame.x()) + ' ' + c.toString(frame.y()) + ' ' + c.toString(frame.width()) + ' '
        + c.toString(frame.height());
}

std::optional<QRect> frameFromText(const QString& text, QSize minimum)
{
    // Empty parts are skipped, so runs of spaces between the numbers still read.
    const QStringList parts = text.split(' ', Qt::SkipEmptyParts);
    if (parts.size() != 4)
        return std::nullopt;
    int values[4];
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        // The C locale accepts no group separators, so "1,460" fails and the whole frame is
        // rejected.
        values[i] = QLocale::c().toInt(parts[i], &ok);
        // Bounded so that no arithmetic on the frame can overflow.
        if (!ok || std::abs(values[i]) > 100000)
            return std::nullopt;
    }
    // The size is checked before it is raised: "10 20 800 600" with a minimum of 1100 × 700 reads
    // as 10, 20, 1100, 700, while a zero width is rejected.
    if (values[2] <= 0 || values[3] <= 0)
        return std::nullopt;
    return QRect(values[0], values[1], std::max(values[2], minimum.width()), std::max(values[3], minimum.height()));
}

namespace {

// `frame` moved the least way to lie inside `area`; its size must fit there.
QRect movedInto(QRect frame, const QRect& area)
{
    // std::clamp needs its low bound not above its high one, so the frame must be no wider or
    // taller than the area; placedFrame bounds the size before calling this.
    frame.moveLeft(std::clamp(frame.left(), area.left(), area.left() + area.width() - frame.width()));
    frame.moveTop(std::clamp(frame.top(), area.top(), area.top() + area.height() - frame.height()));
    return frame;
}

qint64 overlap(const QRect& a, const QRect& b)
{
    const QRect common = a.intersected(b);
    // The product is taken in 64 bits so large rectangles cannot overflow int.
    return common.isEmpty() ? 0 : qint64(common.width()) * common.height();
}

// The area holding most of `frame`, else the one whose edge lies closest to it.
const QRect& nearestArea(const QRect& frame, const QList<QRect>& areas)
{
    const auto gap = [&frame](const QRect& area) {
        // The distance is zero on an axis where the two rectangles overlap and otherwise runs
        // between the facing edges; the result is the squared distance.
        const qint64 dx = std::max({qint64(area.left()) - frame.right(), qint64(frame.left()) - area.right(), qint64(0)});
        const qint64 dy = std::max({qint64(area.top()) - frame.bottom(), qint64(frame.top()) - area.bottom(), qint64(0)});
        return dx * dx + dy * dy;
    };
    const QRect* best = &areas.front();
    for (const QRect& area : areas) {
        const qint64 more = overlap(frame, area) - overlap(frame, *best);
        // More overlap always wins. The gap only breaks a tie when neither area overlaps at all,
        // and on equal gaps the earlier area, the primary first, stays chosen.
        if (more > 0 || (more == 0 && overlap(frame, *best) == 0 && gap(area) < gap(*best)))
            best = &area;
    }
    return *best;
}

} // namespace

QRect placedFrame(const std::optional<QRect>& stored, const QList<QRect>& areas, QSize defaultSize, qreal barHeight)
{
    if (areas.isEmpty())
        return stored.value_or(QRect(QPoint(0, 0), defaultSize));
    if (!stored) {
        const QRect& area = areas.front();
        // The default size is shrunk to the primary area before centring, so centring cannot push
        // the corner outside it.
        QRect frame(QPoint(0, 0), defaultSize.boundedTo(area.size()));
        frame.moveCenter(area.center());
        return movedInto(frame, area);
    }
    // The bar strip is the top barHeight points of the stored frame, rounded up to whole points.
    const QRect bar(stored->topLeft(), QSize(stored->width(), int(std::ceil(barHeight))));
    QRegion uncovered(bar);
    for (const QRect& area : areas)
        uncovered -= area;
    // When the bar lies wholly on the screens the screen is chosen by the bar; otherwise it is
    // chosen by the whole stored frame.
    const QRect& area = nearestArea(uncovered.isEmpty() ? bar : *stored, areas);
    const QRect sized(stored->topLeft(), stored->size().boundedTo(area.size()));
    // An untouched frame is returned as it is, even when parts below the bar hang off every
    // screen.
    if (uncovered.isEmpty() && sized.size() == stored->size())
        return *stored;
    return movedInto(sized, area);
}

QString pageAddress(const std::optional<QString>& host, const QString& defaultHost, const QString& path)
{
    // Nothing is put between the two parts: a host must not end with "/" if the path starts with
    // one.
    return host.value_or(defaultHost) + path;
}

std::optional<SnapshotRequest> snapshotRequest(const QStringList& arguments)
{
    for (const auto& [flag, mode] : {std::pair{QStringLiteral("--icons"), SnapshotMode::icons},
                                     std::pair{QStringLiteral("--snapshot"), SnapshotMode::snapshot}}) {
        // --icons is looked for first, so it wins when both flags are given; a flag that is the
        // last argument is passed over.
        const qsizetype at = arguments.indexOf(flag);
        if (at >= 0 && at + 1 < arguments.size())
            return SnapshotRequest{mode, arguments.at(at + 1)};
    }
    return std::nullopt;
}

} // namespace velmo::terminal

namespace velmo::terminal {

ConnectingState connectingState(bool attemptRunning, const std::optional<QString>& lastError,
                                const std::optional<QString>& maintenance)
{
    if (attemptRunning)
        return {};
    // A problem text hides the spinner, so the face shows the failure with its actions instead.
    if (const std::optional<QString> problem = accountStateProblem(maintenance, lastError))
        return {false, *problem};
    // With no problem known, as after a cancellation, the face shows the spinner alone, just as
    // during an attempt.
    return {};
}

} // namespace velmo::terminal

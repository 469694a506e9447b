#pragma once
// Gives the chart its wheel zoom and its Delete and Escape keys without
// taking keyboard focus or the mouse: an application event filter that acts
// on a wheel over the target widget's rectangle and on the keys pressed in
// its window, and lets everything else through. Sheets and pop-overs drawn
// inside the window are left alone: while one is shown, or when an event is
// aimed inside one, every event passes.
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>

namespace velmo::chart {

// What the monitor makes of one event, free of widgets.
enum class MonitorVerdict { pass, consume };

struct WheelFacts {
    bool sameWindow = false;
    bool inOverlay = false;
    QPointF position; // in the target's coordinates
    QSizeF targetSize;
};
// Inside means minimum edges in, maximum edges out.
MonitorVerdict wheelVerdict(const WheelFacts& facts);
// The vertical delta: pixels when the device reports them, else the angle.
double wheelDelta(QPoint pixelDelta, QPoint angleDelta);

// One zoom step per wheel notch (120 eighths of a degree); finer deltas, a
// touchpad's pixels among them, add up to a step. A turn of direction starts
// afresh. `steps` is signed; `rest` is carried to the next event.
struct WheelSteps {
    int steps = 0;
    double rest = 0;
};
inline constexpr double wheelNotch = 120;
WheelSteps wheelSteps(double rest, double delta);

enum class MonitorKey { del, escape, other };
MonitorKey monitorKey(int qtKey);
struct KeyFacts {
    bool sameWindow = false;
    bool inOverlay = false;
    bool textFocus = false;
    MonitorKey key = MonitorKey::other;
};
// Whether the key reaches a callback at all (Escape never consumes; Delete
// consumes only when its callback says it acted).
bool keyActs(const KeyFacts& facts);

class ChartEventMonitor : public QObject {
    Q_OBJECT
public:
    // Watches wheels over `target` and keys in its window while it is shown.
    explicit ChartEventMonitor(QWidget* target);
    ~ChartEventMonitor() override;

    // Called once per step with ±wheelNotch.
    std::function<void(double delta)> onScroll;
    std::function<void()> onEscape;
    std::function<bool()> onDelete;

    // True when `widget` lies inside a sheet, pop-over, menu or their scrim.
    static bool insideOverlay(const QWidget* widget);
    // True while a sheet or pop-over is shown in `window`.
    static bool overlayShown(const QWidget* window);
    // True when `widget` is an editable text widget.
    static bool isTextEntry(const QWidget* widget);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> m_target;
    // The one event acted on last: an ignored event comes back for each parent.
    // Known by its address and time stamp, going to a parent of the last receiver.
    const QEvent* m_lastEvent = nullptr;
    quint64 m_lastStamp = 0;
    QPointer<QWidget> m_lastReceiver;
    double m_wheelRest = 0;
};

} // namespace velmo::chart

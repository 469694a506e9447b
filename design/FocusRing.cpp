#include "design/FocusRing.h"

#include "design/EnvironmentValues.h"
#include "design/RoundedRect.h"
#include "design/detail/SheetParts.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFocusFrame>
#include <QKeyEvent>
#include <QPainter>
#include <QPointer>
#include <QProxyStyle>
#include <QScrollArea>

#include <cmath>

namespace VLDesign {

namespace {

constexpr const char* kRingRadius = "velmoFocusRingRadius";
constexpr const char* kReturnInert = "velmoReturnInert";
constexpr const char* kRingInside = "velmoFocusRingInside";

// The ring hangs in the window (or the viewport of the scroll it is in),
// above the widget, not in the widget's own holder: a control flush with
// its holder's edge would have its ring cut off there.
class AboveStyle : public QProxyStyle {
public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override
    {
        if (hint == SH_FocusFrame_AboveWidget)
            return 1;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

} // namespace

// A ring outside would be cut off where the frame hangs: the window (or a
// tool bar), or the viewport of the scroll the control is in, as QFocusFrame
// picks it when drawn above the widget.
bool FocusRing::drawsInside(const QWidget* target)
{
    if (target->property(kRingInside).toBool())
        return true;
    const QWidget* host = nullptr;
    const QWidget* previous = nullptr;
    for (const QWidget* p = target->parentWidget(); p; previous = p, p = p->parentWidget()) {
        if (p->isWindow() || p->inherits("QToolBar")) {
            host = p;
            break;
        }
        if (p->inherits("QAbstractScrollArea")) {
            host = previous ? previous : p;
            break;
        }
    }
    if (!host)
        return false;
    const int margin = int(std::ceil(FocusRing::width)) + 1;
    const QRect around = QRect(target->mapTo(host, QPoint(0, 0)), target->size()).adjusted(-margin, -margin, margin, margin);
    return !host->rect().contains(around);
}

namespace {

// A QFocusFrame, so that it sits outside the widget's own paint area and
// stays out of the accessibility tree.
class RingFrame : public QFocusFrame {
public:
    RingFrame()
    {
        setAttribute(Qt::WA_NoSystemBackground);
        auto* above = new AboveStyle;
        above->setParent(this);
        setStyle(above);
    }
    // The frame's mask keeps only its margin round the widget; a ring drawn
    // inside the widget needs the whole frame, on top.
    void unmaskInside()
    {
        if (widget() && FocusRing::drawsInside(widget())) {
            clearMask();
            raise();
        }
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const bool handled = QFocusFrame::eventFilter(watched, event);
        unmaskInside();
        return handled;
    }
    void paintEvent(QPaintEvent*) override
    {
        const QWidget* target = widget();
        if (!target)
            return;
        const QRectF shape(target->mapTo(parentWidget(), QPoint(0, 0)) - pos(), target->size());
        const qreal half = FocusRing::width / 2;
        const bool inside = FocusRing::drawsInside(target);
        const qreal out = inside ? -half : half;
        const QRectF line = shape.adjusted(-out, -out, out, out);
        const qreal radius = std::max<qreal>(
            0, std::min(FocusRing::cornerRadius(target) + out, std::min(line.width(), line.height()) / 2));
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.strokePath(roundedRectPath(line, radius),
                           QPen(FocusRing::color(Env::palette(target).accent()), FocusRing::width));
        // Inside a control filled with the accent (a primary button) the ring
        // alone would vanish: a white line within it keeps it seen.
        if (inside) {
            const QRectF within = line.adjusted(FocusRing::width, FocusRing::width, -FocusRing::width, -FocusRing::width);
            painter.strokePath(roundedRectPath(within, std::max<qreal>(0, radius - FocusRing::width)),
                               QPen(QColor(255, 255, 255, 200), 1));
        }
    }
};

QPointer<RingFrame>& ring()
{
    static QPointer<RingFrame> frame;
    return frame;
}

void follow(QWidget* now)
{
    QPointer<RingFrame>& frame = ring();
    if (now && FocusRing::isMarked(now) && now->parentWidget()) {
        if (!frame)
            frame = new RingFrame;
        frame->setWidget(now);
        frame->unmaskInside();
        frame->update();
    } else if (frame) {
        frame->setWidget(nullptr);
    }
}

// The ring marks where the keyboard is working: focus that a click or the
// window's activation put somewhere shows none, as it would startle.
bool showsRing(Qt::FocusReason reason)
{
    return reason != Qt::MouseFocusReason && reason != Qt::ActiveWindowFocusReason;
}

// The first text entry of `window`'s focus chain that can take the focus.
QWidget* firstTextEntry(QWidget* window)
{
    for (QWidget* w = window->nextInFocusChain(); w && w != window; w = w->nextInFocusChain())
        if (w->testAttribute(Qt::WA_InputMethodEnabled) && (w->focusPolicy() & Qt::TabFocus) && w->isVisible()
            && w->isEnabled() && w->window() == window)
            return w;
    return nullptr;
}

// Whether `widget` is on a sheet: a card of its own window, or one presented
// over the window it is in.
bool inSheet(const QWidget* widget)
{
    for (const QWidget* w = widget; w; w = w->parentWidget())
        if (qobject_cast<const detail::Card*>(w))
            return true;
    return false;
}

bool& lastInputByMouse()
{
    static bool mouse = false;
    return mouse;
}

class FocusWatch : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonRelease) {
            lastInputByMouse() = true;
        } else if (event->type() == QEvent::KeyPress) {
            lastInputByMouse() = false;
        } else if (event->type() == QEvent::FocusIn && watched->isWidgetType()) {
            auto* widget = static_cast<QWidget*>(watched);
            const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
            follow(showsRing(reason) ? widget : nullptr);
            // A window becoming active puts the keyboard in its first text
            // entry, as before painted controls took Tab focus; not in a button.
            // A sheet keeps its own focus rules (the scrim moves the focus into it).
            if (reason == Qt::ActiveWindowFocusReason && FocusRing::isMarked(widget) && !inSheet(widget)) {
                if (QWidget* entry = firstTextEntry(widget->window())) {
                    QMetaObject::invokeMethod(entry, [entry = QPointer<QWidget>(entry), widget = QPointer<QWidget>(widget)] {
                        if (entry && widget && widget->hasFocus())
                            entry->setFocus(Qt::ActiveWindowFocusReason);
                    }, Qt::QueuedConnection);
                }
            }
        } else if (event->type() == QEvent::FocusOut && watched == FocusRing::ringed()) {
            follow(nullptr);
        }
        return false;
    }
};

// Where the keyboard was before the focused widget: a control disabled while
// it holds the focus (a button busy with its request) hands the focus back
// there, not to whatever follows it in the window's chain.
QPointer<QWidget>& focusBefore()
{
    static QPointer<QWidget> before;
    return before;
}

bool canTakeFocusBack(const QWidget* widget, const QWidget* from)
{
    return widget && widget != from && widget->isVisible() && widget->isEnabled() && widget->focusPolicy() != Qt::NoFocus
           && widget->window() == from->window();
}

void followFocusChange(QWidget* old, QWidget* now)
{
    QPointer<QWidget>& before = focusBefore();
    if (old && !old->isEnabled() && canTakeFocusBack(before, old) && before != now) {
        const QPointer<QWidget> back = before;
        before = nullptr;
        back->setFocus(Qt::OtherFocusReason);
        return;
    }
    if (old)
        before = old;
}

void watchFocus()
{
    static const bool watching = [] {
        auto* watch = new FocusWatch(qApp);
        qApp->installEventFilter(watch);
        QObject::connect(qApp, &QApplication::focusChanged, watch, &followFocusChange);
        return true;
    }();
    (void)watching;
}

// Turns the keys that press a control into one call.
class PressFilter : public QObject {
public:
    PressFilter(QWidget* widget, QList<QKeyCombination> keys, std::function<void()> press)
        : QObject(widget), m_keys(std::move(keys)), m_press(std::move(press))
    {
        widget->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress || watched != parent())
            return false;
        auto* key = static_cast<QKeyEvent*>(event);
        // Enter on the keypad counts as Return.
        const QKeyCombination pressed(key->modifiers() & ~Qt::KeypadModifier, Qt::Key(key->key()));
        if (!m_keys.contains(pressed))
            return false;
        if (!key->isAutoRepeat() && static_cast<QWidget*>(watched)->isEnabled())
            m_press();
        return true;
    }

private:
    QList<QKeyCombination> m_keys;
    std::function<void()> m_press;
};

} // namespace

void FocusRing::mark(QWidget* widget, qreal cornerRadius)
{
    widget->setProperty(kRingRadius, cornerRadius);
    watchFocus();
    if (FocusRing::ringed() == widget)
        follow(widget);
}

void FocusRing::markInside(QWidget* widget, qreal cornerRadius)
{
    widget->setProperty(kRingInside, true);
    mark(widget, cornerRadius);
}

bool FocusRing::isMarked(const QWidget* widget)
{
    return widget && widget->property(kRingRadius).isValid();
}

qreal FocusRing::cornerRadius(const QWidget* widget)
{
    return widget->property(kRingRadius).toReal();
}

QWidget* FocusRing::ringed()
{
    const QPointer<RingFrame>& frame = ring();
    return frame && !frame->isHidden() ? frame->widget() : nullptr;
}

Qt::FocusReason FocusRing::inputReason()
{
    watchFocus();
    return lastInputByMouse() ? Qt::MouseFocusReason : Qt::TabFocusReason;
}

QColor FocusRing::color(const QColor& accent)
{
    QColor c = accent;
    c.setAlphaF(0.75f);
    return c;
}

void keyboardButton(QAbstractButton* button, const QString& name, qreal cornerRadius)
{
    button->setFocusPolicy(Qt::TabFocus);
    button->setAccessibleName(name);
    FocusRing::mark(button, cornerRadius);
    // Space is the button's own key; Return and Enter press it too.
    new PressFilter(button, {QKeyCombination(Qt::Key_Return), QKeyCombination(Qt::Key_Enter)},
                    [button] {
                        if (!button->property(kReturnInert).toBool())
                            button->click();
                    });
}

void setReturnPresses(QAbstractButton* button, bool presses)
{
    button->setProperty(kReturnInert, !presses);
}

void pressKeys(QWidget* widget, const QList<QKeyCombination>& keys, std::function<void()> press)
{
    new PressFilter(widget, keys, std::move(press));
}

void cycleFocusWithin(QWidget* container, bool next)
{
    QList<QWidget*> stops;
    for (QWidget* w = container->nextInFocusChain(); w && w != container; w = w->nextInFocusChain())
        if (container->isAncestorOf(w) && (w->focusPolicy() & Qt::TabFocus) && w->isVisibleTo(container)
            && w->isEnabled() && !w->focusProxy())
            stops.append(w);
    if (stops.isEmpty())
        return;
    const qsizetype at = stops.indexOf(QApplication::focusWidget());
    qsizetype to = 0;
    if (at < 0)
        to = next ? 0 : stops.size() - 1;
    else
        to = (at + (next ? 1 : stops.size() - 1)) % stops.size();
    QWidget* stop = stops[to];
    // A control scrolled out of sight comes into view, whichever way the keys
    // came, before it takes them (and its ring).
    for (QWidget* w = stop->parentWidget(); w && w != container; w = w->parentWidget())
        if (auto* area = qobject_cast<QScrollArea*>(w))
            area->ensureWidgetVisible(stop);
    stop->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
}

} // namespace VLDesign

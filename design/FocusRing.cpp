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

#include <cmath>

namespace VLDesign {

namespace {

constexpr const char* kRingRadius = "velmoFocusRingRadius";
constexpr const char* kReturnInert = "velmoReturnInert";
constexpr const char* kRingInside = "velmoFocusRingInside";

} // namespace

// A control flush with the edge of a tight row would have its ring cut off.
bool FocusRing::drawsInside(const QWidget* target)
{
    if (target->property(kRingInside).toBool())
        return true;
    const int margin = int(std::ceil(FocusRing::width)) + 1;
    QRect around = target->geometry().adjusted(-margin, -margin, margin, margin);
    for (const QWidget* w = target->parentWidget(); w; w = w->parentWidget()) {
        if (!w->rect().contains(around))
            return true;
        if (w->isWindow())
            break;
        around.translate(w->pos());
    }
    return false;
}

namespace {

// A QFocusFrame, so that it sits outside the widget's own paint area and
// stays out of the accessibility tree.
class RingFrame : public QFocusFrame {
public:
    RingFrame() { setAttribute(Qt::WA_NoSystemBackground); }
    // The frame lies under the widget and its mask keeps only its margin
    // round it; a ring drawn inside the widget needs the whole frame, on top.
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
        const QRectF shape = QRectF(target->geometry()).translated(-QPointF(pos()));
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

} // namespace VLDesign

#include "design/FocusRing.h"

#include "design/EnvironmentValues.h"
#include "design/RoundedRect.h"
#include "design/detail/SheetParts.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>

#include <algorithm>
#include <cmath>

namespace VLDesign {

namespace {

constexpr const char* kRingRadius = "velmoFocusRingRadius";
constexpr const char* kReturnInert = "velmoReturnInert";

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

// The child of type T of `parent`. These helpers carry no meta-object of
// their own, so qobject_cast (and findChild) cannot tell them apart.
template <typename T>
T* childOf(const QObject* parent)
{
    for (QObject* child : parent->children())
        if (auto* found = dynamic_cast<T*>(child))
            return found;
    return nullptr;
}

// One per marked control: it repaints the control as the focus comes and
// goes, and hears the clicks that put the ring away.
class RingWatch : public QObject {
public:
    explicit RingWatch(QWidget* control) : QObject(control) { control->installEventFilter(this); }

    static RingWatch* of(const QWidget* control)
    {
        return control ? childOf<RingWatch>(control) : nullptr;
    }
    void setDrawnBy(QWidget* drawnBy) { m_drawnBy = drawnBy; }
    QWidget* drawnBy() const { return m_drawnBy; }
    void repaint()
    {
        static_cast<QWidget*>(parent())->update();
        if (m_drawnBy)
            m_drawnBy->update();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* control = static_cast<QWidget*>(watched);
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
            mouseTakesOver(control->window());
            break;
        case QEvent::FocusIn: {
            const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
            if (reason == Qt::MouseFocusReason)
                mouseTakesOver(control->window());
            repaint();
            // A window becoming active puts the keyboard in its first text
            // entry, as before painted controls took Tab focus; not in a
            // button. A sheet keeps its own focus rules (the scrim moves the
            // focus into it).
            if (reason == Qt::ActiveWindowFocusReason && !inSheet(control)) {
                if (QWidget* entry = firstTextEntry(control->window())) {
                    QMetaObject::invokeMethod(entry, [entry = QPointer<QWidget>(entry), control = QPointer<QWidget>(control)] {
                        if (entry && control && control->hasFocus())
                            entry->setFocus(Qt::ActiveWindowFocusReason);
                    }, Qt::QueuedConnection);
                }
            }
            break;
        }
        case QEvent::FocusOut:
            repaint();
            break;
        default:
            break;
        }
        return false;
    }

private:
    static void mouseTakesOver(QWidget* window);

    QPointer<QWidget> m_drawnBy;
};

// The trader went back to the mouse in `window`: no ring there until the
// keys move the focus again.
void RingWatch::mouseTakesOver(QWidget* window)
{
    if (!window->testAttribute(Qt::WA_KeyboardFocusChange))
        return;
    window->setAttribute(Qt::WA_KeyboardFocusChange, false);
    if (QWidget* focus = QApplication::focusWidget(); focus && focus->window() == window)
        if (RingWatch* watch = of(focus))
            watch->repaint();
}

// The ring of a control covered by its own children, drawn above them.
class CoverRing : public QWidget {
public:
    explicit CoverRing(QWidget* control) : QWidget(control), m_control(control)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
        control->installEventFilter(this);
        setGeometry(control->rect());
        raise();
        show();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_control) {
            if (event->type() == QEvent::Resize)
                setGeometry(m_control->rect());
            else if (event->type() == QEvent::ChildAdded)
                raise();
        }
        return false;
    }
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        FocusRing::paint(painter, m_control);
    }

private:
    QWidget* m_control;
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

void followFocusChanges()
{
    static const bool following = [] {
        QObject::connect(qApp, &QApplication::focusChanged, qApp, &followFocusChange);
        return true;
    }();
    (void)following;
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

void FocusRing::mark(QWidget* widget, qreal cornerRadius, QWidget* drawnBy)
{
    RingWatch* watch = RingWatch::of(widget);
    if (!watch)
        watch = new RingWatch(widget);
    watch->setDrawnBy(drawnBy);
    widget->setProperty(kRingRadius, cornerRadius);
    followFocusChanges();
    watch->repaint();
}

void FocusRing::markCovered(QWidget* widget, qreal cornerRadius)
{
    mark(widget, cornerRadius);
    if (!childOf<CoverRing>(widget))
        new CoverRing(widget);
}

bool FocusRing::isMarked(const QWidget* widget)
{
    return widget && widget->property(kRingRadius).isValid();
}

qreal FocusRing::cornerRadius(const QWidget* widget)
{
    return widget->property(kRingRadius).toReal();
}

QWidget* FocusRing::drawer(QWidget* widget)
{
    const RingWatch* watch = RingWatch::of(widget);
    return watch && watch->drawnBy() ? watch->drawnBy() : widget;
}

bool FocusRing::shows(const QWidget* widget)
{
    return widget->hasFocus() && widget->window()->testAttribute(Qt::WA_KeyboardFocusChange) && isMarked(widget);
}

void FocusRing::focusByKeys(QWidget* widget)
{
    widget->window()->setAttribute(Qt::WA_KeyboardFocusChange);
    widget->setFocus(Qt::TabFocusReason);
    if (RingWatch* watch = RingWatch::of(widget))
        watch->repaint();
}

QWidget* FocusRing::ringed()
{
    QWidget* focus = QApplication::focusWidget();
    return focus && shows(focus) ? focus : nullptr;
}

void FocusRing::paint(QPainter& painter, const QWidget* widget, bool onFill)
{
    paint(painter, widget, QRectF(widget->rect()), cornerRadius(widget), onFill);
}

void FocusRing::paint(QPainter& painter, const QWidget* widget, const QRectF& box, qreal radius, bool onFill)
{
    if (!shows(widget))
        return;
    const qreal half = width / 2;
    const QRectF line = box.adjusted(half, half, -half, -half);
    const qreal r = std::clamp<qreal>(radius - half, 0, std::min(line.width(), line.height()) / 2);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(color(Env::palette(widget).accent()), width));
    painter.drawPath(roundedRectPath(line, r));
    if (onFill) {
        const QRectF within = line.adjusted(width, width, -width, -width);
        painter.setPen(QPen(QColor(255, 255, 255, 200), 1));
        painter.drawPath(roundedRectPath(within, std::max<qreal>(0, r - width)));
    }
    painter.restore();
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

/*
 * Gives segmented controls their keys and screen-reader reading. A painted control gets a key
 * filter that maps keys through segmentAfterKey(), plus painted accessible items built from its
 * segments callback. A tab strip shares one TabStrip, which each tab finds through a dynamic
 * property. A process-wide accessibility factory reads that property to give tabs a TabAccessible,
 * and each tab's own filter clicks the neighbouring tab and moves focus.
 */
#include "design/SegmentKeys.h"

#include "design/FocusRing.h"
#include "design/PaintedAccessible.h"

#include <QAbstractButton>
#include <QAccessibleWidget>
#include <QKeyEvent>
#include <QPointer>

namespace VLDesign {

namespace {

// Dynamic property on every tab of a strip that points back to its TabStrip; stripOf() reads it.
constexpr const char* kTabStrip = "velmoTabStrip";

// Turns the arrows, Home and End on the watched widget into a segment index.
class SegmentKeyFilter : public QObject {
public:
    SegmentKeyFilter(QWidget* watched, std::function<int()> current, std::function<int()> count,
                     std::function<void(int)> choose)
        : QObject(watched), m_current(std::move(current)), m_count(std::move(count)), m_choose(std::move(choose))
    {
        watched->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Only key presses on the widget it was made for are handled; returning false lets every
        // other event through.
        if (event->type() != QEvent::KeyPress || watched != parent())
            return false;
        auto* key = static_cast<QKeyEvent*>(event);
        // The keypad modifier alone is allowed, so keypad arrows work; with Shift, Ctrl or Alt
        // held, the key goes on to other handlers.
        if ((key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
            return false;
        const int current = m_current();
        const int next = segmentAfterKey(key->key(), current, m_count());
        if (next < 0)
            return false;
        // A handled key is consumed even when nothing changes, e.g. Home on the first segment or a
        // press on a disabled widget, so the press stops here.
        if (next != current && static_cast<QWidget*>(watched)->isEnabled())
            m_choose(next);
        return true;
    }

private:
    std::function<int()> m_current;
    std::function<int()> m_count;
    std::function<void(int)> m_choose;
};

// What a strip's tabs share: the tabs and which is selected.
class TabStrip : public QObject {
public:
    TabStrip(QObject* parent, QList<QPointer<QAbstractButton>> tabs, std::function<int()> selected,
             QAccessible::Role role)
        : QObject(parent), tabs(std::move(tabs)), selected(std::move(selected)), role(role)
    {
    }
    int indexOf(const QObject* tab) const
    {
        for (int i = 0; i < tabs.size(); ++i)
            if (tabs[i] == tab)
                return i;
        return -1;
    }
    QList<QPointer<QAbstractButton>> tabs;
    std::function<int()> selected;
    QAccessible::Role role;
};

TabStrip* stripOf(const QObject* tab)
{
    // dynamic_cast gives null when the property is missing or holds some other object.
    return tab ? dynamic_cast<TabStrip*>(tab->property(kTabStrip).value<QObject*>()) : nullptr;
}

class TabAccessible : public QAccessibleWidget {
public:
    TabAccessible(QAbstractButton* tab, QAccessible::Role role) : QAccessibleWidget(tab, role) {}
    QAbstractButton* tab() const { return static_cast<QAbstractButton*>(widget()); }
    QString text(QAccessible::Text t) const override
    {
        const QString text = QAccessibleWidget::text(t);
        // An explicit accessible name wins; otherwise the button's text reads as the tab's name.
        return t == QAccessible::Name && text.isEmpty() ? tab()->text() : text;
    }
    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        const TabStrip* strip = stripOf(tab());
        const bool selected = strip && strip->selected() == strip->indexOf(tab());
        state.checkable = true;
        state.checked = selected;
        // Both roles report checked; only page tabs also report selectable and selected.
        if (role() == QAccessible::PageTab) {
            state.selectable = true;
            state.selected = selected;
        }
        return state;
    }
    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& name) override
    {
        if (name == pressAction() && tab()->isEnabled())
            tab()->click();
    }
};

QAccessibleInterface* tabAccessible(const QString&, QObject* object)
{
    auto* tab = qobject_cast<QAbstractButton*>(object);
    const TabStrip* strip = tab ? stripOf(tab) : nullptr;
    // Returning null for anything that is not a strip's tab lets Qt fall back to its other
    // factories.
    return strip ? new TabAccessible(tab, strip->role) : nullptr;
}

} // namespace

int segmentAfterKey(int key, int current, int count)
{
    if (count <= 0)
        return -1;
    // An out-of-range current counts as none chosen. With count 4: Left from 2 gives 1, Left from
    // 0 stays 0, Right from -1 gives 0, and Left from 7 gives 3.
    const bool none = current < 0 || current >= count;
    switch (key) {
    case Qt::Key_Left:
    case Qt::Key_Up:
        return none ? count - 1 : std::max(current - 1, 0);
    case Qt::Key_Right:
    case Qt::Key_Down:
        return none ? 0 : std::min(current + 1, count - 1);
    case Qt::Key_Home:
        return 0;
    case Qt::Key_End:
        return count - 1;
    default:
        return -1;
    }
}

void keyboardSegments(QWidget* control, QAccessible::Role groupRole, QAccessible::Role segmentRole, qreal ringRadius,
                      std::function<QList<Segment>()> segments, std::function<void(int)> choose)
{
    control->setFocusPolicy(Qt::TabFocus);
    FocusRing::mark(control, ringRadius);
    // Read afresh from segments() on each key press; the first chosen segment wins, and the result
    // is -1 when none is chosen.
    const auto current = [segments] {
        const QList<Segment> list = segments();
        for (int i = 0; i < list.size(); ++i)
            if (list[i].chosen)
                return i;
        return -1;
    };
    new SegmentKeyFilter(control, current, [segments] { return int(segments().size()); }, choose);
    // Each item's press action calls choose with the index captured when the list was built.
    exposePaintedItems(control, groupRole, [segments, segmentRole, choose] {
        QList<PaintedItem> items;
        const QList<Segment> list = segments();
        for (int i = 0; i < list.size(); ++i)
            items.append(PaintedItem::choice(segmentRole, list[i].name, list[i].rect.toAlignedRect(), list[i].chosen,
                                             [choose, i] { choose(i); }));
        return items;
    });
}

void keyboardTabs(const QList<QAbstractButton*>& tabs, std::function<int()> selected, QAccessible::Role role)
{
    if (tabs.isEmpty())
        return;
    // The static's initialiser runs only once, so the factory is installed once per process, on
    // the first strip.
    static const bool installed = (QAccessible::installFactory(&tabAccessible), true);
    (void)installed;
    QList<QPointer<QAbstractButton>> held;
    for (QAbstractButton* tab : tabs)
        held.append(tab);
    // The first tab owns the strip, so the strip is deleted with that tab; the lambdas below hold
    // it through a QPointer that then reads null.
    auto* strip = new TabStrip(tabs.front(), held, selected, role);
    for (QAbstractButton* tab : tabs) {
        tab->setProperty(kTabStrip, QVariant::fromValue(static_cast<QObject*>(strip)));
        // Its title may already have made it a plain button to assistive
        // technology; that reading gives way to the tab's.
        if (QAccessibleInterface* made = QAccessible::queryAccessibleInterface(tab); made && !dynamic_cast<TabAccessible*>(made))
            QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
        // A page tab fills its bar from top to bottom: a square ring.
        FocusRing::mark(tab, role == QAccessible::PageTab ? 0 : 4);
        QPointer<TabStrip> shared(strip);
        new SegmentKeyFilter(
            tab, [shared, tab] { return shared ? shared->indexOf(tab) : -1; },
            [shared] { return shared ? int(shared->tabs.size()) : 0; },
            [shared](int index) {
                // An index out of range, or a tab already deleted, clicks nothing.
                if (!shared || !shared->tabs.value(index))
                    return;
                QPointer<QAbstractButton> next = shared->tabs.value(index);
                next->click();
                // The click may rebuild the strip; the focus follows only a tab still there.
                if (next && next->isVisible())
                    next->setFocus(Qt::TabFocusReason);
            });
    }
    syncTabStops(tabs, selected());
}

void syncTabStops(const QList<QAbstractButton*>& tabs, int selected)
{
    // Example with 3 tabs: selected 1 makes tab 1 the only TabFocus stop; selected 5 or -1 falls
    // back to tab 0.
    const int stop = selected >= 0 && selected < tabs.size() ? selected : 0;
    for (int i = 0; i < tabs.size(); ++i)
        tabs[i]->setFocusPolicy(i == stop ? Qt::TabFocus : Qt::NoFocus);
}

} // namespace VLDesign

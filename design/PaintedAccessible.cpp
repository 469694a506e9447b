/*
 * Lets a widget that paints its own items expose them to assistive technology. exposePaintedItems
 * stores the caller's item function on the view in an ItemSource and installs, once, a factory
 * that gives such views a ViewAccessible. The view interface calls that function at each query and
 * hands out one ItemAccessible per index path, cached and registered until the view's interface is
 * destroyed. Each item interface looks its item up again by path on every call, so it reports
 * invalid once the path leads nowhere. Spoken lines use the same hookup with an empty item list
 * and raise Alert events when shown or given new text.
 */
#include "design/PaintedAccessible.h"

#include <QAccessibleWidget>
#include <QEvent>
#include <QHash>
#include <QPointer>
#include <QWidget>

namespace VLDesign {

namespace {

// Name of the dynamic property through which the factory and every lookup find a view's
// ItemSource.
constexpr const char* kSource = "velmoPaintedItems";

// Holds a view's item list; a child of the view, so it goes with it.
class ItemSource : public QObject {
public:
    ItemSource(QWidget* view, QAccessible::Role role, std::function<QList<PaintedItem>()> items)
        : QObject(view), role(role), items(std::move(items))
    {
    }
    QAccessible::Role role;
    std::function<QList<PaintedItem>()> items;
    // Optional; when set, the view's Value text comes from it instead of the widget's own.
    std::function<QString()> value;
};

// Null when the view is null, has no such property, or the property holds some other kind of
// object.
ItemSource* sourceOf(const QObject* view)
{
    return view ? dynamic_cast<ItemSource*>(view->property(kSource).value<QObject*>()) : nullptr;
}

// The item at `path` now, if there still is one.
std::optional<PaintedItem> itemAt(const QWidget* view, const QList<int>& path)
{
    const ItemSource* source = sourceOf(view);
    // An empty path names the view itself, not an item.
    if (!source || path.isEmpty())
        return std::nullopt;
    QList<PaintedItem> level = source->items();
    PaintedItem found;
    // One level per index, e.g. {1,0} takes the second top-level item, then its first child; an
    // index out of range at any level gives nothing.
    for (const int index : path) {
        if (index < 0 || index >= level.size())
            return std::nullopt;
        found = level[index];
        level = found.children;
    }
    return found;
}

// One painted item, named by its index path from the view; it keeps no item data, so every answer
// re-reads the current list.
class ItemAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    ItemAccessible(QWidget* view, QList<int> path);

    bool isValid() const override;
    // Painted items have no QObject of their own; the registry keeps them by id.
    QObject* object() const override { return nullptr; }
    QWindow* window() const override;
    QAccessibleInterface* childAt(int x, int y) const override;
    QAccessibleInterface* parent() const override;
    QAccessibleInterface* child(int index) const override;
    int childCount() const override;
    int indexOfChild(const QAccessibleInterface* child) const override;
    QString text(QAccessible::Text t) const override;
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override;
    QAccessible::Role role() const override;
    QAccessible::State state() const override;
    void* interface_cast(QAccessible::InterfaceType type) override
    {
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
    }
    QStringList actionNames() const override;
    void doAction(const QString& name) override;
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

    const QList<int>& path() const { return m_path; }

private:
    std::optional<PaintedItem> item() const;

    // Guarded so that once the view is deleted, item() gives nothing and the interface reports
    // invalid.
    QPointer<QWidget> m_view;
    QList<int> m_path;
};

// The view's interface, made by the factory; it owns the ids of the item interfaces it registered
// and deletes them with itself.
class ViewAccessible : public QAccessibleWidget {
public:
    ViewAccessible(QWidget* view, QAccessible::Role role) : QAccessibleWidget(view, role) {}
    ~ViewAccessible() override
    {
        for (const QAccessible::Id id : std::as_const(m_items))
            QAccessible::deleteAccessibleInterface(id);
    }

    QList<PaintedItem> items() const
    {
        const ItemSource* source = sourceOf(widget());
        return source ? source->items() : QList<PaintedItem>();
    }
    // One child per top-level item; deeper items are children of their item interfaces.
    int childCount() const override { return int(items().size()); }
    QString text(QAccessible::Text t) const override
    {
        const ItemSource* source = sourceOf(widget());
        // Without a value function, Value falls back to the widget's own text, as every other text
        // does.
        if (t == QAccessible::Value && source && source->value)
            return source->value();
        return QAccessibleWidget::text(t);
    }
    QAccessibleInterface* child(int index) const override
    {
        return index >= 0 && index < childCount() ? item({index}) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        // Only cached interfaces can match; a match counts only when its path has one index, which
        // is its position, e.g. {2} gives 2 while {2,0} gives -1.
        for (auto it = m_items.cbegin(); it != m_items.cend(); ++it)
            if (QAccessible::accessibleInterface(it.value()) == child)
                return static_cast<const ItemAccessible*>(child)->path().size() == 1
                           ? static_cast<const ItemAccessible*>(child)->path().first()
                           : -1;
        return -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override
    {
        // The point comes in screen coordinates and item rects are in the view's; only top-level
        // items are hit-tested here, deeper ones by their item's childAt.
        const QPoint at = widget()->mapFromGlobal(QPoint(x, y));
        const QList<PaintedItem> list = items();
        for (int i = 0; i < list.size(); ++i)
            if (list[i].rect.contains(at))
                return item({i});
        return nullptr;
    }

    // One interface per path, made on first use and kept until the view goes.
    QAccessibleInterface* item(const QList<int>& path) const
    {
        // Cache key per path, e.g. {0,2} becomes "0/2/"; the separator keeps {1,2} and {12} apart.
        QString key;
        for (const int index : path)
            key += QString::number(index) + QLatin1Char('/');
        if (const auto found = m_items.constFind(key); found != m_items.cend())
            return QAccessible::accessibleInterface(found.value());
        // Registered under an id that the destructor deletes; m_items is mutable because this
        // const lookup fills the cache.
        auto* made = new ItemAccessible(widget(), path);
        m_items.insert(key, QAccessible::registerAccessibleInterface(made));
        return made;
    }

private:
    mutable QHash<QString, QAccessible::Id> m_items;
};

ItemAccessible::ItemAccessible(QWidget* view, QList<int> path) : m_view(view), m_path(std::move(path))
{
}

std::optional<PaintedItem> ItemAccessible::item() const
{
    return m_view ? itemAt(m_view, m_path) : std::nullopt;
}

ViewAccessible* viewInterface(QWidget* view)
{
    // The view's interface as the factory made it; null when the view is gone or its interface is
    // not a ViewAccessible.
    return view ? dynamic_cast<ViewAccessible*>(QAccessible::queryAccessibleInterface(view)) : nullptr;
}

// Valid only while the path still leads to an item in the current list.
bool ItemAccessible::isValid() const { return item().has_value(); }

QWindow* ItemAccessible::window() const
{
    return m_view && m_view->window() ? m_view->window()->windowHandle() : nullptr;
}

QAccessibleInterface* ItemAccessible::parent() const
{
    ViewAccessible* view = viewInterface(m_view);
    // A top-level item's parent is the view itself; deeper, e.g. path {1,3} has the item at {1} as
    // its parent.
    if (!view || m_path.size() <= 1)
        return view;
    return view->item(m_path.first(m_path.size() - 1));
}

int ItemAccessible::childCount() const
{
    const std::optional<PaintedItem> found = item();
    return found ? int(found->children.size()) : 0;
}

QAccessibleInterface* ItemAccessible::child(int index) const
{
    ViewAccessible* view = viewInterface(m_view);
    if (!view || index < 0 || index >= childCount())
        return nullptr;
    // E.g. child 3 of the item at {1} is the cached interface for {1,3}.
    return view->item(m_path + QList<int>{index});
}

int ItemAccessible::indexOfChild(const QAccessibleInterface* child) const
{
    // A pointer comparison works because view->item returns the same cached interface for a path
    // each time.
    for (int i = 0; i < childCount(); ++i)
        if (this->child(i) == child)
            return i;
    return -1;
}

QAccessibleInterface* ItemAccessible::childAt(int x, int y) const
{
    // Child rects from rect() are global, matching the screen point passed in.
    for (int i = 0; i < childCount(); ++i)
        if (QAccessibleInterface* c = child(i); c && c->rect().contains(x, y))
            return c;
    return nullptr;
}

QString ItemAccessible::text(QAccessible::Text t) const
{
    const std::optional<PaintedItem> found = item();
    if (!found)
        return {};
    switch (t) {
    // Only the name and value are exposed; every other text is empty.
    case QAccessible::Name:
        return found->name;
    case QAccessible::Value:
        return found->value;
    default:
        return {};
    }
}

QRect ItemAccessible::rect() const
{
    const std::optional<PaintedItem> found = item();
    if (!found || !m_view)
        return {};
    // Only the corner is mapped to screen coordinates; the size stays as given.
    return QRect(m_view->mapToGlobal(found->rect.topLeft()), found->rect.size());
}

QAccessible::Role ItemAccessible::role() const
{
    const std::optional<PaintedItem> found = item();
    return found ? found->role : QAccessible::NoRole;
}

QAccessible::State ItemAccessible::state() const
{
    QAccessible::State state;
    const std::optional<PaintedItem> found = item();
    // A vanished item or view reports nothing but invalid.
    if (!found || !m_view) {
        state.invalid = true;
        return state;
    }
    state.invisible = !m_view->isVisible();
    // A row is selected while current, and focused only if the view also has the focus.
    if (found->role == QAccessible::Row) {
        state.selectable = true;
        state.focusable = true;
        state.selected = found->current;
        state.focused = found->current && m_view->hasFocus();
    } else if (found->checkable) {
        // The chosen one is where the keyboard is while the group has the focus.
        state.checkable = true;
        state.checked = found->current;
        state.focusable = true;
        state.focused = found->current && m_view->hasFocus();
        // Page tabs also report selection, matching their checked state.
        if (found->role == QAccessible::PageTab) {
            state.selectable = true;
            state.selected = found->current;
        }
    }
    return state;
}

QStringList ItemAccessible::actionNames() const
{
    const std::optional<PaintedItem> found = item();
    // Only items with a press function offer Qt's standard press action.
    return found && found->press ? QStringList{pressAction()} : QStringList();
}

void ItemAccessible::doAction(const QString& name)
{
    const std::optional<PaintedItem> found = item();
    // Reads the item afresh so the press reaches what is listed now; any other action name is
    // ignored.
    if (found && found->press && name == pressAction())
        found->press();
}

// Tells assistive technology that `line` has something to say.
void alert(QWidget* line)
{
    // Nothing is announced while no assistive technology listens or the line has no name, that is,
    // no text yet.
    if (!QAccessible::isActive() || line->accessibleName().isEmpty())
        return;
    QAccessibleEvent said(line, QAccessible::Alert);
    QAccessible::updateAccessibility(&said);
}

// Speaks a line as it comes on screen; a child of the line.
class LineShown : public QObject {
public:
    explicit LineShown(QWidget* line) : QObject(line) { line->installEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show)
            alert(static_cast<QWidget*>(watched));
        // Never consumes the event; the line still shows as usual.
        return false;
    }
};

QAccessibleInterface* paintedViewAccessible(const QString&, QObject* object)
{
    // Only widgets carrying an ItemSource get a ViewAccessible; returning null leaves every other
    // object to Qt's other factories.
    if (!object || !object->isWidgetType())
        return nullptr;
    const ItemSource* source = sourceOf(object);
    return source ? new ViewAccessible(static_cast<QWidget*>(object), source->role) : nullptr;
}

} // namespace

void exposePaintedItems(QWidget* view, QAccessible::Role role, std::function<QList<PaintedItem>()> items)
{
    // The static initialiser installs the factory on the first call only, however many views are
    // exposed.
    static const bool installed = (QAccessible::installFactory(&paintedViewAccessible), true);
    (void)installed;
    // The ItemSource is a child of the view, so it lives as long as the view; the property only
    // points at it.
    view->setProperty(kSource, QVariant::fromValue(static_cast<QObject*>(new ItemSource(view, role, std::move(items)))));
}

void exposePaintedValue(QWidget* view, std::function<QString()> value)
{
    // Does nothing unless exposePaintedItems ran for this view first.
    if (ItemSource* source = sourceOf(view))
        source->value = std::move(value);
}

void paintedItemsChanged(QWidget* view)
{
    if (!QAccessible::isActive())
        return;
    // ObjectReorder makes assistive technology fetch the children again; skipped when nothing
    // listens.
    QAccessibleEvent changed(view, QAccessible::ObjectReorder);
    QAccessible::updateAccessibility(&changed);
}

void exposeSpokenLine(QWidget* line, QAccessible::Role role)
{
    // The empty list gives the line a view interface with `role` and no children; its accessible
    // name carries the text.
    exposePaintedItems(line, role, [] { return QList<PaintedItem>(); });
    new LineShown(line);
}

void spokenLineChanged(QWidget* line, const QString& text)
{
    line->setAccessibleName(text);
    // A hidden line is announced by its LineShown when it next appears.
    if (line->isVisible())
        alert(line);
}

} // namespace VLDesign

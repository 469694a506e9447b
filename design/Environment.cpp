/*
 * Stores each environment value as a prefixed dynamic property on the widget that set it, and
 * resolves a read by walking up parentWidget() to the first widget holding that property, falling
 * back to a process-wide table of defaults. Each write, clear or default change that alters
 * something sends the registered change event to the affected subtrees and repaints them. Setting
 * or reading a value also installs, once per application object, a filter that turns any widget's
 * reparenting into the same notification.
 */
#include "design/Environment.h"

#include <QApplication>
#include <QHash>
#include <QPointer>

namespace VLDesign {

namespace {

// The prefix keeps these apart from a widget's other dynamic properties, e.g. key "palette"
// becomes "_vl_env_palette".
QByteArray propertyName(const char* key) { return QByteArray("_vl_env_") + key; }

QHash<QByteArray, QVariant>& defaults()
{
    static QHash<QByteArray, QVariant> values;
    return values;
}

// Turns every reparenting in the application into a change event for the
// moved subtree: a widget's own ParentChange never reaches its children.
class ReparentWatcher : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::ParentChange && watched->isWidgetType())
            Environment::notifySubtree(static_cast<QWidget*>(watched));
        // Returns false so the ParentChange event still reaches the widget itself.
        return false;
    }
};

} // namespace

void Environment::watchReparenting()
{
    // One watcher per application object; tests may make a new application.
    static QPointer<ReparentWatcher> watcher;
    QCoreApplication* app = QCoreApplication::instance();
    // The QPointer becomes null when its application is destroyed, since the watcher is that
    // application's child, so a later application gets a new watcher; with no application nothing
    // is installed.
    if (watcher || !app)
        return;
    watcher = new ReparentWatcher(app);
    app->installEventFilter(watcher);
}

QEvent::Type Environment::changeEventType()
{
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

void Environment::set(QWidget* widget, const char* key, const QVariant& value)
{
    if (!widget)
        return;
    watchReparenting();
    const QByteArray name = propertyName(key);
    const QVariant old = widget->property(name.constData());
    // An equal value already set returns without notifying; an invalid old value always counts as
    // a change.
    if (old.isValid() && old == value)
        return;
    widget->setProperty(name.constData(), value);
    notifySubtree(widget);
}

void Environment::clear(QWidget* widget, const char* key)
{
    // Clearing a key not set on this very widget sends nothing, even when an ancestor holds it.
    if (!widget || !isSetOn(widget, key))
        return;
    widget->setProperty(propertyName(key).constData(), QVariant());
    notifySubtree(widget);
}

bool Environment::isSetOn(const QWidget* widget, const char* key)
{
    return widget && widget->property(propertyName(key).constData()).isValid();
}

QVariant Environment::value(const QWidget* widget, const char* key)
{
    watchReparenting();
    const QByteArray name = propertyName(key);
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        const QVariant v = w->property(name.constData());
        if (v.isValid())
            return v;
    }
    // Reaching the top with no property set falls back to the default table; a key missing there
    // too yields an invalid QVariant.
    return defaults().value(QByteArray(key));
}

void Environment::setDefault(const char* key, const QVariant& value)
{
    QVariant& slot = defaults()[QByteArray(key)];
    if (slot.isValid() && slot == value)
        return;
    slot = value;
    // A default can affect any widget, so the subtree of every top-level window is notified.
    for (QWidget* top : QApplication::topLevelWidgets())
        notifySubtree(top);
}

QVariant Environment::defaultValue(const char* key) { return defaults().value(QByteArray(key)); }

void Environment::notifySubtree(QWidget* root)
{
    if (!root)
        return;
    // A widget's refresh may add or delete widgets of the subtree.
    QList<QPointer<QWidget>> subtree{root};
    // The child list is taken before any event is sent, so widgets created by a handler are not
    // visited in this pass.
    for (QWidget* child : root->findChildren<QWidget*>())
        subtree.append(child);
    for (const QPointer<QWidget>& widget : subtree) {
        if (!widget)
            continue;
        QEvent event(changeEventType());
        QCoreApplication::sendEvent(widget, &event);
        // Re-checked because the widget's own handler may have deleted it.
        if (widget)
            widget->update();
    }
}

} // namespace VLDesign

#include "design/Environment.h"

#include <QApplication>
#include <QHash>

namespace VLDesign {

namespace {

QByteArray propertyName(const char* key) { return QByteArray("_vl_env_") + key; }

QHash<QByteArray, QVariant>& defaults()
{
    static QHash<QByteArray, QVariant> values;
    return values;
}

} // namespace

QEvent::Type Environment::changeEventType()
{
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

void Environment::set(QWidget* widget, const char* key, const QVariant& value)
{
    if (!widget)
        return;
    const QByteArray name = propertyName(key);
    const QVariant old = widget->property(name.constData());
    if (old.isValid() && old == value)
        return;
    widget->setProperty(name.constData(), value);
    notifySubtree(widget);
}

void Environment::clear(QWidget* widget, const char* key)
{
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
    const QByteArray name = propertyName(key);
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        const QVariant v = w->property(name.constData());
        if (v.isValid())
            return v;
    }
    return defaults().value(QByteArray(key));
}

void Environment::setDefault(const char* key, const QVariant& value)
{
    QVariant& slot = defaults()[QByteArray(key)];
    if (slot.isValid() && slot == value)
        return;
    slot = value;
    for (QWidget* top : QApplication::topLevelWidgets())
        notifySubtree(top);
}

QVariant Environment::defaultValue(const char* key) { return defaults().value(QByteArray(key)); }

void Environment::notifySubtree(QWidget* root)
{
    QEvent event(changeEventType());
    QCoreApplication::sendEvent(root, &event);
    root->update();
    for (QWidget* child : root->findChildren<QWidget*>()) {
        QCoreApplication::sendEvent(child, &event);
        child->update();
    }
}

} // namespace VLDesign

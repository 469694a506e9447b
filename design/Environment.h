#pragma once
// Values a container hands down to every widget inside it (the palette, the
// in-sheet flag, the snapshot flag): a widget reads the nearest value set on
// itself or an ancestor, else the app-wide default.
//
// The refresh rule, the same for every control: a widget that derives state
// from these values (sizes, label colours, visibility) recomputes it in its
// constructor and whenever Environment::isChange(event) holds. That event
// reaches every widget of a subtree, after which everything is repainted,
// when a value is set or cleared on the subtree's root or any ancestor, when
// an app-wide default changes, and when the root or any ancestor is given a
// new parent (a subtree moved into a sheet or a window reads its new values).
#include <QEvent>
#include <QVariant>
#include <QWidget>

namespace VLDesign {

class Environment {
public:
    // The event every widget of a subtree receives after a value changed there.
    static QEvent::Type changeEventType();
    // True for the event after which a widget re-reads its values.
    static bool isChange(const QEvent* event) { return event->type() == changeEventType(); }

    static void set(QWidget* widget, const char* key, const QVariant& value);
    static void clear(QWidget* widget, const char* key);
    // Nearest value up the parent chain; an invalid QVariant when none is set
    // anywhere and no default exists.
    static QVariant value(const QWidget* widget, const char* key);
    static bool isSetOn(const QWidget* widget, const char* key);
    static void setDefault(const char* key, const QVariant& value);
    static QVariant defaultValue(const char* key);

    // Sends the change event to `root` and its whole subtree and repaints it.
    static void notifySubtree(QWidget* root);

private:
    static void watchReparenting();
};

// A typed handle on one environment key:
//   inline const EnvironmentKey<bool> inSheet{"inSheet", false};
//   inSheet.set(sheet, true);  bool in = inSheet(widget);
template <typename T>
class EnvironmentKey {
public:
    EnvironmentKey(const char* name, T fallback) : m_name(name), m_fallback(std::move(fallback)) {}

    T operator()(const QWidget* widget) const
    {
        const QVariant v = Environment::value(widget, m_name);
        return v.canConvert<T>() && v.isValid() ? v.value<T>() : m_fallback;
    }
    void set(QWidget* widget, const T& value) const { Environment::set(widget, m_name, QVariant::fromValue(value)); }
    void clear(QWidget* widget) const { Environment::clear(widget, m_name); }
    void setDefault(const T& value) const { Environment::setDefault(m_name, QVariant::fromValue(value)); }
    const char* name() const { return m_name; }

private:
    const char* m_name;
    T m_fallback;
};

} // namespace VLDesign

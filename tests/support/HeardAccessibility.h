#pragma once
// What assistive technology hears from the widgets while a HeardAccessibility
// lives. Qt sends accessibility events only once an assistive technology has
// asked for them, which never happens under the offscreen platform. The
// switch such a request turns belongs to the platform's accessibility object,
// whose class Qt keeps out of its public headers; the two functions of it
// used here are declared below as Qt 6 exports them (the platform's default
// accessibility, which the offscreen platform keeps). One at a time, on the
// main thread.
#include <QAccessible>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <vector>

class QPlatformAccessibility {
public:
    void setActive(bool active);
};

class QPlatformIntegration {
public:
    // Qt's own implementation reads nothing of the integration it is asked of.
    QPlatformAccessibility* accessibility() const;
};

namespace velmo::test {

class HeardAccessibility {
public:
    struct Said {
        QAccessible::Event type;
        QPointer<QObject> object;
        // The object's accessible name when the event was sent.
        QString name;
    };

    HeardAccessibility()
    {
        s_heard = &m_heard;
        m_previous = QAccessible::installUpdateHandler(&hear);
        platform()->setActive(true);
    }
    ~HeardAccessibility()
    {
        platform()->setActive(false);
        QAccessible::installUpdateHandler(m_previous);
        s_heard = nullptr;
    }
    HeardAccessibility(const HeardAccessibility&) = delete;
    HeardAccessibility& operator=(const HeardAccessibility&) = delete;

    bool listening() const { return QAccessible::isActive(); }
    // The names `object` announced (alert events), in order.
    QStringList alerts(const QObject* object) const
    {
        QStringList names;
        for (const Said& said : m_heard) {
            if (said.type == QAccessible::Alert && said.object == object)
                names.append(said.name);
        }
        return names;
    }

private:
    static QPlatformAccessibility* platform()
    {
        static const char someIntegration = 0;
        return reinterpret_cast<const QPlatformIntegration*>(&someIntegration)->accessibility();
    }
    static void hear(QAccessibleEvent* event)
    {
        if (!s_heard)
            return;
        QAccessibleInterface* read = event->accessibleInterface();
        s_heard->push_back({event->type(), event->object(), read ? read->text(QAccessible::Name) : QString()});
    }

    std::vector<Said> m_heard;
    QAccessible::UpdateHandler m_previous = nullptr;
    static inline std::vector<Said>* s_heard = nullptr;
};

} // namespace velmo::test

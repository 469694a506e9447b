/*
 * Tracks whether the desktop wants dark windows. The portal's answer wins whenever it has given
 * one; otherwise the lightness of the application palette's window colour decides. The constructor
 * seeds the portal answer from desktopPrefersDark, subscribes to SettingChanged on the session
 * bus, and filters application events so that palette changes are judged again while the portal is
 * silent. Every new value goes through setDark, the only place darkChanged is emitted.
 */
#include "app/SystemColorScheme.h"

#include "core/Appearance.h"
#include "core/detail/ChangeTo.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusVariant>
#include <QEvent>
#include <QGuiApplication>
#include <QPalette>

namespace velmo::terminal {

SystemColorScheme::SystemColorScheme(QObject* parent) : QObject(parent)
{
    m_portal = desktopPrefersDark();
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected())
        bus.connect(QStringLiteral("org.freedesktop.portal.Desktop"), QStringLiteral("/org/freedesktop/portal/desktop"),
                    QStringLiteral("org.freedesktop.portal.Settings"), QStringLiteral("SettingChanged"), this,
                    SLOT(portalSettingChanged(QString, QString, QDBusVariant)));
    if (m_portal)
        m_dark = *m_portal;
    else
        judgePalette();
    if (qApp)
        qApp->installEventFilter(this);
}

void SystemColorScheme::setDark(bool dark)
{
    if (velmo::detail::changeTo(m_dark, dark))
        Q_EMIT darkChanged(dark);
}

void SystemColorScheme::portalSettingChanged(const QString& group, const QString& key, const QDBusVariant& value)
{
    if (group != QLatin1String("org.freedesktop.appearance") || key != QLatin1String("color-scheme"))
        return;
    const QVariant scheme = value.variant();
    // The scheme must arrive as an unsigned int. A value of any other type is ignored, and the
    // current answer stands.
    if (scheme.metaType() != QMetaType::fromType<uint>())
        return;
    // 1 prefers dark, 2 light, 0 has no preference (the palette decides).
    switch (scheme.toUInt()) {
    case 1:
        m_portal = true;
        break;
    case 2:
        m_portal = false;
        break;
    default:
        m_portal.reset();
        judgePalette();
        return;
    }
    setDark(*m_portal);
}

void SystemColorScheme::judgePalette()
{
    // Lightness below 128 counts as dark: a window colour of lightness 40 gives dark, and one of
    // 240 gives light. Without a GUI application nothing changes.
    if (qGuiApp)
        setDark(QGuiApplication::palette().color(QPalette::Active, QPalette::Window).lightness() < 128);
}

bool SystemColorScheme::eventFilter(QObject* watched, QEvent* event)
{
    // The palette is judged only while the portal has no answer. Once the portal has said dark or
    // light, palette changes are ignored.
    if (watched == qApp && event->type() == QEvent::ApplicationPaletteChange && !m_portal)
        judgePalette();
    return QObject::eventFilter(watched, event);
}

} // namespace velmo::terminal

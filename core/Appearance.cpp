/*
 * Maps the Appearance choice to stored text, menu labels and an application palette. Dark and
 * light use fixed palettes built here. System resets to the platform palette, then asks the
 * desktop settings portal over D-Bus for a colour-scheme preference, and replaces the palette only
 * when that answer disagrees with how dark the platform palette is. isDark() answers the same
 * question without touching the palette.
 */
#include "core/Appearance.h"

#include "core/Defaults.h"

#include <QColor>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QGuiApplication>
#include <QPalette>

namespace velmo {

namespace {

// Long enough for a portal on a busy desktop, short enough not to stall start-up.
constexpr int kPortalTimeoutMs = 250;

// Only the roles set below are overridden; all other roles come from the two-colour QPalette
// constructor.
QPalette schemePalette(bool dark)
{
    const QColor window = dark ? QColor(0x2b, 0x2c, 0x30) : QColor(0xf0, 0xf0, 0xf0);
    const QColor button = dark ? QColor(0x38, 0x39, 0x3e) : QColor(0xf5, 0xf5, 0xf5);
    const QColor base = dark ? QColor(0x1f, 0x20, 0x23) : QColor(Qt::white);
    const QColor alternate = dark ? QColor(0x27, 0x28, 0x2c) : QColor(0xf7, 0xf7, 0xf7);
    const QColor text = dark ? QColor(0xe8, 0xe8, 0xea) : QColor(0x1d, 0x1d, 0x1f);
    const QColor disabledText = dark ? QColor(0x7a, 0x7b, 0x80) : QColor(0xa0, 0xa0, 0xa4);
    const QColor highlight = dark ? QColor(0x3d, 0x7e, 0xf0) : QColor(0x2f, 0x6f, 0xe0);

    // Derives light, midlight, mid, dark and shadow from the button colour.
    QPalette p(button, window);
    for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText,
                                           QPalette::ToolTipText}) {
        p.setColor(role, text);
        // setColor without a group sets all groups, so it must come first; the Disabled group is
        // then overridden with the dim colour.
        p.setColor(QPalette::Disabled, role, disabledText);
    }
    p.setColor(QPalette::Base, base);
    p.setColor(QPalette::AlternateBase, alternate);
    p.setColor(QPalette::ToolTipBase, window);
    p.setColor(QPalette::Highlight, highlight);
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::Disabled, QPalette::Highlight, disabledText);
    p.setColor(QPalette::Link, dark ? QColor(0x6a, 0xa6, 0xff) : QColor(0x1a, 0x5f, 0xd0));
    p.setColor(QPalette::LinkVisited, dark ? QColor(0xa4, 0x8c, 0xf5) : QColor(0x6a, 0x3f, 0xc0));
    p.setColor(QPalette::PlaceholderText, disabledText);
    p.setColor(QPalette::BrightText, dark ? QColor(0xff, 0x6b, 0x6b) : QColor(0xd0, 0x20, 0x20));
    return p;
}

bool paletteIsDark(const QPalette& palette)
{
    // A window lightness below 128, the midpoint of QColor's 0 to 255 range, counts as dark.
    return palette.color(QPalette::Active, QPalette::Window).lightness() < 128;
}

} // namespace

QString rawValue(Appearance appearance)
{
    switch (appearance) {
    case Appearance::dark:
        return QStringLiteral("dark");
    case Appearance::light:
        return QStringLiteral("light");
    case Appearance::system:
        break;
    }
    // A value outside the enumerators also maps to "system".
    return QStringLiteral("system");
}

std::optional<Appearance> appearanceFromRaw(const QString& raw)
{
    // Matches against rawValue of each entry in allAppearances, so parsing and storing use the
    // same text. Unmatched text gives nullopt.
    for (const Appearance a : allAppearances) {
        if (raw == rawValue(a))
            return a;
    }
    return std::nullopt;
}

QString label(Appearance appearance)
{
    switch (appearance) {
    case Appearance::dark:
        return QStringLiteral("Dark");
    case Appearance::light:
        return QStringLiteral("Light");
    case Appearance::system:
        break;
    }
    return QStringLiteral("Match System");
}

Appearance restoreAppearance(const Defaults& defaults)
{
    const std::optional<QString> stored = defaults.string(appearanceKey);
    if (!stored)
        return Appearance::system;
    // No stored value means system, but stored text that matches no appearance falls back to dark,
    // not to system.
    return appearanceFromRaw(*stored).value_or(Appearance::dark);
}

void saveAppearance(Defaults& defaults, Appearance appearance)
{
    defaults.setString(appearanceKey, rawValue(appearance));
}

std::optional<bool> desktopPrefersDark()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return std::nullopt;
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.portal.Desktop"), QStringLiteral("/org/freedesktop/portal/desktop"),
        QStringLiteral("org.freedesktop.portal.Settings"), QStringLiteral("Read"));
    call << QStringLiteral("org.freedesktop.appearance") << QStringLiteral("color-scheme");
    // Blocks the calling thread for up to kPortalTimeoutMs, so each system-mode call to
    // applyAppearance or isDark may wait that long.
    const QDBusMessage reply = bus.call(call, QDBus::Block, kPortalTimeoutMs);
    // An error reply, a time-out or an empty argument list all mean no answer.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return std::nullopt;
    // "Read" wraps the value in a variant inside a variant; unwrap a bounded number of layers.
    QVariant value = reply.arguments().constFirst();
    // At most three QDBusVariant layers are removed. A value nested deeper stays wrapped and fails
    // the uint check below.
    for (int depth = 0; depth < 3 && value.metaType() == QMetaType::fromType<QDBusVariant>(); ++depth)
        value = qvariant_cast<QDBusVariant>(value).variant();
    if (value.metaType() != QMetaType::fromType<uint>())
        return std::nullopt;
    // The portal's value 1 prefers dark and 2 prefers light. Any other value gives no preference.
    switch (value.toUInt()) {
    case 1:
        return true;
    case 2:
        return false;
    default:
        return std::nullopt; // no preference
    }
}

void applyAppearance(Appearance appearance)
{
    // Without a QGuiApplication there is no palette to set.
    if (!qGuiApp)
        return;
    switch (appearance) {
    case Appearance::dark:
        QGuiApplication::setPalette(schemePalette(true));
        return;
    case Appearance::light:
        QGuiApplication::setPalette(schemePalette(false));
        return;
    case Appearance::system:
        break;
    }
    // An empty palette resolves entirely against the platform's own.
    QGuiApplication::setPalette(QPalette());
    const std::optional<bool> dark = desktopPrefersDark();
    // Replaced only when the portal answered and disagrees. For example, a platform window
    // lightness of 240 (light) with a portal answer of dark gives schemePalette(true). With no
    // answer, the platform palette stays.
    if (dark && *dark != paletteIsDark(QGuiApplication::palette()))
        QGuiApplication::setPalette(schemePalette(*dark));
}

bool isDark(Appearance appearance)
{
    switch (appearance) {
    case Appearance::dark:
        return true;
    case Appearance::light:
        return false;
    case Appearance::system:
        break;
    }
    // Unlike applyAppearance, the portal's answer wins outright. Without one, the current
    // application palette decides, and the result is false when there is no application.
    if (const std::optional<bool> dark = desktopPrefersDark())
        return *dark;
    return qGuiApp && paletteIsDark(QGuiApplication::palette());
}

} // namespace velmo

#pragma once
// Whether the desktop asks for dark windows, followed live. Qt 6.4 has no
// colour-scheme query, so it reads the freedesktop settings portal's
// "color-scheme" and listens for its changes; where no portal answers it
// judges the application palette's window colour, again on each change of it.
#include <QObject>

#include <optional>

class QDBusVariant;

namespace velmo::terminal {

class SystemColorScheme : public QObject {
    Q_OBJECT
public:
    explicit SystemColorScheme(QObject* parent = nullptr);

    bool isDark() const { return m_dark; }
    // The desktop's answer arriving; also how tests change the scheme.
    void setDark(bool dark);

Q_SIGNALS:
    void darkChanged(bool dark);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private Q_SLOTS:
    void portalSettingChanged(const QString& group, const QString& key, const QDBusVariant& value);

private:
    void judgePalette();

    bool m_dark = false;
    // What the portal said; none while it has said nothing usable.
    std::optional<bool> m_portal;
};

} // namespace velmo::terminal

#pragma once
// The appearance preference: forced dark, forced light, or following the
// desktop. Stored under "velmo.appearance" as its raw value.
#include <QString>

#include <array>
#include <optional>

namespace velmo {

class Defaults;

enum class Appearance { dark, light, system };

inline constexpr std::array<Appearance, 3> allAppearances{Appearance::dark, Appearance::light, Appearance::system};

inline const QString appearanceKey = QStringLiteral("velmo.appearance");

// "dark", "light", "system".
QString rawValue(Appearance appearance);
// Exactly the three raw values, case-sensitive; nothing for any other text.
std::optional<Appearance> appearanceFromRaw(const QString& raw);
// The View menu's labels: "Dark", "Light", "Match System".
QString label(Appearance appearance);

// The stored preference: a missing value is `system`, an unknown text `dark`.
Appearance restoreAppearance(const Defaults& defaults);
void saveAppearance(Defaults& defaults, Appearance appearance);

// The desktop's colour-scheme preference from the freedesktop settings portal
// (org.freedesktop.appearance color-scheme): true for dark, false for light,
// nothing when there is no bus, no portal, no answer within a short wait, or
// no preference.
std::optional<bool> desktopPrefersDark();

// Gives the application the matching light or dark palette, so native
// dialogs and scroll bars follow the terminal. `system` puts back the
// desktop's own palette and then follows its colour-scheme preference when
// one can be read. Does nothing before the application object exists.
void applyAppearance(Appearance appearance);

// Whether the terminal draws dark under `appearance`: `system` asks the
// desktop's preference, else judges the application palette's window colour.
bool isDark(Appearance appearance);

} // namespace velmo

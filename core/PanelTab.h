#pragma once
// The terminal panel's tab selector; Actions::tab holds the selected one.
#include <array>

namespace velmo {

enum class PanelTab { trade, history, alerts };

inline constexpr std::array<PanelTab, 3> allPanelTabs{PanelTab::trade, PanelTab::history, PanelTab::alerts};

} // namespace velmo

#pragma once
// The legend row of one active script indicator: its swatch (the user's
// colour of plot 0, else its first plot's colour, else the accent), its name
// and its failure, "Loading…" or version; Hide/Show, Settings and Remove act
// on the library, which stores its own state.
#include "chart/pane/detail/LegendRowFrame.h"
#include "core/BotRecords.h"

#include <functional>
#include <optional>

namespace velmo {
class VeskLibrary;
}

namespace velmo::chart {

enum class VeskDetailTone { failure, quiet };
struct VeskDetail {
    QString text;
    VeskDetailTone tone = VeskDetailTone::quiet;
    bool operator==(const VeskDetail&) const = default;
};
// A failure wins over loading, which wins over the version; a failure shows
// its first line only.
VeskDetail veskDetail(const VeskLibrary& library, const BotBundle& bundle);
// The failure's first line, trimmed; past 90 characters cut to 89 and "…".
QString veskFailureLine(const QString& failure);
// The colour override of plot 0, else the first computed plot's colour; none
// before either exists (the row then uses the accent).
std::optional<QColor> veskSwatch(const VeskLibrary& library, const QString& id);
bool veskHidden(const VeskLibrary& library, const QString& id);

class VeskLegendRow : public detail::LegendRowFrame {
    Q_OBJECT
public:
    VeskLegendRow(const BotBundle& bundle, VeskLibrary& library, std::function<void()> onSettings,
                  QWidget* parent = nullptr);

    const BotBundle& bundle() const { return m_bundle; }
    void setBundle(const BotBundle& bundle);
    void setOnSettings(std::function<void()> onSettings);

private:
    void refresh();

    BotBundle m_bundle;
    VeskLibrary& m_library;
    std::function<void()> m_onSettings;
};

} // namespace velmo::chart

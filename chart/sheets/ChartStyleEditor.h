#pragma once

// The "Chart Colours" sheet: every row edits one field of the chart's style
// and writes the whole style back at once; nothing is kept in the sheet.

#include "chart/model/ChartStyle.h"
#include "design/VLModal.h"

#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace velmo::chart {

class ChartViewModel;

namespace chartcolours {

// One row of the sheet, bound to one field of ChartStyle.
struct Row {
    enum class Kind { swatch, toggle, optional };
    QString group;
    QString title;
    Kind kind = Kind::swatch;
    std::uint32_t ChartStyle::* colour = nullptr;
    bool ChartStyle::* flag = nullptr;
    std::optional<std::uint32_t> ChartStyle::* optionalColour = nullptr;
    bool last = false;
};

// The rows in display order.
const std::vector<Row>& rows();
// The footer under a group, empty for none.
QString groupFooter(const QString& group);
// The colour an absent optional row shows.
std::uint32_t fallbackFor(const QString& title, bool dark);
// What an optional row's well shows: the low 24 bits of the colour, or the fallback.
std::uint32_t shownColour(const std::optional<std::uint32_t>& value, std::uint32_t fallbackColour);

} // namespace chartcolours

class ChartStyleEditor : public VLDesign::VLModal {
    Q_OBJECT
public:
    static constexpr qreal sheetWidth = 420;

    ChartStyleEditor(ChartViewModel& chart, std::function<void()> dismiss, QWidget* parent = nullptr);

    // Reset to Defaults: the default style in one assignment.
    void resetToDefaults();

protected:
    bool event(QEvent* event) override;

private:
    void refresh();

    ChartViewModel& m_chart;
    std::vector<std::function<void()>> m_updaters;
};

} // namespace velmo::chart

#pragma once
// The indicators popover's content: a switch per built-in indicator (nine
// overlays, eight lower panes of which at most two may be on), each with its
// parameter steppers under it while it is on. Every control writes one field
// of the chart model's indicator settings; the picker keeps nothing itself and
// follows changes made elsewhere.
#include "chart/model/IndicatorSettings.h"

#include <QWidget>

#include <vector>

namespace VLDesign {
class VLSwitch;
}

namespace velmo::chart {

class AppleRow;
class AppleSection;
class ChartViewModel;

namespace detail {
class PaneText;
}

// The small stepper of a parameter row: a − and a + cell in one rounded
// frame, no value of its own; a press asks for one step down or up.
class SmallStepper : public QWidget {
    Q_OBJECT
public:
    explicit SmallStepper(QWidget* parent = nullptr);
    QRect minusRect() const { return {0, 0, 20, 20}; }
    QRect plusRect() const { return {20, 0, 20, 20}; }
    QSize sizeHint() const override { return {40, 20}; }

Q_SIGNALS:
    void stepped(int direction);

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
};

class IndicatorPicker : public QWidget {
    Q_OBJECT
public:
    static constexpr int pickerWidth = 340;
    static constexpr int pickerHeight = 480;

    explicit IndicatorPicker(ChartViewModel& chart, QWidget* parent = nullptr);

    // The switch, title and parameter rows of the indicator whose On flag is `on`.
    VLDesign::VLSwitch* switchOf(bool IndicatorSettings::*on) const;
    detail::PaneText* titleOf(bool IndicatorSettings::*on) const;
    const std::vector<AppleRow*>& paramRowsOf(bool IndicatorSettings::*on) const;
    // The stepper and shown value of the parameter row at `index` under `on`.
    SmallStepper* stepperOf(bool IndicatorSettings::*on, std::size_t index) const;
    detail::PaneText* valueOf(bool IndicatorSettings::*on, std::size_t index) const;
    bool isLocked(bool IndicatorSettings::*on) const;
    AppleSection* overlaysSection() const { return m_overlays; }
    AppleSection* lowerPanesSection() const { return m_panes; }

    QSize sizeHint() const override { return {pickerWidth, pickerHeight}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    struct Param {
        AppleRow* row;
        SmallStepper* stepper;
        detail::PaneText* value;
    };
    struct Indicator {
        bool IndicatorSettings::*on;
        bool pane;
        VLDesign::VLSwitch* toggle;
        QWidget* locked; // drawn in the switch's place while locked; null for overlays
        detail::PaneText* title;
        std::vector<AppleRow*> rows;
        std::vector<Param> params;
    };

    void addIndicators(AppleSection* section, bool pane);
    const Indicator* find(bool IndicatorSettings::*on) const;
    void refresh();

    ChartViewModel& m_chart;
    AppleSection* m_overlays;
    AppleSection* m_panes;
    std::vector<Indicator> m_indicators;
};

} // namespace velmo::chart

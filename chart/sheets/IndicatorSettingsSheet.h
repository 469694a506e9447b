#pragma once

// The modal sheet that edits one indicator on the chart: its inputs (built-in
// parameters or a script's declared inputs) and its line colours. Every edit
// goes straight to the owning model; the sheet keeps only the selected tab.

#include "chart/sheets/IndicatorSettingsRules.h"
#include "design/VLModal.h"
#include "scripting/VeskLibrary.h"

#include <QPointer>

#include <functional>

class QVBoxLayout;
class QAbstractButton;

namespace velmo::chart {

class ChartViewModel;

// A colour well: a rounded swatch that opens the colour chooser without opacity.
class ColourWell : public QWidget {
    Q_OBJECT
public:
    explicit ColourWell(const QColor& colour, QWidget* parent = nullptr);
    const QColor& colour() const { return m_colour; }
    void setColour(const QColor& colour);
    // What the chooser reports; also the tests' way in.
    void pick(const QColor& colour);

signals:
    void picked(const QColor& colour);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    // The system's colour chooser, modal, on the well's colour.
    void choose();

    QColor m_colour;
};

// The keyboard's stops in a row's control (the control itself or what it
// holds) that have no name of their own read as the row's title.
void nameRowControls(QWidget* control, const QString& title);

class IndicatorSettingsSheet : public VLDesign::VLModal {
    Q_OBJECT
public:
    static constexpr qreal sheetWidth = 420;

    // The legends' names of a built-in key: the name while on the chart, and the
    // lower-pane name whether on or not (nullopt when it has none).
    struct LegendNames {
        std::function<std::optional<QString>(const QString& key, const IndicatorSettings&)> active;
        std::function<std::optional<QString>(const QString& key, const IndicatorSettings&)> pane;
    };

    IndicatorSettingsSheet(ChartViewModel& chart, VeskLibrary& library, IndicatorSettingsTarget target,
                           std::function<void()> dismiss, const LegendNames& names = {}, QWidget* parent = nullptr);
    ~IndicatorSettingsSheet() override;

    const IndicatorSettingsTarget& target() const { return m_target; }
    const QString& tab() const { return m_tab; }
    void setTab(const QString& tab);
    // Reset Defaults.
    void reset();
    // The card of the selected tab (its rows are its children).
    QWidget* card() const { return m_card; }

    static QString name(const ChartViewModel& chart, const VeskLibrary& library, const IndicatorSettingsTarget& target,
                        const LegendNames& names = {});

private:
    void refresh();
    void rebuild();
    QString structure() const;
    void addNote(const QString& text);
    QWidget* addRow(const QString& title, QWidget* control, const QString& hint = {});
    void buildBuiltInInputs(const QString& key);
    void buildVeskInputs(const QString& id);
    void buildVeskInput(const QString& id, const VeskLibrary::InputSpec& spec);
    void buildStyle();

    ChartViewModel& m_chart;
    VeskLibrary& m_library;
    IndicatorSettingsTarget m_target;
    QString m_tab = QStringLiteral("inputs");
    QWidget* m_card = nullptr;
    QVBoxLayout* m_cardLayout = nullptr;
    QString m_structure;
    std::vector<std::function<void()>> m_updaters;
};

} // namespace velmo::chart

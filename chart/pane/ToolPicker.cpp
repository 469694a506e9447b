/*
 * Builds a fixed-size, scrolling column with two grouped sections: one clickable row per tool from
 * pickerTools, then a single clear row. A click on a row, or its keyboard action, goes through
 * pick or clearAll, which change the chart model and then call the owner's onPick callback. The
 * rows hold no selection state of their own. A sync pass rereads the chart's tool on every
 * toolChanged signal and moves the accent icon and the checkmark to the active row. m_rows pairs
 * each tool with its row so that both sync and rowOf can find it.
 */
#include "chart/pane/ToolPicker.h"

#include "chart/model/ChartViewModel.h"
#include "chart/pane/AppleRow.h"
#include "chart/pane/AppleSection.h"
#include "chart/pane/ChartToolbarRules.h"
#include "chart/pane/ToolPickerRules.h"
#include "chart/pane/detail/PaneText.h"
#include "chart/pane/detail/SystemSymbol.h"
#include "design/EnvironmentValues.h"
#include "design/FocusRing.h"
#include "design/Fonts.h"
#include "design/KeyboardRow.h"
#include "design/VLScroll.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>

namespace velmo::chart {

namespace {

using Role = detail::PaneText::Role;

// A symbol of the system set in an 18-pt wide frame.
class SymbolCell : public QWidget {
public:
    // points sets the size of the symbol's square and weight sets its stroke; the cell ignores the
    // mouse, so presses fall through to the row behind it.
    SymbolCell(QString name, qreal points, qreal weight, QWidget* parent)
        : QWidget(parent), m_name(std::move(name)), m_points(points), m_weight(weight)
    {
        setFixedSize(18, 18);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    // Takes a palette lookup rather than a colour, so the colour is resolved at paint time from
    // the palette the widget is shown in.
    void setRole(Role role)
    {
        m_role = std::move(role);
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        // Centres the symbol's square in the 18-pt cell: 12 points gives the box (3, 3, 12, 12).
        const QRectF box(9 - m_points / 2, 9 - m_points / 2, m_points, m_points);
        detail::paintSymbol(p, m_name, box, m_role(VLDesign::Env::palette(this)), m_weight);
    }

private:
    QString m_name;
    qreal m_points;
    qreal m_weight;
    // Until setRole is called, the symbol is drawn in the tertiary text colour.
    Role m_role = [](const VLDesign::Palette& p) { return p.textTertiary(); };
};

// A grouped-list row that is one button over its whole rectangle.
class ClickRow : public AppleRow {
public:
    // last is handed to AppleRow as it is; the row runs action on a left click.
    ClickRow(bool last, std::function<void()> action) : AppleRow(last), m_action(std::move(action))
    {
        setMinimumHeight(34);
        content()->setSpacing(8);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        // Firing on release, and only inside the row, lets a press that is dragged off the row end
        // without a pick.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            m_action();
    }

private:
    std::function<void()> m_action;
};

// Palette lookups shared by the cells and texts below; each resolves its colour when painted.
const Role accentRole = [](const VLDesign::Palette& p) { return p.accent(); };
const Role tertiaryRole = [](const VLDesign::Palette& p) { return p.textTertiary(); };
const Role toolTextRole = [](const VLDesign::Palette& p) { return p.text(); };
const Role sellRole = [](const VLDesign::Palette& p) { return p.sell(); };

} // namespace

ToolPicker::ToolPicker(ChartViewModel& chart, std::function<void()> onPick, QWidget* parent)
    : QWidget(parent), m_chart(chart), m_onPick(std::move(onPick))
{
    setFixedSize(pickerWidth, pickerHeight);
    auto* column = new QWidget;
    auto* stack = new QVBoxLayout(column);
    stack->setContentsMargins(14, 14, 14, 14);
    stack->setSpacing(16);
    auto* header = new detail::PaneText(QStringLiteral("Drawing Tools"), VLDesign::Font::system(19, QFont::ExtraBold),
                                        toolTextRole, false, column);
    auto* headerRow = new QHBoxLayout;
    headerRow->setContentsMargins(4, 0, 4, 0);
    headerRow->addWidget(header);
    headerRow->addStretch(1);
    stack->addLayout(headerRow);

    auto* tools = new AppleSection(QString(), std::nullopt, {}, column);
    // pickerTools leaves measure out, so that tool gets no row here.
    const std::vector<DrawTool>& listed = pickerTools();
    for (DrawTool tool : listed) {
        // Only the row for the final listed tool is marked last; the lambda captures its tool by
        // value.
        auto* row = new ClickRow(tool == listed.back(), [this, tool] { pick(tool); });
        auto* icon = new SymbolCell(symbolName(tool), 12, 1.5, row);
        auto* check = new SymbolCell(QStringLiteral("checkmark"), 11, 1.8, row);
        check->setRole(accentRole);
        // These object names are how sync finds the two cells again later.
        check->setObjectName(QStringLiteral("check"));
        icon->setObjectName(QStringLiteral("icon"));
        row->content()->addWidget(icon);
        row->content()->addWidget(new detail::PaneText(title(tool), VLDesign::Font::system(13), toolTextRole, false, row));
        row->content()->addStretch(1);
        row->content()->addWidget(check);
        // The keyboard path calls the same pick as a click, and reports the row as checked while
        // its tool is the chart's tool.
        VLDesign::keyboardRow(row, QAccessible::CheckBox, title(tool), 0, [this, tool] { pick(tool); },
                              [this, tool] { return m_chart.tool() == tool; });
        tools->addRow(row);
        m_rows.emplace_back(tool, row);
    }
    // The clear row sits in its own section below the tools, so it is alone and last in its group.
    m_clear = new ClickRow(true, [this] { clearAll(); });
    auto* trash = new SymbolCell(QStringLiteral("trash"), 12, 1.5, m_clear);
    trash->setRole(sellRole);
    m_clear->content()->addWidget(trash);
    m_clear->content()->addWidget(
        new detail::PaneText(QStringLiteral("Clear All Drawings"), VLDesign::Font::system(13), sellRole, false, m_clear));
    m_clear->content()->addStretch(1);
    VLDesign::keyboardRow(m_clear, QAccessible::Button, QStringLiteral("Clear All Drawings"), 0, [this] { clearAll(); });
    // Arrow keys move across both sections as one list: the tool rows in order, then the clear
    // row.
    QList<QWidget*> rows;
    for (const auto& listed : m_rows)
        rows.append(listed.second);
    rows.append(m_clear);
    for (QWidget* row : rows)
        VLDesign::FocusRing::mark(row, 6);
    VLDesign::arrowsMoveAmong(rows);
    auto* clear = new AppleSection(QString(), std::nullopt, {m_clear}, column);
    stack->addWidget(tools);
    stack->addWidget(clear);
    stack->addStretch(1);

    auto* scroll = new VLDesign::VLScroll(column, this);
    auto* frame = new QVBoxLayout(this);
    frame->setContentsMargins(0, 0, 0, 0);
    frame->addWidget(scroll);

    // Gives the active tool's row the accent icon and a visible checkmark, and sets every other
    // row back to a tertiary icon with no check.
    auto sync = [this] {
        for (auto& [tool, row] : m_rows) {
            const bool active = tool == m_chart.tool();
            // The cast holds because the child named icon is always the SymbolCell made in the
            // loop above.
            static_cast<SymbolCell*>(row->findChild<QWidget*>(QStringLiteral("icon")))
                ->setRole(active ? accentRole : tertiaryRole);
            row->findChild<QWidget*>(QStringLiteral("check"))->setVisible(active);
        }
    };
    connect(&m_chart, &ChartViewModel::toolChanged, this, sync);
    // Run once now so the first paint already shows the current tool.
    sync();
}

// A linear search over m_rows; any tool without a row, such as measure, gives nullptr.
AppleRow* ToolPicker::rowOf(DrawTool tool) const
{
    for (const auto& [listed, row] : m_rows)
        if (listed == tool)
            return row;
    return nullptr;
}

void ToolPicker::pick(DrawTool tool)
{
    // A click on the active tool turns it off. With trend active, clicking trend gives the cursor.
    // With the cursor active, clicking the cursor gives the cursor again, so setTool is skipped.
    const DrawTool next = toolAfterPick(m_chart.tool(), tool);
    if (next != m_chart.tool())
        m_chart.setTool(next);
    // The owner hears of every click, even one that left the tool unchanged.
    if (m_onPick)
        m_onPick();
}

void ToolPicker::clearAll()
{
    clearAllDrawings(m_chart);
    if (m_onPick)
        m_onPick();
}

void ToolPicker::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // The picker paints its own background in the sheet fill colour behind the scroll area.
    p.fillRect(rect(), VLDesign::Env::palette(this).sheetFill());
}

} // namespace velmo::chart

/*
 * Builds and drives the chart toolbar: a row of selects, the chart-type tray and icon buttons in
 * groups split by separators, then a stretch and the one-click strip. Clicks write into the chart
 * model, the terminal model or the pane's armed pick. sync() then reads every lit state back from
 * those sources, so the buttons show what the models hold, not what was clicked. A popover or the
 * style sheet counts as shown exactly while its QPointer is non-null. fitWidth hides controls step
 * by step when the toolbar is too narrow, and runs again on each resize and layout request.
 */
#include "chart/pane/ChartToolbar.h"

#include "chart/model/ChartViewModel.h"
#include "chart/pane/ChartPane.h"
#include "chart/pane/ChartToolbarRules.h"
#include "chart/pane/IndicatorPicker.h"
#include "chart/pane/OneClickStrip.h"
#include "chart/pane/ToolPicker.h"
#include "chart/pane/detail/ChartPopover.h"
#include "chart/sheets/ChartStyleEditor.h"
#include "core/Defaults.h"
#include "core/TerminalModel.h"
#include "design/EnvironmentValues.h"
#include "design/FieldSelect.h"
#include "design/FocusRing.h"
#include "design/SegmentKeys.h"
#include "design/VLScrim.h"
#include "design/VLWebIcon.h"
#include "design/WebIcons.h"

#include <QHBoxLayout>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

#include <algorithm>
#include <iterator>

namespace velmo::chart {

namespace {

// A 1 x 20 pt rule in the hairline colour with `pad` pt on each side.
class Separator : public QWidget {
public:
    Separator(qreal pad, QWidget* parent) : QWidget(parent), m_pad(pad)
    {
        // The width is 1 + 2·pad: pad 2 gives 5 pt, pad 4 gives 9 pt, with the rule drawn at x =
        // pad.
        setFixedSize(int(1 + 2 * pad), 20);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(QRectF(m_pad, 0, 1, 20), VLDesign::Env::palette(this).hairline());
    }

private:
    qreal m_pad;
};

} // namespace

ToolButton::ToolButton(const VLDesign::WebGlyph& glyph, const QString& help, QWidget* parent)
    : QAbstractButton(parent), m_glyph(glyph)
{
    setToolTip(help);
    setFixedSize(26, 26);
    VLDesign::keyboardButton(this, help, 9);
    setAttribute(Qt::WA_Hover);
}

void ToolButton::setActive(bool active)
{
    // Repaints only when the state really changes.
    if (active == m_active)
        return;
    m_active = active;
    update();
}

void ToolButton::enterEvent(QEnterEvent* event)
{
    m_hovering = true;
    update();
    QAbstractButton::enterEvent(event);
}

void ToolButton::leaveEvent(QEvent* event)
{
    m_hovering = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void ToolButton::paintEvent(QPaintEvent*)
{
    const VLDesign::Palette palette = VLDesign::Env::palette(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Active wins over hover: an active button keeps the accent fill and edge even under the
    // pointer.
    const QColor fill = m_active ? palette.accent() : m_hovering ? palette.selection() : palette.surfaceRaised();
    const QColor edge = m_active ? palette.accent() : m_hovering ? palette.selectionBorder() : palette.border();
    // The half-pixel inset puts the 1-pt pen on whole pixels inside the 26-pt box.
    const QRectF box(0.5, 0.5, 25, 25);
    p.setPen(QPen(edge, 1));
    p.setBrush(fill);
    p.drawRoundedRect(box, 9, 9);
    // An inset of 5.5 pt on each side of the 26-pt button leaves the 15-pt glyph centred.
    VLDesign::VLWebIcon::paint(p, m_glyph, QRectF(5.5, 5.5, 15, 15), 1.9,
                               m_active ? QColor(Qt::white) : palette.textTertiary());
    VLDesign::FocusRing::paint(p, this, m_active);
}

ChartTypePicker::ChartTypePicker(ChartViewModel& chart, QWidget* parent) : QWidget(parent), m_chart(chart)
{
    // Fixed to its own size hint, which depends only on how many chart types there are.
    setFixedSize(sizeHint());
    // For keyboard use, the first callback rebuilds the segments, each with its type's help,
    // rectangle and whether it is the current type. The second applies a chosen index and ignores
    // one out of range.
    VLDesign::keyboardSegments(
        this, QAccessible::Grouping, QAccessible::RadioButton, 6,
        [this] {
            QList<VLDesign::Segment> segments;
            for (int i = 0; i < int(allChartTypes.size()); ++i) {
                const ChartType type = allChartTypes[std::size_t(i)];
                segments.append({chartTypeHelp(type), buttonRect(i), type == m_chart.chartType()});
            }
            return segments;
        },
        [this](int index) {
            if (index >= 0 && index < int(allChartTypes.size()))
                m_chart.setChartType(allChartTypes[std::size_t(index)]);
        });
    setAccessibleName(QStringLiteral("Chart Type"));
    // Repaints when the chart type changes anywhere, so the highlight follows the model rather
    // than the last click.
    connect(&m_chart, &ChartViewModel::chartTypeChanged, this, qOverload<>(&QWidget::update));
}

QSize ChartTypePicker::sizeHint() const
{
    const int n = int(allChartTypes.size());
    // A 2-pt inset on each side, 26-pt buttons and 2-pt gaps: with five types that is 2 + 130 + 8
    // + 2 = 142 by 30.
    return {2 + n * 26 + (n - 1) * 2 + 2, 30};
}

QRectF ChartTypePicker::buttonRect(int index) const
{
    // Buttons step by 28 pt (26 wide plus the 2-pt gap) from x = 2, so index 2 starts at 58.
    return {2.0 + index * 28.0, 2, 26, 26};
}

std::optional<ChartType> ChartTypePicker::typeAt(QPointF point) const
{
    // Points in the gaps or in the outer inset match no button.
    for (int i = 0; i < int(allChartTypes.size()); ++i)
        if (buttonRect(i).contains(point))
            return allChartTypes[std::size_t(i)];
    return std::nullopt;
}

void ChartTypePicker::paintEvent(QPaintEvent*)
{
    const VLDesign::Palette palette = VLDesign::Env::palette(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(palette.borderSoft());
    // The tray fills the whole widget behind the buttons; only the active button gets its own
    // accent box.
    p.drawRoundedRect(QRectF(rect()), 6, 6);
    for (int i = 0; i < int(allChartTypes.size()); ++i) {
        const ChartType type = allChartTypes[std::size_t(i)];
        const bool active = type == m_chart.chartType();
        const QRectF box = buttonRect(i);
        if (active) {
            p.setBrush(palette.accent());
            p.drawRoundedRect(box, 4, 4);
        }
        VLDesign::VLWebIcon::paint(p, chartTypeGlyph(type), box.adjusted(5.5, 5.5, -5.5, -5.5), 2,
                                   active ? QColor(Qt::white) : palette.textTertiary());
    }
    VLDesign::FocusRing::paint(p, this);
}

void ChartTypePicker::mouseReleaseEvent(QMouseEvent* event)
{
    // Only a left-button release over a button changes the type; a release in a gap does nothing.
    if (event->button() == Qt::LeftButton)
        if (const auto type = typeAt(event->position()))
            m_chart.setChartType(*type);
}

bool ChartTypePicker::event(QEvent* event)
{
    // Tooltips belong to the buttons: the help of the type under the pointer, hidden over the
    // gaps. The event is consumed either way, so the base handler never shows one.
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        if (const auto type = typeAt(help->pos()))
            QToolTip::showText(help->globalPos(), chartTypeHelp(*type), this);
        else
            QToolTip::hideText();
        return true;
    }
    return QWidget::event(event);
}

ChartToolbar::ChartToolbar(TerminalModel& model, ChartViewModel& chart, QWidget* parent)
    : QWidget(parent), m_model(model), m_chart(chart)
{
    const VLDesign::Palette palette = VLDesign::Env::palette(this);
    // The instrument select starts on the model's active symbol. The timeframe select uses minute
    // counts as its values, the same form chooseTimeframe parses back.
    m_symbol = new VLDesign::FieldSelect(symbolOptions(model.symbols()), model.activeSymbol(), QString(), 26, 9, 11.5,
                                         8, palette.surface(), palette.borderSoft(), this);
    m_symbol->setFixedWidth(88);
    m_timeframe = new VLDesign::FieldSelect(timeframeOptions(), QString::number(minutes(chart.tf())), QString(), 26, 9,
                                            11.5, 8, palette.surface(), palette.borderSoft(), this);
    m_timeframe->setFixedWidth(64);
    m_symbol->setAccessibleName(QStringLiteral("Instrument"));
    m_timeframe->setAccessibleName(QStringLiteral("Timeframe"));
    m_types = new ChartTypePicker(chart, this);
    // Made in the order they stand, which is the order Tab takes them in.
    m_indicators = new ToolButton(VLDesign::WebIcons::indicators, QStringLiteral("Indicators"), this);
    m_measure = new ToolButton(VLDesign::WebIcons::range, QStringLiteral("Measure"), this);
    m_drawTools = new ToolButton(VLDesign::WebIcons::drawTools, QStringLiteral("Drawing Tools"), this);
    m_clear = new ToolButton(VLDesign::WebIcons::trash, QStringLiteral("Clear all drawings"), this);
    m_pendingPick = new ToolButton(VLDesign::WebIcons::pending,
                                   QStringLiteral("Pending order: click the chart at the price"), this);
    m_alertPick =
        new ToolButton(VLDesign::WebIcons::alert, QStringLiteral("Price alert: click the chart at the level"), this);
    m_chartStyle =
        new ToolButton(VLDesign::WebIcons::appearance, QStringLiteral("Chart colours & appearance"), this);
    m_freeMove = new ToolButton(VLDesign::WebIcons::freeMove, QStringLiteral("Free move"), this);
    // The strip's New Order and its failure notices go through the pane. They do nothing until
    // setPane supplies one, and the QPointer makes them do nothing again once that pane is
    // destroyed.
    m_strip = new OneClickStrip(
        model,
        [this] {
            if (m_pane)
                m_pane->requestNewOrder();
        },
        [this](const QString& message) {
            if (m_pane)
                m_pane->showNotice(message);
        },
        this);
    m_strip->setSymbol(chart.symbol());

    // The drawing and pick tools share an inner layout with tighter 3-pt spacing than the outer
    // row's 5.
    auto* tools = m_tools = new QHBoxLayout;
    tools->setSpacing(3);
    tools->setContentsMargins(0, 0, 0, 0);
    tools->addWidget(m_measure);
    tools->addWidget(m_drawTools);
    tools->addWidget(m_clear);
    tools->addWidget(new Separator(2, this));
    tools->addWidget(m_pendingPick);
    tools->addWidget(m_alertPick);
    tools->addWidget(new Separator(2, this));
    tools->addWidget(m_chartStyle);
    tools->addWidget(m_freeMove);

    auto* row = m_row = new QHBoxLayout(this);
    row->setSpacing(5);
    row->setContentsMargins(8, 5, 8, 5);
    // The pane gives the toolbar its width; a narrow one gives way (fitWidth).
    row->setSizeConstraint(QLayout::SetNoConstraint);
    row->addWidget(m_symbol);
    row->addWidget(m_timeframe);
    row->addWidget(new Separator(4, this));
    row->addWidget(m_types);
    m_typesSeparator = new Separator(4, this);
    row->addWidget(m_typesSeparator);
    row->addWidget(m_indicators);
    row->addWidget(new Separator(4, this));
    row->addLayout(tools);
    // The stretch pushes the one-click strip to the right edge and takes up any spare width.
    row->addStretch(1);
    row->addWidget(m_strip);
    // The height is the strip's height plus the row's 5-pt top and bottom margins.
    setFixedHeight(5 + OneClickStrip::height + 5);

    connect(m_symbol, &VLDesign::FieldSelect::selectionEdited, this, &ChartToolbar::chooseSymbol);
    connect(m_timeframe, &VLDesign::FieldSelect::selectionEdited, this, &ChartToolbar::chooseTimeframe);
    // The measure button sets whatever tool toolAfterMeasure returns for the current one.
    connect(m_measure, &QAbstractButton::clicked, this, [this] { m_chart.setTool(toolAfterMeasure(m_chart.tool())); });
    connect(m_clear, &QAbstractButton::clicked, this, [this] { clearAllDrawings(m_chart); });
    connect(m_freeMove, &QAbstractButton::clicked, this, [this] { m_chart.toggleFreeMove(); });
    // The popover buttons toggle. Their lit state comes from sync, which checks whether the
    // popover exists.
    connect(m_indicators, &QAbstractButton::clicked, this, [this] { setShowIndicators(!showIndicators()); });
    connect(m_drawTools, &QAbstractButton::clicked, this, [this] { setShowTools(!showTools()); });
    connect(m_pendingPick, &QAbstractButton::clicked, this, &ChartToolbar::pressPendingPick);
    connect(m_alertPick, &QAbstractButton::clicked, this, &ChartToolbar::pressAlertPick);
    connect(m_chartStyle, &QAbstractButton::clicked, this, [this] { setShowChartStyle(true); });
    connect(&m_chart, &ChartViewModel::symbolChanged, this, [this] { m_strip->setSymbol(m_chart.symbol()); });
    // Every change that affects a button's look goes to sync, which rereads all of them rather
    // than patching one control.
    for (auto signal : {&ChartViewModel::tfChanged, &ChartViewModel::toolChanged, &ChartViewModel::freeMoveChanged})
        connect(&m_chart, signal, this, &ChartToolbar::sync);
    connect(&m_model, &TerminalModel::symbolsChanged, this, &ChartToolbar::sync);
    connect(&m_model, &TerminalModel::activeSymbolChanged, this, &ChartToolbar::sync);
    // Brings the fresh controls into line with the models before the first paint.
    sync();
}

ChartToolbar::~ChartToolbar()
{
    // Deleting a null data() does nothing, so a popover that was never opened or is already closed
    // is skipped.
    delete m_indicatorsPopover.data();
    delete m_toolsPopover.data();
    if (m_styleSheet)
        VLDesign::VLScrim::dismiss(m_styleSheet);
}

void ChartToolbar::sync()
{
    // The options are rebuilt on every sync, so a change to the symbol list reaches the select.
    m_symbol->setOptions(symbolOptions(m_model.symbols()));
    m_symbol->setSelection(m_model.activeSymbol());
    m_timeframe->setSelection(QString::number(minutes(m_chart.tf())));
    m_measure->setActive(m_chart.tool() == DrawTool::measure);
    m_freeMove->setActive(m_chart.freeMove());
    m_indicators->setActive(showIndicators());
    m_drawTools->setActive(showTools());
    m_chartStyle->setActive(showChartStyle());
    // With no pane, neither pick button is lit.
    const std::optional<ChartPick> pick = m_pane ? m_pane->armedPick() : std::nullopt;
    m_pendingPick->setActive(pick == ChartPick::pending());
    m_alertPick->setActive(pick == ChartPick::alert());
}

bool ChartToolbar::showIndicators() const
{
    return !m_indicatorsPopover.isNull();
}

bool ChartToolbar::showTools() const
{
    return !m_toolsPopover.isNull();
}

bool ChartToolbar::showChartStyle() const
{
    return !m_styleSheet.isNull();
}

detail::ChartPopover* ChartToolbar::indicatorsPopover() const
{
    return m_indicatorsPopover;
}

detail::ChartPopover* ChartToolbar::toolsPopover() const
{
    return m_toolsPopover;
}

ChartStyleEditor* ChartToolbar::chartStyleSheet() const
{
    return m_styleSheet;
}

void ChartToolbar::setPane(ChartPane* pane)
{
    // Drops every connection from the old pane to this toolbar first, so that pane's pick changes
    // stop triggering sync.
    if (m_pane)
        disconnect(m_pane, nullptr, this, nullptr);
    m_pane = pane;
    if (pane)
        connect(pane, &ChartPane::armedPickChanged, this, &ChartToolbar::sync);
    sync();
}

void ChartToolbar::pressPendingPick()
{
    // The next pick comes from pickAfterPendingButton given the current one; with no pane the
    // click does nothing.
    if (m_pane)
        m_pane->setArmedPick(pickAfterPendingButton(m_pane->armedPick()));
}

void ChartToolbar::pressAlertPick()
{
    if (!m_pane)
        return;
    // The alerts are read at the click only.
    const AlertButtonOutcome outcome = afterAlertButton(m_model.alerts(), m_chart.symbol(), m_pane->armedPick());
    // Depending on afterAlertButton, the click either opens the alert list or sets the armed pick,
    // never both.
    if (outcome.showAlertsList)
        m_pane->setShowAlertsList(true);
    else
        m_pane->setArmedPick(outcome.pick);
}

void ChartToolbar::setShowIndicators(bool show)
{
    // A request for the state already in place does nothing, so a second close from a callback is
    // harmless.
    if (show == showIndicators())
        return;
    if (show) {
        // The popover is anchored to its button. Its close callback comes back here, so every
        // close takes the same path and ends in sync.
        m_indicatorsPopover = new detail::ChartPopover(m_indicators, new IndicatorPicker(m_chart),
                                                       [this] { setShowIndicators(false); });
    } else {
        // Hidden now and deleted later. The pointer is cleared at once so showIndicators reports
        // closed straight away.
        m_indicatorsPopover->hide();
        m_indicatorsPopover->deleteLater();
        m_indicatorsPopover.clear();
    }
    sync();
}

void ChartToolbar::setShowTools(bool show)
{
    if (show == showTools())
        return;
    if (show) {
        // The picker gets its own close callback, so choosing a tool can close the popover as
        // well.
        auto* picker = new ToolPicker(m_chart, [this] { setShowTools(false); });
        m_toolsPopover = new detail::ChartPopover(m_drawTools, picker, [this] { setShowTools(false); });
    } else {
        // Closed from a click inside it: it goes once that click is handled.
        m_toolsPopover->hide();
        m_toolsPopover->deleteLater();
        m_toolsPopover.clear();
    }
    sync();
}

void ChartToolbar::setShowChartStyle(bool show)
{
    if (show == showChartStyle())
        return;
    if (show) {
        auto* sheet = new ChartStyleEditor(m_chart, [this] { setShowChartStyle(false); });
        // The sheet is made with no parent and presented over the window, so it is given the
        // toolbar's palette explicitly.
        VLDesign::Env::palette.set(sheet, VLDesign::Env::palette(this));
        m_styleSheet = sheet;
        VLDesign::VLScrim::present(window(), sheet);
    } else {
        // Dismissed through the scrim that presented it, then the pointer is cleared so
        // showChartStyle turns false.
        VLDesign::VLScrim::dismiss(m_styleSheet);
        m_styleSheet.clear();
    }
    sync();
}

void ChartToolbar::chooseSymbol(const QString& symbol)
{
    m_model.setActiveSymbol(symbol);
    // The choice is also stored under velmo.symbol in the defaults.
    m_model.defaults().setString(QStringLiteral("velmo.symbol"), symbol);
}

void ChartToolbar::chooseTimeframe(const QString& value)
{
    // A value that maps to no timeframe is ignored; a valid one goes to the chart model together
    // with the terminal's API.
    if (const auto tf = timeframeForValue(value))
        m_chart.setTimeframe(*tf, m_model.api());
}

void ChartToolbar::fitWidth()
{
    // The width a control takes in its row, shown or not.
    const auto widthOf = [](const QWidget* control) {
        // A fixed-width control counts its fixed width; any other counts the larger of its minimum
        // and its size hint. Neither depends on whether it is hidden.
        const int fixed = control->minimumWidth();
        return fixed == control->maximumWidth() ? fixed : std::max(fixed, control->sizeHint().width());
    };
    // What each step frees: its controls with the spacing beside them.
    const int rowGap = m_row->spacing();
    const int toolGap = m_tools->spacing();
    QWidget* newOrder = m_strip->newOrderButton();
    // Entry i is the width freed by step i of toolbarSteps: chart types with their separator, free
    // move, measure and clear, New Order, then timeframe. Each entry includes the spacing beside
    // those controls.
    const std::vector<double> freed{
        double(widthOf(m_types) + widthOf(m_typesSeparator) + 2 * rowGap),
        double(widthOf(m_freeMove) + toolGap),
        double(widthOf(m_measure) + widthOf(m_clear) + 2 * toolGap),
        double(widthOf(newOrder) + (m_strip->layout() ? m_strip->layout()->spacing() : 0)),
        double(widthOf(m_timeframe) + rowGap),
    };
    // The size hint leaves out hidden controls, so the widths freed by the steps already taken are
    // added back. For example, a 300-pt hint with two steps taken that freed 60 and 29 gives a
    // full width of 389.
    double full = m_row->sizeHint().width();
    for (int i = 0; i < m_stepsTaken; ++i)
        full += freed[std::size_t(i)];
    // toolbarStepsTaken compares the current width against the full width and the widths each step
    // frees.
    const int taken = toolbarStepsTaken(width(), full, freed);
    // When the count stands, visibility is left alone.
    if (taken == m_stepsTaken)
        return;
    m_stepsTaken = taken;
    const auto shown = [taken](ToolbarStep step) {
        const auto at = std::find(std::begin(toolbarSteps), std::end(toolbarSteps), step) - std::begin(toolbarSteps);
        // A step's controls show while its place in toolbarSteps is at or past the count, so with
        // taken = 2 the first two steps are hidden.
        return at >= taken;
    };
    const auto show = [](QWidget* widget, bool on) {
        // setVisible is called only on a real change.
        if (widget->isHidden() == on)
            widget->setVisible(on);
    };
    show(m_types, shown(ToolbarStep::chartTypes));
    show(m_typesSeparator, shown(ToolbarStep::chartTypes));
    show(m_freeMove, shown(ToolbarStep::freeMove));
    show(m_measure, shown(ToolbarStep::measureAndClear));
    show(m_clear, shown(ToolbarStep::measureAndClear));
    show(newOrder, shown(ToolbarStep::newOrder));
    show(m_timeframe, shown(ToolbarStep::timeframe));
}

void ChartToolbar::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Runs after the base handler, so width() already holds the new size.
    fitWidth();
}

void ChartToolbar::applyPalette()
{
    const VLDesign::Palette palette = VLDesign::Env::palette(this);
    m_symbol->setColors(palette.surface(), palette.borderSoft());
    m_timeframe->setColors(palette.surface(), palette.borderSoft());
}

bool ChartToolbar::event(QEvent* event)
{
    // An environment change recolours the selects; the other controls read the palette each time
    // they paint.
    if (VLDesign::Environment::isChange(event))
        applyPalette();
    const bool handled = QWidget::event(event);
    // The strip's prices may widen it while the toolbar keeps its width.
    if (event->type() == QEvent::LayoutRequest)
        fitWidth();
    return handled;
}

void ChartToolbar::paintEvent(QPaintEvent*)
{
    const VLDesign::Palette palette = VLDesign::Env::palette(this);
    QPainter p(this);
    p.fillRect(rect(), palette.panelTint());
    // A 1-pt hairline along the bottom edge separates the toolbar from the chart below it.
    p.fillRect(QRectF(0, height() - 1, width(), 1), palette.hairline());
}

} // namespace velmo::chart

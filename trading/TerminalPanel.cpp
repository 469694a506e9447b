/*
 * Builds the terminal's bottom panel: a tab bar, a message line, a history range bar with custom
 * dates, an alerts bar, an account strip, and a stack of trade, history and alerts tables. The
 * selected tab is read and written through the m_tab and m_setTab callbacks, and showTab applies
 * it to the tab buttons, the bars' visibility and the stack page. Range buttons and the two date
 * fields go through setRange and setCustomDates, which push the range to HistoryTable. Trade and
 * alerts tables report refused actions to showMessage; the line clears after five seconds, or
 * earlier when an action starts or settles.
 */
#include "trading/TerminalPanel.h"

#include "accounts/AccountStrip.h"
#include "accounts/AccountText.h"
#include "core/Clock.h"
#include "core/TerminalModel.h"
#include "design/Environment.h"
#include "design/EnvironmentValues.h"
#include "design/FocusRing.h"
#include "design/Fonts.h"
#include "design/PaintedAccessible.h"
#include "design/SegmentKeys.h"
#include "design/VLWebIcon.h"
#include "design/WebIcons.h"
#include "trading/AlertsTab.h"
#include "trading/HistoryTable.h"
#include "trading/TradeTable.h"

#include <QDateEdit>
#include <QDateTime>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace velmo {

namespace {

// A bar of a fixed height on a fill with a one-point rule over an edge.
class Bar : public QWidget {
public:
    // The colours are computed from the palette on each paint, so the bar follows palette changes
    // without being rebuilt.
    Bar(int height, std::function<QColor(const VLDesign::Palette&)> fill,
        std::function<QColor(const VLDesign::Palette&)> rule, QWidget* parent = nullptr)
        : QWidget(parent), m_fill(std::move(fill)), m_rule(std::move(rule))
    {
        setFixedHeight(height);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const VLDesign::Palette palette = VLDesign::Env::palette(this);
        QPainter p(this);
        p.fillRect(rect(), m_fill(palette));
        // The rule is drawn on the bar's last pixel row, inside its fixed height.
        p.fillRect(QRectF(0, height() - 1, width(), 1), m_rule(palette));
    }

private:
    std::function<QColor(const VLDesign::Palette&)> m_fill;
    std::function<QColor(const VLDesign::Palette&)> m_rule;
};

// The chevron between the two dates, in muted.
class Chevron : public QWidget {
public:
    explicit Chevron(QWidget* parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("RangeChevron"));
        setFixedSize(10, 10);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        VLDesign::VLWebIcon::paint(p, VLDesign::WebIcons::chevronRight, QRectF(rect()), 2,
                                   VLDesign::Env::palette(this).muted());
    }
};

// Converts a typed button list into the QAbstractButton list that keyboardTabs and syncTabStops
// take.
template <typename Button>
QList<QAbstractButton*> panelStripButtons(const QList<Button*>& buttons)
{
    return QList<QAbstractButton*>(buttons.begin(), buttons.end());
}

// Position of the tab in allPanelTabs, or -1 when absent. It is also the index of the tab's
// button, because the buttons are created in that order.
int panelTabIndex(PanelTab tab)
{
    const auto at = std::find(std::begin(allPanelTabs), std::end(allPanelTabs), tab);
    return at == std::end(allPanelTabs) ? -1 : int(at - std::begin(allPanelTabs));
}

// Same lookup for the ranges; the range buttons are created in allHistoryRanges order.
int historyRangeIndex(HistoryRange range)
{
    const auto at = std::find(std::begin(allHistoryRanges), std::end(allHistoryRanges), range);
    return at == std::end(allHistoryRanges) ? -1 : int(at - std::begin(allHistoryRanges));
}

} // namespace

// One line under the tab bar for a refused row action.
class PanelMessageLine : public QWidget {
public:
    // Hidden until it has text. It is exposed as a spoken line so that new messages can be
    // announced.
    explicit PanelMessageLine(QWidget* parent = nullptr) : QWidget(parent)
    {
        setObjectName(QStringLiteral("PanelMessage"));
        setFixedHeight(20);
        hide();
        VLDesign::exposeSpokenLine(this);
    }
    // The line is shown only for non-empty text. It is announced only when the text changes, so
    // the same refusal twice is spoken once; clearing it also counts as a change.
    void setText(const QString& text)
    {
        const bool changed = text != m_text;
        m_text = text;
        setVisible(!text.isEmpty());
        update();
        if (changed)
            VLDesign::spokenLineChanged(this, text);
    }
    const QString& text() const { return m_text; }

protected:
    // Drawn in the sell colour, within 12-pixel margins, and elided to fit.
    void paintEvent(QPaintEvent*) override
    {
        const VLDesign::Palette palette = VLDesign::Env::palette(this);
        QPainter p(this);
        static const QFont font = VLDesign::Font::system(11);
        p.setFont(font);
        p.setPen(palette.sell());
        p.drawText(rect().adjusted(12, 0, -12, 0), Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetricsF(font).elidedText(m_text, Qt::ElideRight, width() - 24));
    }

private:
    QString m_text;
};

// The fixed height of 29 matches the tab bar's height.
TermTab::TermTab(PanelTab tab, QWidget* parent) : QAbstractButton(parent), m_tab(tab)
{
    setText(panelTabTitle(tab));
    setCursor(Qt::PointingHandCursor);
    setFixedHeight(29);
}

// The active tab is drawn bold, which changes its width, so the layout must ask for sizeHint
// again.
void TermTab::setActive(bool active)
{
    if (active == m_active)
        return;
    m_active = active;
    updateGeometry();
    update();
}

// Width is the text's advance in the current weight, plus 28 of padding, plus 1 for the right
// hairline. Example: an advance of 40.2 gives 41 + 29 = 70.
QSize TermTab::sizeHint() const
{
    const QFont font = VLDesign::Font::system(11.5, m_active ? std::optional(QFont::Bold) : std::nullopt);
    return QSize(int(std::ceil(QFontMetricsF(font).horizontalAdvance(text()))) + 28 + 1, 29);
}

void TermTab::paintEvent(QPaintEvent*)
{
    const VLDesign::Palette palette = VLDesign::Env::palette(this);
    QPainter p(this);
    if (m_active)
        p.fillRect(rect(), palette.tabActive());
    p.setFont(VLDesign::Font::system(11.5, m_active ? std::optional(QFont::Bold) : std::nullopt));
    p.setPen(m_active ? palette.text() : palette.textTertiary());
    // The text box starts at 14 and is width - 29 wide, leaving 14 on each side plus the hairline.
    p.drawText(QRectF(14, 0, width() - 29, height()), Qt::AlignCenter, text());
    p.fillRect(QRectF(width() - 1, 0, 1, height()), palette.hairline());
    // The focus ring excludes the hairline column at the right edge.
    VLDesign::FocusRing::paint(p, this, QRectF(0, 0, width() - 1, height()), 0);
}

FilterButton::FilterButton(const QString& title, QWidget* parent) : QAbstractButton(parent)
{
    setText(title);
    setCursor(Qt::PointingHandCursor);
    setFixedHeight(22);
}

// Bold text changes the button's width, as with TermTab, so the geometry is refreshed.
void FilterButton::setActive(bool active)
{
    if (active == m_active)
        return;
    m_active = active;
    updateGeometry();
    update();
}

// Width is the text's advance in the current weight plus 20 of padding.
QSize FilterButton::sizeHint() const
{
    const QFont font = VLDesign::Font::system(11, m_active ? std::optional(QFont::Bold) : std::nullopt);
    return QSize(int(std::ceil(QFontMetricsF(font).horizontalAdvance(text()))) + 20, 22);
}

void FilterButton::paintEvent(QPaintEvent*)
{
    const VLDesign::Palette palette = VLDesign::Env::palette(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
    p.fillPath(shape, m_active ? palette.accent() : palette.surface());
    if (!m_active) {
        p.setPen(QPen(palette.borderSoft(), 1));
        p.drawPath(shape);
    }
    p.setFont(VLDesign::Font::system(11, m_active ? std::optional(QFont::Bold) : std::nullopt));
    p.setPen(m_active ? QColor(Qt::white) : palette.textTertiary());
    p.drawText(rect(), Qt::AlignCenter, text());
    VLDesign::FocusRing::paint(p, this, m_active);
}

// The label is painted into the layout's left margin, which is the label's width in the paint font
// plus 5; the date edit fills the rest. An edited date is reported as the start of that local day
// in seconds since the epoch.
HistoryDateButton::HistoryDateButton(const QString& label, std::function<void(double)> onChange, QWidget* parent)
    : QWidget(parent), m_label(label), m_onChange(std::move(onChange))
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(int(std::ceil(QFontMetricsF(VLDesign::Font::system(11.5, QFont::DemiBold))
                                              .horizontalAdvance(label))) + 5,
                            0, 0, 0);
    row->setSpacing(0);
    m_field = new QDateEdit(this);
    m_field->setAccessibleName(label);
    m_field->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    m_field->setCalendarPopup(false);
    m_field->setButtonSymbols(QAbstractSpinBox::NoButtons);
    m_field->setFrame(false);
    m_field->setFont(VLDesign::Font::monospacedDigit(VLDesign::Font::system(11)));
    m_field->setFixedHeight(22);
    row->addWidget(m_field);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(m_field, &QDateEdit::dateChanged, this, [this](QDate date) {
        if (m_onChange)
            m_onChange(double(date.startOfDay().toMSecsSinceEpoch()) / 1000.0);
    });
    restyle();
}

// Takes the local date of the given instant. Signals are blocked so that a date set from code does
// not call m_onChange and loop back into setCustomDates.
void HistoryDateButton::setDate(double secondsSinceEpoch)
{
    const QDate date = QDateTime::fromMSecsSinceEpoch(qint64(secondsSinceEpoch * 1000)).date();
    if (m_field->date() == date)
        return;
    const QSignalBlocker block(m_field);
    m_field->setDate(date);
}

// The style sheet is built from the palette, so event() calls this again whenever the environment
// changes.
void HistoryDateButton::restyle()
{
    const VLDesign::Palette palette = VLDesign::Env::palette(this);
    m_field->setStyleSheet(QStringLiteral("QDateEdit { background: %1; color: %2; border: 1px solid %3; "
                                          "border-radius: 4px; padding: 0 6px; }")
                               .arg(palette.surface().name(QColor::HexArgb), palette.text().name(QColor::HexArgb),
                                    palette.borderSoft().name(QColor::HexArgb)));
}

bool HistoryDateButton::event(QEvent* event)
{
    if (VLDesign::Environment::isChange(event))
        restyle();
    return QWidget::event(event);
}

void HistoryDateButton::paintEvent(QPaintEvent*)
{
    const VLDesign::Palette palette = VLDesign::Env::palette(this);
    QPainter p(this);
    p.setFont(VLDesign::Font::system(11.5, QFont::DemiBold));
    p.setPen(palette.muted());
    p.drawText(QRectF(0, 0, width(), height()), Qt::AlignLeft | Qt::AlignVCenter, m_label);
}

// The initial custom range is computed from the current time before HistoryTable is built, because
// that table is given the range's ends.
TerminalPanel::TerminalPanel(TerminalModel& model, BotsStore* bots, std::function<PanelTab()> tab,
                             std::function<void(PanelTab)> setTab, std::function<void(const Position&)> onModify,
                             std::function<void(const PendingOrder&)> onModifyOrder, QWidget* parent)
    : QWidget(parent),
      m_model(model),
      m_bots(bots),
      m_tab(std::move(tab)),
      m_setTab(std::move(setTab)),
      m_onModify(std::move(onModify)),
      m_onModifyOrder(std::move(onModifyOrder))
{
    setObjectName(QStringLiteral("TerminalPanel"));
    const auto initial = initialCustomRange(nowSeconds());
    m_customFrom = initial.first;
    m_customTo = initial.second;

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_tabBar = new Bar(
        29, [](const VLDesign::Palette& p) { return p.panelTint(); },
        [](const VLDesign::Palette& p) { return p.hairline(); }, this);
    auto* tabs = new QHBoxLayout(m_tabBar);
    tabs->setContentsMargins(0, 0, 0, 0);
    tabs->setSpacing(0);
    for (PanelTab t : allPanelTabs) {
        auto* button = new TermTab(t, m_tabBar);
        // The binding is told first; showTab is then called directly, and its own early return
        // ignores a repeat.
        connect(button, &QAbstractButton::clicked, this, [this, t] {
            if (m_setTab)
                m_setTab(t);
            showTab(t); // the binding may not echo a value it already holds
        });
        tabs->addWidget(button);
        m_tabs.append(button);
    }
    tabs->addStretch(1);
    column->addWidget(m_tabBar);
    // The keyboard helper asks for the shown tab's index on each use, so it follows showTab.
    VLDesign::keyboardTabs(panelStripButtons(m_tabs), [this] { return panelTabIndex(m_shown); });

    m_message = new PanelMessageLine(this);
    column->addWidget(m_message);
    // Single shot: showMessage restarts it, and after five seconds it clears the line.
    m_messageTimer.setSingleShot(true);
    m_messageTimer.setInterval(5000);
    connect(&m_messageTimer, &QTimer::timeout, this, &TerminalPanel::clearMessage);

    m_rangeBar = new Bar(
        34, [](const VLDesign::Palette& p) { return p.surfaceSunken(); },
        [](const VLDesign::Palette& p) { return p.gridline(); }, this);
    m_rangeBar->setObjectName(QStringLiteral("RangeBar"));
    auto* ranges = new QHBoxLayout(m_rangeBar);
    ranges->setContentsMargins(10, 0, 10, 0);
    ranges->setSpacing(6);
    for (HistoryRange r : allHistoryRanges) {
        auto* button = new FilterButton(historyRangeTitle(r), m_rangeBar);
        connect(button, &QAbstractButton::clicked, this, [this, r] { setRange(r); });
        ranges->addWidget(button);
        m_rangeButtons.append(button);
    }
    // The ranges are one choice: a radio group to the keyboard.
    VLDesign::keyboardTabs(panelStripButtons(m_rangeButtons), [this] { return historyRangeIndex(m_range); },
                           QAccessible::RadioButton);
    m_datePair = new QWidget(m_rangeBar);
    auto* pair = new QHBoxLayout(m_datePair);
    pair->setContentsMargins(6, 0, 0, 0);
    pair->setSpacing(6);
    // Each field changes its own end and passes the other end through unchanged.
    m_from = new HistoryDateButton(QStringLiteral("From"), [this](double d) { setCustomDates(d, m_customTo); },
                                   m_datePair);
    auto* chevron = new Chevron(m_datePair);
    m_to = new HistoryDateButton(QStringLiteral("To"), [this](double d) { setCustomDates(m_customFrom, d); },
                                 m_datePair);
    pair->addWidget(m_from);
    pair->addWidget(chevron);
    pair->addWidget(m_to);
    ranges->addWidget(m_datePair);
    ranges->addStretch(1);
    column->addWidget(m_rangeBar);

    m_alertsBar = new AlertsBar(model, this);
    column->addWidget(m_alertsBar);
    auto* strip = new AccountStrip(model.snapshot(), model.currency(), this);
    // The strip's figures are refreshed on both snapshot and account changes, because both feed
    // setFigures.
    const auto refreshStrip = [strip, &model] { strip->setFigures(model.snapshot(), model.currency()); };
    connect(&model, &TerminalModel::snapshotChanged, strip, refreshStrip);
    connect(&model, &TerminalModel::accountChanged, strip, refreshStrip);
    const auto refreshProblem = [strip, &model] {
        strip->setProblem(accountStateProblem(model.maintenance(), model.lastError()));
    };
    connect(&model, &TerminalModel::lastErrorChanged, strip, refreshProblem);
    connect(&model, &TerminalModel::maintenanceChanged, strip, refreshProblem);
    // Called once here so the strip shows the current problem before any signal arrives.
    refreshProblem();
    m_strip = strip;
    column->addWidget(m_strip);

    m_stack = new QStackedWidget(this);
    // A trade action that starts or settles clears any old refusal, and a failed one shows its
    // text.
    m_trade = new TradeTable(model, m_onModify, m_onModifyOrder, tradeColumns(), m_stack);
    connect(m_trade, &TradeTable::actionStarted, this, &TerminalPanel::clearMessage);
    connect(m_trade, &TradeTable::actionFailed, this, &TerminalPanel::showMessage);
    connect(m_trade, &TradeTable::actionSettled, this, &TerminalPanel::clearMessage);
    m_history = new HistoryTable(model, m_range, m_customFrom, m_customTo, historyColumns(), m_stack);
    auto* alertsTable = new AlertsTable(model, m_stack);
    connect(alertsTable, &AlertsTable::deleteStarted, this, &TerminalPanel::clearMessage);
    connect(alertsTable, &AlertsTable::deleteFailed, this, &TerminalPanel::showMessage);
    m_alertsTable = alertsTable;
    m_stack->addWidget(m_trade);
    m_stack->addWidget(m_history);
    m_stack->addWidget(m_alertsTable);
    column->addWidget(m_stack, 1);

    // Set only after the table exists. The fields block their own signals, so this does not call
    // setCustomDates.
    m_from->setDate(m_customFrom);
    m_to->setDate(m_customTo);
    syncRangeBar();
    // The bound tab is used when there is one, and trade otherwise.
    showTab(m_tab ? m_tab() : PanelTab::trade);
}

// m_laidOut forces the first call through even when the bound tab equals the default m_shown, so
// the buttons, bars and stack are set up.
void TerminalPanel::showTab(PanelTab tab)
{
    // The first call lays the panel out whichever tab it names.
    if (m_laidOut && tab == m_shown)
        return;
    m_laidOut = true;
    m_shown = tab;
    for (TermTab* button : m_tabs)
        button->setActive(button->tab() == tab);
    VLDesign::syncTabStops(panelStripButtons(m_tabs), panelTabIndex(tab));
    m_rangeBar->setVisible(tab == PanelTab::history);
    // The bar is renewed only when switching into alerts; the early return above keeps a repeated
    // click from wiping it.
    if (tab == PanelTab::alerts)
        renewAlertsBar();
    m_alertsBar->setVisible(tab == PanelTab::alerts);
    m_stack->setCurrentWidget(currentTable());
}

// replaceWidget returns the layout item that held the old bar, and that item is deleted. The old
// bar is hidden at once and deleted later, so any event it is still handling can finish.
void TerminalPanel::renewAlertsBar()
{
    // The bar lives only while its tab is selected: coming back starts again
    // with an empty price, "Rises Above" and no message. A request still
    // running holds the old bar through a QPointer and finds it gone.
    auto* bar = new AlertsBar(m_model, this);
    delete layout()->replaceWidget(m_alertsBar, bar);
    m_alertsBar->hide();
    m_alertsBar->deleteLater();
    m_alertsBar = bar;
}

// The default branch falls back to the trade table for a value outside the three tabs.
QWidget* TerminalPanel::currentTable() const
{
    switch (m_shown) {
    case PanelTab::trade: return m_trade;
    case PanelTab::history: return m_history;
    case PanelTab::alerts: return m_alertsTable;
    }
    return m_trade;
}

// The early return skips work when the range is unchanged. Otherwise the buttons are synced, then
// the history table gets the range with the stored custom ends.
void TerminalPanel::setRange(HistoryRange range)
{
    if (range == m_range)
        return;
    m_range = range;
    syncRangeBar();
    m_history->setRange(m_range, m_customFrom, m_customTo);
}

// Stores both ends and re-sets both fields (their signals are blocked), then hands the history
// table the current range with the new ends.
void TerminalPanel::setCustomDates(double from, double to)
{
    m_customFrom = from;
    m_customTo = to;
    m_from->setDate(from);
    m_to->setDate(to);
    m_history->setRange(m_range, m_customFrom, m_customTo);
}

// Marks only the button matching m_range as active, moves the tab stop to it, and shows the date
// pair only for the custom range.
void TerminalPanel::syncRangeBar()
{
    for (int i = 0; i < m_rangeButtons.size(); ++i)
        m_rangeButtons[i]->setActive(allHistoryRanges[std::size_t(i)] == m_range);
    VLDesign::syncTabStops(panelStripButtons(m_rangeButtons), historyRangeIndex(m_range));
    m_datePair->setVisible(m_range == HistoryRange::custom);
}

QString TerminalPanel::message() const { return m_message->text(); }

QWidget* TerminalPanel::messageLine() const { return m_message; }

// Restarting the timer gives each new refusal a full five seconds.
void TerminalPanel::showMessage(const QString& text)
{
    m_message->setText(text);
    m_messageTimer.start();
}

// The timer is stopped first so that a pending timeout cannot clear a message that is shown later.
void TerminalPanel::clearMessage()
{
    m_messageTimer.stop();
    m_message->setText({});
}

// Fills the panel with the palette's panel colour, looked up on each paint.
void TerminalPanel::paintEvent(QPaintEvent*)
{
    QPainter(this).fillRect(rect(), VLDesign::Env::palette(this).panel());
}

} // namespace velmo

/*
 * Keeps the History tab's rows in step with the model and the clock. rebuild filters the model's
 * deals, operations and cancelled orders for the current range and time into m_entries, recomputes
 * the totals, arms the edge timer and reloads the rows. refilter does the same but stops when the
 * listing is unchanged. An entry holds an index into one of the model's three lists, so cells and
 * deals are looked up when used, and an index past a list's end yields nothing. A click on a deal,
 * or "Details", opens a DealDetailSheet on the window; m_sheet tracks it until it closes or the
 * table goes.
 */
#include "trading/HistoryTable.h"

#include "core/Clock.h"
#include "core/TerminalModel.h"
#include "design/EnvironmentValues.h"
#include "design/Fonts.h"
#include "design/VLMenuStyle.h"
#include "design/VLScrim.h"
#include "trading/DealDetailSheet.h"

#include <QMenu>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace velmo {

HistoryTable::HistoryTable(TerminalModel& model, HistoryRange range, double from, double to,
                           std::vector<Column> columns, QWidget* parent)
    : PanelTableView(std::move(columns), parent), m_model(model), m_range(range), m_from(from), m_to(to)
{
    setObjectName(QStringLiteral("HistoryTable"));
    // Only changes to the three lists this tab draws from trigger a full rebuild.
    connect(&model, &TerminalModel::listChanged, this, [this](TerminalModel::List list, const ListChange&) {
        if (list == TerminalModel::List::history || list == TerminalModel::List::operations ||
            list == TerminalModel::List::orderHistory)
            rebuild();
    });
    // A poll that changes nothing still moves the clock on.
    connect(&model, &TerminalModel::stateInstalled, this, &HistoryTable::refilter);
    // The footer's figures include the snapshot's balance, so a new snapshot refreshes only the
    // footer.
    connect(&model, &TerminalModel::snapshotChanged, this, &HistoryTable::updateFooter);
    // Cells are formatted with each symbol's digits, so a change of symbols repaints the rows
    // without filtering again.
    connect(&model, &TerminalModel::symbolsChanged, viewport(), qOverload<>(&QWidget::update));
    // A change of account or session can change the currency shown in cells and totals, so both
    // the rows and the footer are redrawn.
    const auto currency = [this] {
        viewport()->update();
        updateFooter();
    };
    connect(&model, &TerminalModel::accountChanged, this, currency);
    connect(&model, &TerminalModel::sessionChanged, this, currency);
    // The timer is single-shot because each scheduleEdge re-arms it. Precise timing lets it fire
    // close to a boundary such as midnight.
    m_edge.setSingleShot(true);
    m_edge.setTimerType(Qt::PreciseTimer);
    connect(&m_edge, &QTimer::timeout, this, &HistoryTable::refilter);
    rebuild();
}

HistoryTable::~HistoryTable()
{
    // The deal's sheet sits on the window: it goes with the table that opened
    // it (a sign-out replaces the whole terminal face, the table with it).
    if (m_sheet)
        VLDesign::VLScrim::dismiss(m_sheet);
}

void HistoryTable::setRange(HistoryRange range, double from, double to)
{
    // The dates take part in the comparison only for the custom range. Under any other range with
    // the same range value, new dates are neither compared nor stored.
    if (range == m_range && (range != HistoryRange::custom || (from == m_from && to == m_to)))
        return;
    m_range = range;
    m_from = from;
    m_to = to;
    rebuild();
}

void HistoryTable::setClock(std::function<double()> nowSeconds)
{
    m_nowSeconds = std::move(nowSeconds);
    // A new clock can change what falls in range, so the listing is rebuilt at once.
    rebuild();
}

std::vector<HistoryEntry> HistoryTable::filtered(double now) const
{
    HistoryFilter filter;
    filter.range = m_range;
    filter.from = m_from;
    filter.to = m_to;
    filter.now = now;
    // The model's three lists are read afresh at each call, so the result reflects the model at
    // that moment.
    return historyEntries(m_model.history(), m_model.operations(), m_model.orderHistory(), filter);
}

void HistoryTable::rebuild()
{
    // A clock set through setClock takes precedence; otherwise the system clock is used.
    const double now = m_nowSeconds ? m_nowSeconds() : nowSeconds();
    m_entries = filtered(now);
    // Totals are taken from the filtered entries together with the model's full deal and operation
    // lists.
    m_totals = historyTotals(m_entries, m_model.history(), m_model.operations());
    scheduleEdge(now);
    reloadRows();
}

void HistoryTable::refilter()
{
    const double now = m_nowSeconds ? m_nowSeconds() : nowSeconds();
    std::vector<HistoryEntry> entries = filtered(now);
    scheduleEdge(now);
    // The timer is re-armed before the equality check, so a boundary that moved no record still
    // sets up the next one.
    if (entries == m_entries)
        return;
    m_entries = std::move(entries);
    m_totals = historyTotals(m_entries, m_model.history(), m_model.operations());
    reloadRows();
}

void HistoryTable::scheduleEdge(double now)
{
    HistoryFilter filter;
    filter.range = m_range;
    filter.now = now;
    const std::optional<double> edge = historyRangeNextEdge(filter, m_entries);
    // With no edge, or an infinite or NaN distance to it, the clock alone will not change the
    // listing, so the timer stops.
    if (!edge || !std::isfinite(*edge - now)) {
        m_edge.stop();
        return;
    }
    // At most a day ahead: a longer wait is taken in steps (a timer counts
    // in int milliseconds, and a month does not fit).
    const double ms = std::clamp(std::ceil((*edge - now) * 1000.0), 0.0, 86400000.0);
    m_edge.start(int(ms));
}

std::int64_t HistoryTable::digitsFor(const QString& symbol) const
{
    const auto spec = m_model.spec(symbol);
    return spec ? spec->digits : 5;
}

const Deal* HistoryTable::dealAt(int row) const
{
    if (row < 0 || row >= int(m_entries.size()))
        return nullptr;
    const HistoryEntry& e = m_entries[std::size_t(row)];
    // Only deal entries count. An index past the model's current history, left by a list that
    // shrank before the next rebuild, gives nullptr.
    if (e.kind != HistoryEntry::Kind::deal || e.index >= int(m_model.history().size()))
        return nullptr;
    // The pointer points into the model's list and holds only until that list changes.
    return &m_model.history()[std::size_t(e.index)];
}

QString HistoryTable::rowId(int row) const
{
    return row >= 0 && row < int(m_entries.size()) ? m_entries[std::size_t(row)].id() : QString();
}

std::vector<CellText> HistoryTable::rowCells(int row) const
{
    if (row < 0 || row >= int(m_entries.size()))
        return {};
    const HistoryEntry& e = m_entries[std::size_t(row)];
    const std::size_t i = std::size_t(e.index);
    switch (e.kind) {
    case HistoryEntry::Kind::deal:
        if (i < m_model.history().size())
            return dealCells(m_model.history()[i], digitsFor(m_model.history()[i].symbol), m_model.currency());
        break;
    case HistoryEntry::Kind::op:
        if (i < m_model.operations().size())
            return operationCells(m_model.operations()[i], m_model.currency());
        break;
    case HistoryEntry::Kind::order:
        if (i < m_model.orderHistory().size())
            return cancelledCells(m_model.orderHistory()[i], digitsFor(m_model.orderHistory()[i].symbol));
        break;
    }
    return {};
}

void HistoryTable::rowClicked(int row)
{
    if (const Deal* deal = dealAt(row))
        openDetails(*deal);
}

void HistoryTable::rowMenu(int row, QPoint globalPos)
{
    const Deal* deal = dealAt(row);
    if (!deal)
        return;
    // The deal is copied first because exec runs a local event loop, and the model may change and
    // invalidate the pointer while the menu is open.
    const Deal copy = *deal;
    QMenu menu(this);
    VLDesign::VLMenuStyle::apply(&menu);
    QAction* details = menu.addAction(QStringLiteral("Details"));
    if (menu.exec(globalPos) == details)
        openDetails(copy);
}

void HistoryTable::openDetails(const Deal& deal)
{
    // Only one sheet is open at a time: any sheet already open is dismissed first.
    closeDetails();
    m_openDeal = deal;
    // The sheet lives on the window and may outlive the table.
    const QPointer<HistoryTable> self(this);
    const auto close = [self] {
        if (self)
            self->closeDetails();
    };
    m_sheet = new DealDetailSheet(m_model, deal, close);
    // The sheet is presented on the window rather than as the table's child, so it is handed the
    // table's palette explicitly.
    VLDesign::Env::palette.set(m_sheet, VLDesign::Env::palette(this));
    VLDesign::VLScrim::present(window(), m_sheet, close);
}

DealDetailSheet* HistoryTable::sheet() const { return m_sheet; }

void HistoryTable::closeDetails()
{
    // A second call finds m_sheet null and only resets the open deal.
    m_openDeal.reset();
    if (m_sheet)
        VLDesign::VLScrim::dismiss(m_sheet);
    m_sheet = nullptr;
}

void HistoryTable::paintFooter(QPainter& p, const QRectF& rect, const VLDesign::Palette& palette) const
{
    p.fillRect(rect, palette.surfaceSunken());
    p.fillRect(QRectF(rect.left(), rect.top(), rect.width(), 1), palette.gridline());
    static const QFont label = VLDesign::Font::system(11);
    static const QFont value = VLDesign::Font::monospacedDigit(VLDesign::Font::system(11, QFont::Bold));
    const auto figures = totalFigures(m_totals, m_model.snapshot().balance, m_model.currency());
    // Laid out from the trailing edge, 16 apart, inside 12 of padding.
    qreal right = rect.right() - 12;
    const qreal y = rect.top();
    // Figures are laid out from the right edge: each value is drawn, then its label to its left,
    // then a gap of 16, so the list is walked in reverse.
    for (auto it = figures.rbegin(); it != figures.rend(); ++it) {
        const QFontMetricsF lm(label);
        const QFontMetricsF vm(value);
        // A figure without a label draws its value in the regular label font instead of the bold
        // value font.
        const QFont& valueFont = it->label.isEmpty() ? label : value;
        const qreal valueWidth = QFontMetricsF(valueFont).horizontalAdvance(it->value);
        p.setFont(valueFont);
        p.setPen(toneColor(palette, it->tone));
        // The extra 1 of width keeps rounding from clipping the measured text.
        p.drawText(QRectF(right - valueWidth, y, valueWidth + 1, rect.height()), Qt::AlignLeft | Qt::AlignVCenter,
                   it->value);
        right -= valueWidth;
        if (!it->label.isEmpty()) {
            const QString text = it->label + QStringLiteral(": ");
            const qreal labelWidth = lm.horizontalAdvance(text);
            p.setFont(label);
            p.setPen(palette.muted());
            p.drawText(QRectF(right - labelWidth, y, labelWidth + 1, rect.height()), Qt::AlignLeft | Qt::AlignVCenter,
                       text);
            right -= labelWidth;
        }
        right -= 16;
    }
}

} // namespace velmo

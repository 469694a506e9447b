#pragma once
// The History tab: closed deals, balance operations and cancelled orders of
// the chosen range, newest first, as painted rows, with the totals bar under
// them. A click (or "Details") on a deal opens its detail sheet.
#include "trading/PanelTableView.h"

#include <QPointer>
#include <QTimer>

#include <functional>

namespace velmo {

class TerminalModel;
class DealDetailSheet;

class HistoryTable : public PanelTableView {
    Q_OBJECT
public:
    static constexpr int totalsHeight = 24;

    HistoryTable(TerminalModel& model, HistoryRange range, double from, double to, std::vector<Column> columns,
                 QWidget* parent = nullptr);
    ~HistoryTable() override;

    // The panel's range and custom dates (seconds since the epoch).
    void setRange(HistoryRange range, double from, double to);
    const std::vector<HistoryEntry>& entries() const { return m_entries; }
    const HistoryTotals& totals() const { return m_totals; }
    // The deal whose sheet is open, if any.
    const std::optional<Deal>& openDeal() const { return m_openDeal; }
    void openDetails(const Deal& deal);
    void closeDetails();
    DealDetailSheet* sheet() const;
    // The clock the ranges are measured with, in seconds since 1970; the
    // system clock unless set.
    void setClock(std::function<double()> nowSeconds);
    // Fires when the clock alone next changes what the range lists (the next
    // midnight, or when the oldest listed record ages out of Week or Month).
    const QTimer& edgeTimer() const { return m_edge; }

protected:
    int rows() const override { return int(m_entries.size()); }
    std::vector<CellText> rowCells(int row) const override;
    QString emptyText() const override { return QStringLiteral("No history in this period"); }
    QString rowId(int row) const override;
    void rowClicked(int row) override;
    void rowMenu(int row, QPoint globalPos) override;
    int footerHeight() const override { return totalsHeight; }
    void paintFooter(QPainter& painter, const QRectF& rect, const VLDesign::Palette& palette) const override;

private:
    void rebuild();
    // Filters again at the clock's current time; repaints only when the
    // listing changed.
    void refilter();
    std::vector<HistoryEntry> filtered(double now) const;
    void scheduleEdge(double now);
    const Deal* dealAt(int row) const;
    std::int64_t digitsFor(const QString& symbol) const;

    TerminalModel& m_model;
    HistoryRange m_range;
    double m_from;
    double m_to;
    std::vector<HistoryEntry> m_entries;
    HistoryTotals m_totals;
    std::optional<Deal> m_openDeal;
    QPointer<DealDetailSheet> m_sheet;
    std::function<double()> m_nowSeconds;
    QTimer m_edge;
};

} // namespace velmo

#pragma once
// Stand-ins for what the Alerts tab and the strip under the bars show until
// their own views arrive (the alerts bar and table of the market-watch work,
// the account strip of the accounts module): the same names of inputs, the
// least drawing. Each is replaced by one line in TerminalPanel.cpp.
#include "trading/PanelTableView.h"

namespace velmo {

class TerminalModel;

class AlertsBarStandIn : public QWidget {
    Q_OBJECT
public:
    explicit AlertsBarStandIn(TerminalModel& model, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    TerminalModel& m_model;
};

class AlertsTableStandIn : public PanelTableView {
    Q_OBJECT
public:
    AlertsTableStandIn(TerminalModel& model, std::vector<Column> columns, QWidget* parent = nullptr);

protected:
    int rows() const override;
    std::vector<CellText> rowCells(int row) const override;
    QString emptyText() const override { return QStringLiteral("No alerts"); }

private:
    TerminalModel& m_model;
};

// The one-line account summary (balance, equity, margin, free margin, level, profit).
class AccountStripStandIn : public QWidget {
    Q_OBJECT
public:
    explicit AccountStripStandIn(TerminalModel& model, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    TerminalModel& m_model;
};

} // namespace velmo

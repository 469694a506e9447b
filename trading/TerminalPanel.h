#pragma once
// The bottom pane under the chart: the Trade / History / Alerts tabs, the
// history range bar (History only), the alerts bar (Alerts only), the account
// strip in every tab, and the selected tab's table. The selected tab lives in
// Actions::tab: the panel reads it through `tab`, writes it through `setTab`,
// and follows it through showTab().
#include "core/AccountState.h"
#include "core/PanelTab.h"
#include "trading/PanelKit.h"

#include <QAbstractButton>
#include <QTimer>
#include <QWidget>

#include <functional>

class QDateEdit;
class QStackedWidget;

namespace velmo {

class BotsStore;
class TerminalModel;
class TradeTable;
class HistoryTable;

// A tab of the panel's tab bar: 29 pt high, 14 pt of padding, a separator after it.
class TermTab : public QAbstractButton {
    Q_OBJECT
public:
    TermTab(PanelTab tab, QWidget* parent = nullptr);
    PanelTab tab() const { return m_tab; }
    void setActive(bool active);
    bool isActive() const { return m_active; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    PanelTab m_tab;
    bool m_active = false;
};

// A range button of the history bar: 22 pt high, rounded 4 pt.
class FilterButton : public QAbstractButton {
    Q_OBJECT
public:
    FilterButton(const QString& title, QWidget* parent = nullptr);
    void setActive(bool active);
    bool isActive() const { return m_active; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_active = false;
};

// "From" or "To" in muted text beside a compact date-only field.
class HistoryDateButton : public QWidget {
    Q_OBJECT
public:
    HistoryDateButton(const QString& label, std::function<void(double)> onChange, QWidget* parent = nullptr);
    void setDate(double secondsSinceEpoch);
    QDateEdit* field() const { return m_field; }
    const QString& label() const { return m_label; }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    void restyle();
    QString m_label;
    QDateEdit* m_field;
    std::function<void(double)> m_onChange;
};

class TerminalPanel : public QWidget {
    Q_OBJECT
public:
    // `bots` is held for the bots' own views; the panel reads nothing of it.
    TerminalPanel(TerminalModel& model, BotsStore* bots, std::function<PanelTab()> tab,
                  std::function<void(PanelTab)> setTab, std::function<void(const Position&)> onModify,
                  std::function<void(const PendingOrder&)> onModifyOrder, QWidget* parent = nullptr);

    // Shows the tab the binding now holds (Actions::tab changed).
    void showTab(PanelTab tab);
    PanelTab shownTab() const { return m_shown; }

    HistoryRange range() const { return m_range; }
    void setRange(HistoryRange range);
    double customFrom() const { return m_customFrom; }
    double customTo() const { return m_customTo; }
    void setCustomDates(double from, double to);

    // What the panel shows now, for tests and pictures.
    QWidget* rangeBar() const { return m_rangeBar; }
    QWidget* datePair() const { return m_datePair; }
    QWidget* alertsBar() const { return m_alertsBar; }
    QWidget* accountStrip() const { return m_strip; }
    QWidget* messageLine() const;
    QWidget* currentTable() const;
    TradeTable* tradeTable() const { return m_trade; }
    HistoryTable* historyTable() const { return m_history; }
    QList<TermTab*> tabs() const { return m_tabs; }
    QList<FilterButton*> rangeButtons() const { return m_rangeButtons; }
    QString message() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void showMessage(const QString& text);
    void clearMessage();
    void syncRangeBar();
    void renewAlertsBar();

    TerminalModel& m_model;
    BotsStore* m_bots;
    std::function<PanelTab()> m_tab;
    std::function<void(PanelTab)> m_setTab;
    std::function<void(const Position&)> m_onModify;
    std::function<void(const PendingOrder&)> m_onModifyOrder;
    HistoryRange m_range = HistoryRange::today;
    double m_customFrom = 0;
    double m_customTo = 0;
    PanelTab m_shown = PanelTab::trade;
    bool m_laidOut = false;

    QList<TermTab*> m_tabs;
    QList<FilterButton*> m_rangeButtons;
    QWidget* m_tabBar;
    class PanelMessageLine* m_message;
    QWidget* m_rangeBar;
    QWidget* m_datePair;
    HistoryDateButton* m_from;
    HistoryDateButton* m_to;
    QWidget* m_alertsBar;
    QWidget* m_strip;
    QStackedWidget* m_stack;
    TradeTable* m_trade = nullptr;
    HistoryTable* m_history = nullptr;
    QWidget* m_alertsTable = nullptr;
    QTimer m_messageTimer;
};

} // namespace velmo

#pragma once
// The alerts tab of the terminal panel: AlertsBar, a one-line form that adds
// an alert for the chart's instrument, and AlertsTable, every alert of the
// account with a Delete button each. Both read and refresh the shared model.
#include "core/MarketRecords.h"

#include <QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>
#include <vector>

class QLineEdit;

namespace VLDesign {
class FieldSelect;
class VLScroll;
} // namespace VLDesign

namespace velmo {

class TerminalModel;

class AlertsBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int barHeight = 36;
    static constexpr int fieldWidth = 120;
    static constexpr int menuWidth = 140;
    static constexpr int controlHeight = 24;

    // `model` must outlive the bar and any request it started.
    explicit AlertsBar(TerminalModel& model, QWidget* parent = nullptr);

    QString price() const;
    void setPrice(const QString& text);
    bool above() const { return m_above; }
    void setAbove(bool above);
    bool busy() const { return m_busy; }
    const QString& message() const { return m_message; }
    // The "Add Alert" press.
    void add();

    QLineEdit* priceField() const { return m_field; }
    QWidget* addButton() const { return m_add; }
    VLDesign::FieldSelect* directionMenu() const { return m_direction; }

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    static QCoro::Task<void> run(QPointer<AlertsBar> self, TerminalModel* model, QString symbol, bool above,
                                 double price);
    void setBusy(bool busy);
    void setMessage(const QString& message);
    void layOut();
    void applyLook();

    TerminalModel& m_model;
    bool m_above = true;
    bool m_busy = false;
    QString m_message;
    VLDesign::FieldSelect* m_direction;
    QLineEdit* m_field;
    QWidget* m_add;
};

// The alerts table: its head, then one painted row per alert (only those in
// view), or the empty row.
class AlertsTable : public QWidget {
    Q_OBJECT
public:
    static constexpr int headHeight = 25;
    static constexpr int rowHeight = 26;
    static constexpr qreal cellPadding = 10;
    // Each of the panel kit's alertsColumns() gets its share of `width` by weight.
    static std::vector<double> widths(qreal width);
    static QString emptyText() { return QStringLiteral("No price alerts - add one above"); }

    explicit AlertsTable(TerminalModel& model, QWidget* parent = nullptr);

    // Deletes one alert and refreshes on success; a failure is reported
    // through deleteFailed() and the row stays.
    void remove(const Alert& alert);
    // The Delete button of row `index` in the rows' coordinates.
    QRectF deleteRect(int index) const;
    QWidget* rows() const { return m_rows; }

Q_SIGNALS:
    // A delete is sent: an earlier failure's message is out of date.
    void deleteStarted();
    // The error's description of a failed delete.
    void deleteFailed(const QString& message);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    static QCoro::Task<void> run(QPointer<AlertsTable> self, TerminalModel* model, std::int64_t id);
    void reload();

    TerminalModel& m_model;
    QWidget* m_rows;
    VLDesign::VLScroll* m_scroll;
};

} // namespace velmo

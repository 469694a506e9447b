#pragma once
// The price alert sheet (create an alert on one instrument, or replace one)
// and the alerts list sheet (the waiting alerts of one instrument, each with
// a delete button). Both close through the presenter's `dismiss`; their
// requests run on after a close and touch the sheet only while it exists.
#include "core/MarketRecords.h"
#include "trading/AlertRules.h"
#include "design/PressedRecord.h"
#include "design/VLModal.h"

#include <QCoroTask>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace VLDesign {
class VLButton;
class VLField;
class WebSegmented;
} // namespace VLDesign

class QTimer;

namespace velmo {

class TerminalModel;
namespace detail {
class RoleLabel;
}

class PriceAlertSheet : public VLDesign::VLModal {
    Q_OBJECT
public:
    static constexpr int sheetWidth = 400;

    // `model` must outlive the sheet and any save it started.
    PriceAlertSheet(TerminalModel& model, const QString& symbol, double initialPrice, std::optional<Alert> replacing,
                    std::function<void()> dismiss, QWidget* parent = nullptr);

    const QString& priceText() const { return m_priceText; }
    void setPriceText(const QString& text);
    const QString& op() const { return m_op; }
    void setOp(const QString& op);
    bool busy() const { return m_busy; }
    const std::optional<QString>& problem() const { return m_problem; }
    // Validates the price and starts the request; nothing when the price is refused.
    void save();

    VLDesign::VLField* priceField() const { return m_field; }
    VLDesign::WebSegmented* direction() const { return m_direction; }
    VLDesign::VLButton* saveButton() const { return m_save; }
    VLDesign::VLButton* cancelButton() const { return m_cancel; }
    QString headerPrice() const;

private:
    struct Parts {
        QList<QWidget*> content;
        QList<VLDesign::FooterItem> footer;
        detail::RoleLabel* bid;
        VLDesign::WebSegmented* direction;
        VLDesign::VLField* field;
        detail::RoleLabel* problem;
        VLDesign::VLButton* cancel;
        VLDesign::VLButton* save;
        VLDesign::VLButton* saving;
    };
    // The buttons act on `sheet` only when pressed, once it is built.
    static Parts makeParts(PriceAlertSheet* sheet, const QString& symbol, const QString& op, const QString& priceText,
                           bool replacing);
    PriceAlertSheet(TerminalModel& model, const QString& symbol, std::optional<Alert> replacing,
                    std::function<void()> dismiss, const AlertSheetStart& start, QWidget* parent);
    PriceAlertSheet(TerminalModel& model, const QString& symbol, std::optional<Alert> replacing,
                    std::function<void()> dismiss, const AlertSheetStart& start, Parts parts, QWidget* parent);
    static QCoro::Task<void> run(QPointer<PriceAlertSheet> self, TerminalModel* model, std::optional<Alert> replacing,
                                 QString symbol, QString op, double price);
    void refreshState();
    void setBusy(bool busy);

    TerminalModel& m_model;
    QString m_symbol;
    std::optional<Alert> m_replacing;
    std::function<void()> m_dismiss;
    QString m_priceText;
    QString m_op;
    bool m_busy = false;
    std::optional<QString> m_problem;
    std::int64_t m_digits = 5;

    detail::RoleLabel* m_bid = nullptr;
    VLDesign::WebSegmented* m_direction = nullptr;
    VLDesign::VLField* m_field = nullptr;
    detail::RoleLabel* m_problemLabel = nullptr;
    VLDesign::VLButton* m_cancel = nullptr;
    VLDesign::VLButton* m_save = nullptr;
    VLDesign::VLButton* m_saving = nullptr; // shown in place of m_save while busy
};

class AlertRowsView;

class AlertsListSheet : public VLDesign::VLModal {
    Q_OBJECT
public:
    static constexpr int sheetWidth = 400;

    AlertsListSheet(TerminalModel& model, const QString& symbol, std::function<void()> onNew,
                    std::function<void()> dismiss, QWidget* parent = nullptr);

    std::vector<Alert> items() const;
    const std::optional<std::int64_t>& deletingID() const { return m_deleting; }
    // The last delete's failure, shown under the rows until the next delete starts.
    const std::optional<QString>& problem() const { return m_problem; }
    // Deletes one alert unless a delete is already running.
    void remove(const Alert& alert);
    AlertRowsView* rows() const { return m_rows; }
    VLDesign::VLButton* newButton() const { return m_new; }

private:
    AlertsListSheet(TerminalModel& model, const QString& symbol, std::function<void()> dismiss, AlertRowsView* rows,
                    VLDesign::VLButton* newButton, detail::RoleLabel* problem, QWidget* parent);
    static QCoro::Task<void> run(QPointer<AlertsListSheet> self, TerminalModel* model, std::int64_t id);
    void finished();
    void setProblem(std::optional<QString> problem);

    TerminalModel& m_model;
    QString m_symbol;
    std::function<void()> m_dismiss;
    std::optional<std::int64_t> m_deleting;
    std::optional<QString> m_problem;
    AlertRowsView* m_rows = nullptr;
    VLDesign::VLButton* m_new = nullptr;
    detail::RoleLabel* m_problemLabel = nullptr;
};

// The list sheet's rows (tiles), painted; a spinner replaces the trash of
// the alert being deleted.
class AlertRowsView : public QWidget {
    Q_OBJECT
public:
    static constexpr int rowHeight = 40;
    static constexpr int spacing = 8;

    AlertRowsView(TerminalModel& model, const QString& symbol, QWidget* parent = nullptr);
    void reload();
    // The alert whose delete runs: its trash turns into a spinner.
    void setDeleting(std::optional<std::int64_t> id);
    const std::vector<Alert>& alerts() const { return m_alerts; }
    // The trash button of row `index`, in this view's coordinates.
    QRect trashRect(int index) const;
    // The keyboard's stop on that trash.
    QAbstractButton* trashKey(int index) const { return m_trashKeys.value(index); }
    QSize sizeHint() const override;

Q_SIGNALS:
    void deleteClicked(const velmo::Alert& alert);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void rebuildTrashKeys();
    void placeTrashKeys();
    // The alert whose trash is under `pos`, if any.
    std::optional<std::int64_t> trashAt(QPointF pos) const;

    TerminalModel& m_model;
    QString m_symbol;
    std::optional<std::int64_t> m_deleting;
    VLDesign::PressedRecord<std::int64_t> m_pressed;
    std::vector<Alert> m_alerts;
    QTimer* m_spin;
    int m_spinStep = 0;
    QList<QAbstractButton*> m_trashKeys;
};

} // namespace velmo

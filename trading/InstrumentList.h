#pragma once
// The instrument chooser's scrolling content: group headers and instrument
// rows, painted (only those inside the exposed area), never a widget per row.
// The whole rectangle of a row takes its click.
#include "design/PressedRecord.h"
#include "trading/InstrumentGroups.h"

#include <QFont>
#include <QRectF>
#include <QWidget>

#include <vector>

namespace velmo {

class InstrumentList : public QWidget {
    Q_OBJECT
public:
    // One header or row, top to bottom. `spec` is -1 for a group header.
    struct Item {
        int group = 0;
        int spec = -1;
        qreal top = 0;
        qreal height = 0;
        bool operator==(const Item&) const = default;
    };
    static constexpr qreal sidePadding = 14;
    static constexpr qreal headerTopPadding = 10;
    static constexpr qreal headerBottomPadding = 4;
    static constexpr qreal rowVerticalPadding = 6;
    static constexpr qreal lineSpacing = 1;
    static constexpr qreal checkSpacing = 8;

    static const QFont& headerFont(); // 10, semibold
    static const QFont& symbolFont(); // 12.5, semibold
    static const QFont& nameFont();   // 10.5
    // A group's header: its name upper-cased the same in every locale.
    static QString headerTitle(const QString& group) { return group.toUpper(); }
    static qreal headerHeight();
    static qreal rowHeight();
    static std::vector<Item> layoutItems(const std::vector<InstrumentGroup>& groups);
    // The item under `y`, or -1.
    static int itemAt(const std::vector<Item>& items, qreal y);

    explicit InstrumentList(QWidget* parent = nullptr);

    const std::vector<InstrumentGroup>& groups() const { return m_groups; }
    void setGroups(std::vector<InstrumentGroup> groups);
    void setSelection(const QString& selection);
    // The row the keys are on, lit as the pointer lights a row; empty for none.
    const QString& current() const { return m_current; }
    void setCurrent(const QString& sym);
    const std::vector<Item>& items() const { return m_items; }
    // The first row showing `sym`, in widget coordinates; empty when none does.
    QRectF rowRect(const QString& sym) const;

    QSize sizeHint() const override;

Q_SIGNALS:
    void rowClicked(const QString& sym);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void paintHeader(QPainter& painter, const Item& item) const;
    void paintRow(QPainter& painter, const Item& item) const;
    // The symbol of the row at `pos`, none over a header or outside.
    std::optional<QString> rowSymbolAt(QPointF pos) const;

    std::vector<InstrumentGroup> m_groups;
    std::vector<Item> m_items;
    QString m_selection;
    QString m_current;
    VLDesign::PressedRecord<QString> m_pressed;
};

} // namespace velmo

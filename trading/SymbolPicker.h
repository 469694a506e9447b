#pragma once
// The symbol picker: every instrument of the trading server, grouped, with a
// search; one click puts a symbol on the market watch or takes it off. The
// search text belongs to the presenter (the market watch keeps it while its
// pane lives); the picker closes only when its presenter closes it.
#include "design/PressedRecord.h"
#include "trading/InstrumentGroups.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

namespace VLDesign {
class VLSearchField;
class VLScroll;
} // namespace VLDesign

namespace velmo {

class TerminalModel;

// The sections' headers and rows, painted; the header of the section at the
// top stays pinned on an opaque background while rows scroll under it.
class PickerList : public QWidget {
    Q_OBJECT
public:
    struct Item {
        int group = 0;
        int spec = -1; // -1: the group's header
        qreal top = 0;
        qreal height = 0;
    };
    static constexpr qreal rowInset = 8;   // around each row
    static constexpr qreal rowPadding = 8; // inside it
    static constexpr qreal tallRow = 38;   // with a description
    static constexpr qreal shortRow = 30;
    static constexpr qreal markSize = 18;
    static constexpr qreal bottomPadding = 8;
    static qreal headerHeight();

    explicit PickerList(QWidget* parent = nullptr);

    void setContent(std::vector<InstrumentGroup> sections, const QStringList& watchlist);
    const std::vector<InstrumentGroup>& sections() const { return m_sections; }
    const std::vector<Item>& items() const { return m_items; }
    int itemAt(qreal y) const;
    // The rectangle of `sym`'s row; empty when it has none.
    QRectF rowRect(const QString& sym) const;
    // The section header pinned at the top of the visible area, and where.
    std::pair<int, qreal> pinnedHeader() const;
    // The item under the pointer (a row), or -1.
    int hovered() const { return m_hover; }
    // The rows' symbols in order, and whether one is on the watch list: what
    // the rows' accessible elements read.
    QStringList rowSymbols() const;
    bool isWatched(const QString& sym) const { return m_watchlist.contains(sym); }

Q_SIGNALS:
    void toggled(const QString& sym);

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void paintHeader(QPainter& painter, int group, qreal top) const;
    void paintRow(QPainter& painter, const Item& item, bool hovered) const;
    qreal viewTop() const;
    // The symbol of the row at `pos`, none over a header (the pinned one included).
    std::optional<QString> rowSymbolAt(QPointF pos) const;

    std::vector<InstrumentGroup> m_sections;
    QStringList m_watchlist;
    std::vector<Item> m_items;
    void hoverAt(std::optional<QPointF> pointer);

    int m_hover = -1;
    VLDesign::PressedRecord<QString> m_pressed;
    // Where the pointer is while it is over the list: a rebuild after a toggle
    // finds the row under it again.
    std::optional<QPointF> m_pointer;
};

class SymbolPicker : public QWidget {
    Q_OBJECT
public:
    static constexpr int pickerWidth = 340;
    static constexpr int pickerHeight = 460;

    // `model` must outlive the picker. `search` starts the field; every edit
    // is handed to `onSearch` (the presenter's binding).
    SymbolPicker(TerminalModel& model, const QString& search, std::function<void(const QString&)> onSearch,
                 QWidget* parent = nullptr);

    // Adds `sym` at the end of the watch list, or removes it when it is on it.
    void toggle(const QString& sym);
    const QString& search() const { return m_search; }
    void setSearch(const QString& search);
    QString emptyText() const;
    QString countText() const;

    VLDesign::VLSearchField* searchField() const { return m_field; }
    PickerList* list() const { return m_list; }
    VLDesign::VLScroll* scroll() const { return m_scroll; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void rebuild();

    TerminalModel& m_model;
    QString m_search;
    std::function<void(const QString&)> m_onSearch;
    VLDesign::VLSearchField* m_field;
    PickerList* m_list;
    VLDesign::VLScroll* m_scroll;
};

} // namespace velmo

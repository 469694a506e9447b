#pragma once
// The painted table of the terminal panel: a 25-pt header, rows of 26 pt and
// section captions of 24 pt, an optional bar under the rows, and a centred
// text when there are no rows. Only the rows in view are painted and no
// widget is made per row or cell; a subclass says what each row holds and
// asks for a repaint of just the rows or the column that changed.
//
// From the keyboard the table has a current row: Up, Down, Home, End, Page Up
// and Page Down move it over the record rows; Return runs the row's first
// button (else opens the row as a click does); Delete runs its closing button
// ("Close", "Cancel"); the Menu key or Shift+F10 opens its context menu. The
// current row is the record it was put on: it follows that record when rows
// come or go, and there is none once the record goes. It is drawn only while
// the table has the focus. To assistive
// technology it is a table of rows, each with its cells (named by column) and
// its buttons.
#include "design/PaintedAccessible.h"
#include "design/Palette.h"
#include "design/PressedRecord.h"
#include "trading/PanelKit.h"

#include <QAbstractScrollArea>
#include <QFont>

#include <optional>
#include <vector>

namespace velmo {

// A small bordered action of a row ("Modify", "Close", "Cancel").
struct RowButtonSpec {
    QString title;
    bool closeTone = false;
    bool enabled = true;
};

// A row button's size: its 10.5-pt title padded 8 at the sides and 3 above and below.
QSizeF rowButtonSize(const QString& title);
// Draws a row button in `rect`; `hot` (enabled and under the pointer) gives
// the selection fill and border, and the sell title for the close tone.
void paintRowButton(QPainter& painter, const QRectF& rect, const RowButtonSpec& button, bool hot,
                    const VLDesign::Palette& palette);

QColor toneColor(const VLDesign::Palette& palette, CellTone tone);

class PanelTableView : public QAbstractScrollArea {
    Q_OBJECT
public:
    static constexpr int headerHeight = 25;
    static constexpr int rowHeight = 26;
    static constexpr int sectionHeight = 24;
    static constexpr qreal cellPadding = 10;

    explicit PanelTableView(std::vector<Column> columns, QWidget* parent = nullptr);

    const std::vector<Column>& columns() const { return m_columns; }
    const std::vector<double>& widths() const { return m_widths; }
    int rowCountShown() const { return int(m_tops.size()); }
    // The viewport rectangle of row `row`, in viewport coordinates.
    QRect rowRect(int row) const;
    // The row under a viewport point; -1 for none.
    int rowAt(QPoint point) const;
    // The action buttons of a row, in viewport coordinates.
    std::vector<QRectF> buttonRects(int row) const;
    // The keyboard's row, where its record is now; -1 for none.
    int currentRow() const { return m_currentRow; }
    void setCurrentRow(int row);
    // Where the last paint request went: the union of asked-for regions since
    // the last call (benchmarks and tests read what a tick repaints).
    QRegion takeRequestedRepaint();

    static QFont rowFont(CellWeight weight = CellWeight::regular);

protected:
    virtual int rows() const = 0;
    // A section caption's title, or none for a record row.
    virtual std::optional<QString> sectionTitle(int row) const { Q_UNUSED(row); return std::nullopt; }
    virtual std::vector<CellText> rowCells(int row) const = 0;
    virtual std::vector<RowButtonSpec> rowButtons(int row) const { Q_UNUSED(row); return {}; }
    // The identity of the record row `row` shows (empty for a caption): a
    // press acts only if the same record is under the pointer at the release.
    virtual QString rowId(int row) const = 0;
    virtual QString emptyText() const = 0;
    virtual void rowClicked(int row) { Q_UNUSED(row); }
    virtual void buttonPressed(int row, int button) { Q_UNUSED(row); Q_UNUSED(button); }
    virtual void rowMenu(int row, QPoint globalPos) { Q_UNUSED(row); Q_UNUSED(globalPos); }
    virtual int footerHeight() const { return 0; }
    virtual void paintFooter(QPainter& painter, const QRectF& rect, const VLDesign::Palette& palette) const
    {
        Q_UNUSED(painter); Q_UNUSED(rect); Q_UNUSED(palette);
    }

    // After rows came or went: relays the rows out and repaints.
    void reloadRows();
    void updateRows(int first, int last);
    void updateColumn(int column);
    void updateCell(int row, int column);
    // The first and last row in view; last < first when none is.
    std::pair<int, int> rowsInView() const;
    void updateFooter();

    bool viewportEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    friend class PanelTableChrome;
    void relayout();
    void paintHeader(QPainter& painter, const QRectF& rect) const;
    void paintRow(QPainter& painter, int row, const QRectF& rect, const QRect& clip, const VLDesign::Palette& palette) const;
    QRectF cellRect(int column, const QRectF& row) const;
    void setHover(int row, int button);
    // The part of `row` at `pos`: the index of the button there, else rowPart.
    int partAt(int row, QPoint pos) const;
    void requestRepaint(const QRect& rect);
    // The record row `steps` away from the current one, kept in range.
    int recordRowFrom(int row, int steps) const;
    bool runCurrentRow(QKeyEvent* event);
    // The row showing record `id` (the last known row first); -1 for none.
    int rowOfRecord(const QString& id) const;
    QList<VLDesign::PaintedItem> accessibleRows() const;

    std::vector<Column> m_columns;
    std::vector<double> m_widths;
    std::vector<int> m_tops; // each row's top in content coordinates
    int m_contentHeight = 0;
    int m_hoverRow = -1;
    int m_hoverButton = -1;
    // The record pressed, and its part: a button's index, or rowPart.
    VLDesign::PressedRecord<QString> m_pressed;
    static constexpr int rowPart = -1;
    int m_currentRow = -1;
    // The record of the keyboard's row: an index would name another record
    // once rows above it come or go.
    QString m_currentId;
    QWidget* m_header;
    QWidget* m_footer;
    QRegion m_requested;
};

} // namespace velmo

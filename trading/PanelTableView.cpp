/*
 * Paints a scrollable table of record rows and section captions straight onto the viewport, with a
 * header strip above and an optional footer strip below as child widgets that call back into the
 * view to draw. reloadRows turns the subclass's row count into m_tops, each row's top in content
 * coordinates. relayout then sizes the strips, the column widths and the scroll range. rowRect,
 * rowAt, cellRect and buttonRects all derive their geometry from m_tops, m_widths and the scroll
 * value. Hover, press and release, tooltips, keyboard navigation and accessibility ask the
 * subclass's virtuals for cells, buttons and record ids, and every targeted repaint passes through
 * requestRepaint, which also records it in m_requested.
 */
#include "trading/PanelTableView.h"

#include "design/EnvironmentValues.h"
#include "design/FocusRing.h"
#include "design/Fonts.h"
#include "design/PlainToolTip.h"
#include "design/ScrollBarLook.h"
#include "design/SVG.h"
#include "design/TextImages.h"
#include "design/VLWebIcon.h"
#include "design/WebIcons.h"

#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QToolTip>

#include <algorithm>

namespace velmo {

// Maps a cell tone to its palette colour; a value outside the listed tones falls through the
// switch and gets plain text colour.
QColor toneColor(const VLDesign::Palette& p, CellTone tone)
{
    switch (tone) {
    case CellTone::text: return p.text();
    case CellTone::muted: return p.muted();
    case CellTone::textTertiary: return p.textTertiary();
    case CellTone::textSecondary: return p.textSecondary();
    case CellTone::buy: return p.buy();
    case CellTone::sell: return p.sell();
    case CellTone::up: return p.up();
    case CellTone::down: return p.down();
    case CellTone::accent: return p.accent();
    case CellTone::warning: return p.warning();
    }
    return p.text();
}

// The header above the rows and the bar under them, painted by the table.
class PanelTableChrome : public QWidget {
public:
    // A child of the table, so the table's relayout places it; m_isHeader picks which of the
    // table's painters runs.
    PanelTableChrome(PanelTableView* table, bool header) : QWidget(table), m_table(table), m_isHeader(header) {}

protected:
    // All drawing is delegated to the table so the strips follow its columns and state; the header
    // reads its palette inside paintHeader, while the footer is handed the table's palette here.
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        if (m_isHeader)
            m_table->paintHeader(p, QRectF(rect()));
        else
            m_table->paintFooter(p, rect(), VLDesign::Env::palette(m_table));
    }

private:
    PanelTableView* m_table;
    bool m_isHeader;
};

// m_tops starts empty, so the empty text is what paints until reloadRows runs; geometry is set up
// by relayout, reached through resizeEvent.
PanelTableView::PanelTableView(std::vector<Column> columns, QWidget* parent)
    : QAbstractScrollArea(parent), m_columns(std::move(columns))
{
    setFrameShape(QFrame::NoFrame);
    // Columns are fitted to the viewport width in relayout, so there is never anything to scroll
    // sideways.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Tracking delivers MouseMove without a pressed button, which drives row and button hover.
    viewport()->setMouseTracking(true);
    viewport()->setAutoFillBackground(false);
    // Every paint fills its area with the opaque panel colour first.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    m_header = new PanelTableChrome(this, true);
    m_footer = new PanelTableChrome(this, false);
    // One arrow click on the scroll bar moves one record row.
    verticalScrollBar()->setSingleStep(rowHeight);
    setFocusPolicy(Qt::StrongFocus);
    // The rows are exposed as a table whose items are rebuilt by accessibleRows on demand, not
    // stored.
    VLDesign::exposePaintedItems(this, QAccessible::Table, [this] { return accessibleRows(); });
}

namespace {

// Declared ahead because rowMetrics, defined first, builds its metrics from these fonts.
const QFont& rowFontRef(CellWeight weight);

// Built once on first call from the very fonts rowFontRef returns, so measured widths match the
// drawn text; any weight other than bold or semibold gets the regular metrics.
const QFontMetricsF& rowMetrics(CellWeight weight)
{
    static const QFontMetricsF regular(rowFontRef(CellWeight::regular));
    static const QFontMetricsF semibold(rowFontRef(CellWeight::semibold));
    static const QFontMetricsF bold(rowFontRef(CellWeight::bold));
    return weight == CellWeight::bold ? bold : weight == CellWeight::semibold ? semibold : regular;
}

// One static font per weight, made on first use and shared by the metrics and the text image
// stores.
const QFont& rowFontRef(CellWeight weight)
{
    static const QFont regular = VLDesign::Font::monospacedDigit(VLDesign::Font::system(11.5));
    static const QFont semibold = VLDesign::Font::monospacedDigit(VLDesign::Font::system(11.5, QFont::DemiBold));
    static const QFont bold = VLDesign::Font::monospacedDigit(VLDesign::Font::system(11.5, QFont::Bold));
    return weight == CellWeight::bold ? bold : weight == CellWeight::semibold ? semibold : regular;
}

// Cell texts kept as pixels, one store per weight: rows repeat their texts
// from frame to frame.
VLDesign::TextImages& rowTextImages(CellWeight weight)
{
    static VLDesign::TextImages regular(rowFontRef(CellWeight::regular));
    static VLDesign::TextImages semibold(rowFontRef(CellWeight::semibold));
    static VLDesign::TextImages bold(rowFontRef(CellWeight::bold));
    return weight == CellWeight::bold ? bold : weight == CellWeight::semibold ? semibold : regular;
}

} // namespace

namespace {

// A row button drawn once per look and kept: rounded, antialiased outlines
// cost more than the rest of a row, and every row shows the same few.
QPixmap buttonLook(const RowButtonSpec& b, bool hot, QSizeF size, const VLDesign::Palette& palette, qreal ratio)
{
    // The key holds the title, close tone, enabled and hot flags, the surface colour, the size and
    // the device pixel ratio, so a look differing in any of these is drawn apart.
    static QHash<QString, QPixmap> looks;
    const QString key = QStringLiteral("%1|%2|%3|%4|%5|%6x%7|%8")
                            .arg(b.title)
                            .arg(int(b.closeTone))
                            .arg(int(b.enabled))
                            .arg(int(hot))
                            .arg(palette.surface().rgba())
                            .arg(size.width())
                            .arg(size.height())
                            .arg(ratio);
    if (const auto found = looks.constFind(key); found != looks.constEnd())
        return found.value();
    // Physical size is the logical size times the ratio: a 60x20 button at ratio 2 is a 120x40
    // pixmap, drawn back at 60x20 once its ratio is set.
    QPixmap pixmap((size * ratio).toSize());
    pixmap.setDevicePixelRatio(ratio);
    // Transparent so the rounded corners show the row behind.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(b.enabled ? 1.0 : 0.5);
    // Inset by half a pixel so the 1-px outline falls on pixel centres instead of straddling two.
    const QRectF r = QRectF(QPointF(0, 0), size).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(r, 3, 3);
    p.fillPath(shape, hot ? palette.selection() : palette.surface());
    p.setPen(QPen(hot ? palette.selectionBorder() : palette.borderSoft(), 1));
    p.drawPath(shape);
    static const QFont font = VLDesign::Font::system(10.5);
    p.setFont(font);
    p.setPen(hot && b.closeTone ? palette.sell() : palette.textSecondary());
    p.drawText(r, Qt::AlignCenter, b.title);
    p.end();
    // Past 256 looks the whole cache is emptied before the new one goes in, which bounds its size;
    // dropped looks are redrawn on their next use.
    if (looks.size() > 256)
        looks.clear();
    looks.insert(key, pixmap);
    return pixmap;
}

} // namespace

// Text advance and line height are rounded up before padding: a title 30.2 wide gives a button 31
// + 16 = 47 wide.
QSizeF rowButtonSize(const QString& title)
{
    static const QFont font = VLDesign::Font::system(10.5);
    const QFontMetricsF fm(font);
    return {std::ceil(fm.horizontalAdvance(title)) + 16, std::ceil(fm.height()) + 6};
}

void paintRowButton(QPainter& painter, const QRectF& rect, const RowButtonSpec& button, bool hot,
                    const VLDesign::Palette& palette)
{
    // A disabled button is never drawn hot, and the device ratio keeps the cached pixmap sharp on
    // the screen it lands on.
    painter.drawPixmap(rect.topLeft(), buttonLook(button, hot && button.enabled, rect.size(), palette,
                                                  painter.device()->devicePixelRatioF()));
}

// Static, so callers can get a row font without a table.
QFont PanelTableView::rowFont(CellWeight weight)
{
    static const QFont regular = VLDesign::Font::monospacedDigit(VLDesign::Font::system(11.5));
    static const QFont semibold = VLDesign::Font::monospacedDigit(VLDesign::Font::system(11.5, QFont::DemiBold));
    static const QFont bold = VLDesign::Font::monospacedDigit(VLDesign::Font::system(11.5, QFont::Bold));
    switch (weight) {
    case CellWeight::regular: return regular;
    case CellWeight::semibold: return semibold;
    case CellWeight::bold: return bold;
    }
    return regular;
}

// Tops are a running sum of heights: a caption then two records give tops 0, 24, 50 and a content
// height of 76. A negative rows() counts as zero.
void PanelTableView::reloadRows()
{
    const int count = std::max(0, rows());
    m_tops.resize(std::size_t(count));
    int y = 0;
    for (int i = 0; i < count; ++i) {
        m_tops[std::size_t(i)] = y;
        y += sectionTitle(i) ? sectionHeight : rowHeight;
    }
    m_contentHeight = y;
    // The hovered index may now be past the end; the next mouse move sets hover again.
    if (m_hoverRow >= count)
        m_hoverRow = -1;
    // The current row is found again by record; if that record is gone, its id is dropped so it is
    // not revived later.
    m_currentRow = rowOfRecord(m_currentId);
    if (m_currentRow < 0)
        m_currentId.clear();
    VLDesign::paintedItemsChanged(this);
    // The scroll range depends on m_contentHeight, so relayout must follow the new tops.
    relayout();
    requestRepaint(viewport()->rect());
    m_footer->update();
}

void PanelTableView::relayout()
{
    // Margins go first so the viewport sizes read below already exclude the header and footer.
    const int footer = footerHeight();
    setViewportMargins(0, headerHeight, 0, footer);
    const QRect area = contentsRect();
    m_header->setGeometry(area.left(), area.top(), area.width(), headerHeight);
    // QRect::bottom is inclusive, hence the + 1: a 300-high area at top 0 with a 30-pt footer puts
    // the footer at y 270.
    m_footer->setGeometry(area.left(), area.bottom() + 1 - footer, area.width(), footer);
    m_footer->setVisible(footer > 0);
    m_widths = columnWidths(m_columns, viewport()->width());
    QScrollBar* bar = verticalScrollBar();
    bar->setPageStep(viewport()->height());
    // The range stops at the last full page: content 500 in a 300-high viewport scrolls 0 to 200,
    // and shorter content does not scroll.
    bar->setRange(0, std::max(0, m_contentHeight - viewport()->height()));
    m_header->update();
}

QRect PanelTableView::rowRect(int row) const
{
    // A row out of range gives a null rect, which requestRepaint drops, so -1 can be passed
    // freely.
    if (row < 0 || row >= int(m_tops.size()))
        return {};
    const int height = sectionTitle(row) ? sectionHeight : rowHeight;
    return QRect(0, m_tops[std::size_t(row)] - verticalScrollBar()->value(), viewport()->width(), height);
}

// upper_bound finds the first top past y; the row before it is the candidate. With tops 0, 24, 50
// and y 30, it lands on 50 and row 1 is checked: 30 < 24 + 26, so row 1. A y below the last row's
// bottom gives -1.
int PanelTableView::rowAt(QPoint point) const
{
    if (m_tops.empty() || !viewport()->rect().contains(point))
        return -1;
    const int y = point.y() + verticalScrollBar()->value();
    const auto it = std::upper_bound(m_tops.begin(), m_tops.end(), y);
    if (it == m_tops.begin())
        return -1;
    const int row = int(it - m_tops.begin()) - 1;
    return y < m_tops[std::size_t(row)] + (sectionTitle(row) ? sectionHeight : rowHeight) ? row : -1;
}

// x is the row's left plus all earlier widths; the cell is then inset by cellPadding on both
// sides. With widths 120 and 80, column 1 starts at 130 and is 60 wide. A column with no width
// gets an empty cell.
QRectF PanelTableView::cellRect(int column, const QRectF& row) const
{
    qreal x = row.left();
    for (int i = 0; i < column && i < int(m_widths.size()); ++i)
        x += m_widths[std::size_t(i)];
    const qreal w = column < int(m_widths.size()) ? m_widths[std::size_t(column)] : 0;
    return QRectF(x + cellPadding, row.top(), std::max<qreal>(0, w - 2 * cellPadding), row.height());
}

// Buttons sit in the last column, packed right to left from its right edge with 4 between and
// centred vertically; rects keep the order of rowButtons. Buttons 50 and 47 wide against a right
// edge at 500 span 399 to 449 and 453 to 500.
std::vector<QRectF> PanelTableView::buttonRects(int row) const
{
    std::vector<QRectF> rects;
    if (row < 0 || row >= int(m_tops.size()) || sectionTitle(row) || m_columns.empty())
        return rects;
    const auto buttons = rowButtons(row);
    if (buttons.empty())
        return rects;
    const QRectF cell = cellRect(int(m_columns.size()) - 1, rowRect(row));
    qreal right = cell.right();
    rects.resize(buttons.size());
    for (int i = int(buttons.size()) - 1; i >= 0; --i) {
        const QSizeF size = rowButtonSize(buttons[std::size_t(i)].title);
        rects[std::size_t(i)] = QRectF(right - size.width(), cell.center().y() - size.height() / 2, size.width(),
                                       size.height());
        right -= size.width() + 4;
    }
    return rects;
}

// Titles use the rows' cellRect, so they line up with the cells below.
void PanelTableView::paintHeader(QPainter& p, const QRectF& rect) const
{
    const VLDesign::Palette palette = VLDesign::Env::palette(this);
    p.fillRect(rect, palette.surfaceSunken());
    static const QFont font = VLDesign::Font::system(10.5, QFont::DemiBold);
    p.setFont(font);
    p.setPen(palette.muted());
    for (int i = 0; i < int(m_columns.size()); ++i) {
        const QRectF cell = cellRect(i, rect);
        const Qt::Alignment align =
            (m_columns[std::size_t(i)].alignment == ColumnAlign::leading ? Qt::AlignLeft : Qt::AlignRight) |
            Qt::AlignVCenter;
        // The half-pixel slack keeps a title that fits but for rounding from being elided.
        p.drawText(cell, align, QFontMetricsF(font).elidedText(m_columns[std::size_t(i)].title, Qt::ElideRight,
                                                               cell.width() + 0.5));
    }
    p.fillRect(QRectF(rect.left(), rect.bottom() - 1, rect.width(), 1), palette.borderSoft());
}

void PanelTableView::paintRow(QPainter& p, int row, const QRectF& rect, const QRect& clip,
                              const VLDesign::Palette& palette) const
{
    // A caption fills its band and shows only its title; it has no cells, buttons or grid line.
    if (const auto title = sectionTitle(row)) {
        p.fillRect(rect, palette.subheader());
        static const QFont font = VLDesign::Font::system(11, QFont::Bold);
        p.setFont(font);
        p.setPen(palette.textSecondary());
        p.drawText(rect.adjusted(cellPadding, 0, -cellPadding, 0), Qt::AlignLeft | Qt::AlignVCenter, *title);
        return;
    }
    // The current row is outlined only while the table has focus, and it also takes the hover
    // fill.
    const bool current = row == m_currentRow && hasFocus();
    const bool hovered = row == m_hoverRow || current;
    if (hovered)
        p.fillRect(rect, palette.rowHover());
    if (current) {
        p.save();
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(VLDesign::FocusRing::color(palette.accent()), VLDesign::FocusRing::width));
        p.drawRoundedRect(rect.adjusted(1, 1, -1, -1), 3, 3);
        p.restore();
    }
    // Names what lies under the text for the text images: the panel colour, plus the hover fill
    // when the row has it, else an invalid colour.
    const VLDesign::TextImages::Ground ground{palette.panel(), hovered ? palette.rowHover() : QColor()};
    const auto cells = rowCells(row);
    for (int i = 0; i < int(cells.size()) && i < int(m_columns.size()); ++i) {
        const CellText& cell = cells[std::size_t(i)];
        QRectF box = cellRect(i, rect);
        // A tick repaints one column: the other cells stay as they are.
        if (!box.adjusted(-cellPadding, 0, cellPadding, 0).intersects(QRectF(clip)))
            continue;
        const QFont& font = rowFontRef(cell.weight);
        const QFontMetricsF& fm = rowMetrics(cell.weight);
        const bool leading = m_columns[std::size_t(i)].alignment == ColumnAlign::leading;
        // The bot mark takes an 11-px icon and a 5-px gap before the text.
        const qreal markWidth = cell.bot ? 11 + 5 : 0;
        const qreal room = std::max<qreal>(0, box.width() - markWidth);
        // Most cells fit: only those that do not are elided (a layout pass each).
        QString text = cell.text;
        qreal textWidth = fm.horizontalAdvance(text);
        if (textWidth > room + 0.5) {
            text = fm.elidedText(text, Qt::ElideRight, room + 0.5);
            textWidth = fm.horizontalAdvance(text);
        }
        // Trailing cells place mark and text against the right edge: right 300, text 40 and mark
        // 16 give x 244, so the mark covers 244 to 255 and the text starts at 260.
        qreal x = leading ? box.left() : box.right() - textWidth - markWidth;
        if (cell.bot) {
            // Parsed once: hundreds of rows share the mark.
            static const auto mark = VLDesign::SVG::elements(VLDesign::WebIcons::bot.markup);
            VLDesign::VLWebIcon::paint(p, mark, VLDesign::WebIcons::bot.viewBox,
                                       QRectF(x, box.center().y() - 5.5, 11, 11), 1.9, palette.accent());
            x += markWidth;
        }
        // Switching only on a change skips a painter state change when adjacent cells share a
        // weight.
        if (p.font() != font)
            p.setFont(font);
        p.setPen(toneColor(palette, cell.tone));
        // Drawn at a baseline: the plain-text fast path, no layout rectangle.
        // Nothing but the ground lies within a padding of the text yet: the
        // neighbours' texts end a padding short of this cell, the mark ends
        // before the text starts, and the buttons and grid line come later.
        const QPointF baseline(x, box.center().y() + (fm.ascent() - fm.descent()) / 2);
        // With a mark, the free area starts after it; without one, it begins a padding left of the
        // cell.
        const qreal roomLeft = cell.bot ? x : box.left() - cellPadding;
        const QRectF plain(roomLeft, rect.top(), box.right() + cellPadding - roomLeft, rect.height());
        // Falls back to plain drawText when the image store does not draw the text.
        if (!rowTextImages(cell.weight).draw(p, baseline, text, ground, plain))
            p.drawText(baseline, text);
    }
    const auto buttons = rowButtons(row);
    // The buttons are redrawn only when the clip reaches the last column, widened left by a
    // padding as the cells are.
    if (!buttons.empty() && cellRect(int(m_columns.size()) - 1, rect).adjusted(-cellPadding, 0, 0, 0).intersects(QRectF(clip))) {
        const auto rects = buttonRects(row);
        // buttonRects are in viewport coordinates; dy moves them into this rect's, and is zero
        // when rect is rowRect itself, as paintEvent passes.
        const qreal dy = rect.top() - rowRect(row).top();
        for (int i = 0; i < int(buttons.size()); ++i) {
            const RowButtonSpec& b = buttons[std::size_t(i)];
            const bool hot = b.enabled && row == m_hoverRow && i == m_hoverButton;
            const QRectF r = rects[std::size_t(i)].translated(0, dy);
            paintRowButton(p, r, b, hot, palette);
        }
    }
    // A 1-px grid line on the row's bottom pixel row.
    p.fillRect(QRectF(rect.left(), rect.bottom() - 1, rect.width(), 1), palette.gridline());
}

void PanelTableView::paintEvent(QPaintEvent* event)
{
    QPainter p(viewport());
    const VLDesign::Palette palette = VLDesign::Env::palette(this);
    const QRect clip = event->rect();
    // The viewport is marked opaque, so the clip must be fully filled before anything else paints.
    p.fillRect(clip, palette.panel());
    if (m_tops.empty()) {
        static const QFont font = VLDesign::Font::system(11.5);
        p.setFont(font);
        p.setPen(palette.muted());
        const int height = int(std::ceil(QFontMetricsF(font).height())) + 32;
        // The empty text is centred in a one-line box inset 16 from the top and the sides.
        p.drawText(QRect(16, 16, viewport()->width() - 32, height - 32), Qt::AlignCenter, emptyText());
        return;
    }
    // A clip top in a gap or below the content gives -1, so the walk starts at row 0.
    const int first = std::max(0, rowAt(QPoint(0, clip.top())));
    for (int row = first; row < int(m_tops.size()); ++row) {
        const QRect r = rowRect(row);
        // Tops only grow, so the first row starting below the clip ends the walk.
        if (r.top() > clip.bottom())
            break;
        if (r.intersects(clip))
            paintRow(p, row, QRectF(r), clip, palette);
    }
}

bool PanelTableView::event(QEvent* event)
{
    // On an environment change, the scroll bar look is reapplied and all three surfaces repaint in
    // the new palette.
    if (VLDesign::Environment::isChange(event)) {
        VLDesign::applyScrollBarLook(*this, VLDesign::Env::palette(this).scrollbar());
        m_header->update();
        m_footer->update();
        viewport()->update();
    }
    return QAbstractScrollArea::event(event);
}

void PanelTableView::resizeEvent(QResizeEvent* event)
{
    // The base class resizes the viewport first, and relayout reads its new size.
    QAbstractScrollArea::resizeEvent(event);
    relayout();
}

// The pointer is now over other content, so hover is cleared until the next move; dx is ignored
// because nothing scrolls sideways.
void PanelTableView::scrollContentsBy(int, int dy)
{
    if (m_hoverRow >= 0)
        setHover(-1, -1);
    // Moves the painted pixels; only the exposed strip gets a paint event.
    viewport()->scroll(0, dy);
}

// Repaints the old and the new hover row. Moving from button -1 to button 0 on row 3 repaints row
// 3 once, through old.
void PanelTableView::setHover(int row, int button)
{
    if (row == m_hoverRow && button == m_hoverButton)
        return;
    const int old = m_hoverRow;
    m_hoverRow = row;
    m_hoverButton = button;
    if (old >= 0)
        requestRepaint(rowRect(old));
    if (row >= 0 && row != old)
        requestRepaint(rowRect(row));
}

bool PanelTableView::viewportEvent(QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseMove: {
        // A caption never hovers, and buttonRects(-1) is empty, so no button does either.
        const QPoint pos = static_cast<QMouseEvent*>(event)->position().toPoint();
        int row = rowAt(pos);
        if (row >= 0 && sectionTitle(row))
            row = -1;
        int button = -1;
        const auto rects = buttonRects(row);
        // On overlap the last matching button wins.
        for (int i = 0; i < int(rects.size()); ++i)
            if (rects[std::size_t(i)].contains(pos))
                button = i;
        setHover(row, button);
        // Every handled event returns true, so the base class never acts on it as well.
        return true;
    }
    case QEvent::Leave:
        setHover(-1, -1);
        return true;
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        const QPoint pos = mouse->position().toPoint();
        const int row = rowAt(pos);
        if (row < 0 || sectionTitle(row))
            return true;
        // The context menu opens on press, without the press and release pairing.
        if (mouse->button() == Qt::RightButton) {
            rowMenu(row, mouse->globalPosition().toPoint());
            return true;
        }
        if (mouse->button() != Qt::LeftButton)
            return true;
        const QString id = rowId(row);
        // A row with no record id records no press, so its release does nothing.
        if (id.isEmpty())
            return true;
        // The row and button are recorded by record id and part, not index, and are judged at
        // release.
        m_pressed.press(id, partAt(row, pos));
        return true;
    }
    case QEvent::MouseButtonRelease: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton)
            return true;
        const QPoint pos = mouse->position().toPoint();
        const int row = rowAt(pos);
        // under stays empty off any record row; together with the part, release uses it to decide
        // whether the press counts.
        std::optional<QString> under;
        if (row >= 0 && !sectionTitle(row))
            under = rowId(row);
        const int part = row >= 0 ? partAt(row, pos) : rowPart;
        // The row index may now hold another record: only the one pressed acts.
        if (!m_pressed.release(under, part))
            return true;
        if (part == rowPart) {
            rowClicked(row);
            return true;
        }
        const auto buttons = rowButtons(row);
        // The button list is read again at release, so a button gone or disabled since the press
        // does not run.
        if (part < int(buttons.size()) && buttons[std::size_t(part)].enabled)
            buttonPressed(row, part);
        return true;
    }
    case QEvent::ToolTip: {
        auto* help = static_cast<QHelpEvent*>(event);
        const int row = rowAt(help->pos());
        QString tip;
        if (row >= 0 && !sectionTitle(row)) {
            const auto cells = rowCells(row);
            const QRectF r = rowRect(row);
            for (int i = 0; i < int(cells.size()); ++i) {
                // Widened by the padding so the gaps between columns still show a tip; on overlap
                // the last cell wins.
                const QRectF cell = cellRect(i, r).adjusted(-cellPadding, 0, cellPadding, 0);
                if (cell.contains(help->pos()))
                    tip = cells[std::size_t(i)].tooltip;
            }
        }
        // An empty tip hides any tip already shown.
        if (tip.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), VLDesign::plainToolTip(tip), viewport());
        return true;
    }
    default: break;
    }
    return QAbstractScrollArea::viewportEvent(event);
}

// The first button containing pos wins; outside every button, the row itself.
int PanelTableView::partAt(int row, QPoint pos) const
{
    const auto rects = buttonRects(row);
    for (int i = 0; i < int(rects.size()); ++i)
        if (rects[std::size_t(i)].contains(pos))
            return i;
    return rowPart;
}

void PanelTableView::requestRepaint(const QRect& rect)
{
    // Off-screen or null rects, such as rowRect(-1), request nothing and are not recorded.
    const QRect visible = rect.intersected(viewport()->rect());
    if (visible.isEmpty())
        return;
    m_requested += visible;
    viewport()->update(visible);
}

// Returns the union since the last call and starts a fresh one.
QRegion PanelTableView::takeRequestedRepaint() { return std::exchange(m_requested, QRegion()); }

void PanelTableView::updateRows(int first, int last)
{
    if (first < 0 || last < first || first >= int(m_tops.size()))
        return;
    last = std::min(last, int(m_tops.size()) - 1);
    // Rows are contiguous, so the box spanning first and last covers every row between.
    requestRepaint(rowRect(first).united(rowRect(last)));
}

void PanelTableView::updateColumn(int column)
{
    if (column < 0 || column >= int(m_columns.size()) || m_tops.empty())
        return;
    // The full-height column strip, widened by a padding as paintRow's test is, so every cell in
    // the column repaints.
    const QRectF cell = cellRect(column, QRectF(viewport()->rect())).adjusted(-cellPadding, 0, cellPadding, 0);
    requestRepaint(cell.toAlignedRect());
}

void PanelTableView::updateCell(int row, int column)
{
    if (row < 0 || row >= int(m_tops.size()) || column < 0 || column >= int(m_columns.size()))
        return;
    requestRepaint(cellRect(column, QRectF(rowRect(row))).adjusted(-cellPadding, 0, cellPadding, 0).toAlignedRect());
}

std::pair<int, int> PanelTableView::rowsInView() const
{
    if (m_tops.empty())
        return {0, -1};
    // Extends from the first row touching the top while the next one starts above the bottom edge;
    // an empty table gives 0, -1.
    const int first = std::max(0, rowAt(QPoint(0, 0)));
    int last = first;
    while (last + 1 < int(m_tops.size()) && rowRect(last + 1).top() < viewport()->height())
        ++last;
    return {first, last};
}

void PanelTableView::updateFooter() { m_footer->update(); }

// Steps over record rows only. With caption 0, records 1 and 2, caption 3 and record 4, two steps
// from 1 reach 4. Zero steps picks the nearest record forward, then backward; -1 only when there
// is no record row.
int PanelTableView::recordRowFrom(int row, int steps) const
{
    const int count = int(m_tops.size());
    if (count == 0)
        return -1;
    const int direction = steps < 0 ? -1 : 1;
    int at = std::clamp(row, 0, count - 1);
    // Walk `steps` record rows, then past any caption; at an end, turn back.
    for (int moved = 0; moved < std::abs(steps) && at + direction >= 0 && at + direction < count;) {
        at += direction;
        if (!sectionTitle(at))
            ++moved;
    }
    for (const int way : {direction, -direction})
        for (int probe = at; probe >= 0 && probe < count; probe += way)
            if (!sectionTitle(probe))
                return probe;
    return -1;
}

void PanelTableView::setCurrentRow(int row)
{
    // Captions, out-of-range rows and the current row are refused; -1 clears the current row.
    if (row < -1 || row >= int(m_tops.size()) || (row >= 0 && sectionTitle(row)) || row == m_currentRow)
        return;
    const int old = m_currentRow;
    m_currentRow = row;
    m_currentId = row >= 0 ? rowId(row) : QString();
    requestRepaint(rowRect(old));
    if (row >= 0) {
        // Scrolled into view.
        QScrollBar* bar = verticalScrollBar();
        const int top = m_tops[std::size_t(row)];
        if (top < bar->value())
            bar->setValue(top);
        else if (top + rowHeight > bar->value() + viewport()->height())
            bar->setValue(top + rowHeight - viewport()->height());
        requestRepaint(rowRect(row));
    }
    // The focus event names the row by index as the accessible child.
    if (QAccessible::isActive() && row >= 0) {
        QAccessibleEvent focus(this, QAccessible::Focus);
        focus.setChild(row);
        QAccessible::updateAccessibility(&focus);
    }
}

void PanelTableView::keyPressEvent(QKeyEvent* event)
{
    // A page is the rows that fit, less one for overlap: 270 high gives 270 / 26 = 10, less 1, so
    // 9.
    const int page = std::max(1, viewport()->height() / rowHeight - 1);
    const int from = m_currentRow >= 0 ? m_currentRow : recordRowFrom(0, 0);
    int to = -2;
    switch (event->key()) {
    // With no current row, Up and Down first pick the nearest record instead of moving.
    case Qt::Key_Up: to = recordRowFrom(from, m_currentRow >= 0 ? -1 : 0); break;
    case Qt::Key_Down: to = recordRowFrom(from, m_currentRow >= 0 ? 1 : 0); break;
    case Qt::Key_PageUp: to = recordRowFrom(from, -page); break;
    case Qt::Key_PageDown: to = recordRowFrom(from, page); break;
    case Qt::Key_Home: to = recordRowFrom(0, 0); break;
    // From the last row; if it is a caption, the search turns back to the last record.
    case Qt::Key_End: to = recordRowFrom(int(m_tops.size()) - 1, 0); break;
    default:
        // Keys the current row does not use go to the base class.
        if (!runCurrentRow(event))
            QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    setCurrentRow(to);
    event->accept();
}

int PanelTableView::rowOfRecord(const QString& id) const
{
    if (id.isEmpty())
        return -1;
    const int count = int(m_tops.size());
    // The remembered row is tried first, which usually spares the full scan.
    if (m_currentRow >= 0 && m_currentRow < count && rowId(m_currentRow) == id)
        return m_currentRow;
    for (int row = 0; row < count; ++row)
        if (rowId(row) == id)
            return row;
    return -1;
}

bool PanelTableView::runCurrentRow(QKeyEvent* event)
{
    // Found by its record: the rows may have moved since the last relayout.
    const int row = rowOfRecord(m_currentId);
    if (row < 0 || sectionTitle(row))
        return false;
    const std::vector<RowButtonSpec> buttons = rowButtons(row);
    // The menu is checked before the modifier test, because Shift+F10 carries Shift.
    const bool menu = event->key() == Qt::Key_Menu
                      || (event->key() == Qt::Key_F10 && event->modifiers() == Qt::ShiftModifier);
    if (menu) {
        // The menu opens under the row's bottom-left corner, a padding in.
        rowMenu(row, viewport()->mapToGlobal(rowRect(row).bottomLeft() + QPoint(int(cellPadding), 0)));
        return true;
    }
    // Return, Delete and Backspace act only without modifiers; the keypad flag is allowed so
    // keypad Enter counts.
    if (event->modifiers() & ~Qt::KeypadModifier)
        return false;
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        if (buttons.empty())
            rowClicked(row);
        else if (buttons.front().enabled)
            buttonPressed(row, 0);
        return true;
    }
    if (event->key() == Qt::Key_Delete || event->key() == Qt::Key_Backspace) {
        // The first enabled close-tone button runs; the key is consumed even when there is none.
        for (std::size_t i = 0; i < buttons.size(); ++i)
            if (buttons[i].closeTone && buttons[i].enabled) {
                buttonPressed(row, int(i));
                break;
            }
        return true;
    }
    return false;
}

void PanelTableView::focusInEvent(QFocusEvent* event)
{
    QAbstractScrollArea::focusInEvent(event);
    // Reached by Tab: a row is current at once. A click leaves the rows where
    // they are, as the press is still to act on the row under the pointer.
    const bool byKeys = event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason;
    if (m_currentRow < 0 && byKeys)
        setCurrentRow(recordRowFrom(0, 0));
    // The outline depends on focus, so the current row repaints; for -1 nothing happens.
    requestRepaint(rowRect(m_currentRow));
}

void PanelTableView::focusOutEvent(QFocusEvent* event)
{
    QAbstractScrollArea::focusOutEvent(event);
    // Repainted so the outline disappears.
    requestRepaint(rowRect(m_currentRow));
}

QList<VLDesign::PaintedItem> PanelTableView::accessibleRows() const
{
    QList<VLDesign::PaintedItem> rows;
    // Row rects are in viewport coordinates; the offset moves them into the scroll area's.
    const QPoint offset = viewport()->pos();
    for (int row = 0; row < int(m_tops.size()); ++row) {
        const QRect rect = rowRect(row).translated(offset);
        // Every row is listed, including those scrolled out of view.
        if (const auto title = sectionTitle(row)) {
            rows.append(VLDesign::PaintedItem::text(*title, {}, rect));
            continue;
        }
        QList<VLDesign::PaintedItem> cells;
        QStringList texts;
        const std::vector<CellText> shown = rowCells(row);
        for (int i = 0; i < int(shown.size()) && i < int(m_columns.size()); ++i) {
            const QString& text = shown[std::size_t(i)].text;
            cells.append(VLDesign::PaintedItem::cell(m_columns[std::size_t(i)].title, text,
                                                     cellRect(i, QRectF(rect)).toAlignedRect()));
            // The row's accessible name is its non-empty cell texts joined by ", ".
            if (!text.isEmpty())
                texts.append(text);
        }
        const std::vector<RowButtonSpec> buttons = rowButtons(row);
        const std::vector<QRectF> places = buttonRects(row);
        for (int i = 0; i < int(buttons.size()); ++i) {
            // Disabled buttons are left out, so they offer no action.
            if (!buttons[std::size_t(i)].enabled)
                continue;
            const QRect place = i < int(places.size()) ? places[std::size_t(i)].toAlignedRect().translated(offset) : QRect();
            // buttonPressed is not const; the action captures the row and button index at build
            // time.
            auto* self = const_cast<PanelTableView*>(this);
            cells.append(VLDesign::PaintedItem::button(buttons[std::size_t(i)].title, place,
                                                       [self, row, i] { self->buttonPressed(row, i); }));
        }
        rows.append(VLDesign::PaintedItem::row(texts.join(QStringLiteral(", ")), rect, row == m_currentRow,
                                               std::move(cells)));
    }
    return rows;
}

} // namespace velmo

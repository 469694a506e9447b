/*
 * Keeps one painted row per watched symbol and repaints as little as it can. rebuildRows mirrors
 * the model's watchlist into m_rows and the m_index hash, carrying each kept symbol's bid, marker
 * and drawn texts across. onQuotesFrame passes each changed symbol's bid through seeBid, which may
 * start a marker, and invalidates one band over the changed cells in view; onFadeTick ages markers
 * on a 33 ms timer that runs only while m_fading is above zero. paintEvent draws only the rows and
 * cells the exposed area reaches, and records fully painted texts in Row::drawn so the next frame
 * can skip unchanged cells. Mouse, key and focus handlers track a hovered row and a current row by
 * symbol, and emit rowClicked or rowMenuRequested.
 */
#include "trading/WatchList.h"

#include "core/TerminalModel.h"
#include "design/EnvironmentValues.h"
#include "design/Fonts.h"
#include "design/TextImages.h"

#include "design/FocusRing.h"
#include "design/PaintedAccessible.h"
#include <QContextMenuEvent>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QKeyEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollArea>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace velmo {

namespace {

// Two missing bids match and a missing bid never matches a present one; present bids compare bit
// for bit, so +0.0 and -0.0 count as different.
bool sameBid(const std::optional<double>& a, const std::optional<double>& b)
{
    if (a.has_value() != b.has_value())
        return false;
    if (!a)
        return true;
    // Bitwise, so a NaN bid that stays NaN is no change.
    return std::memcmp(&*a, &*b, sizeof(double)) == 0;
}

// No quote for the symbol gives no bid; otherwise the quote's bid.
std::optional<double> bidOf(const TerminalModel& model, const QString& symbol)
{
    const auto found = model.quotes().constFind(symbol);
    if (found == model.quotes().constEnd())
        return std::nullopt;
    return found->bid;
}

// Widths of texts in one font without shaping them: the sum of cached
// advances for ASCII (the watch's prices and symbols; tabular digits do not
// kern), the font's own measure for anything else.
class TextWidths {
public:
    // Measures each of the 128 ASCII code points once per font, control characters included.
    explicit TextWidths(const QFont& font) : m_metrics(font)
    {
        for (int c = 0; c < 128; ++c)
            m_ascii[size_t(c)] = m_metrics.horizontalAdvance(QChar(c));
    }
    // Sums cached advances: "1.2345" is six table lookups. The first code unit at or above 128
    // drops the running sum and measures the whole string with the font's metrics instead.
    qreal of(const QString& text) const
    {
        qreal sum = 0;
        for (QChar c : text) {
            if (c.unicode() >= 128)
                return m_metrics.horizontalAdvance(text);
            sum += m_ascii[c.unicode()];
        }
        return sum;
    }
    const QFontMetricsF& metrics() const { return m_metrics; }

private:
    QFontMetricsF m_metrics;
    // Indexed by the code unit's value, filled by the constructor.
    std::array<qreal, 128> m_ascii{};
};

// The slow path for a text wider than its cell: fitted picks the font and elides the text, which
// is then drawn on one line and centred vertically.
void drawFitted(QPainter& painter, const QFont& font, const QRectF& rect, Qt::Alignment align, const QString& text,
                bool shrink)
{
    const WatchList::FittedText fitted = WatchList::fitted(font, text, rect.width(), shrink);
    painter.setFont(fitted.font);
    painter.drawText(rect, align | Qt::AlignVCenter | Qt::TextSingleLine, fitted.text);
}

// Where a cell's text may be copied from kept pixels: nothing but the row's
// ground lies there while the cells are drawn left to right.
struct CellGround {
    VLDesign::TextImages* images;
    VLDesign::TextImages::Ground ground;
    // The area copied pixels may cover: from the previous cell's overhang to this cell's own slack
    // edge.
    QRectF room;
};

// The common case, a text that fits, drawn at its baseline without a layout pass.
void drawLine(QPainter& painter, const QFont& font, const TextWidths& widths, const QRectF& rect, bool right,
              const QString& text, bool shrink, const CellGround& cell)
{
    const qreal width = widths.of(text);
    // A text measured wider than its cell goes through the shrink-and-elide path. Bid and ask pass
    // shrink, so they scale down first; the symbol and the spread are only elided.
    if (width > rect.width()) {
        drawFitted(painter, font, rect, right ? Qt::AlignRight : Qt::AlignLeft, text, shrink);
        return;
    }
    const QFontMetricsF& m = widths.metrics();
    const qreal x = right ? rect.right() - width : rect.left();
    const qreal baseline = rect.top() + (rect.height() - m.height()) / 2 + m.ascent();
    // Skips setting the same font again on each cell of a run.
    if (painter.font() != font)
        painter.setFont(font);
    // When the image cache does not draw the text, returns false, it is drawn as glyphs at the
    // same point.
    if (!cell.images->draw(painter, QPointF(x, baseline), text, cell.ground, cell.room))
        painter.drawText(QPointF(x, baseline), text);
}

// Built on first use and shared by every WatchList, one table per font.
const TextWidths& symbolWidths()
{
    static const TextWidths widths(WatchList::symbolFont());
    return widths;
}

const TextWidths& numberWidths()
{
    static const TextWidths widths(WatchList::numberFont());
    return widths;
}

// One image cache per font, shared by every WatchList and not const, since drawing may add to it.
VLDesign::TextImages& symbolImages()
{
    static VLDesign::TextImages images(WatchList::symbolFont());
    return images;
}

VLDesign::TextImages& numberImages()
{
    static VLDesign::TextImages images(WatchList::numberFont());
    return images;
}

} // namespace

// With shrink the font is scaled down no further than minimumTextScale; either way the result is
// then elided at the right with that font's own metrics, so a text that still does not fit is cut.
WatchList::FittedText WatchList::fitted(const QFont& font, const QString& text, qreal width, bool shrink)
{
    const QFont shown = shrink ? VLDesign::Font::fitted(font, text, width, minimumTextScale) : font;
    return {shown, QFontMetricsF(shown).elidedText(text, Qt::ElideRight, width)};
}

// Example: width 260, padding 10 on each side, spread 44 give share (260 - 20 - 44) / 3 = 65.33,
// so x = 10, 75.33, 140.67, 206, and the spread ends at 250. At width 150 the share is 28.67, each
// cell is raised to its minimum of 52, and the cells run past the right edge.
WatchList::Columns WatchList::columns(qreal width, qreal leading, qreal trailing, qreal minimumSymbol, qreal minimum,
                                      qreal spread)
{
    Columns c;
    const qreal share = std::max<qreal>(0, width - leading - trailing - spread) / 3;
    c.w = {std::max(minimumSymbol, share), std::max(minimum, share), std::max(minimum, share), spread};
    qreal x = leading;
    for (int i = 0; i < 4; ++i) {
        c.x[i] = x;
        x += c.w[i];
    }
    return c;
}

// Built once on first use; the number font is the same without bold.
const QFont& WatchList::symbolFont()
{
    static const QFont font = VLDesign::Font::monospacedDigit(VLDesign::Font::system(11, QFont::Bold));
    return font;
}

const QFont& WatchList::numberFont()
{
    static const QFont font = VLDesign::Font::monospacedDigit(VLDesign::Font::system(11));
    return font;
}

WatchList::WatchList(TerminalModel& model, QWidget* parent) : QWidget(parent), m_model(model)
{
    // Hover is followed without a button held.
    setMouseTracking(true);
    // Height is fixed by rebuildRows at one rowHeight per row; only the width stretches.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Each paint lays the pane's own opaque colour under its rows, so a quote
    // or a fade step repaints this list alone, not the translucent views
    // behind it.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Marker start times are milliseconds on this clock.
    m_clock.start();
    // Roughly 30 fade steps a second.
    m_fade.setInterval(33);
    connect(&m_fade, &QTimer::timeout, this, &WatchList::onFadeTick);
    setFocusPolicy(Qt::StrongFocus);
    // The accessible rows are built on each request: each row's three cells use columns 1 to 3,
    // its value reads "bid / ask", and pressing it emits rowClicked with the symbol captured by
    // value.
    VLDesign::exposePaintedItems(this, QAccessible::List, [this] {
        QList<VLDesign::PaintedItem> rows;
        static const QString names[] = {QStringLiteral("Bid"), QStringLiteral("Ask"), QStringLiteral("Spread")};
        const Columns cols = columns(width(), sidePadding, sidePadding, minimumCell, minimumCell, spreadWidth);
        for (int i = 0; i < int(m_rows.size()); ++i) {
            const QString symbol = m_rows[size_t(i)].symbol;
            const std::array<QString, 3> texts = cellTexts(symbol);
            QList<VLDesign::PaintedItem> cells;
            for (size_t k = 0; k < texts.size(); ++k)
                cells.append(VLDesign::PaintedItem::cell(
                    names[k], texts[k], QRectF(cols.x[k + 1], i * rowHeight, cols.w[k + 1], rowHeight).toAlignedRect()));
            VLDesign::PaintedItem row = VLDesign::PaintedItem::row(symbol, rowRect(i), symbol == m_current, cells);
            row.value = texts[0] + QStringLiteral(" / ") + texts[1];
            row.press = [this, symbol] { Q_EMIT rowClicked(symbol); };
            rows.append(row);
        }
        return rows;
    });
    setAccessibleName(QStringLiteral("Market Watch"));
    // A new watchlist rebuilds the rows; a change of symbols or of the active symbol repaints the
    // whole list.
    connect(&model, &TerminalModel::watchlistWritten, this, &WatchList::rebuildRows);
    connect(&model, &TerminalModel::quotesFrame, this, &WatchList::onQuotesFrame);
    connect(&model, &TerminalModel::symbolsChanged, this, qOverload<>(&WatchList::update));
    connect(&model, &TerminalModel::activeSymbolChanged, this, [this] { update(); });
    // Fills the rows from the watchlist as it stands at construction.
    rebuildRows();
}

// Rows are laid out in the model's order. A kept symbol's Row is moved out of the old vector, and
// its old index entry is erased so a second listing of it gets a fresh row. A new row starts with
// the current bid as seenBid, so it reacts only when the bid later changes. For a duplicated
// symbol m_index ends up pointing at its last row.
void WatchList::rebuildRows()
{
    const QStringList& list = m_model.watchlist();
    std::vector<Row> rows;
    rows.reserve(size_t(list.size()));
    QHash<QString, int> index;
    index.reserve(list.size());
    for (const QString& symbol : list) {
        const auto old = m_index.constFind(symbol);
        if (old != m_index.constEnd()) {
            rows.push_back(std::move(m_rows[size_t(*old)]));
            m_index.erase(old); // a symbol listed twice starts afresh the second time
        } else {
            rows.push_back(Row{symbol, bidOf(m_model, symbol), {}, FlashTone::none, -1, {}});
        }
        index.insert(symbol, int(rows.size()) - 1);
    }
    m_rows = std::move(rows);
    m_index = std::move(index);
    // Counted afresh because dropped rows may have carried markers.
    m_fading = int(std::count_if(m_rows.begin(), m_rows.end(), [](const Row& r) { return r.flashStart >= 0; }));
    if (m_fading == 0)
        m_fade.stop();
    // Row indices may have shifted, so the old hover index is dropped.
    m_hover = -1;
    // The keyboard's row goes with its symbol: another row would take keys meant for that one.
    if (!m_index.contains(m_current))
        m_current.clear();
    // 7 rows give a fixed height of 140.
    setFixedHeight(int(std::ceil(rowHeight * qreal(m_rows.size()))));
    update();
    // Tells assistive technology the rows have changed.
    VLDesign::paintedItemsChanged(this);
}

// The bid is checked against seenBid first, so a frame that did not move this row's bid does
// nothing. Otherwise BidFlash decides the tone; no tone leaves any marker running.
void WatchList::seeBid(Row& row, qint64 now)
{
    const std::optional<double> bid = bidOf(m_model, row.symbol);
    if (sameBid(bid, row.seenBid))
        return;
    row.seenBid = bid;
    const std::optional<FlashTone> tone = row.flash.observe(bid);
    if (!tone)
        return;
    // A marker that restarts while still fading is not counted twice.
    if (row.flashStart < 0)
        ++m_fading;
    row.tone = *tone;
    // A none tone still restarts the timing, but paint draws no marker for it.
    row.flashStart = now;
}

// Produces the bid, ask and spread texts exactly as paint does; it feeds both change detection and
// the accessible cells.
std::array<QString, 3> WatchList::cellTexts(const QString& symbol) const
{
    const WatchInputs in = watchInputs(m_model.spec(symbol));
    const auto q = m_model.quotes().constFind(symbol);
    const std::optional<Quote> quote = q == m_model.quotes().constEnd() ? std::nullopt : std::optional<Quote>(*q);
    return {watchPrice(quote, false, in.digits), watchPrice(quote, true, in.digits), watchSpread(quote, in.digits)};
}

// seeBid runs for every listed symbol, in view or not, so bids and markers stay current. Only rows
// in view add to the band to repaint.
void WatchList::onQuotesFrame(const QSet<QString>& symbols)
{
    const qint64 now = m_clock.elapsed();
    const QRect visible = rectInView();
    const int visibleTop = visible.top();
    const int visibleBottom = visible.bottom();
    const Columns cols = columns(width(), sidePadding, sidePadding, minimumCell, minimumCell, spreadWidth);
    // One band over the rows in view that changed, from the leftmost to the
    // rightmost cell whose text changed (the marker's strip when one starts):
    // the symbols, and the spreads when only prices moved, stay as they are.
    int dirtyTop = INT_MAX;
    int dirtyBottom = INT_MIN;
    qreal dirtyLeft = width();
    qreal dirtyRight = 0;
    for (const QString& symbol : symbols) {
        const auto found = m_index.constFind(symbol);
        if (found == m_index.constEnd())
            continue;
        Row& row = m_rows[size_t(*found)];
        // Compared after seeBid to tell whether a marker started or restarted this frame.
        const qint64 flashStart = row.flashStart;
        seeBid(row, now);
        const int top = int(*found * rowHeight);
        if (top + rowHeight < visibleTop || top > visibleBottom)
            continue;
        bool changed = false;
        if (row.flashStart != flashStart) {
            dirtyLeft = 0;
            // A new marker widens the band to the strip from x 0 to flashWidth.
            dirtyRight = std::max(dirtyRight, flashWidth);
            changed = true;
        }
        const std::array<QString, 3> texts = cellTexts(symbol);
        for (size_t k = 0; k < texts.size(); ++k) {
            // drawn is empty after a partial paint, so such a cell counts as changed and gets
            // repainted whole.
            if (texts[k] == row.drawn[k])
                continue;
            // Example with the columns above: a bid change alone dirties x from 73.33 to 142.67,
            // the cell plus slack on both sides.
            dirtyLeft = std::min(dirtyLeft, cols.x[k + 1] - cellSlack);
            dirtyRight = std::max(dirtyRight, cols.x[k + 1] + cols.w[k + 1] + cellSlack);
            changed = true;
        }
        if (changed) {
            dirtyTop = std::min(dirtyTop, top);
            dirtyBottom = std::max(dirtyBottom, int(top + rowHeight));
        }
    }
    // Started here rather than in seeBid, once for the whole frame.
    if (m_fading > 0 && !m_fade.isActive())
        m_fade.start();
    // With no changed row dirtyTop stays above dirtyBottom and nothing is invalidated.
    if (dirtyTop <= dirtyBottom && dirtyLeft < dirtyRight) {
        const int left = std::max(0, int(std::floor(dirtyLeft)));
        // Floor and ceil plus one pixel cover the fractional column edges.
        update(QRect(left, dirtyTop, int(std::ceil(dirtyRight)) - left + 1, dirtyBottom - dirtyTop + 1));
    }
}

void WatchList::onFadeTick()
{
    const qint64 now = m_clock.elapsed();
    // One strip from the first to the last marker in view: a region of many
    // small rectangles would be filled span by span.
    const QRect visible = rectInView();
    int dirtyTop = INT_MAX;
    int dirtyBottom = INT_MIN;
    for (size_t i = 0; i < m_rows.size(); ++i) {
        Row& row = m_rows[i];
        if (row.flashStart < 0)
            continue;
        // An expired marker still joins the band below, so its last repaint clears it.
        if (double(now - row.flashStart) >= BidFlash::fadeMs) {
            row.flashStart = -1;
            --m_fading;
        }
        const int top = int(qreal(i) * rowHeight);
        if (top + rowHeight >= visible.top() && top <= visible.bottom()) {
            dirtyTop = std::min(dirtyTop, top);
            dirtyBottom = std::max(dirtyBottom, int(top + rowHeight));
        }
    }
    if (dirtyTop <= dirtyBottom)
        update(QRect(0, dirtyTop, int(flashWidth) + 1, dirtyBottom - dirtyTop + 1));
    // Clamped so the count cannot stay negative once the timer stops.
    if (m_fading <= 0) {
        m_fading = 0;
        m_fade.stop();
    }
}

// -1 for an unlisted symbol; for a duplicated symbol, its last row.
int WatchList::rowOf(const QString& symbol) const { return m_index.value(symbol, -1); }

int WatchList::rowAt(qreal y) const
{
    if (y < 0)
        return -1;
    // Truncates: y = 45 is row 2; a y past the last row gives -1.
    const int row = int(y / rowHeight);
    return row < int(m_rows.size()) ? row : -1;
}

std::optional<std::pair<FlashTone, double>> WatchList::flashOf(const QString& symbol) const
{
    const int row = rowOf(symbol);
    if (row < 0 || m_rows[size_t(row)].flashStart < 0)
        return std::nullopt;
    const Row& r = m_rows[size_t(row)];
    // Opacity as of the clock's present time, not the last fade step.
    return std::pair{r.tone, BidFlash::opacityAt(double(m_clock.elapsed() - r.flashStart))};
}

QRect WatchList::rectInView() const
{
    // The list's rectangle cut by each ancestor's up to the window: what
    // visibleRegion() bounds, without its walk over every sibling's shape.
    QRect r = rect();
    QPoint offset;
    // The walk ends at the window or at a widget without a parent.
    for (const QWidget* w = this; !w->isWindow() && w->parentWidget(); w = w->parentWidget()) {
        offset += w->pos();
        // Each ancestor's area in this widget's coordinates. Example: a list at (0, -400) in a
        // viewport 300 high gives offset (0, -400) and keeps y 400 to 699, rows 20 to 34.
        r &= QRect(-offset, w->parentWidget()->size());
    }
    return r;
}

QRect WatchList::rowRect(int row) const { return QRect(0, int(row * rowHeight), width(), int(rowHeight)); }

// 260 wide; the height is the fixed one from rebuildRows.
QSize WatchList::sizeHint() const { return {260, height()}; }

void WatchList::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    const VLDesign::Palette palette = VLDesign::Env::palette(this);
    const QRect exposed = event->rect();
    const Columns cols = columns(width(), sidePadding, sidePadding, minimumCell, minimumCell, spreadWidth);
    // Example: exposed y from 35 to 84 gives rows 1 to 4; last is clamped to the final row.
    const int first = std::max(0, int(exposed.top() / rowHeight));
    const int last = std::min(int(m_rows.size()) - 1, int(exposed.bottom() / rowHeight));
    const qint64 now = m_clock.elapsed();
    const QString& active = m_model.activeSymbol();
    // The widget is declared opaque, so the exposed area has to be filled before anything else is
    // drawn.
    painter.fillRect(exposed, palette.panel());
    // A cell's text is drawn when the exposed area reaches into its cell;
    // glyphs stay inside their cells but for a point or two of overhang.
    std::array<bool, 4> drawCell{};
    // QRect's right() is one pixel short of the true edge, hence the + 1. A fade step exposing x 0
    // to 4 reaches no cell: the symbol's edge less slack is 8, and 8 > 5.
    for (size_t k = 0; k < drawCell.size(); ++k)
        drawCell[k] = cols.x[k] - cellSlack <= exposed.right() + 1 &&
            cols.x[k] + cols.w[k] + cellSlack >= exposed.left();
    // anyCell is false for such a fade step.
    const bool anyCell = std::find(drawCell.begin(), drawCell.end(), true) != drawCell.end();
    // A cell painted in part shows an older text beside the new one: what it
    // shows is then unknown, and the next change of quote repaints it whole.
    const bool oneRect = event->region().rectCount() == 1;
    // A text is kept as drawn only when the event's single rectangle holds the whole cell;
    // otherwise drawn is cleared so the next quote compares as changed. Either way the text is
    // passed through for drawing.
    const auto record = [&](QString& drawn, QString text, size_t cell, const QRectF& row) {
        const QRectF box(cols.x[cell], row.top(), cols.w[cell], row.height());
        drawn = oneRect && QRectF(exposed).contains(box) ? text : QString();
        return text;
    };
    for (int i = first; i <= last; ++i) {
        Row& row = m_rows[size_t(i)];
        const QRectF r(0, i * rowHeight, width(), rowHeight);
        QColor over;
        // The active symbol's selection colour wins over hover and the keyboard's row.
        if (row.symbol == active)
            over = palette.selection();
        else if (i == m_hover || (hasFocus() && row.symbol == m_current))
            over = palette.rowHover();
        if (over.isValid())
            painter.fillRect(r, over);
        if (hasFocus() && row.symbol == m_current) {
            painter.save();
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(QPen(VLDesign::FocusRing::color(palette.accent()), VLDesign::FocusRing::width));
            // Inset one pixel so the antialiased ring stays inside the row.
            painter.drawRoundedRect(r.adjusted(1, 1, -1, -1), 3, 3);
            painter.restore();
        }
        // The panel colour plus any overlay, which is an invalid colour when the row has none.
        const VLDesign::TextImages::Ground ground{palette.panel(), over};
        // A cell's room: from where the cell before it may overhang to where
        // its own glyphs may; the symbol has nothing before it.
        const auto room = [&](size_t k) {
            // With the columns above, cell 1's room runs from 77.33 to 142.67.
            const qreal left = k == 0 ? 0 : cols.x[k] + cellSlack;
            return QRectF(left, r.top(), cols.x[k] + cols.w[k] + cellSlack - left, rowHeight);
        };

        // A fade step repaints the marker's strip alone: no text to look up.
        if (anyCell) {
            const std::optional<SymbolSpec> spec = m_model.spec(row.symbol);
            const WatchInputs in = watchInputs(spec);
            const auto q = m_model.quotes().constFind(row.symbol);
            const std::optional<Quote> quote =
                q == m_model.quotes().constEnd() ? std::nullopt : std::optional<Quote>(*q);

            if (drawCell[0]) {
                // A symbol whose spec reports it closed is drawn in the tertiary text colour.
                painter.setPen(in.open ? palette.text() : palette.textTertiary());
                drawLine(painter, symbolFont(), symbolWidths(), QRectF(cols.x[0], r.top(), cols.w[0], rowHeight),
                         false, row.symbol, false, {&symbolImages(), ground, room(0)});
            }
            // The bid goes in the down colour and the ask in the up colour; bid and ask may
            // shrink, the symbol and the spread are only elided.
            if (drawCell[1]) {
                painter.setPen(palette.down());
                drawLine(painter, numberFont(), numberWidths(), QRectF(cols.x[1], r.top(), cols.w[1], rowHeight), true,
                         record(row.drawn[0], watchPrice(quote, false, in.digits), 1, r), true,
                         {&numberImages(), ground, room(1)});
            }
            if (drawCell[2]) {
                painter.setPen(palette.up());
                drawLine(painter, numberFont(), numberWidths(), QRectF(cols.x[2], r.top(), cols.w[2], rowHeight), true,
                         record(row.drawn[1], watchPrice(quote, true, in.digits), 2, r), true,
                         {&numberImages(), ground, room(2)});
            }
            if (drawCell[3]) {
                painter.setPen(palette.muted());
                drawLine(painter, numberFont(), numberWidths(), QRectF(cols.x[3], r.top(), cols.w[3], rowHeight), true,
                         record(row.drawn[2], watchSpread(quote, in.digits), 3, r), false,
                         {&numberImages(), ground, room(3)});
            }
        }

        // A 1-pixel rule along the bottom pixel row of each row.
        painter.fillRect(QRectF(0, r.bottom() - 1, width(), 1), palette.gridline());
        if (row.flashStart >= 0 && row.tone != FlashTone::none) {
            QColor color = row.tone == FlashTone::up ? palette.up() : palette.down();
            // The palette colour's own alpha is scaled by the fade's opacity.
            color.setAlphaF(float(color.alphaF() * BidFlash::opacityAt(double(now - row.flashStart))));
            painter.fillRect(QRectF(0, r.top(), flashWidth, rowHeight), color);
        }
    }
}

void WatchList::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const int row = rowAt(event->position().y());
    // A press only records the symbol; the click is decided on release.
    if (row >= 0)
        m_pressed.press(m_rows[size_t(row)].symbol);
}

void WatchList::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // A release outside the widget is passed on as no row.
    const int row = rect().contains(event->position().toPoint()) ? rowAt(event->position().y()) : -1;
    const auto under = row >= 0 ? std::optional<QString>(m_rows[size_t(row)].symbol) : std::nullopt;
    // The rows may be rebuilt by the receiver: the symbol is a copy.
    if (const auto symbol = m_pressed.release(under))
        Q_EMIT rowClicked(*symbol);
}

void WatchList::mouseMoveEvent(QMouseEvent* event)
{
    const int row = rowAt(event->position().y());
    // Only the rows left and entered are repainted.
    if (row == m_hover)
        return;
    if (m_hover >= 0)
        update(rowRect(m_hover));
    m_hover = row;
    if (m_hover >= 0)
        update(rowRect(m_hover));
}

void WatchList::leaveEvent(QEvent*)
{
    // The hovered row's highlight goes when the pointer leaves the widget.
    if (m_hover >= 0)
        update(rowRect(m_hover));
    m_hover = -1;
}

void WatchList::keyPressEvent(QKeyEvent* event)
{
    const int count = int(m_rows.size());
    // Keys on a list without a keyboard row (focused by a click) start at the active symbol.
    if (!m_index.contains(m_current) && m_index.contains(m_model.activeSymbol()))
        m_current = m_model.activeSymbol();
    // at is -1 when there is no current row: Up then gives max(0, -2) = 0 and Down gives 0, the
    // first row.
    const int at = rowOf(m_current);
    int to = -1;
    switch (event->key()) {
    case Qt::Key_Up: to = std::max(0, at - 1); break;
    case Qt::Key_Down: to = std::min(count - 1, at + 1); break;
    case Qt::Key_Home: to = 0; break;
    case Qt::Key_End: to = count - 1; break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        // Only without modifiers; otherwise the key goes on to QWidget.
        if (at >= 0 && event->modifiers() == Qt::NoModifier) {
            const QString symbol = m_current; // the rows may be rebuilt by the receiver
            Q_EMIT rowClicked(symbol);
            return;
        }
        QWidget::keyPressEvent(event);
        return;
    default:
        QWidget::keyPressEvent(event);
        return;
    }
    // On an empty list Down gives -1 and Home gives 0 with count 0; both stop here.
    if (to < 0 || to >= count)
        return;
    if (at >= 0)
        update(rowRect(at));
    m_current = m_rows[size_t(to)].symbol;
    update(rowRect(to));
    // Inside the market watch's scroll area, the row comes into view.
    if (auto* area = qobject_cast<QScrollArea*>(parentWidget() ? parentWidget()->parentWidget() : nullptr))
        area->ensureVisible(0, int((to + 0.5) * rowHeight), 0, int(rowHeight));
    if (QAccessible::isActive()) {
        QAccessibleEvent focus(this, QAccessible::Focus);
        // The child index is the new row, matching the order of the accessible rows.
        focus.setChild(to);
        QAccessible::updateAccessibility(&focus);
    }
}

void WatchList::focusInEvent(QFocusEvent* event)
{
    const bool byKeys = event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason;
    // Only Tab and Backtab choose a row: the active symbol, else the first row, else none. After a
    // click the first key picks one instead.
    if (byKeys && !m_index.contains(m_current))
        m_current = m_index.contains(m_model.activeSymbol()) ? m_model.activeSymbol()
                    : m_rows.empty()                       ? QString()
                                                           : m_rows.front().symbol;
    update();
    QWidget::focusInEvent(event);
}

void WatchList::focusOutEvent(QFocusEvent* event)
{
    // Repainted so the focus ring and the current row's highlight go.
    update();
    QWidget::focusOutEvent(event);
}

void WatchList::contextMenuEvent(QContextMenuEvent* event)
{
    // From the keyboard the menu opens under the current row's bottom-left corner, and not at all
    // without a current row.
    if (event->reason() == QContextMenuEvent::Keyboard) {
        const int row = rowOf(m_current);
        if (row >= 0)
            Q_EMIT rowMenuRequested(m_current, mapToGlobal(rowRect(row).bottomLeft()));
        return;
    }
    const int row = rowAt(event->pos().y());
    if (row >= 0) {
        // Copied before emitting, as on release.
        const QString symbol = m_rows[size_t(row)].symbol;
        Q_EMIT rowMenuRequested(symbol, event->globalPos());
    }
}

} // namespace velmo

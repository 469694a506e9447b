/*
 * Shows a bot's journal as one painted, scrolling list. setLines turns each journal line into a
 * display Row, reusing the Row and measured height of any line already shown with the same id and
 * equal content. relayout measures the rows still unmeasured at the viewport width, stacks their
 * tops and sets the scroll range. paintEvent draws only the rows the dirty rectangle crosses.
 * m_lines, m_rows and m_geometry stay index-aligned, with m_tops one entry longer.
 */
#include "bots/ui/BotJournalView.h"

#include "bots/ui/BotViewText.h"

#include "design/EnvironmentValues.h"
#include "design/ScrollBarLook.h"

#include <QHash>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>

namespace velmo {

using VLDesign::VLJournalLine;

// The time and message texts are formatted once per line here, so a paint does no formatting.
BotJournalView::Row BotJournalView::rowFor(const BotJournalLine& line)
{
    return {line.id, BotViewText::stamp(line.at), BotViewText::journalLevel(line.level),
            BotViewText::journalMessage(line)};
}

BotJournalView::BotJournalView(QWidget* parent) : QAbstractScrollArea(parent), m_repaint(FrameTimer::make())
{
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    verticalScrollBar()->setSingleStep(20);
}

BotJournalView::~BotJournalView() = default;

void BotJournalView::setLines(const std::vector<BotJournalLine>& lines)
{
    // Maps each shown id to its row index; with duplicate ids the later index replaces the
    // earlier.
    QHash<std::int64_t, std::size_t> shown;
    shown.reserve(qsizetype(m_lines.size()));
    for (std::size_t i = 0; i < m_lines.size(); ++i)
        shown.insert(m_lines[i].id, i);
    std::vector<Row> rows;
    std::vector<std::optional<VLJournalLine::Geometry>> geometry;
    rows.reserve(lines.size());
    geometry.reserve(lines.size());
    for (const BotJournalLine& line : lines) {
        const auto found = shown.constFind(line.id);
        // A row is reused only when its id is found and the whole record compares equal, so a
        // changed line with the same id is rebuilt and measured again.
        if (found != shown.cend() && m_lines[*found] == line) {
            rows.push_back(m_rows[*found]);
            geometry.push_back(m_geometry[*found]);
        } else {
            rows.push_back(rowFor(line));
            // No geometry yet; relayout measures it.
            geometry.emplace_back();
        }
    }
    m_lines = lines;
    m_rows = std::move(rows);
    m_geometry = std::move(geometry);
    relayout();
    // The scroll range is already correct after relayout; only the repaint waits for the frame
    // timer.
    m_repaint->arm([this] { viewport()->update(); });
}

void BotJournalView::relayout()
{
    const int width = viewport()->width();
    // Lines wrap to the width, so a width change makes every stored height stale. An unchanged
    // width keeps them, and only new rows are measured.
    if (width != m_laidOutWidth)
        std::fill(m_geometry.begin(), m_geometry.end(), std::nullopt);
    m_laidOutWidth = width;
    // Tops start at the inset, so the first row sits 4 pixels below the content's top, and
    // contentHeight adds another 4 below the last row.
    m_tops.assign(1, verticalInset);
    m_tops.reserve(m_rows.size() + 1);
    for (std::size_t i = 0; i < m_rows.size(); ++i) {
        if (!m_geometry[i])
            m_geometry[i] = VLJournalLine::geometry(m_rows[i].time, m_rows[i].message, width);
        m_tops.push_back(m_tops.back() + int(m_geometry[i]->height));
    }
    QScrollBar* bar = verticalScrollBar();
    bar->setPageStep(viewport()->height());
    // Example: content 1000 tall in a 300 viewport gives the range 0 to 700; content shorter than
    // the viewport gives 0 to 0.
    bar->setRange(0, std::max(0, contentHeight() - viewport()->height()));
}

int BotJournalView::contentHeight() const { return m_tops.empty() ? 0 : m_tops.back() + verticalInset; }

std::pair<std::size_t, std::size_t> BotJournalView::visibleRange(int offset, int height) const
{
    if (m_rows.empty())
        return {0, 0};
    // m_tops[i] is row i's top; row i spans [m_tops[i], m_tops[i + 1]).
    const auto rowEnds = m_tops.begin() + 1;
    // Example: tops {4, 24, 44, 64} for three rows 20 tall, offset 30, height 20. The first row
    // end above 30 is 44, at index 1, so first is 1. The first top at or after 50 is past 44, so
    // last is 3. Rows 1 and 2 are drawn.
    const auto first = std::upper_bound(rowEnds, m_tops.end(), offset) - rowEnds;
    const auto last = std::lower_bound(m_tops.begin(), m_tops.end() - 1, offset + height) - m_tops.begin();
    // The max keeps the range from running backwards, so the paint loop then runs zero times.
    return {std::size_t(first), std::max(std::size_t(first), std::size_t(last))};
}

void BotJournalView::paintEvent(QPaintEvent* event)
{
    // The viewport narrows without a resize of the view when the bar appears.
    relayout();
    QPainter painter(viewport());
    const VLDesign::Palette palette = VLDesign::Env::palette(this);
    const int offset = verticalScrollBar()->value();
    const QRect dirty = event->rect();
    // The dirty rectangle is in viewport coordinates; adding the scroll offset turns it into
    // content coordinates.
    const auto [first, last] = visibleRange(offset + dirty.top(), dirty.height());
    for (std::size_t i = first; i < last; ++i) {
        const Row& row = m_rows[i];
        VLJournalLine::paint(painter, QPointF(0, m_tops[i] - offset), *m_geometry[i], row.time, row.level,
                             row.message, palette);
    }
}

void BotJournalView::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    // Recomputes the page step and range for the new viewport height.
    relayout();
}

bool BotJournalView::event(QEvent* event)
{
    // Polish arrives before the first show, so the bar policy and its look are set before the
    // first paint.
    if (event->type() == VLDesign::Environment::changeEventType() || event->type() == QEvent::Polish) {
        applyEnvironment();
        viewport()->update();
    }
    return QAbstractScrollArea::event(event);
}

void BotJournalView::applyEnvironment()
{
    // Still pictures show the top of the list without a bar, as VLScroll does.
    const bool snapshot = VLDesign::Env::snapshotMode(this);
    setVerticalScrollBarPolicy(snapshot ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
    VLDesign::applyScrollBarLook(*this, VLDesign::Env::palette(this).scrollbar());
}

} // namespace velmo

#include "bots/ui/BotJournalView.h"

#include "bots/ui/BotViewText.h"

#include "design/EnvironmentValues.h"
#include "design/ScrollBarLook.h"

#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>

namespace velmo {

using VLDesign::VLJournalLine;

BotJournalView::Row BotJournalView::rowFor(const BotJournalLine& line)
{
    return {line.id, BotViewText::stamp(line.at), BotViewText::journalLevel(line.level),
            BotViewText::journalMessage(line)};
}

BotJournalView::BotJournalView(QWidget* parent) : QAbstractScrollArea(parent)
{
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    verticalScrollBar()->setSingleStep(20);
}

void BotJournalView::setLines(const std::vector<BotJournalLine>& lines)
{
    m_rows.clear();
    m_rows.reserve(lines.size());
    for (const BotJournalLine& line : lines)
        m_rows.push_back(rowFor(line));
    m_laidOutWidth = -1;
    relayout();
    viewport()->update();
}

void BotJournalView::relayout()
{
    const int width = viewport()->width();
    if (width == m_laidOutWidth)
        return;
    m_laidOutWidth = width;
    m_tops.assign(1, verticalInset);
    m_tops.reserve(m_rows.size() + 1);
    for (const Row& row : m_rows) {
        const int height = int(VLJournalLine::geometry(row.time, row.message, width).height);
        m_tops.push_back(m_tops.back() + height);
    }
    QScrollBar* bar = verticalScrollBar();
    bar->setPageStep(viewport()->height());
    bar->setRange(0, std::max(0, contentHeight() - viewport()->height()));
}

int BotJournalView::contentHeight() const { return m_tops.empty() ? 0 : m_tops.back() + verticalInset; }

std::pair<std::size_t, std::size_t> BotJournalView::visibleRange(int offset, int height) const
{
    if (m_rows.empty())
        return {0, 0};
    // m_tops[i] is row i's top; row i spans [m_tops[i], m_tops[i + 1]).
    const auto rowEnds = m_tops.begin() + 1;
    const auto first = std::upper_bound(rowEnds, m_tops.end(), offset) - rowEnds;
    const auto last = std::lower_bound(m_tops.begin(), m_tops.end() - 1, offset + height) - m_tops.begin();
    return {std::size_t(first), std::max(std::size_t(first), std::size_t(last))};
}

void BotJournalView::paintEvent(QPaintEvent* event)
{
    relayout();
    QPainter painter(viewport());
    const VLDesign::Palette palette = VLDesign::Env::palette(this);
    const int offset = verticalScrollBar()->value();
    const QRect dirty = event->rect();
    const auto [first, last] = visibleRange(offset + dirty.top(), dirty.height());
    const qreal width = viewport()->width();
    for (std::size_t i = first; i < last; ++i) {
        const Row& row = m_rows[i];
        VLJournalLine::paint(painter, QPointF(0, m_tops[i] - offset), width, row.time, row.level, row.message,
                             palette);
    }
}

void BotJournalView::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    m_laidOutWidth = -1;
    relayout();
}

bool BotJournalView::event(QEvent* event)
{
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

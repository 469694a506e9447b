// The drawings store of the chart view model.
#include "chart/model/ChartViewModel.h"

#include "core/Defaults.h"
#include "core/Graphemes.h"

#include <algorithm>

namespace velmo::chart {

namespace {

// The limit handed to graphemePrefix for every text a drawing stores.
constexpr int kMaxTextCharacters = 60;

} // namespace

const std::vector<Drawing>& ChartViewModel::drawings() const
{
    // A static empty list lets a symbol with no drawings still return a reference.
    static const std::vector<Drawing> none;
    const auto it = m_drawingsBySymbol.constFind(m_symbol);
    return it == m_drawingsBySymbol.cend() ? none : *it;
}

void ChartViewModel::setDrawings(std::vector<Drawing> drawings)
{
    // Replaces the current symbol's list, notifies even when it is equal, then schedules the
    // delayed save.
    m_drawingsBySymbol.insert(m_symbol, std::move(drawings));
    Q_EMIT drawingsBySymbolChanged();
    schedulePersistDrawings();
}

std::optional<Drawing> ChartViewModel::selectedDrawing() const
{
    if (!m_selectedDrawingID)
        return std::nullopt;
    const auto it = m_drawingsBySymbol.constFind(m_symbol);
    if (it == m_drawingsBySymbol.cend())
        return std::nullopt;
    // Only the current symbol's list is searched, so an id from another instrument gives none.
    const auto found = std::find_if(it->begin(), it->end(),
                                    [&](const Drawing& d) { return d.id == *m_selectedDrawingID; });
    if (found == it->end())
        return std::nullopt;
    return *found;
}

Drawing* ChartViewModel::findSelected(std::vector<Drawing>& list) const
{
    if (!m_selectedDrawingID)
        return nullptr;
    const auto found = std::find_if(list.begin(), list.end(),
                                    [&](const Drawing& d) { return d.id == *m_selectedDrawingID; });
    // The pointer stays valid only while the caller's vector is not resized.
    return found == list.end() ? nullptr : &*found;
}

void ChartViewModel::commitPoints(std::vector<DataPoint> points)
{
    // The tool is read before setTool(cursor) below resets it; the new drawing takes that tool's
    // remembered style.
    const DrawTool tool = m_tool;
    Drawing drawing{.id = QUuid::createUuid(), .tool = tool, .points = std::move(points), .style = styleFor(tool),
                    .text = {}};
    const QUuid id = drawing.id;
    // Each edit works on a copy that is written back through setDrawings, so every change notifies
    // and schedules the save.
    std::vector<Drawing> list = drawings();
    list.push_back(std::move(drawing));
    setDrawings(std::move(list));
    setPendingPoints({});
    // A text drawing waits for its text; finishTextEntry picks it up by this id.
    if (tool == DrawTool::text)
        setPendingTextDrawingID(id);
    setTool(DrawTool::cursor);
    // Selected after setDrawings, so the selected id exists in the current list.
    setSelectedDrawingID(id);
}

void ChartViewModel::setSelectedPoints(std::vector<DataPoint> points)
{
    std::vector<Drawing> list = drawings();
    Drawing* selected = findSelected(list);
    if (!selected)
        return;
    selected->points = std::move(points);
    setDrawings(std::move(list));
}

void ChartViewModel::deleteSelected()
{
    if (!m_selectedDrawingID)
        return;
    std::vector<Drawing> list = drawings();
    std::erase_if(list, [&](const Drawing& d) { return d.id == *m_selectedDrawingID; });
    setDrawings(std::move(list));
    setSelectedDrawingID(std::nullopt);
}

void ChartViewModel::finishTextEntry(const QString& text)
{
    if (!m_pendingTextDrawingID)
        return;
    const QUuid waiting = *m_pendingTextDrawingID;
    // Cleared before the lookup, so it is cleared even when the drawing has gone in the meantime.
    setPendingTextDrawingID(std::nullopt);
    const QString cleaned = graphemePrefix(text.trimmed(), kMaxTextCharacters);
    std::vector<Drawing> list = drawings();
    const auto found = std::find_if(list.begin(), list.end(), [&](const Drawing& d) { return d.id == waiting; });
    if (found == list.end())
        return;
    if (!cleaned.isEmpty()) {
        found->text = cleaned;
    } else {
        list.erase(found);
        if (m_selectedDrawingID == waiting)
            setSelectedDrawingID(std::nullopt);
    }
    setDrawings(std::move(list));
}

void ChartViewModel::updateSelectedText(const QString& text)
{
    std::vector<Drawing> list = drawings();
    Drawing* selected = findSelected(list);
    if (!selected)
        return;
    // Unlike finishTextEntry, there is no trim here, and empty text keeps the drawing.
    selected->text = graphemePrefix(text, kMaxTextCharacters);
    setDrawings(std::move(list));
}

void ChartViewModel::updateSelectedStyle(const DrawStyle& style)
{
    std::vector<Drawing> list = drawings();
    Drawing* selected = findSelected(list);
    if (!selected)
        return;
    selected->style = style;
    // Read before the list is moved, because selected points into it.
    const DrawTool tool = selected->tool;
    setDrawings(std::move(list));
    // The edited style becomes the default for that tool's new drawings and is stored at once.
    rememberStyle(style, tool);
}

// A tool with no remembered style gets a default DrawStyle.
DrawStyle ChartViewModel::styleFor(DrawTool tool) const { return m_lastStyles.value(rawValue(tool), DrawStyle{}); }

void ChartViewModel::rememberStyle(const DrawStyle& style, DrawTool tool)
{
    m_lastStyles.insert(rawValue(tool), style);
    Q_EMIT lastStylesChanged();
    // If encoding gives no data, nothing is written.
    if (const auto data = encodeStyles(m_lastStyles))
        m_defaults.setData(QStringLiteral("velmo.drawStyles"), *data);
}

void ChartViewModel::schedulePersistDrawings()
{
    // The copy is taken now: the save writes the state of the last change,
    // never the live map. Copying the hash only shares it until the next edit.
    m_pendingSave = m_drawingsBySymbol;
    // Each call overwrites m_pendingSave, so whichever callback runs writes the copy from the
    // latest change.
    m_persistTask->start(persistDelayMs, [this] {
        // Taking the copy out means neither a second run nor the destructor writes it again.
        std::optional<DrawingsBySymbol> copy = std::exchange(m_pendingSave, std::nullopt);
        if (!copy)
            return;
        if (const auto data = encodeDrawings(*copy))
            m_defaults.setData(QStringLiteral("velmo.chart.drawings"), *data);
    });
}

} // namespace velmo::chart

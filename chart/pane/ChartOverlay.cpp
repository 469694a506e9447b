/*
 * Keeps three lists of legend rows (main, script and lower-pane) in step with the chart model and
 * the script library, and stacks them under the market chip and the collapse header. A change to
 * the indicators, the hidden set, the extra pane count or the library's entries runs rebuild.
 * Rebuild reconciles each list against fresh entries, reusing the rows that survive, and then runs
 * relayout. Relayout positions the widgets and sets a mask so that only they receive input.
 * Settings requests from rows go through setSettingsTarget, which keeps at most one sheet
 * presented.
 */
#include "chart/pane/ChartOverlay.h"

#include "chart/model/ChartViewModel.h"
#include "chart/pane/LegendRow.h"
#include "chart/pane/VeskLegendRow.h"
#include "chart/sheets/IndicatorSettingsSheet.h"
#include "core/Defaults.h"
#include "design/EnvironmentValues.h"
#include "design/Fonts.h"
#include "design/RoundedRect.h"
#include "design/VLScrim.h"
#include "design/VLWebIcon.h"
#include "design/WebIcons.h"
#include "scripting/VeskLibrary.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace velmo::chart {

namespace {

// Uses the panel colour at 86% of its own alpha, so the chart shows faintly through the chips.
QColor chipBackground(const VLDesign::Palette& palette)
{
    QColor back = palette.panel();
    back.setAlphaF(0.86 * back.alphaF());
    return back;
}

QFont chipFont()
{
    return VLDesign::Font::system(11.5, QFont::Bold);
}

QFont headerFont()
{
    return VLDesign::Font::system(10.5, QFont::DemiBold);
}

// "Market Closed" in the warning colour on a small panel-coloured plate.
class MarketChip : public QWidget {
public:
    // Sized once from the text: its width plus 5 pt on each side, and its line height plus 1 pt
    // above and below.
    explicit MarketChip(QWidget* parent) : QWidget(parent)
    {
        const QFontMetricsF metrics(chipFont());
        resize(int(std::ceil(metrics.horizontalAdvance(text()) + 10)), int(std::ceil(metrics.height() + 2)));
    }
    static QString text() { return QStringLiteral("Market Closed"); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const VLDesign::Palette palette = VLDesign::Env::palette(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillPath(VLDesign::roundedRectPath(QRectF(rect()), 4), chipBackground(palette));
        p.setFont(chipFont());
        p.setPen(palette.warning());
        p.drawText(QRectF(rect()).adjusted(5, 1, -5, -1), Qt::AlignLeft | Qt::AlignVCenter, text());
    }
};

// The "Indicators (n)" header: a chevron that turns while collapsed, the
// title and, while collapsed, one square per built-in row in its fixed colour.
class CollapseHeader : public QWidget {
public:
    CollapseHeader(std::function<void()> onClick, QWidget* parent) : QWidget(parent), m_onClick(std::move(onClick))
    {
        setCursor(Qt::PointingHandCursor);
    }
    // The width adds 5 pt of edge, a 10 pt chevron, a 5 pt gap and the title. With squares it then
    // adds 5 pt, plus 8 pt per square and 3 pt between squares, so three squares add 35 pt. A
    // final 5 pt closes the width. The height is the larger of the line height and 10, plus 4.
    void setState(bool collapsed, int count, std::vector<QColor> squares)
    {
        m_collapsed = collapsed;
        m_title = collapseTitle(count);
        // Squares are kept only while collapsed; when expanded, the header shows just the title.
        m_squares = collapsed ? std::move(squares) : std::vector<QColor>{};
        qreal w = 5 + 10 + 5 + QFontMetricsF(headerFont()).horizontalAdvance(m_title);
        if (!m_squares.empty())
            w += 5 + m_squares.size() * 8 + (m_squares.size() - 1) * 3;
        resize(int(std::ceil(w + 5)), int(std::ceil(std::max<qreal>(QFontMetricsF(headerFont()).height(), 10) + 4)));
        update();
    }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        // Fires only when the release lands inside the header, so a press dragged off it does
        // nothing.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            m_onClick();
    }
    void paintEvent(QPaintEvent*) override
    {
        const VLDesign::Palette palette = VLDesign::Env::palette(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillPath(VLDesign::roundedRectPath(QRectF(rect()), 4), chipBackground(palette));
        const qreal mid = height() / 2.0;
        p.save();
        // The origin moves to the chevron's centre, 10 pt in and halfway down, so the quarter turn
        // while collapsed happens in place.
        p.translate(5 + 5, mid);
        if (m_collapsed)
            p.rotate(-90);
        VLDesign::VLWebIcon::paint(p, VLDesign::WebIcons::chevronDown, QRectF(-5, -5, 10, 10), 2.2, palette.muted());
        p.restore();
        qreal x = 20;
        const qreal titleWidth = QFontMetricsF(headerFont()).horizontalAdvance(m_title);
        p.setFont(headerFont());
        p.setPen(palette.muted());
        p.drawText(QRectF(x, 0, titleWidth + 1, height()), Qt::AlignLeft | Qt::AlignVCenter, m_title);
        x += titleWidth + 5;
        for (const QColor& colour : m_squares) {
            p.fillPath(VLDesign::roundedRectPath(QRectF(x, mid - 4, 8, 8), 2), colour);
            x += 8 + 3;
        }
    }

private:
    std::function<void()> m_onClick;
    bool m_collapsed = false;
    QString m_title;
    std::vector<QColor> m_squares;
};

} // namespace

std::vector<LegendEntry> legendEntries(const IndicatorSettings& settings, const QSet<QString>& hidden)
{
    // Order: the LegendEntry::active entries first, then the hidden lower panes in lowerPaneIDs
    // order. A key for which LegendEntry::pane returns nothing is skipped.
    std::vector<LegendEntry> list = LegendEntry::active(settings);
    for (const QString& key : settings.lowerPaneIDs())
        if (hidden.contains(key))
            if (auto entry = LegendEntry::pane(key, settings))
                list.push_back(std::move(*entry));
    return list;
}

QString collapseTitle(int count)
{
    return QStringLiteral("Indicators (%1)").arg(count);
}

std::vector<PaneLegendPlace> paneLegendPlaces(const QStringList& drawnPaneIDs, int extraPanes, qreal height)
{
    // A negative extraPanes counts as none. With no panes at all, nothing is placed.
    const int panes = int(drawnPaneIDs.size()) + std::max(extraPanes, 0);
    if (panes == 0)
        return {};
    const qreal body = height - 20; // above the time axis
    // Each pane takes 24% of the body, capped at 120 pt, and panes stack upward from the body's
    // bottom. Example: height 520 gives body 500 and pane 120; with two drawn panes, top is 260
    // and the legends sit at y 262 and 382. Extra panes only push the top up, since only drawn IDs
    // get a place.
    const qreal pane = std::min(0.24 * body, 120.0);
    const qreal top = body - panes * pane;
    std::vector<PaneLegendPlace> places;
    for (qsizetype i = 0; i < drawnPaneIDs.size(); ++i)
        places.push_back({drawnPaneIDs[i], QPointF(4, top + qreal(i) * pane + 2)});
    return places;
}

ChartOverlay::ChartOverlay(ChartViewModel& chart, VeskLibrary& vesk, Defaults& defaults, QWidget* parent)
    : QWidget(parent), m_chart(chart), m_vesk(vesk), m_defaults(defaults),
      m_collapsed(defaults.boolValue(QString::fromLatin1(collapsedKey)).value_or(false)), m_chip(new MarketChip(this)),
      m_header(new CollapseHeader([this] { setCollapsed(!m_collapsed); }, this))
{
    // The overlay draws no background of its own over the chart.
    setAttribute(Qt::WA_NoSystemBackground);
    for (auto signal : {&ChartViewModel::indicatorsChanged, &ChartViewModel::hiddenIndicatorsChanged,
                        &ChartViewModel::extraPaneCountChanged})
        connect(&m_chart, signal, this, &ChartOverlay::rebuild);
    for (auto signal : {&VeskLibrary::entriesChanged, &VeskLibrary::knownChanged, &VeskLibrary::bundlesChanged})
        connect(&m_vesk, signal, this, &ChartOverlay::rebuild);
    // Builds the first rows now, so the overlay matches the model before any signal fires.
    rebuild();
}

ChartOverlay::~ChartOverlay()
{
    // A sheet still presented is dismissed along with the overlay; the QPointer is empty if the
    // sheet has already gone.
    if (m_sheet)
        VLDesign::VLScrim::dismiss(m_sheet);
}

IndicatorSettingsSheet* ChartOverlay::settingsSheet() const
{
    return m_sheet;
}

void ChartOverlay::setMarketOpen(bool open)
{
    // A change in market state only moves widgets (the chip appears or goes), so relayout is
    // enough.
    if (open == m_marketOpen)
        return;
    m_marketOpen = open;
    relayout();
}

void ChartOverlay::setCollapsed(bool collapsed)
{
    if (collapsed == m_collapsed)
        return;
    m_collapsed = collapsed;
    // The rebuild empties or refills the main and script lists and updates the header.
    m_defaults.setBool(QString::fromLatin1(collapsedKey), collapsed);
    rebuild();
}

std::vector<LegendEntry> ChartOverlay::entries() const
{
    return legendEntries(m_chart.indicators(), m_chart.hiddenIndicators());
}

int ChartOverlay::rowCount() const
{
    // Counted from the model and the library rather than from the row lists, so the count stays
    // right while collapsed, when those lists are empty.
    return int(entries().size() + m_vesk.active().size());
}

QList<LegendRow*> ChartOverlay::mainRows() const
{
    return QList<LegendRow*>(m_mainRows.begin(), m_mainRows.end());
}

QList<VeskLegendRow*> ChartOverlay::scriptRows() const
{
    return QList<VeskLegendRow*>(m_scriptRows.begin(), m_scriptRows.end());
}

QList<LegendRow*> ChartOverlay::paneRows() const
{
    return QList<LegendRow*>(m_paneRows.begin(), m_paneRows.end());
}

namespace {

// Keeps the rows that still have an entry (updated in place, so a row under
// the pointer keeps its hover), makes the missing ones and lets the rest go.
template <typename Row, typename Item, typename Key, typename Make, typename Update>
std::vector<Row*> reconcile(std::vector<Row*>& old, const std::vector<Item>& items, Key key, Make make, Update apply)
{
    std::vector<Row*> rows;
    for (const Item& item : items) {
        // Rows already claimed are nulled in old, so duplicate keys each take a different row and
        // the null check skips the spent slots.
        auto it = std::find_if(old.begin(), old.end(), [&](Row* row) { return row && key(row) == key(item); });
        Row* row = nullptr;
        if (it != old.end()) {
            row = *it;
            *it = nullptr;
            apply(row, item);
        } else {
            row = make(item);
        }
        rows.push_back(row);
    }
    for (Row* row : old)
        if (row) {
            row->hide();
            row->deleteLater(); // it may be running the click that removed it
        }
    return rows;
}

} // namespace

void ChartOverlay::rebuild()
{
    m_rebuilding = true;
    const std::vector<LegendEntry> builtIn = entries();
    const std::vector<BotBundle> scripts = m_vesk.active();
    // While collapsed, the main and script lists reconcile against nothing, so all their rows are
    // hidden and deleted. The lower-pane legends are unaffected, and the header still counts
    // everything.
    const bool showRows = !m_collapsed;
    const std::vector<LegendEntry> mainItems = showRows ? builtIn : std::vector<LegendEntry>{};
    const std::vector<BotBundle> scriptItems = showRows ? scripts : std::vector<BotBundle>{};

    auto makeRow = [this](const LegendEntry& entry) {
        auto* row = new LegendRow(entry, m_chart, {}, this);
        // Captures the row rather than the entry, so a settings click uses the id the row holds at
        // click time, after any setEntry updates.
        row->setOnSettings([this, row] { setSettingsTarget(IndicatorSettingsTarget::builtIn(row->entry().id)); });
        connect(row, &LegendRow::resized, this, &ChartOverlay::relayout);
        row->show();
        return row;
    };
    // One key function serves both sides of the match: given a row pointer it reads the row's
    // entry id, and given an entry it reads the entry's id.
    auto entryKey = [](const auto& x) {
        if constexpr (std::is_pointer_v<std::decay_t<decltype(x)>>)
            return x->entry().id;
        else
            return x.id;
    };
    m_mainRows = reconcile(m_mainRows, mainItems, entryKey, makeRow,
                           [](LegendRow* row, const LegendEntry& entry) { row->setEntry(entry); });
    m_scriptRows = reconcile(
        m_scriptRows, scriptItems,
        [](const auto& x) {
            if constexpr (std::is_pointer_v<std::decay_t<decltype(x)>>)
                return x->bundle().id;
            else
                return x.id;
        },
        [this](const BotBundle& bundle) {
            auto* row = new VeskLegendRow(bundle, m_vesk, {}, this);
            row->setOnSettings([this, row] { setSettingsTarget(IndicatorSettingsTarget::vesk(row->bundle().id)); });
            connect(row, &VeskLegendRow::resized, this, &ChartOverlay::relayout);
            row->show();
            return row;
        },
        [](VeskLegendRow* row, const BotBundle& bundle) { row->setBundle(bundle); });

    std::vector<LegendEntry> paneItems;
    // Keys come from the drawn set's lower panes, but entries are looked up in the full indicator
    // settings. A key with no pane entry gets no row.
    for (const QString& key : m_chart.drawnIndicators().lowerPaneIDs())
        if (auto entry = LegendEntry::pane(key, m_chart.indicators()))
            paneItems.push_back(std::move(*entry));
    m_paneRows = reconcile(m_paneRows, paneItems, entryKey, makeRow,
                           [](LegendRow* row, const LegendEntry& entry) { row->setEntry(entry); });

    std::vector<QColor> squares;
    // Squares take the colours of the built-in entries only, though the count passed below also
    // includes the scripts.
    for (const LegendEntry& entry : builtIn)
        squares.push_back(entry.color);
    // The cast holds because the constructor always creates m_header as a CollapseHeader.
    static_cast<CollapseHeader*>(m_header)->setState(m_collapsed, int(builtIn.size() + scripts.size()),
                                                     std::move(squares));
    m_rebuilding = false;
    relayout();
}

void ChartOverlay::relayout()
{
    if (m_rebuilding)
        return;
    QRegion region;
    // Widgets stack downward from legendOrigin with 1 pt between them, and hidden ones take no
    // room. An 18 pt chip at y 28 puts the header at y 47.
    QPointF at = legendOrigin;
    auto place = [&](QWidget* w, bool shown) {
        w->setVisible(shown);
        if (!shown)
            return;
        w->move(at.toPoint());
        region += w->geometry();
        at.ry() += w->height() + 1;
    };
    place(m_chip, !m_marketOpen);
    place(m_header, rowCount() > 0);
    for (LegendRow* row : m_mainRows)
        place(row, true);
    for (VeskLegendRow* row : m_scriptRows)
        place(row, true);

    const std::vector<PaneLegendPlace> places =
        paneLegendPlaces(m_chart.drawnIndicators().lowerPaneIDs(), m_chart.extraPaneCount(), height());
    for (LegendRow* row : m_paneRows) {
        // Lower-pane rows are placed by id at their pane's place. A row with no matching place is
        // hidden and adds nothing to the input region.
        const auto it = std::find_if(places.begin(), places.end(),
                                     [&](const PaneLegendPlace& p) { return p.key == row->entry().id; });
        row->setVisible(it != places.end());
        if (it == places.end())
            continue;
        row->move(it->topLeft.toPoint());
        region += row->geometry();
    }
    // Only the chips and rows take the pointer; the rest of the chart's area
    // belongs to the interaction layer underneath.
    setAttribute(Qt::WA_TransparentForMouseEvents, region.isEmpty());
    if (region.isEmpty())
        clearMask();
    else
        setMask(region);
}

bool ChartOverlay::takesPointerAt(QPoint point) const
{
    // Mirrors what relayout set: false while the overlay is transparent to the mouse, and
    // otherwise whether the mask covers the point.
    return !testAttribute(Qt::WA_TransparentForMouseEvents) && mask().contains(point);
}

void ChartOverlay::resizeEvent(QResizeEvent*)
{
    relayout();
}

void ChartOverlay::setSettingsTarget(const std::optional<IndicatorSettingsTarget>& target)
{
    // Returns early when the same target is asked again while its sheet is open, or when none is
    // asked and none is set. The same target whose sheet has closed is presented again.
    if (target == m_settingsTarget && (!target || m_sheet))
        return;
    m_settingsTarget = target;
    if (m_sheet) {
        // Any open sheet is dismissed before a new one is made, so at most one is shown.
        VLDesign::VLScrim::dismiss(m_sheet);
        m_sheet.clear();
    }
    if (!target)
        return;
    // Name lookups for the sheet: one searches the active entries, the other the lower-pane entry
    // for the key. Each returns nothing when the key matches none.
    const IndicatorSettingsSheet::LegendNames names{
        [](const QString& key, const IndicatorSettings& settings) -> std::optional<QString> {
            for (const LegendEntry& entry : LegendEntry::active(settings))
                if (entry.id == key)
                    return entry.name;
            return std::nullopt;
        },
        [](const QString& key, const IndicatorSettings& settings) -> std::optional<QString> {
            if (auto entry = LegendEntry::pane(key, settings))
                return entry->name;
            return std::nullopt;
        }};
    // The sheet's close callback clears the target, which dismisses the sheet through the branch
    // above.
    auto* sheet = new IndicatorSettingsSheet(m_chart, m_vesk, *target, [this] { setSettingsTarget(std::nullopt); },
                                             names);
    // The sheet is presented on the window rather than inside the overlay, so it is given this
    // overlay's palette explicitly.
    VLDesign::Env::palette.set(sheet, VLDesign::Env::palette(this));
    m_sheet = sheet;
    VLDesign::VLScrim::present(window(), sheet);
}

} // namespace velmo::chart

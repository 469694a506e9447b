/*
 * Builds the two snapshot views. TerminalPreview arranges the top bar, the market watch, the chart
 * and the terminal panel as three PanelCards. It paints the backdrop and each card's shadow
 * itself, then lets the cards draw over them. It also keeps the chart's darkness in step with the
 * framing palette whenever an environment change arrives. IconSheet matches names() against the
 * WebIcons table once, at construction, and sizes itself to the resulting grid. It then paints
 * every matched glyph at two sizes over its caption, placing each cell through cellRect.
 */
#include "app/PreviewViews.h"

#include "accounts/TopBar.h"
#include "app/PanelCard.h"
#include "app/SampleData.h"
#include "app/TerminalBackdrop.h"
#include "chart/pane/ChartPane.h"
#include "core/Defaults.h"
#include "design/EnvironmentValues.h"
#include "design/Fonts.h"
#include "design/VLWebIcon.h"
#include "design/WebIcons.h"
#include "trading/MarketWatch.h"
#include "trading/TerminalPanel.h"
#include "trading/TradeTable.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include <cstring>

namespace velmo::terminal {

TerminalPreview::TerminalPreview(TerminalModel& model, Defaults& defaults, BotsStore& bots, PanelTab tab,
                                 chart::ChartViewModel& chart, QWidget* parent)
    : QWidget(parent), m_tab(tab)
{
    setObjectName(QStringLiteral("TerminalPreview"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // The three callbacks do nothing, so the top bar's actions have no effect in the picture.
    m_topBar = new TopBar(model, [] {}, [] {}, [] {});
    column->addWidget(m_topBar);

    auto* row = new QHBoxLayout;
    row->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
    row->setSpacing(0);
    m_watchCard = new PanelCard(new MarketWatch(model, defaults));
    m_watchCard->setFixedWidth(kWatchWidth);
    row->addWidget(m_watchCard);
    row->addSpacing(kGap);

    auto* right = new QVBoxLayout;
    right->setSpacing(0);
    m_chartPane = new chart::ChartPane(model, chart, [] {});
    // Set once here from the palette seen at construction; event() updates it on later environment
    // changes.
    m_chartPane->setDark(VLDesign::Env::palette(this).isDark());
    m_chartCard = new PanelCard(m_chartPane);
    // The tab is a constant: the panel's tab bar cannot change it.
    auto* panel = new TerminalPanel(
        model, &bots, [tab] { return tab; }, [](PanelTab) {}, [](const Position&) {}, [](const PendingOrder&) {});
    // The trade table's clock is pinned to the sample's fixed time, so every paint reads the same
    // moment.
    panel->tradeTable()->setClock([] { return sample::kSampleNowSeconds; });
    m_panelCard = new PanelCard(panel);
    m_panelCard->setFixedHeight(kPanelHeight);
    right->addWidget(m_chartCard, 1);
    right->addSpacing(kGap);
    right->addWidget(m_panelCard);
    row->addLayout(right, 1);
    column->addLayout(row, 1);
}

bool TerminalPreview::event(QEvent* event)
{
    // The chart takes its colours from the palette the picture is framed with.
    if (VLDesign::Environment::isChange(event))
        m_chartPane->setDark(VLDesign::Env::palette(this).isDark());
    return QWidget::event(event);
}

void TerminalPreview::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const VLDesign::Palette palette = VLDesign::Env::palette(this);
    // The shadows go on the backdrop, under the cards' geometries in this widget's coordinates.
    // They are painted here because they reach past each card's rectangle and the cards, as
    // children, paint over them.
    TerminalBackdrop::paint(p, rect(), palette.isDark());
    for (PanelCard* card : {m_watchCard, m_chartCard, m_panelCard})
        PanelCard::paintCardShadow(p, QRectF(card->geometry()), palette);
}

const std::vector<const char*>& IconSheet::names()
{
    static const std::vector<const char*> list{
        "plus",     "minus",     "close",      "check",       "chevronDown", "chevronRight", "back",
        "search",   "indicators", "drawTools", "trash",       "alert",       "pending",      "settings",
        "appearance", "export",  "trade",      "history",     "account",     "chart",        "watchlist",
        "freeMove", "copytrading", "password", "warning",     "eye",         "candles",      "heikin",
        "bars",     "lineChart", "areaChart",  "volume",      "bot"};
    return list;
}

IconSheet::IconSheet(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("IconSheet"));
    // The sheet's order follows names(), not the table. A name with no table entry is skipped, so
    // m_icons can hold fewer icons than names() lists.
    for (const char* name : names()) {
        for (const VLDesign::WebIcons::Entry& entry : VLDesign::WebIcons::all) {
            // The table spells "export" with a trailing underscore.
            if (std::strcmp(entry.name, name) == 0
                || (std::strcmp(name, "export") == 0 && std::strcmp(entry.name, "export_") == 0)) {
                m_icons.emplace_back(QString::fromLatin1(name), entry.glyph);
                break;
            }
        }
    }
    // Ceiling division: 33 icons over 8 columns gives (33 + 7) / 8 = 5 rows, so the sheet is 8·88
    // + 7·4 + 28 = 760 wide and 5·46 + 4·10 + 28 = 298 high. With no icons, std::max keeps the
    // height at the padding, 28.
    const int rows = (int(m_icons.size()) + kColumns - 1) / kColumns;
    const qreal width = kColumns * kColumnWidth + (kColumns - 1) * kColumnGap + 2 * kPadding;
    const qreal height = rows * kCellHeight + std::max(0, rows - 1) * kRowGap + 2 * kPadding;
    setFixedSize(int(width), int(height));
}

QRectF IconSheet::cellRect(int index, qreal width)
{
    const qreal grid = kColumns * kColumnWidth + (kColumns - 1) * kColumnGap;
    // The grid is centred in the given width: at 760 wide, left is (760 − 732) / 2 = 14, the
    // padding. Rows always start at kPadding from the top.
    const qreal left = (width - grid) / 2;
    const int column = index % kColumns;
    const int row = index / kColumns;
    return {left + column * (kColumnWidth + kColumnGap), kPadding + row * (kCellHeight + kRowGap), kColumnWidth,
            kCellHeight};
}

void IconSheet::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), Qt::white);
    const QFont caption = VLDesign::Font::system(8);
    const QFontMetricsF metrics(caption);
    constexpr qreal large = 26, small = 14, spacing = 6, lineGap = 4;
    const qreal textHeight = metrics.height();
    // The stack is the large glyph, a gap and one caption line, centred vertically in the 46-high
    // cell.
    const qreal stack = large + lineGap + textHeight;
    for (int i = 0; i < int(m_icons.size()); ++i) {
        const QRectF cell = cellRect(i, width());
        const qreal top = cell.top() + (cell.height() - stack) / 2;
        // The large and small glyphs sit side by side, 26 + 6 + 14 = 46 wide, centred on the cell,
        // so they start 23 left of the centre.
        const qreal glyphsLeft = cell.center().x() - (large + spacing + small) / 2;
        const VLDesign::WebGlyph& glyph = *m_icons[size_t(i)].second;
        VLDesign::VLWebIcon::paint(p, glyph, QRectF(glyphsLeft, top, large, large), 2, Qt::black);
        // The small glyph is centred vertically against the large one, (26 − 14) / 2 = 6 below its
        // top.
        VLDesign::VLWebIcon::paint(p, glyph, QRectF(glyphsLeft + large + spacing, top + (large - small) / 2, small, small),
                                   2, Qt::black);
        p.setFont(caption);
        p.setPen(QColor(142, 142, 147));
        p.drawText(QRectF(cell.left(), top + large + lineGap, cell.width(), textHeight), Qt::AlignCenter,
                   m_icons[size_t(i)].first);
    }
}

} // namespace velmo::terminal

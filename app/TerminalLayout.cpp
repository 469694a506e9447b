/*
 * Builds the terminal window's main face. A top bar sits above a row holding the market watch
 * card, a drag handle, and a column of chart card, handle and bottom panel card. All of this lies
 * inside the window chrome, over a backdrop cached as an image. Handle drags change the watch
 * width and panel height in memory and apply them at once, while an event filter saves them to the
 * defaults only on mouse release. The active symbol drives chart configuration, and each show
 * installs the quote hook again, which forwards ticks to the chart.
 */
#include "app/TerminalLayout.h"

#include "app/PanelCard.h"
#include "app/ShellRules.h"
#include "app/TerminalBackdrop.h"
#include "app/WindowChrome.h"
#include "chart/model/ChartViewModel.h"
#include "chart/pane/ChartPane.h"
#include "app/TitleBarDragArea.h"
#include "app/VelmoTerminalApp.h"
#include "accounts/AccountText.h"
#include "accounts/TopBar.h"
#include "core/Actions.h"
#include "core/Defaults.h"
#include "core/TerminalModel.h"
#include "design/EnvironmentValues.h"
#include "design/Resizer.h"
#include "trading/MarketWatch.h"
#include "trading/TerminalPanel.h"

#include <QDesktopServices>
#include <QHBoxLayout>
#include <QUrl>
#include <QImage>
#include <QPainter>
#include <QVBoxLayout>

namespace velmo::terminal {

namespace {

constexpr int kRowPadding = 9;

// The terminal backdrop with the cards' shadows on it. Its glows and shadows
// are large blended fills, and every repaint of a card's translucent content
// reaches down to here: they are rendered once per size, theme and card
// geometry and copied from then on.
class Backdrop : public QWidget {
public:
    // m_dark refers to the layout's own flag, so TerminalLayout::setDark only has to request a
    // repaint for the new scheme to reach the next paint.
    Backdrop(const bool& dark, const QList<PanelCard*>& cards) : m_dark(dark), m_cards(cards) {}
    void setCards(QList<PanelCard*> cards) { m_cards = std::move(cards); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        const VLDesign::Palette palette = VLDesign::Env::palette(this);
        // The key holds everything the cached picture depends on: size, device pixel ratio,
        // scheme, shadow colours and radius, and each visible card's rectangle in this widget's
        // coordinates.
        Key key{.size = size(), .dpr = p.device()->devicePixelRatioF(), .dark = m_dark,
                .lift = palette.liftShadow(), .liftRadius = palette.liftShadowRadius(),
                .contact = palette.contactShadow(), .cards = {}};
        for (PanelCard* card : m_cards) {
            // Hidden cards cast no shadow, so hiding the market watch changes the key and forces a
            // redraw.
            if (card->isVisible())
                key.cards.push_back(QRectF(card->mapTo(this, QPoint(0, 0)), card->size()));
        }
        // Any difference in the key, or no image yet, repaints the layer; otherwise the stored
        // image is only copied. Dragging a handle moves a card rectangle, so each drag step
        // repaints.
        if (!(key == m_key) || m_image.isNull()) {
            m_key = key;
            // The image is sized in device pixels. A 1380×860 widget at ratio 2 gives 2760×1720
            // pixels, which the ratio set next draws back at 1380×860 points.
            m_image = QImage((QSizeF(key.size) * key.dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
            m_image.setDevicePixelRatio(key.dpr);
            m_image.fill(Qt::transparent);
            QPainter layer(&m_image);
            TerminalBackdrop::paint(layer, rect(), m_dark);
            for (const QRectF& card : key.cards)
                PanelCard::paintCardShadow(layer, card, palette);
        }
        p.drawImage(QPointF(0, 0), m_image);
    }

private:
    struct Key {
        QSize size;
        qreal dpr = 0;
        bool dark = false;
        QColor lift;
        qreal liftRadius = 0;
        QColor contact;
        std::vector<QRectF> cards;
        // The defaulted comparison checks every member, including each card rectangle in order.
        bool operator==(const Key&) const = default;
    };

    const bool& m_dark;
    QList<PanelCard*> m_cards;
    Key m_key;
    QImage m_image;
};

} // namespace

TerminalLayout::TerminalLayout(Inputs inputs, const QString& title, bool dark, QWidget* parent)
    : QWidget(parent), m_in(std::move(inputs)), m_dark(dark),
      m_watchWidth(storedWatchWidth(m_in.defaults.doubleValue(kWatchWidthKey))),
      m_panelHeight(storedPanelHeight(m_in.defaults.doubleValue(kPanelHeightKey)))
{
    setObjectName(QStringLiteral("TerminalLayout"));
    TerminalModel& model = m_in.model;
    Actions& actions = m_in.actions;

    // The backdrop starts with no cards because they are made below; setCards near the end hands
    // them over for their shadows.
    auto* backdrop = new Backdrop(m_dark, {});
    m_backdrop = backdrop;
    auto* column = new QVBoxLayout(backdrop);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_topBar = new TopBar(
        model, [&actions] { actions.setShowFiles(true); }, [&actions] { actions.setShowAccount(true); },
        [] { QDesktopServices::openUrl(QUrl(copytradingAddress(VelmoTerminalApp::defaultHost()))); },
        new TitleBarDragArea);
    column->addWidget(m_topBar);

    auto* row = new QHBoxLayout;
    row->setContentsMargins(kRowPadding, kRowPadding, kRowPadding, kRowPadding);
    row->setSpacing(0);
    m_watchCard = new PanelCard(new MarketWatch(model, m_in.defaults));
    // Each drag step adjusts the width from its current in-memory value and applies it at once;
    // nothing is saved until release.
    m_watchHandle = new VLDesign::Resizer(Qt::Horizontal, [this](qreal change) {
        m_watchWidth = draggedWatchWidth(m_watchWidth, change);
        applySizes();
    });
    row->addWidget(m_watchCard);
    row->addWidget(m_watchHandle);

    auto* right = new QVBoxLayout;
    right->setSpacing(0);
    m_chartPane = new chart::ChartPane(model, m_in.chart, [&actions] { actions.setShowTicket(true); });
    m_chartPane->setDark(m_dark);
    m_chartCard = new PanelCard(m_chartPane);
    m_panelHandle = new VLDesign::Resizer(Qt::Vertical, [this](qreal change) {
        m_panelHeight = draggedPanelHeight(m_panelHeight, change);
        applySizes();
    });
    auto* panel = new TerminalPanel(
        model, &m_in.bots, [&actions] { return actions.tab(); }, [&actions](PanelTab tab) { actions.setTab(tab); },
        m_in.onModify, m_in.onModifyOrder);
    connect(&actions, &Actions::tabChanged, panel, &TerminalPanel::showTab);
    m_panelCard = new PanelCard(panel);
    right->addWidget(m_chartCard, 1);
    right->addWidget(m_panelHandle);
    right->addWidget(m_panelCard);
    row->addLayout(right, 1);
    column->addLayout(row, 1);
    backdrop->setCards({m_watchCard, m_chartCard, m_panelCard});

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_chrome = new WindowChrome(kBarHeight, title, backdrop);
    layout->addWidget(m_chrome);

    // A drag is saved once, when the handle lets go.
    m_watchHandle->installEventFilter(this);
    m_panelHandle->installEventFilter(this);

    const auto showWatch = [this](bool shown) {
        m_watchCard->setVisible(shown);
        m_watchHandle->setVisible(shown);
    };
    // The current setting is applied once now, then again on every change.
    showWatch(actions.showMarketWatch());
    connect(&actions, &Actions::showMarketWatchChanged, this, showWatch);
    connect(&model, &TerminalModel::activeSymbolChanged, this, [this] { configureChart(); });
    // Sizes and chart are set once here. Later changes arrive through the handles and
    // activeSymbolChanged.
    applySizes();
    configureChart();
}

void TerminalLayout::setTitle(const QString& title) { m_chrome->setTitle(title); }

void TerminalLayout::setDark(bool dark)
{
    if (dark == m_dark)
        return;
    m_dark = dark;
    m_chartPane->setDark(dark);
    m_backdrop->update();
}

void TerminalLayout::applySizes()
{
    // The watch width passes through drawnWatchWidth before rounding; the panel height is rounded
    // as stored.
    m_watchCard->setFixedWidth(int(std::lround(drawnWatchWidth(m_watchWidth))));
    m_panelCard->setFixedHeight(int(std::lround(m_panelHeight)));
}

void TerminalLayout::configureChart()
{
    const QString& symbol = m_in.model.activeSymbol();
    // With no active symbol the chart keeps its previous set-up. Otherwise the symbol is applied
    // with the chart's current timeframe kept.
    if (!symbol.isEmpty())
        m_in.chart.configure(symbol, m_in.chart.tf(), m_in.model.api());
}

void TerminalLayout::installQuoteHook()
{
    chart::ChartViewModel* chart = &m_in.chart;
    // The chart model lives as long as the application; the hook stays on the
    // account model after this face goes and is replaced when it comes back.
    m_in.model.setOnQuotes([chart](const TerminalModel::QuoteMap& batch) {
        // A batch ticks the chart only when chartQuote finds a quote for the chart's own symbol;
        // other batches pass by.
        if (const auto quote = chartQuote(batch, chart->symbol()))
            chart->onTick(quote->bid, quote->ask);
    });
}

void TerminalLayout::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // On each show the scheme is pushed to the chart pane again, and the quote hook is installed.
    m_chartPane->setDark(m_dark);
    installQuoteHook();
}

bool TerminalLayout::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonRelease) {
        // A value is written only when it differs from the saved one, so a click without a drag
        // saves nothing.
        if (watched == m_watchHandle && m_in.defaults.doubleValue(kWatchWidthKey) != m_watchWidth)
            m_in.defaults.setDouble(kWatchWidthKey, m_watchWidth);
        else if (watched == m_panelHandle && m_in.defaults.doubleValue(kPanelHeightKey) != m_panelHeight)
            m_in.defaults.setDouble(kPanelHeightKey, m_panelHeight);
    }
    // Events are never consumed, so the handles still receive every release.
    return QWidget::eventFilter(watched, event);
}

} // namespace velmo::terminal

#include "chart/pane/ChartPane.h"

#include "chart/layout/ScriptPlotSync.h"

#include "chart/model/ChartViewModel.h"
#include "chart/ui/ChartBarControls.h"
#include "chart/ui/ChartCanvas.h"
#include "chart/ui/ChartCommits.h"
#include "chart/ui/ChartContextBars.h"
#include "chart/ui/ChartEventMonitor.h"
#include "chart/pane/ChartOverlay.h"
#include "chart/ui/ChartInteraction.h"
#include "chart/pane/ChartToolbar.h"
#include "core/TerminalModel.h"
#include "core/detail/ChangeTo.h"
#include "design/EmptyState.h"
#include "design/EnvironmentValues.h"
#include "design/VLSpinner.h"
#include "scripting/VeskLibrary.h"

#include <QPainter>
#include <QLabel>
#include <QPointer>
#include <QTimer>

namespace velmo::chart {

ChartPane::ChartPane(TerminalModel& model, ChartViewModel& chart, std::function<void()> onNewOrder,
                     QWidget* parent)
    : QWidget(parent), m_model(model), m_chart(chart), m_onNewOrder(std::move(onNewOrder)),
      m_toolbar(new ChartToolbar(model, chart, this)), m_canvas(new ChartCanvas(chart, this)), m_spinner(new VLDesign::VLSpinner(
          {.side = 18, .look = VLDesign::VLSpinner::Look::spokes, .tone = VLDesign::VLSpinner::Tone::muted, .faintest = 0.25, .hub = 0.5625},
          this)),
      m_empty(new VLDesign::EmptyState(VLDesign::VLIcon::Name::chart, QStringLiteral("No chart data"),
                                       emptyStateDetail(std::nullopt), std::nullopt, this)),
      m_sleep(new QTimer(this)), m_inputs(*this, [this] { updateInputs(); })
{
    // The gesture layer over the canvas (and the script plots it paints),
    // fed the pane's pick and alert-list flag both ways.
    m_spinner->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_interaction = new ChartInteraction(model, chart, this);
    m_interaction->setBandsSource([canvas = m_canvas] { return canvas->shownBollinger(); });
    m_interaction->setPick(m_armedPick);
    connect(m_interaction, &ChartInteraction::pickEdited, this,
            [this] { setArmedPick(m_interaction->pick()); });
    connect(m_interaction, &ChartInteraction::showAlertsEdited, this,
            [this] { setShowAlertsList(m_interaction->showAlerts()); });
    connect(m_interaction, &ChartInteraction::panningChanged, m_canvas, &ChartCanvas::setPanning);
    m_noticeSink = [this](const QString& text) { m_interaction->commits().flash(text); };
    // The layer shows the notice over the chart; over the spinner or the
    // empty state the pane shows it in the same place.
    m_notice = new BarNotice(this);
    m_notice->hide();
    connect(&m_interaction->commits(), &ChartCommits::noticeChanged, this, &ChartPane::updateNotice);
    // Wheel zoom, Delete and Escape over the chart, without taking focus,
    // by the layer's rules.
    m_monitor = new ChartEventMonitor(m_canvas);
    m_monitor->onScroll = [this](double delta) { m_interaction->zoom(delta); };
    m_monitor->onDelete = [this] { return m_interaction->deleteSelection(); };
    m_monitor->onEscape = [this] { m_interaction->cancel(); };
    m_sleep->setSingleShot(true);
    m_sleep->setInterval(std::chrono::milliseconds(500));
    m_refresher = [this](bool full) -> QCoro::Task<> {
        return full ? m_chart.refreshFull(m_model.api()) : m_chart.refreshEdge(m_model.api());
    };
    m_canvas->setColors(ChartColors::forDark(m_dark));

    // The script indicators switched on for the chart: computed when what they
    // depend on changes, drawn over the price series and in strips of their own.
    VeskLibrary& library = VeskLibrary::shared();
    m_scripts = new ScriptPlotDriver(chart, library, this);
    m_canvas->setScriptLibrary(&library);
    // Topmost over the chart: the legends, which take the pointer only on
    // their chips and rows.
    m_overlay = new ChartOverlay(chart, library, model.defaults(), this);
    m_toolbar->setPane(this);
    connect(m_scripts, &ScriptPlotDriver::changed, m_canvas, qOverload<>(&QWidget::update));

    connect(m_sleep, &QTimer::timeout, this, [this] { runCycle(m_generation); });
    connect(&m_chart, &ChartViewModel::candlesChanged, this, &ChartPane::updateContent);
    connect(&m_chart, &ChartViewModel::loadingChanged, this, &ChartPane::updateContent);
    connect(&m_chart, &ChartViewModel::errorChanged, this, &ChartPane::updateContent);
    // A new instrument's values at once: what the change sets off in this
    // turn (the script indicators' run among it) reads its digits.
    connect(&m_chart, &ChartViewModel::symbolChanged, this, [this] {
        m_inputs.runNow();
        restartLoop();
    });
    connect(&m_chart, &ChartViewModel::tfChanged, this, &ChartPane::restartLoop);
    const auto inputsLater = [this] { m_inputs.request(); };
    for (auto signal : {&TerminalModel::positionsChanged, &TerminalModel::pendingChanged,
                        &TerminalModel::alertsChanged, &TerminalModel::symbolsChanged,
                        &TerminalModel::quotesWritten, &TerminalModel::accountChanged,
                        &TerminalModel::sessionChanged})
        connect(&m_model, signal, this, inputsLater);
    connect(&m_model, &TerminalModel::serverClockOffsetMsChanged, this, inputsLater);

    m_inputs.runNow();
    updateContent();
}

ChartPane::~ChartPane()
{
    ++m_generation; // a cycle in flight finds itself stale and ends
    // What this pane handed over goes with it, so the library never keeps a
    // transport that may not outlive the pane's model.
    VeskLibrary& library = VeskLibrary::shared();
    if (library.transport() == &m_model.transport())
        library.setTransport(nullptr);
}

QWidget* ChartPane::spinner() const
{
    return m_spinner;
}

void ChartPane::setDark(bool dark)
{
    if (dark == m_dark)
        return;
    m_dark = dark;
    m_canvas->setColors(ChartColors::forDark(dark));
    update();
}

void ChartPane::setRefreshInterval(std::chrono::milliseconds interval)
{
    m_sleep->setInterval(interval);
}

void ChartPane::setRefresher(Refresher refresher)
{
    m_refresher = std::move(refresher);
}

void ChartPane::updateInputs()
{
    const ChartCanvas::Inputs inputs = canvasInputs(m_model, m_chart.symbol());
    m_scripts->setDigits(inputs.digits);
    m_interaction->setDigits(int(inputs.digits));
    m_canvas->setInputs(inputs);
    m_overlay->setMarketOpen(inputs.marketOpen);
    Q_EMIT inputsWritten();
}

void ChartPane::updateContent()
{
    const ChartAreaContent before = m_content;
    m_content = chartAreaContent(!m_chart.candles().empty(), m_chart.loading());
    m_empty->detailLabel()->setText(emptyStateDetail(m_chart.error()));
    m_canvas->setVisible(m_content == ChartAreaContent::chart);
    m_overlay->setVisible(m_content == ChartAreaContent::chart);
    m_interaction->setVisible(m_content == ChartAreaContent::chart);
    m_interaction->setChartShown(m_content == ChartAreaContent::chart);
    m_spinner->setVisible(m_content == ChartAreaContent::progress);
    m_empty->setVisible(m_content == ChartAreaContent::empty);
    // New bars repaint themselves; only the chart coming on screen repaints it
    // all, and hands the library the connection it lists the indicators from.
    if (m_content == ChartAreaContent::chart && before != ChartAreaContent::chart) {
        m_canvas->update();
        handOverLibrary();
    }
    updateNotice();
}

void ChartPane::handOverLibrary()
{
    // Without it the indicators stored as on would wait for the files sheet
    // to be opened before they are listed, opened and drawn. Signed out there
    // is no account to list them from.
    if (!m_model.session())
        return;
    VeskLibrary& library = VeskLibrary::shared();
    library.setTransport(&m_model.transport());
    library.refresh();
}

void ChartPane::updateNotice()
{
    const std::optional<QString>& text = m_interaction->commits().notice();
    if (!text || m_content == ChartAreaContent::chart) {
        m_notice->hide();
        return;
    }
    m_notice->setText(*text);
    // Where the layer's stack puts it, over the same area.
    const QRect area = m_canvas->geometry();
    m_notice->setGeometry(contextBarsGeometry(area.size(), m_notice->sizeHint()).translated(area.topLeft()));
    m_notice->show();
    m_notice->raise();
}

void ChartPane::resizeEvent(QResizeEvent*)
{
    const int bar = m_toolbar->height();
    m_toolbar->setGeometry(0, 0, width(), bar);
    const QRect area(0, bar, width(), std::max(0, height() - bar));
    m_canvas->setGeometry(area);
    m_interaction->setGeometry(area);
    m_interaction->raise();
    m_overlay->setGeometry(area);
    m_overlay->raise();
    m_empty->setGeometry(area);
    m_spinner->move(area.center() - QPoint(m_spinner->width() / 2, m_spinner->height() / 2));
    updateNotice();
}

void ChartPane::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), VLDesign::Env::palette(this).panel());
}

void ChartPane::showEvent(QShowEvent*)
{
    restartLoop();
}

void ChartPane::hideEvent(QHideEvent*)
{
    stopLoop();
}

void ChartPane::stopLoop()
{
    ++m_generation;
    m_sleep->stop();
    m_loopRunning = false;
    m_identity.clear();
}

void ChartPane::restartLoop()
{
    const QString identity = refreshIdentity(m_chart.symbol(), m_chart.tf());
    if (m_loopRunning && identity == m_identity)
        return;
    stopLoop();
    if (!isVisible() || VLDesign::Env::snapshotMode(this) || m_chart.symbol().isEmpty())
        return;
    m_identity = identity;
    m_loopRunning = true;
    m_cycle = 0;
    m_sleep->start();
}

QCoro::Task<> ChartPane::runCycle(std::uint64_t generation)
{
    if (generation != m_generation)
        co_return;
    const QPointer<ChartPane> self(this);
    const bool full = isFullReloadCycle(++m_cycle);
    // The request of an older loop is not awaited by a newer one: only the
    // loop that started it goes on after it.
    const Refresher refresher = m_refresher;
    co_await refresher(full);
    if (!self || generation != m_generation)
        co_return;
    m_sleep->start();
}

void ChartPane::requestNewOrder()
{
    if (m_onNewOrder)
        m_onNewOrder();
}

void ChartPane::setNoticeSink(std::function<void(const QString&)> sink)
{
    m_noticeSink = std::move(sink);
}

void ChartPane::showNotice(const QString& text)
{
    if (m_noticeSink)
        m_noticeSink(text);
}

void ChartPane::setArmedPick(std::optional<ChartPick> pick)
{
    if (!velmo::detail::changeTo(m_armedPick, pick))
        return;
    m_interaction->setPick(pick);
    Q_EMIT armedPickChanged();
}

void ChartPane::setShowAlertsList(bool show)
{
    if (!velmo::detail::changeTo(m_showAlertsList, show))
        return;
    m_interaction->setShowAlerts(show);
    Q_EMIT showAlertsListChanged();
}

} // namespace velmo::chart

/*
 * Shows one bot instance: a header band with a status dot, name, caption, last error, webhook
 * button and a start or stop button, then tabs over a stack of journal, inputs and performance
 * panes. It keeps its own copy of the instance detail and reads the instances, toggles, journal,
 * statistics and newer details from the BotsStore through signals. Each signal rebuilds only the
 * part it touches. Typed input texts live in m_edits across rebuilds. save validates them, sends
 * them in a coroutine that may outlive the view, and clears only the texts that save sent. setPane
 * picks the stack page by int(pane), so the pages are added in journal, inputs, performance order.
 */
#include "bots/ui/InstanceDetail.h"

#include "bots/BotsStore.h"
#include "bots/ui/BotInputField.h"
#include "bots/ui/BotJournalView.h"
#include "bots/ui/BotViewText.h"
#include "bots/ui/FilesText.h"
#include "bots/ui/detail/ToneLabel.h"

#include "core/APIError.h"
#include "core/AwaitScope.h"
#include "core/TerminalModel.h"
#include "core/Transport.h"

#include "design/EmptyState.h"
#include "design/EnvironmentValues.h"
#include "design/FocusRing.h"
#include "design/Fonts.h"
#include "design/Hairline.h"
#include "design/PlainToolTip.h"
#include "design/TabOrder.h"
#include "design/SectionLabel.h"
#include "design/Tokens.h"
#include "design/VLButton.h"
#include "design/VLSpinner.h"
#include "design/VLIconButton.h"
#include "design/VLScroll.h"
#include "design/VLSegmented.h"
#include "design/VLStatItem.h"
#include "design/VLStatStrip.h"
#include "design/VLStatusDot.h"
#include "design/VLTabs.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QPaintEvent>
#include <QPainter>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <QCoroTask>

namespace velmo {

using namespace VLDesign;
using botui::ToneLabel;

namespace {

constexpr int kHeaderHeight = 38;
constexpr int kFilterHeight = 30;
// Used both for DayRows' fixed height and for mapping a paint rectangle to row indexes.
constexpr int kDayRowHeight = 24;
constexpr int kLastErrorWidth = 260;

// A band on a palette colour with a plain hairline along its bottom.
class Band : public QWidget {
public:
    // An empty fill role leaves the band unfilled, and only the bottom line is drawn.
    Band(botui::Role fill, qreal lineOpacity) : m_fill(std::move(fill)), m_lineOpacity(lineOpacity) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        const Palette palette = Env::palette(this);
        if (m_fill)
            painter.fillRect(rect(), m_fill(palette));
        // The line covers the bottom pixel row at lineOpacity.
        painter.setOpacity(m_lineOpacity);
        painter.fillRect(QRect(0, height() - 1, width(), 1), Hairline::color(palette, false, false));
    }

private:
    botui::Role m_fill;
    qreal m_lineOpacity;
};

// The performance pane's rows of days, painted in one widget.
class DayRows : public QWidget {
public:
    DayRows(std::vector<BotStatsDay> days, QString currency) : m_days(std::move(days)), m_currency(std::move(currency))
    {
        // The height is one row per day, so 7 days take 168 px. The rows are painted directly and
        // never laid out as widgets.
        setFixedHeight(int(m_days.size()) * kDayRowHeight);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::TextAntialiasing);
        const Palette palette = Env::palette(this);
        const QFont dayFont = Font::monospacedDigit(Font::vlTable());
        const QFont profitFont = Font::monospacedDigit(Font::vlTableStrong());
        // Only rows that meet the dirty rectangle are painted. For example, a rectangle from y 50
        // to y 100 gives first 2 and last min(n, 5), which is rows 2 to 4.
        const int first = std::max(0, event->rect().top() / kDayRowHeight);
        const int last = std::min(int(m_days.size()), event->rect().bottom() / kDayRowHeight + 1);
        for (int i = first; i < last; ++i) {
            const BotStatsDay& day = m_days[std::size_t(i)];
            const QRect row(0, i * kDayRowHeight, width(), kDayRowHeight);
            painter.setFont(dayFont);
            painter.setPen(palette.textSecondary());
            QRect used;
            // used receives the drawn day text's bounds, so the trade count starts 10 px after it.
            painter.drawText(row, Qt::AlignLeft | Qt::AlignVCenter, day.day, &used);
            painter.setFont(Font::vlTable());
            painter.setPen(palette.textTertiary());
            painter.drawText(row.adjusted(used.width() + 10, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                             BotViewText::tradeCount(day.trades));
            painter.setFont(profitFont);
            // With no tone for the profit, the plain text colour is used.
            painter.setPen(BotViewText::moneyTone(day.profit, palette).value_or(palette.text()));
            painter.drawText(row, Qt::AlignRight | Qt::AlignVCenter, BotViewText::moneyText(day.profit, m_currency));
            // The separator is faded, and the opacity is restored so the next row's text is
            // painted at full strength.
            painter.setOpacity(0.4);
            painter.fillRect(QRect(0, row.bottom(), width(), 1), Hairline::color(palette, false, false));
            painter.setOpacity(1);
        }
    }

private:
    std::vector<BotStatsDay> m_days;
    QString m_currency;
};

void clearLayout(QLayout* layout)
{
    // Items are taken from the front until the layout is empty. Widgets are deleted later, so a
    // widget whose own handler started the rebuild is still alive until control returns to the
    // event loop. Nested layouts are emptied first, then their item is deleted.
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* widget = item->widget())
            widget->deleteLater();
        else if (QLayout* inner = item->layout())
            clearLayout(inner);
        delete item;
    }
}

// This order sets the tab order and the order in which tab values are matched back to panes.
const std::vector<InstanceDetail::Pane> kPanes{InstanceDetail::Pane::journal, InstanceDetail::Pane::inputs,
                                               InstanceDetail::Pane::performance};

QString paneTitle(InstanceDetail::Pane pane)
{
    switch (pane) {
    case InstanceDetail::Pane::journal:
        return QStringLiteral("Journal");
    case InstanceDetail::Pane::inputs:
        return QStringLiteral("Inputs");
    case InstanceDetail::Pane::performance:
        return QStringLiteral("Performance");
    }
    return {};
}

// Sends one save and writes its outcome; the view may be gone by then. Only
// while the saved instance is still the selection does its detail replace the
// store's; the reload after it brings its record in the lists either way.
// `finish` gets the saved detail, none when the save failed.
QCoro::Task<void> sendSave(QPointer<InstanceDetail> view, QPointer<BotsStore> bots, AwaitScope scope, QString id,
                           nlohmann::json inputs, std::function<void(std::optional<BotInstanceDetail>)> finish)
{
    std::optional<BotInstanceDetail> saved;
    // With the store gone or no transport, nothing is sent and finish still gets no detail, so the
    // view leaves its saving state.
    Transport* transport = bots ? bots->transport() : nullptr;
    if (transport) {
        try {
            BotInstanceDetail detail = co_await transport->save(id, std::nullopt, std::nullopt, std::nullopt,
                                                                std::move(inputs));
            // The outcome is written to the store only while the scope is still current. Otherwise
            // the result is dropped, though saved stays empty and finish still runs.
            if (scope.current()) {
                saved = detail;
                if (bots->selectedInstance() == id)
                    bots->setDetail(std::move(detail));
                bots->setNotice(QStringLiteral("Saved."));
                // The reload is awaited, so finish runs only after the lists have been brought in.
                co_await bots->refresh();
            }
        } catch (...) {
            // Any thrown error becomes the store's error text through localizedDescription.
            if (scope.current())
                bots->setError(localizedDescription(std::current_exception()));
        }
    }
    // finish runs only while the view still exists, so the callback may use the view without
    // checking it.
    if (view)
        finish(std::move(saved));
}

} // namespace

// These texts are the tab values. The tab lambda maps a selection back to a pane by comparing
// against them.
QString InstanceDetail::rawValue(Pane pane)
{
    switch (pane) {
    case Pane::journal:
        return QStringLiteral("journal");
    case Pane::inputs:
        return QStringLiteral("inputs");
    case Pane::performance:
        return QStringLiteral("performance");
    }
    return {};
}

QString InstanceDetail::caption(bool running)
{
    return running ? QStringLiteral("Saving restarts this bot with the new values.")
                   : QStringLiteral("Nothing autosaves.");
}

InstanceDetail::InstanceDetail(TerminalModel& model, BotsStore& bots, BotInstanceDetail detail,
                               std::function<void()> onWebhook, QWidget* parent)
    : QWidget(parent), m_model(model), m_bots(&bots), m_detail(std::move(detail)), m_onWebhook(std::move(onWebhook)),
      m_journalFrame(FrameTimer::make())
{
    // Every part is built before the first refresh, because refreshRunButton reaches
    // orderTabStops, which uses m_inputs and m_save from the inputs pane.
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    stack->addWidget(buildHeader());

    std::vector<std::pair<QVariant, QString>> tabs;
    for (Pane pane : kPanes)
        tabs.emplace_back(rawValue(pane), paneTitle(pane));
    m_tabs = new VLTabs(tabs, rawValue(m_pane));
    connect(m_tabs, &VLTabs::selectionChanged, this, [this](const QVariant& value) {
        for (Pane pane : kPanes) {
            if (rawValue(pane) == value.toString())
                setPane(pane);
        }
    });
    stack->addWidget(m_tabs);

    m_stack = new QStackedWidget;
    m_stack->addWidget(buildJournalPane());
    m_stack->addWidget(new VLScroll(buildInputsPane()));
    m_performance = new QWidget;
    // This empty layout is the one rebuildPerformance clears and refills each time.
    new QVBoxLayout(m_performance);
    m_stack->addWidget(new VLScroll(m_performance));
    stack->addWidget(m_stack, 1);

    // A change to the list only affects which run button is shown. The header text comes from the
    // detail.
    connect(&bots, &BotsStore::instancesChanged, this, &InstanceDetail::refreshRunButton);
    connect(&bots, &BotsStore::togglingChanged, this, [this] {
        refreshCaption();
        refreshRunButton();
    });
    // A bot may write many lines a second: the journal follows once a frame.
    connect(&bots, &BotsStore::journalChanged, this,
            [this] { m_journalFrame->arm([this] { refreshJournal(); }); });
    connect(&bots, &BotsStore::statsChanged, this, [this] { rebuildPerformance(); });
    // The store's detail may belong to another instance. setDetail then drops the edits and the
    // problem text.
    connect(&bots, &BotsStore::detailChanged, this, [this] {
        if (m_bots && m_bots->detail())
            setDetail(*m_bots->detail());
    });
    // The input fields are given the model's symbol list, so a new list rebuilds them.
    connect(&model, &TerminalModel::symbolsChanged, this, &InstanceDetail::rebuildInputs);

    refreshHeader();
    refreshJournal();
    rebuildInputs();
    // Forced so the pane is built even when the store's statistics equal the remembered ones.
    rebuildPerformance(true);
}

InstanceDetail::~InstanceDetail() = default;

bool InstanceDetail::event(QEvent* event)
{
    // The statistics' tones are colours of the palette in force.
    if (event->type() == Environment::changeEventType())
        rebuildPerformance(true);
    return QWidget::event(event);
}

void InstanceDetail::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Env::palette(this).panel());
}

void InstanceDetail::orderTabStops()
{
    // The run button can be absent, and then only Save is placed after the inputs. tabStopsChanged
    // lets the enclosing view link its own stops again.
    if (m_run)
        placeAfter(m_webhook, {m_run});
    placeAfter(m_inputs, {m_save});
    Q_EMIT tabStopsChanged();
}

// --- state ---

void InstanceDetail::setDetail(BotInstanceDetail detail)
{
    // With the same instance and equal inputs, the fields and their focus stay as they are and
    // only the caption follows the running state. Another instance drops the typed texts and the
    // problem text so none of them carry over.
    const bool otherInstance = detail.id != m_detail.id;
    const bool inputsChanged = otherInstance || detail.inputs != m_detail.inputs;
    m_detail = std::move(detail);
    if (otherInstance) {
        m_edits = {};
        setProblem({});
    }
    refreshHeader();
    refreshRunButton();
    // Whatever was made again put itself in the Tab order.
    if (inputsChanged)
        rebuildInputs();
    else
        m_inputsCaption->setText(caption(m_detail.running));
}

void InstanceDetail::setPane(Pane pane)
{
    // The tabs are set too, so a call from code keeps them in step. When the call comes from the
    // tabs' own signal, it sets the same value again.
    m_pane = pane;
    m_tabs->setSelection(rawValue(pane));
    m_stack->setCurrentIndex(int(pane));
}

void InstanceDetail::setLevel(const QString& level)
{
    // An empty level is the "All" segment.
    if (level == m_level)
        return;
    m_level = level;
    m_filter->setSelection(level);
    refreshJournal();
}

std::optional<BotInstance> InstanceDetail::instance() const
{
    // No store, or an instance no longer listed, gives nothing. refreshRunButton then removes the
    // run button.
    if (!m_bots)
        return std::nullopt;
    for (const BotInstance& record : m_bots->instances()) {
        if (record.id == m_detail.id)
            return record;
    }
    return std::nullopt;
}

// --- header ---

QWidget* InstanceDetail::buildHeader()
{
    // A toolbar-coloured band with a full-strength bottom line.
    auto* header = new Band([](const Palette& p) { return p.toolbar(); }, 1);
    header->setFixedHeight(kHeaderHeight);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(10, 0, 10, 0);
    row->setSpacing(8);

    m_dot = new VLStatusDot(VLStatusDot::State::stopped, 8);
    row->addWidget(m_dot, 0, Qt::AlignVCenter);

    auto* names = new QVBoxLayout;
    names->setSpacing(1);
    m_name = new ToneLabel(QString(), Font::vlHeading(), [](const Palette& p) { return p.text(); });
    m_caption = new ToneLabel(QString(), Font::monospacedDigit(Font::vlCaption()),
                              [](const Palette& p) { return p.textTertiary(); });
    names->addWidget(m_name);
    names->addWidget(m_caption);
    row->addLayout(names);
    row->addStretch(1);

    auto* lastError = new ToneLabel(QString(), Font::vlCaption(), [](const Palette& p) { return p.sell(); });
    lastError->setToolTipAlways(true);
    m_lastError = lastError;
    m_lastError->setMaximumWidth(kLastErrorWidth);
    m_lastError->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    row->addWidget(m_lastError, 0, Qt::AlignVCenter);

    m_webhook = new VLIconButton(VLIcon::Name::webhook, QStringLiteral("Webhook address"), false, 26, false, [this] {
        if (m_onWebhook)
            m_onWebhook();
    });
    row->addWidget(m_webhook, 0, Qt::AlignVCenter);

    // An empty holder whose layout receives each run button refreshRunButton makes.
    m_runSlot = new QWidget;
    auto* slot = new QHBoxLayout(m_runSlot);
    slot->setContentsMargins(0, 0, 0, 0);
    row->addWidget(m_runSlot, 0, Qt::AlignVCenter);
    return header;
}

void InstanceDetail::refreshHeader()
{
    // The dot follows the detail's own running flag and state text, not the list record.
    m_dot->setState(BotViewText::dotState(m_detail.running, m_detail.state));
    m_name->setText(m_detail.name);
    refreshCaption();
    const QString error = m_detail.lastError.value_or(QString());
    // A missing or empty last error hides the label.
    m_lastError->setVisible(!error.isEmpty());
    m_lastError->setText(error); // elided to its width, the whole of it in the tooltip
    m_lastError->setToolTip(VLDesign::plainToolTip(error));
    refreshRunButton();
}

void InstanceDetail::refreshCaption()
{
    // A start or stop on its way leads the caption until the bot's state is in.
    m_caption->setText(FilesText::withIntent(
        BotViewText::detailCaption(m_detail.botName, m_detail.symbol, m_detail.timeframe, m_detail.magic),
        m_bots ? FilesText::BotShown::of(*m_bots, m_detail.id) : FilesText::BotShown{}));
}

void InstanceDetail::refreshRunButton()
{
    // The choice comes from the list record together with the store's pending and doubtful
    // toggles.
    const std::optional<BotInstance> record = instance();
    const FilesText::BotShown shown =
        record && m_bots ? FilesText::BotShown::of(*m_bots, record->id) : FilesText::BotShown{};
    const std::optional<bool> showsStop =
        record ? std::optional<bool>(FilesText::shownRunning(*record, shown)) : std::nullopt;
    // The button is replaced only when Start and Stop swap, or when it must appear or go. For
    // example, a record that leaves the list gives no showsStop while a button exists, so that
    // button is removed and none is made.
    if (showsStop == m_runShowsStop && (m_run != nullptr) == record.has_value())
        return;
    m_runShowsStop = showsStop;
    if (m_run) {
        // Hidden first so it disappears at once, because deleteLater waits for the event loop.
        m_run->hide();
        m_run->deleteLater();
        m_run = nullptr;
    }
    if (!record)
        return;
    // Each press acts on the list record as it is then; the task is not kept.
    const auto press = [this](bool stop) {
        const std::optional<BotInstance> now = instance();
        if (!now || !m_bots)
            return;
        if (stop)
            m_bots->stop(*now);
        else
            m_bots->start(*now);
    };
    if (*showsStop)
        m_run = new VLButton(QStringLiteral("Stop"), VLIcon::Name::stop, VLTone::danger, false, true,
                             [press] { press(true); });
    else
        m_run = new VLButton(QStringLiteral("Start"), VLIcon::Name::play, VLTone::primary, false, true,
                             [press] { press(false); });
    m_runSlot->layout()->addWidget(m_run);
    orderTabStops();
}

// --- journal ---

QWidget* InstanceDetail::buildJournalPane()
{
    auto* pane = new QWidget;
    auto* stack = new QVBoxLayout(pane);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);

    auto* filterRow = new QWidget;
    filterRow->setFixedHeight(kFilterHeight);
    auto* row = new QHBoxLayout(filterRow);
    row->setContentsMargins(10, 0, 10, 0);
    row->setSpacing(8);
    // The empty value is "All". The other values are the journal levels that visibleLines is
    // given.
    m_filter = new VLSegmented({{QString(), QStringLiteral("All")},
                                {QStringLiteral("trade"), QStringLiteral("Trades")},
                                {QStringLiteral("error"), QStringLiteral("Errors")}},
                               m_level);
    m_filter->setAccessibleName(QStringLiteral("Journal level"));
    connect(m_filter, &VLSegmented::selectionEdited, this,
            [this](const QVariant& value) { setLevel(value.toString()); });
    row->addWidget(m_filter, 0, Qt::AlignVCenter);
    row->addStretch(1);
    row->addWidget(new ToneLabel(QStringLiteral("Kept for 30 days"), Font::vlCaption(),
                                 [](const Palette& p) { return p.textQuiet(); }),
                   0, Qt::AlignVCenter);
    stack->addWidget(filterRow);

    m_journalStack = new QStackedWidget;
    m_journalEmpty = new EmptyState(VLIcon::Name::code, QStringLiteral("Nothing logged yet"),
                                    QStringLiteral("Every order, every skipped entry and every error this bot "
                                                   "reports lands here."));
    m_journal = new BotJournalView;
    m_journal->setAccessibleName(QStringLiteral("Journal"));
    // The keys scroll it; the ring inside its edge shows they are there.
    FocusRing::markCovered(m_journal, 0);
    m_journalStack->addWidget(m_journalEmpty);
    m_journalStack->addWidget(m_journal);
    stack->addWidget(m_journalStack, 1);
    return pane;
}

// The empty state is the page shown when the filtered journal has no lines.
bool InstanceDetail::journalShowsEmpty() const { return m_journalStack->currentWidget() == m_journalEmpty; }

void InstanceDetail::refreshJournal()
{
    const std::vector<BotJournalLine> lines =
        m_bots ? BotViewText::visibleLines(m_bots->journal(), m_level) : std::vector<BotJournalLine>{};
    m_journal->setLines(lines);
    // A level with no matching lines also shows "Nothing logged yet".
    m_journalStack->setCurrentWidget(lines.empty() ? static_cast<QWidget*>(m_journalEmpty) : m_journal);
}

// --- inputs ---

QWidget* InstanceDetail::buildInputsPane()
{
    m_inputs = new QWidget;
    auto* stack = new QVBoxLayout(m_inputs);
    stack->setContentsMargins(14, 14, 14, 14);
    stack->setSpacing(10);
    m_inputsList = new QVBoxLayout;
    m_inputsList->setSpacing(10);
    stack->addLayout(m_inputsList);

    m_problemLabel = new ToneLabel(QString(), Font::vlCaption(), [](const Palette& p) { return p.sell(); }, true);
    m_problemLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_problemLabel->hide();
    stack->addWidget(m_problemLabel);

    auto* footer = new QHBoxLayout;
    footer->setSpacing(8);
    footer->addStretch(1);
    m_inputsCaption = new ToneLabel(caption(m_detail.running), Font::vlCaption(),
                                    [](const Palette& p) { return p.textTertiary(); });
    footer->addWidget(m_inputsCaption, 0, Qt::AlignVCenter);
    m_save = new VLButton(QStringLiteral("Save"), VLIcon::Name::check, VLTone::primary, false, true, [this] { save(); });
    footer->addWidget(m_save, 0, Qt::AlignVCenter);
    stack->addLayout(footer);
    stack->addStretch(1);
    return m_inputs;
}

void InstanceDetail::rebuildInputs()
{
    // The trader may be typing in one of the fields: the keys and the caret
    // go to the same input in the new set.
    QString focusedInput;
    int caret = -1;
    QWidget* focus = QApplication::focusWidget();
    // The field holding the focus is remembered by its input's name. A caret position is kept only
    // when that field has a text entry.
    for (BotInputField* field : m_fields) {
        if (focus && field->isAncestorOf(focus)) {
            focusedInput = field->input().name;
            if (field->field())
                caret = field->field()->entry()->cursorPosition();
        }
    }
    clearLayout(m_inputsList);
    m_fields.clear();
    std::vector<QString> symbols;
    for (const SymbolSpec& spec : m_model.symbols())
        symbols.push_back(spec.sym);
    for (const BotInput& input : m_detail.inputs) {
        // Each field is given m_edits, the texts kept across rebuilds. They are cleared only when
        // another instance arrives or a save lands.
        auto* field = new BotInputField(input, m_edits, BotInputHost::instance, symbols, m_detail.symbol);
        m_inputsList->addWidget(field);
        m_fields.push_back(field);
        if (!focusedInput.isEmpty() && input.name == focusedInput && field->field()) {
            field->field()->entry()->setFocus(Qt::OtherFocusReason);
            if (caret >= 0)
                field->field()->entry()->setCursorPosition(caret);
        }
    }
    // The caption follows the running flag of the detail in force.
    m_inputsCaption->setText(caption(m_detail.running));
    orderTabStops();
}

void InstanceDetail::setSaving(bool saving)
{
    m_saving = saving;
    // Save stays disabled while one is out, and save also returns at once while m_saving is set.
    m_save->setEnabled(!saving);
}

void InstanceDetail::setProblem(const QString& problem)
{
    m_problem = problem;
    m_problemLabel->setText(problem);
    m_problemLabel->setVisible(!problem.isEmpty());
}

void InstanceDetail::save()
{
    if (m_saving)
        return;
    // The typed texts are checked against the inputs. A problem is shown, and an empty problem
    // hides the label.
    TypedInputs typed = buildTypedInputs(m_detail.inputs, m_edits);
    setProblem(typed.problem.value_or(QString()));
    if (typed.problem)
        return; // nothing is sent, and the trader's texts stay to be corrected
    if (!m_bots)
        return;
    // The flag is cleared only by the finish callback, which runs on success and on failure alike.
    setSaving(true);
    QPointer<InstanceDetail> self(this);
    AwaitScope scope = m_bots->sessionScope();
    scope.session(&m_model);
    // sent is a copy of the texts taken at this moment, and the check after the save compares
    // against it.
    sendSave(self, m_bots, std::move(scope), m_detail.id, std::move(typed.inputs),
             [self, sent = m_edits.values](std::optional<BotInstanceDetail> saved) {
                 // Only a save that landed discards typed texts, and only those
                 // it sent: what was typed meanwhile stays. Switch positions stay.
                 if (saved && saved->id == self->m_detail.id) {
                     for (auto it = sent.constBegin(); it != sent.constEnd(); ++it) {
                         const auto now = self->m_edits.values.constFind(it.key());
                         // A text is dropped only if it still equals what was sent. For example,
                         // if "10" was sent for a field and "12" typed meanwhile, the 12 stays.
                         if (now != self->m_edits.values.constEnd() && *now == it.value())
                             self->m_edits.values.remove(it.key());
                     }
                     self->setDetail(std::move(*saved));
                     // setDetail rebuilds only when the inputs differ, so this rebuild makes the
                     // fields show the dropped texts.
                     self->rebuildInputs();
                 }
                 self->setSaving(false);
             });
}

// --- performance ---

void InstanceDetail::rebuildPerformance(bool force)
{
    // Every reload writes the statistics; equal ones leave the pane (and its scroll) as it is.
    const std::optional<BotStats> stats = m_bots ? m_bots->stats() : std::nullopt;
    if (!force && stats == m_shownStats)
        return;
    m_shownStats = stats;
    // The layout made in the constructor is reused, which is why the cast to QVBoxLayout holds.
    QLayout* old = m_performance->layout();
    clearLayout(old);
    auto* stack = static_cast<QVBoxLayout*>(old);
    stack->setContentsMargins(14, 14, 14, 14);
    stack->setSpacing(14);
    // With no statistics yet, only a spinner is shown.
    if (!stats) {
        stack->addWidget(new VLSpinner({.side = 16, .look = VLSpinner::Look::arc}), 0, Qt::AlignLeft);
        stack->addStretch(1);
        return;
    }
    const Palette palette = Env::palette(this);
    const QString currency = m_model.currency();
    const double profit = stats->total.profit;
    stack->addWidget(new VLStatStrip({
        new VLStatItem(QStringLiteral("Trades"), QString::number(stats->total.trades)),
        new VLStatItem(QStringLiteral("Win rate"), BotViewText::winRateText(stats->winRate)),
        new VLStatItem(QStringLiteral("Profit"), BotViewText::moneyText(profit, currency),
                       BotViewText::moneyTone(profit, palette)),
        new VLStatItem(QStringLiteral("Open now"), QString::number(stats->openPositions)),
        new VLStatItem(QStringLiteral("Errors"), QString::number(stats->total.errors),
                       stats->total.errors >= 1 ? std::optional<QColor>(palette.sell()) : std::nullopt),
    }));
    if (stats->days.empty()) {
        auto* empty = new EmptyState(VLIcon::Name::chart, QStringLiteral("No trading days yet"),
                                     QStringLiteral("A day appears here once this bot has traded on it."));
        // A fixed height, so the empty state does not take up the whole scroll area.
        empty->setFixedHeight(200);
        stack->addWidget(empty);
    } else {
        stack->addWidget(new SectionLabel(QStringLiteral("By day")));
        // DayRows keeps its own copy of the days and the currency.
        stack->addWidget(new DayRows(stats->days, currency));
    }
    stack->addStretch(1);
}

} // namespace velmo

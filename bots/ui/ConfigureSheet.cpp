/*
 * Runs the modal sheet that creates a bot instance from a bundle. A show that is not spontaneous
 * resets the name, instrument and timeframe, then fetches the bundle's input schema and builds one
 * BotInputField per input over the shared m_edits. Save is gated on that fetch through
 * m_schemaState and checks the typed inputs. It then hands the request to a free coroutine that
 * can outlive the sheet and reports back only while the sheet exists. One problem line is shared
 * by schema, input and send failures, and a later successful load removes only the schema lines.
 */
#include "bots/ui/ConfigureSheet.h"

#include "bots/BotsStore.h"
#include "bots/ui/BotInputField.h"
#include "bots/ui/PermissionCard.h"
#include "bots/ui/detail/ToneLabel.h"

#include "core/APIError.h"
#include "core/AwaitScope.h"
#include "core/TerminalModel.h"
#include "core/Transport.h"
#include "core/UrlRequest.h"
#include "core/detail/Json.h"

#include "design/Fonts.h"
#include "design/SectionLabel.h"
#include "design/VLButton.h"
#include "design/VLField.h"
#include "design/VLSelect.h"

#include <QHBoxLayout>
#include <QHideEvent>
#include <QShowEvent>
#include <QVBoxLayout>

#include <algorithm>

namespace velmo {

using namespace VLDesign;

namespace {

// Starts every line about the schema, so a later load can take its own line away.
const QString kSchemaProblemHead = QStringLiteral("The bot's inputs could not be loaded: ");
// Save shows this while the schema is still loading; a successful load removes it along with any
// schema failure line.
const QString kSchemaLoadingText = QStringLiteral("The bot's inputs are still loading. Save once they show.");

// Room kept under the problem line scrolled into view.
constexpr int kProblemMarginPx = 12;

// Each value is also its own label.
Options textOptions(const std::vector<QString>& values)
{
    Options options;
    for (const QString& value : values)
        options.append({value, value});
    return options;
}

// Creates the instance and writes the outcome; the sheet may be gone by then,
// and the store's reload still happens, unless the session has ended.
QCoro::Task<void> sendConfigure(QPointer<ConfigureSheet> sheet, QPointer<BotsStore> bots, AwaitScope scope,
                                QString botId, QString name, QString symbol, QString timeframe,
                                nlohmann::json inputs, std::function<void(bool, std::optional<QString>)> finish)
{
    bool created = false;
    std::optional<QString> failure;
    // Without a store or transport nothing is sent, so finish gets false and no failure, and the
    // sheet just clears its problem line.
    Transport* transport = bots ? bots->transport() : nullptr;
    if (transport) {
        try {
            co_await transport->configure(botId, name, symbol, timeframe, std::move(inputs));
            created = true;
        } catch (...) {
            failure = localizedDescription(std::current_exception());
            // The store's error is set only while scope.current() still holds for the session the
            // save began in.
            if (scope.current())
                bots->setError(failure);
        }
        // The reload follows a successful create whether or not the sheet still exists.
        if (created && scope.current())
            co_await bots->refresh();
    }
    // finish dereferences the sheet pointer without checking it, so this check is what keeps it
    // from reaching a deleted sheet.
    if (sheet)
        finish(created, failure);
}

} // namespace

const std::vector<QString>& ConfigureSheet::timeframes()
{
    // Used when a bundle declares no timeframes.
    static const std::vector<QString> offered{"M1", "M5", "M15", "M30", "H1", "H4", "D1"};
    return offered;
}

// Reads the reply shape {"schema": {"inputs": [...]}}, one level per fromJson.
ConfigureSheet::BundleSchema::Schema ConfigureSheet::BundleSchema::Schema::fromJson(const nlohmann::json& value)
{
    detail::requireObject(value);
    return {.inputs = detail::required<std::vector<BotInput>>(value, "inputs")};
}

ConfigureSheet::BundleSchema ConfigureSheet::BundleSchema::fromJson(const nlohmann::json& value)
{
    detail::requireObject(value);
    return {.schema = detail::required<Schema>(value, "schema")};
}

QString ConfigureSheet::initialSymbol(const QString& activeSymbol, const std::vector<QString>& symbols)
{
    // The model's active symbol wins; else the account's first symbol; else the empty text.
    if (!activeSymbol.isEmpty())
        return activeSymbol;
    return symbols.empty() ? QString() : symbols.front();
}

const std::vector<QString>& ConfigureSheet::offeredTimeframes(const BotBundle& bundle)
{
    return bundle.timeframes.empty() ? timeframes() : bundle.timeframes;
}

QString ConfigureSheet::initialTimeframe(const BotBundle& bundle)
{
    const std::vector<QString>& offered = offeredTimeframes(bundle);
    const QString preferred = QStringLiteral("M15");
    // Example: a bundle offering {"H1", "H4"} starts on "H1"; one offering "M15" starts on it.
    if (offered.empty() || std::find(offered.begin(), offered.end(), preferred) != offered.end())
        return preferred;
    return offered.front();
}

// makeParts builds the widgets before the VLModal base is built, so the base can take the content
// and footer. The sheet pointer passed in is only captured for button callbacks, which can run
// only after construction ends.
ConfigureSheet::ConfigureSheet(TerminalModel& model, BotsStore& bots, BotBundle bundle, std::function<void()> dismiss,
                               QWidget* parent)
    : ConfigureSheet(makeParts(this, bundle), model, bots, bundle, std::move(dismiss), parent)
{
}

ConfigureSheet::ConfigureSheet(Parts parts, TerminalModel& model, BotsStore& bots, BotBundle bundle,
                               std::function<void()> dismiss, QWidget* parent)
    : VLModal(QStringLiteral("Configure ") + bundle.name, sheetWidth, [this] { m_dismiss(); }, {parts.content},
              {parts.footer}, parent),
      m_model(model), m_bots(&bots), m_bundle(std::move(bundle)), m_dismiss(std::move(dismiss)), m_parts(parts)
{
    // An empty name is kept as typed; save falls back to the bundle's name.
    connect(m_parts.name, &VLField::textEdited, this, [this](const QString& text) { m_name = text; });
    connect(m_parts.instrument, &VLSelect::selectionEdited, this,
            [this](const QVariant& value) { setSymbol(value.toString()); });
    connect(m_parts.timeframe, &VLSelect::selectionEdited, this,
            [this](const QVariant& value) { setTimeframe(value.toString()); });
    // Runs now and on every symbol change; each run also rebuilds the input fields.
    connect(&model, &TerminalModel::symbolsChanged, this, &ConfigureSheet::refreshInstruments);
    refreshInstruments();
}

ConfigureSheet::~ConfigureSheet() = default;

ConfigureSheet::Parts ConfigureSheet::makeParts(ConfigureSheet* sheet, const BotBundle& bundle)
{
    Parts parts;
    parts.content = new QWidget;
    parts.content->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* stack = new QVBoxLayout(parts.content);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(10);

    parts.card = new PermissionCard(bundle.permissions, bundle.signatureState);
    stack->addWidget(parts.card);
    parts.name = new VLField(QStringLiteral("Name"), bundle.name, QString(), false, false, false, std::nullopt);
    stack->addWidget(parts.name);
    auto* pickers = new QHBoxLayout;
    pickers->setSpacing(10);
    parts.instrument = new VLSelect(QStringLiteral("Instrument"), {}, QString());
    // Starts on "M15"; load then selects initialTimeframe's pick.
    parts.timeframe = new VLSelect(QStringLiteral("Timeframe"), textOptions(offeredTimeframes(bundle)),
                                   QStringLiteral("M15"));
    pickers->addWidget(parts.instrument, 1);
    pickers->addWidget(parts.timeframe, 1);
    stack->addLayout(pickers);
    parts.inputsLabel = new SectionLabel(QStringLiteral("Inputs"));
    parts.inputsLabel->hide();
    stack->addWidget(parts.inputsLabel);
    parts.inputs = new QVBoxLayout;
    parts.inputs->setSpacing(10);
    stack->addLayout(parts.inputs);
    parts.problem =
        new botui::ToneLabel(QString(), Font::vlCaption(), [](const Palette& p) { return p.sell(); }, true);
    parts.problem->hide();
    stack->addWidget(parts.problem);

    parts.footer = new QWidget;
    // The modal right-aligns its footer; this row spans the card between the paddings.
    parts.footer->setMinimumWidth(sheetWidth - 36);
    auto* row = new QHBoxLayout(parts.footer);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    row->addWidget(new botui::ToneLabel(QStringLiteral("Nothing autosaves. This bot starts stopped."),
                                        Font::vlCaption(), [](const Palette& p) { return p.textTertiary(); }),
                   0, Qt::AlignVCenter);
    row->addStretch(1);
    parts.cancel = new VLButton(QStringLiteral("Cancel"), std::nullopt, VLTone::quiet, false, true,
                                [sheet] { sheet->m_dismiss(); });
    parts.save = new VLButton(QStringLiteral("Save"), VLIcon::Name::check, VLTone::primary, false, true,
                              [sheet] { sheet->save(); });
    row->addWidget(parts.cancel, 0, Qt::AlignVCenter);
    row->addWidget(parts.save, 0, Qt::AlignVCenter);
    return parts;
}

std::vector<QString> ConfigureSheet::symbols() const
{
    std::vector<QString> syms;
    for (const SymbolSpec& spec : m_model.symbols())
        syms.push_back(spec.sym);
    return syms;
}

void ConfigureSheet::refreshInstruments()
{
    const std::vector<QString> syms = symbols();
    m_parts.instrument->setOptions(textOptions(syms));
    // Rebuilding drops no entries, because they live in m_edits and not in the widgets.
    setSchema(m_schema); // symbol inputs offer the instruments too
}

// --- state ---

void ConfigureSheet::setName(const QString& name)
{
    m_name = name;
    m_parts.name->setText(name);
}

void ConfigureSheet::setSymbol(const QString& symbol)
{
    m_symbol = symbol;
    // Also runs from the picker's own edit signal, which re-selects the same value.
    m_parts.instrument->setSelection(symbol);
    // Symbol inputs the trader has not touched follow the Instrument picker.
    for (BotInputField* field : m_fields)
        field->setFallbackSymbol(symbol);
}

void ConfigureSheet::setTimeframe(const QString& timeframe)
{
    m_timeframe = timeframe;
    m_parts.timeframe->setSelection(timeframe);
}

void ConfigureSheet::setSchema(std::vector<BotInput> schema)
{
    m_schema = std::move(schema);
    // deleteLater defers deletion to the event loop, so a field whose signal is being handled is
    // not destroyed under it.
    while (QLayoutItem* item = m_parts.inputs->takeAt(0)) {
        if (QWidget* widget = item->widget())
            widget->deleteLater();
        delete item;
    }
    m_fields.clear();
    const std::vector<QString> syms = symbols();
    for (const BotInput& input : m_schema) {
        // Every field shares m_edits keyed by input name, so an edit made before a rebuild shows
        // again in the new field with the same name.
        auto* field = new BotInputField(input, m_edits, BotInputHost::configure, syms, m_symbol);
        m_parts.inputs->addWidget(field);
        m_fields.push_back(field);
    }
    m_parts.inputsLabel->setVisible(!m_schema.empty());
    orderKeys();
}

void ConfigureSheet::setBusy(bool busy)
{
    m_busy = busy;
    // Only Save is disabled; Cancel stays usable during a send.
    m_parts.save->setEnabled(!busy);
}

void ConfigureSheet::setProblem(std::optional<QString> problem)
{
    m_problem = std::move(problem);
    m_parts.problem->setText(m_problem.value_or(QString()));
    m_parts.problem->setVisible(m_problem.has_value());
    // Under a long list of inputs the line would sit below the fold.
    if (m_problem)
        revealInBody(m_parts.problem, kProblemMarginPx);
}

// --- load and save ---

void ConfigureSheet::showEvent(QShowEvent* event)
{
    VLModal::showEvent(event);
    // The window coming back from minimised shows the sheet again; the
    // trader's entries and the schema stay as they were.
    if (event->spontaneous())
        return;
    // The task checks the pointer first, so a sheet destroyed before the task runs stops it there.
    QPointer<ConfigureSheet> self(this);
    m_load.start([self](CancelTokenPtr cancel) -> QCoro::Task<void> {
        if (self)
            co_await self->load(std::move(cancel));
    });
}

void ConfigureSheet::hideEvent(QHideEvent* event)
{
    // Minimising hides the sheet too; a load then still lands.
    if (!event->spontaneous())
        m_load.cancel();
    VLModal::hideEvent(event);
}

QCoro::Task<void> ConfigureSheet::load(CancelTokenPtr cancel)
{
    // Every show that is not spontaneous resets these three; the input edits in m_edits are kept.
    setName(m_bundle.name);
    setSymbol(initialSymbol(m_model.activeSymbol(), symbols()));
    setTimeframe(initialTimeframe(m_bundle));
    co_await fetchSchema(std::move(cancel));
}

QCoro::Task<void> ConfigureSheet::fetchSchema(CancelTokenPtr cancel)
{
    // Set before the await, so a Save during the fetch shows the loading line and sends nothing.
    m_schemaState = SchemaState::loading;
    AwaitScope scope;
    // After the await, scope.current() tells whether this sheet and the model's session are still
    // those the fetch began with.
    scope.alive(this).session(&m_model);
    const QString bundleId = m_bundle.id;
    Transport& transport = m_model.transport();
    std::optional<BundleSchema> reply;
    std::exception_ptr failure;
    try {
        // The bundle id goes through url::pathSegment before it is joined into the path.
        const QString path = QStringLiteral("client/bots/") + url::pathSegment(bundleId);
        reply = co_await transport.call<BundleSchema>("GET", path, {}, std::nullopt, std::nullopt, std::move(cancel));
    } catch (...) {
        failure = std::current_exception();
    }
    // A reply that arrives too late is dropped, leaving m_schemaState at loading.
    if (!scope.current())
        co_return;
    if (reply) {
        m_schemaState = SchemaState::loaded;
        setSchema(std::move(reply->schema.inputs));
        // Only schema lines are cleared, matched by the shared head or the exact loading text; an
        // input or send problem stays.
        if (m_problem && (m_problem->startsWith(kSchemaProblemHead) || *m_problem == kSchemaLoadingText))
            setProblem(std::nullopt);
        co_return;
    }
    // A bot is never created with inputs its trader did not see: Save waits.
    m_schemaState = SchemaState::failed;
    // A cancelled fetch still marks the schema failed but shows nothing, so the next Save starts a
    // new fetch.
    if (!isCancellationError(failure))
        setProblem(kSchemaProblemHead + localizedDescription(failure));
}

void ConfigureSheet::save()
{
    // A second Save while a send runs does nothing.
    if (m_busy)
        return;
    if (m_schemaState == SchemaState::loading) {
        setProblem(kSchemaLoadingText);
        return;
    }
    if (m_schemaState == SchemaState::failed) {
        // After a failed load Save only starts the fetch again and sends nothing; the trader
        // presses Save again once the inputs show.
        setProblem(kSchemaProblemHead + QStringLiteral("loading them again…"));
        QPointer<ConfigureSheet> self(this);
        m_load.start([self](CancelTokenPtr cancel) -> QCoro::Task<void> {
            if (self)
                co_await self->fetchSchema(std::move(cancel));
        });
        return;
    }
    // The check's outcome replaces the problem line: a problem shows, and a clean set of inputs
    // clears any earlier line.
    TypedInputs typed = buildTypedInputs(m_schema, m_edits);
    setProblem(typed.problem);
    if (typed.problem)
        return; // nothing is sent; the entries stay to be corrected
    if (!m_bots)
        return;
    setBusy(true);
    QPointer<ConfigureSheet> self(this);
    AwaitScope scope = m_bots->sessionScope();
    scope.session(&m_model);
    const QString name = m_name.isEmpty() ? m_bundle.name : m_name;
    // The typed inputs move into the coroutine; m_edits stays as it was, so a failed send leaves
    // every entry in place.
    sendConfigure(self, m_bots, std::move(scope), m_bundle.id, name, m_symbol, m_timeframe, std::move(typed.inputs),
                  [self](bool created, std::optional<QString> failure) {
                      // finish runs only while the sheet exists, so self is live here. A
                      // successful create closes the sheet through m_dismiss.
                      self->setBusy(false);
                      if (created) {
                          self->m_dismiss();
                          return;
                      }
                      // Only what this save ran into; an older failure of the store is not ours.
                      self->setProblem(std::move(failure));
                  });
}

} // namespace velmo

/*
 * Keeps the catalogue of script indicators: it lists the account's indicator bundles through the
 * transport, downloads and opens the switched-on ones, and computes their plots over the chart's
 * candles. Opening and calculating each run on a QThread of their own. Their `finished` signal is
 * delivered back on the library's thread, where finishOpening and finishCalculation match it to
 * its run number and keep or drop the result. The usual path is setOn(true), then ensure,
 * startOpening and finishOpening, which installs a handle in m_handles. After that, compute,
 * startCalculation and finishCalculation fill m_plots and m_failures. m_signatures decides what
 * compute runs again, and every settings change goes through storeEntry, which saves.
 */
#include "scripting/VeskLibrary.h"

#include "core/APIError.h"
#include "core/AwaitScope.h"
#include "core/Transport.h"
#include "core/detail/ChangeTo.h"
#include "core/detail/Json.h"
#include "runtime/capi/vesk.h"

#include <QCollator>
#include <QPointer>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <charconv>
#include <cmath>

namespace velmo {

using detail::changeTo;

namespace {

// Failure texts that setFailure records when a bundle opens to no handle or when it exceeds
// kMaxBundleBytes.
const char* kNotAnIndicator = "That file is not an indicator this chart can draw.";
const char* kTooLarge = "That file is too large to be an indicator.";

// Returns the string under `key`, or `fallback` when the key is missing or holds any other JSON
// type; a number under `key` gives the fallback, not its digits.
QString text(const VeskJson& object, const char* key, const QString& fallback = {})
{
    const auto it = object.find(key);
    return it != object.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : fallback;
}

// Integer and float JSON numbers both come back as double; a missing or non-numeric value gives
// nullopt, so min, max and step stay unset.
std::optional<double> number(const VeskJson& object, const char* key)
{
    const auto it = object.find(key);
    if (it != object.end() && it->is_number())
        return it->get<double>();
    return std::nullopt;
}

// Returns the array only when every element is an object, so one bad element rejects the whole
// list rather than being skipped; an empty array is returned as it is.
const VeskJson* arrayOfObjects(const VeskJson& object, const char* key)
{
    const auto it = object.find(key);
    if (it == object.end() || !it->is_array())
        return nullptr;
    for (const VeskJson& element : *it) {
        if (!element.is_object())
            return nullptr;
    }
    return &*it;
}

std::optional<QString> optionText(const VeskJson& option, const char* key)
{
    const auto it = option.find(key);
    if (it == option.end())
        return std::nullopt;
    if (it->is_string())
        return QString::fromStdString(it->get<std::string>());
    if (it->is_boolean())
        return it->get<bool>() ? QStringLiteral("1") : QStringLiteral("0");
    if (it->is_number_integer())
        return QString::fromStdString(it->dump());
    if (it->is_number_float()) {
        char buffer[64];
        const auto result = std::to_chars(buffer, buffer + sizeof buffer, it->get<double>());
        return QString::fromLatin1(buffer, result.ptr - buffer);
    }
    return std::nullopt; // null, arrays and objects carry no option text
}

// Stored inputs that fail to parse, or that parse to a non-object such as "[1]", become an empty
// object, so callers can always look up and set keys.
VeskJson inputsObject(const QString& inputs)
{
    VeskJson parsed = detail::parseJson<VeskJson>(inputs.toStdString());
    if (parsed.is_discarded() || !parsed.is_object())
        return VeskJson::object();
    return parsed;
}

} // namespace

namespace {

// Left to the end of the program, as the shared settings store is.
VeskLibrary*& sharedInstance()
{
    // Created on the first shared() call; only restartShared deletes it.
    static VeskLibrary* library = nullptr;
    return library;
}

} // namespace

// The constructor loads the stored state, so the first call also reads settings from
// Defaults::standard().
VeskLibrary& VeskLibrary::shared()
{
    VeskLibrary*& library = sharedInstance();
    if (!library)
        library = new VeskLibrary(Defaults::standard());
    return *library;
}

// Deleting runs the destructor, which joins every thread; clearing the pointer makes the next
// shared() build a new instance, and a second call deletes nullptr, which does nothing.
void VeskLibrary::restartShared()
{
    delete sharedInstance();
    sharedInstance() = nullptr;
}

// The two flags are read before joinThreads empties m_calculations and m_openings, so views hear
// that calculating and loading ended; the instance itself stays alive.
void VeskLibrary::quitShared()
{
    VeskLibrary* library = sharedInstance();
    if (!library)
        return;
    const bool calculating = library->calculating();
    const bool opening = !library->m_openings.empty();
    library->joinThreads();
    if (calculating)
        emit library->calculatingChanged();
    if (opening)
        emit library->loadingChanged();
}

// load() fills m_entries and the other stored state before any other member runs.
VeskLibrary::VeskLibrary(Defaults& defaults, QObject* parent) : QObject(parent), m_defaults(defaults) { load(); }

VeskLibrary::~VeskLibrary() { joinThreads(); }

// Stopping first makes running calculations end soon; the maps are cleared so no later finish
// handler can match a run, and the loading marks of openings are removed without a signal.
void VeskLibrary::joinThreads()
{
    stopCalculations();
    std::vector<QThread*> threads;
    for (const auto& [id, calculation] : m_calculations)
        threads.push_back(calculation.thread);
    for (const auto& [id, opening] : m_openings) {
        threads.push_back(opening.first);
        m_loading.remove(id);
    }
    m_calculations.clear();
    m_openings.clear();
    // A stopped run ends at its next look at the clock; an opening reads at most one
    // bundle's bytes. Either is a short wait.
    for (QThread* thread : threads) {
        // Cuts the finish handlers that point at this library, which may be mid-destruction,
        // before waiting; the thread is then deleted here rather than by deleteLater.
        thread->disconnect(this);
        thread->wait();
        delete thread;
    }
}

// The same transport changes nothing; another one stops every run and drops the waiting requests
// and signatures, but open handles stay.
void VeskLibrary::setTransport(Transport* transport)
{
    if (transport == m_transport)
        return;
    m_transport = transport;
    stopCalculations();
}

// Used in compute's signature for the last close. For example, 3 gives "3.0", 2.5 stays "2.5", and
// 1e21 gives "1e+21", which already holds 'e'; infinities and NaN get no suffix.
QString VeskLibrary::numberText(double value)
{
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    QString out = QString::fromLatin1(buffer, result.ptr - buffer);
    if (std::isfinite(value) && !out.contains(QLatin1Char('.')) && !out.contains(QLatin1Char('e')))
        out += QStringLiteral(".0");
    return out;
}

void VeskLibrary::setQuery(const QString& query)
{
    if (changeTo(m_query, query))
        emit queryChanged();
}

// A failure text inserts or replaces the entry and always emits; nullopt emits only when a failure
// was removed, so clearing an absent one is silent.
void VeskLibrary::setFailure(const QString& id, std::optional<QString> failure)
{
    if (failure) {
        m_failures.insert(id, *failure);
    } else if (!m_failures.remove(id)) {
        return;
    }
    emit failuresChanged();
}

// Same rule as setFailure: nullopt emits only when plots were actually removed.
void VeskLibrary::setPlots(const QString& id, std::optional<std::vector<VeskPlot>> plots)
{
    if (plots) {
        m_plots.insert(id, std::move(*plots));
    } else if (!m_plots.remove(id)) {
        return;
    }
    emit plotsChanged();
}

// An id with no stored entry counts as off.
bool VeskLibrary::isOn(const QString& id) const
{
    const auto it = m_entries.constFind(id);
    return it != m_entries.constEnd() && it->on;
}

// ---- listing and opening

QCoro::Task<> VeskLibrary::refresh()
{
    // With no transport there is no session to list from, and the error stays as it was.
    if (!m_transport)
        co_return;
    // A listing of another session (sign-out, another account) or one a newer refresh
    // replaced is dropped.
    AwaitScope scope;
    scope.alive(this).same([this] { return m_transport; }).latest(m_listings);
    BotBundleList list;
    try {
        list = co_await m_transport->bundles(m_query, QStringLiteral("indicator"));
    } catch (...) {
        const std::exception_ptr failure = std::current_exception();
        // A cancelled listing is no failure; the next refresh tries again.
        if (scope.current() && !isCancellationError(failure)) {
            const QString description = localizedDescription(failure);
            if (changeTo(m_error, std::optional(description)))
                emit errorChanged();
        }
        co_return;
    }
    if (!scope.current())
        co_return;
    if (changeTo(m_bundles, list.items))
        emit bundlesChanged();
    if (changeTo(m_total, list.total))
        emit totalChanged();
    // The listing is merged into m_known: bundles missing from this page stay known, only new or
    // changed ones are written, and knownChanged is emitted once.
    bool knownChanged = false;
    for (const BotBundle& item : list.items) {
        auto it = m_known.find(item.id);
        if (it == m_known.end() || !(*it == item)) {
            m_known.insert(item.id, item);
            knownChanged = true;
        }
    }
    if (knownChanged)
        emit this->knownChanged();
    // A successful listing clears an error from an earlier one.
    if (m_error) {
        m_error.reset();
        emit errorChanged();
    }
    const std::vector<BotBundle> items = list.items;
    // Switched-on bundles open one after another, and the scope is checked before each, so a newer
    // refresh or another session ends the loop.
    for (const BotBundle& item : items) {
        if (!scope.current())
            co_return;
        if (isOn(item.id))
            co_await ensure(item.id);
    }
}

// Does nothing while the bundle is open or loading, after a failure has been recorded, or with no
// transport; a recorded failure blocks retries until setOn(false) clears it. The id is taken by
// value so the coroutine frame holds its own copy across the awaits.
QCoro::Task<> VeskLibrary::ensure(QString id)
{
    if (m_handles.count(id) || m_loading.contains(id) || m_failures.contains(id) || !m_transport)
        co_return;
    // done checks `self` because it may run after the library was destroyed during the download.
    QPointer<VeskLibrary> self(this);
    // Downloaded for the session that asked: dropped when another one has begun.
    AwaitScope scope;
    scope.alive(this).same([this] { return m_transport; });
    // Marked as loading before the download; every early exit below clears the mark through done,
    // and finishOpening clears it on success.
    m_loading.insert(id);
    emit loadingChanged();
    const auto done = [&] {
        if (self && m_loading.remove(id))
            emit loadingChanged();
    };

    QByteArray bytes;
    try {
        bytes = co_await m_transport->bytes(id);
    } catch (...) {
        const std::exception_ptr failure = std::current_exception();
        // Cancelled, or no longer wanted: nothing to record.
        if (scope.current() && !isCancellationError(failure) && isOn(id))
            setFailure(id, localizedDescription(failure));
        done();
        co_return;
    }
    // Switched off or forgotten while downloading, or another session: dropped.
    if (!scope.current() || !isOn(id)) {
        done();
        co_return;
    }
    // For example, a download of 16 MiB plus one byte is recorded as too large and never opened.
    if (bytes.size() > kMaxBundleBytes) {
        setFailure(id, QString::fromLatin1(kTooLarge));
        done();
        co_return;
    }
    // Still loading until it is open.
    startOpening(id, std::move(bytes));
}

// Reading a bundle and its declaration takes a while for a large one: not on the
// window's thread.
void VeskLibrary::startOpening(const QString& id, QByteArray bytes)
{
    // Shared between the worker, which fills it, and the finish handler, which reads it only after
    // the thread has ended.
    auto opening = std::make_shared<Opening>();
    // A snapshot of the stored inputs; finishOpening compares it with the inputs stored by then.
    opening->inputs = m_entries.contains(id) ? m_entries.value(id).inputs : QStringLiteral("{}");
    QThread* thread = QThread::create([opening, bytes = std::move(bytes)] {
        // A null handle means the bytes were not an indicator, and the worker stops there.
        opening->handle = VeskChartHandle::open(bytes);
        if (!opening->handle)
            return;
        opening->refusal = opening->handle->setInputs(opening->inputs.toUtf8());
        opening->declaration = readDeclaration(*opening->handle);
    });
    // Numbers come from the same counter as calculations, so each thread's run is unique.
    const std::uint64_t run = ++m_lastRun;
    m_openings[id] = {thread, run};
    // With `this` as context, the handler runs on the library's thread, queued after the worker's
    // finished signal.
    connect(thread, &QThread::finished, this,
            [this, id, run, opening] { finishOpening(id, run, std::move(*opening)); });
    // Frees a thread that ends normally; joinThreads deletes the ones it waits for itself.
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->start();
}

// A run that joinThreads cleared, or that a later opening replaced, is ignored and leaves
// m_loading alone.
void VeskLibrary::finishOpening(const QString& id, std::uint64_t run, Opening opening)
{
    const auto it = m_openings.find(id);
    if (it == m_openings.end() || it->second.second != run)
        return;
    m_openings.erase(it);
    // Switched off or forgotten while it opened: whatever it opened is dropped.
    if (isOn(id) && !opening.handle) {
        setFailure(id, QString::fromLatin1(kNotAnIndicator));
    } else if (isOn(id)) {
        // Inputs changed while it opened: the handle takes the ones stored now.
        const QString inputs = m_entries.contains(id) ? m_entries.value(id).inputs : QStringLiteral("{}");
        // The inputs were edited during the opening, so the current ones are applied, and their
        // refusal replaces the first one.
        if (inputs != opening.inputs)
            opening.refusal = opening.handle->setInputs(inputs.toUtf8());
        if (opening.refusal)
            setFailure(id, *opening.refusal);
        if (opening.declaration)
            installDeclaration(id, std::move(*opening.declaration));
        // Removing the signature makes the next compute() run the new handle even if nothing else
        // changed.
        m_handles[id] = std::move(opening.handle);
        m_signatures.remove(id);
    }
    if (m_loading.remove(id))
        emit loadingChanged();
}

// Replaces both the schema and the plot specs and emits for each, even when nothing differs.
void VeskLibrary::installDeclaration(const QString& id, Declaration declaration)
{
    m_schemas.insert(id, std::move(declaration.inputs));
    emit schemasChanged();
    m_plotSpecs.insert(id, std::move(declaration.plots));
    emit plotSpecsChanged();
}

// Runs on the opening thread and touches no member. Inputs are read from a nested list, as in
// {"inputs":{"inputs":[{"name":"len","default":14}]},"plots":[{"title":"MA"}]}, and a reply that
// is not an object gives nullopt.
std::optional<VeskLibrary::Declaration> VeskLibrary::readDeclaration(const VeskChartHandle& handle)
{
    const std::optional<VeskJson> reply = VeskChartHandle::object(vesk_chart_describe(handle.pointer()));
    if (!reply)
        return std::nullopt;

    std::vector<InputSpec> inputs;
    if (const auto schema = reply->find("inputs"); schema != reply->end() && schema->is_object()) {
        if (const VeskJson* list = arrayOfObjects(*schema, "inputs")) {
            for (const VeskJson& o : *list) {
                InputSpec spec;
                spec.name = text(o, "name");
                // A missing label falls back to the name, and a missing type to "text".
                spec.label = text(o, "label", spec.name);
                spec.type = text(o, "type", QStringLiteral("text"));
                spec.group = text(o, "group");
                spec.hint = text(o, "hint");
                spec.min = number(o, "min");
                spec.max = number(o, "max");
                spec.step = number(o, "step");
                if (const VeskJson* options = arrayOfObjects(o, "options")) {
                    for (const VeskJson& option : *options) {
                        // A missing label falls back to the value's text, and then to an empty
                        // string.
                        const QString value = optionText(option, "value").value_or(QString());
                        const QString label =
                            optionText(option, "label").value_or(optionText(option, "value").value_or(QString()));
                        spec.options.push_back({value, label});
                    }
                }
                // The default is kept as raw JSON of any type, null included.
                if (const auto d = o.find("default"); d != o.end())
                    spec.defaultValue = *d;
                inputs.push_back(std::move(spec));
            }
        }
    }

    std::vector<PlotSpec> plots;
    if (const VeskJson* list = arrayOfObjects(*reply, "plots")) {
        std::int64_t n = 0;
        for (const VeskJson& o : *list) {
            PlotSpec spec;
            spec.index = n;
            spec.title = text(o, "title", QStringLiteral("Line ") + QString::number(n + 1));
            const auto color = o.find("color");
            spec.color = VeskChartHandle::colour(color != o.end() && color->is_string()
                                                     ? std::optional<QString>(text(o, "color"))
                                                     : std::nullopt);
            spec.panel = text(o, "panel");
            plots.push_back(std::move(spec));
            ++n;
        }
    }
    return Declaration{std::move(inputs), std::move(plots)};
}

// setOn(false) first releases the handle, any run, plots and failure, and stores the entry; the
// entry is then removed and saved again.
void VeskLibrary::forget(const QString& id)
{
    setOn(id, false);
    if (m_entries.remove(id))
        emit entriesChanged();
    if (m_known.remove(id))
        emit knownChanged();
    save();
}

// ---- settings

void VeskLibrary::storeEntry(const QString& id, const Entry& e)
{
    // Emits only when the entry differs, but saves on every call.
    const auto it = m_entries.constFind(id);
    if (it == m_entries.constEnd() || !(*it == e)) {
        m_entries.insert(id, e);
        emit entriesChanged();
    }
    save();
}

// Only switched-on bundles present in m_known are returned, so an entry that is on but not yet
// listed is left out.
std::vector<BotBundle> VeskLibrary::active() const
{
    std::vector<BotBundle> list;
    for (auto it = m_known.constBegin(); it != m_known.constEnd(); ++it) {
        if (isOn(it.key()))
            list.push_back(it.value());
    }
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // Equal names keep a fixed order by id, so the views never shuffle.
    std::sort(list.begin(), list.end(), [&](const BotBundle& a, const BotBundle& b) {
        const int order = collator.compare(a.name, b.name);
        return order != 0 ? order < 0 : a.id < b.id;
    });
    return list;
}

void VeskLibrary::setOn(const QString& id, bool on)
{
    Entry e = entry(id);
    // Switching off clears `hidden`, while switching on keeps it.
    e.hidden = e.hidden && on;
    e.on = on;
    storeEntry(id, e);
    if (on) {
        // Opens after this call returns, as a task of its own.
        QTimer::singleShot(0, this, [this, id] { ensure(id); });
        return;
    }
    // A run of it frees its core now; what it would have given is dropped.
    if (const auto running = m_calculations.find(id); running != m_calculations.end()) {
        // The Calculation stays in the map until its thread ends, and its shared_ptr keeps the
        // handle alive after the erase below.
        stopRun(running->second);
        running->second.queued.reset();
    }
    m_handles.erase(id);
    m_signatures.remove(id);
    setPlots(id, std::nullopt);
    setFailure(id, std::nullopt);
}

// Hiding only filters overlayPlots and panelGroups; the indicator still computes.
void VeskLibrary::toggleHidden(const QString& id)
{
    Entry e = entry(id);
    e.hidden = !e.hidden;
    storeEntry(id, e);
}

// Colours are keyed by the plot position written as decimal text, so position 2 is looked up as
// "2".
std::optional<std::uint32_t> VeskLibrary::plotColor(const QString& id, int position) const
{
    const auto it = m_entries.constFind(id);
    if (it == m_entries.constEnd() || !it->colors)
        return std::nullopt;
    const auto color = it->colors->find(QString::number(position));
    if (color == it->colors->end())
        return std::nullopt;
    return color->second;
}

void VeskLibrary::setPlotColor(const QString& id, int position, std::uint32_t rgb)
{
    Entry e = entry(id);
    auto colors = e.colors.value_or(std::map<QString, std::uint32_t>{});
    // Only the low 24 bits are kept, so 0xFF123456 is stored as 0x123456.
    colors[QString::number(position)] = rgb & 0xFFFFFF;
    e.colors = std::move(colors);
    storeEntry(id, e);
}

// A stored value wins; otherwise the schema's default for that name is returned, which may itself
// be nullopt, and an unknown name gives nullopt.
std::optional<VeskJson> VeskLibrary::inputValue(const QString& id, const QString& name) const
{
    const VeskJson object = inputsObject(entry(id).inputs);
    const std::string key = name.toStdString();
    if (const auto it = object.find(key); it != object.end())
        return *it;
    const auto schema = m_schemas.constFind(id);
    if (schema != m_schemas.constEnd()) {
        for (const InputSpec& spec : *schema) {
            if (spec.name == name)
                return spec.defaultValue;
        }
    }
    return std::nullopt;
}

// Without an open handle nothing is applied now, because finishOpening applies the stored inputs.
// Dropping the signature makes the next compute() run again.
void VeskLibrary::applyInputs(const QString& id, const QString& inputs)
{
    const auto handle = m_handles.find(id);
    if (handle == m_handles.end())
        return;
    m_signatures.remove(id);
    if (const auto running = m_calculations.find(id);
        running != m_calculations.end() && running->second.handle == handle->second) {
        // The calculation thread alone uses this handle, so the inputs wait for finishCalculation
        // to apply them, and the run is stopped.
        running->second.pendingInputs = inputs;
        stopRun(running->second); // computed over the inputs being replaced
        return;
    }
    // Applied at once; a refusal becomes the failure, and acceptance clears any failure, including
    // one from a calculation.
    setFailure(id, handle->second->setInputs(inputs.toUtf8()));
}

void VeskLibrary::setInput(const QString& id, const QString& name, const std::optional<VeskJson>& value)
{
    VeskJson object = inputsObject(entry(id).inputs);
    const std::string key = name.toStdString();
    // Passing nullopt removes the key, so inputValue falls back to the schema default.
    if (value)
        object[key] = *value;
    else
        object.erase(key);
    QString textValue;
    try {
        textValue = QString::fromStdString(object.dump());
    } catch (const std::exception&) {
        textValue = QStringLiteral("{}"); // not writable as JSON (invalid UTF-8 in a text)
    }
    Entry e = entry(id);
    e.inputs = textValue;
    storeEntry(id, e);
    applyInputs(id, textValue);
}

// Clears inputs and colours but keeps `on` and `hidden`.
void VeskLibrary::resetSettings(const QString& id)
{
    Entry e = entry(id);
    e.inputs = QStringLiteral("{}");
    e.colors.reset();
    storeEntry(id, e);
    applyInputs(id, e.inputs);
}

// ---- computation

void VeskLibrary::compute(const std::vector<Candle>& candles, const QString& symbol, const QString& timeframe,
                          int digits)
{
    // No candles: nothing runs and no signature changes.
    if (candles.empty())
        return;
    const Candle& last = candles.back();
    // For example, symbol "ABC", timeframe "H1", 300 candles, last close 2 and last time 1200 give
    // the chart "ABC|H1|" and the head "ABC|H1|300|2.0|1200"; with inputs "{}", the sheet is
    // "ABC|H1|{}".
    const QString chart = symbol + QLatin1Char('|') + timeframe + QLatin1Char('|');
    const QString head = chart + QString::number(candles.size()) + QLatin1Char('|') + numberText(last.c) +
                         QLatin1Char('|') + QString::number(last.t);
    // Built once, on the first indicator that needs a run, and shared by every request of this
    // call.
    std::shared_ptr<const VeskColumns> columns; // made for the first indicator that runs
    for (const BotBundle& bundle : active()) {
        const auto handle = m_handles.find(bundle.id);
        if (handle == m_handles.end())
            continue;
        const QString signature = head + QLatin1Char('|') + entry(bundle.id).inputs;
        const auto previous = m_signatures.constFind(bundle.id);
        // An unchanged signature is skipped, whether its result is shown or still being computed.
        if (previous != m_signatures.constEnd() && *previous == signature)
            continue;
        // Recorded now, so finishCalculation can tell whether its run is still the latest.
        m_signatures.insert(bundle.id, signature);
        if (!columns)
            columns = std::make_shared<const VeskColumns>(candles, digits);
        Request request{columns, symbol, signature, chart + entry(bundle.id).inputs};
        if (const auto running = m_calculations.find(bundle.id); running != m_calculations.end()) {
            // Only new candles for the same chart: the run goes on and is shown,
            // or a run slower than the quotes would never finish. The newest
            // request alone waits, and runs next.
            if (running->second.sheet != request.sheet)
                stopRun(running->second);
            running->second.queued = std::move(request);
            continue;
        }
        startCalculation(bundle.id, handle->second, std::move(request));
    }
}

void VeskLibrary::startCalculation(const QString& id, const std::shared_ptr<VeskChartHandle>& handle,
                                   Request request)
{
    auto outcome = std::make_shared<Outcome>();
    const QString signature = request.signature;
    const QString sheet = request.sheet;
    // Only this library stops and restarts the handle, and never while a run of it is going.
    handle->stop(false);
    // Any exception becomes failure text on the worker, so nothing escapes the thread.
    QThread* thread = QThread::create([handle, request = std::move(request), outcome, id] {
        try {
            outcome->plots = handle->calculate(*request.columns, request.symbol, id);
        } catch (const VeskChartError& error) {
            outcome->failure = error.message();
        } catch (...) {
            outcome->failure = QStringLiteral("This indicator stopped with an error.");
        }
    });
    // The first run to start signals calculatingChanged; finishCalculation signals when the last
    // one ends.
    const bool first = m_calculations.empty();
    const std::uint64_t run = ++m_lastRun;
    m_calculations[id] = Calculation{handle, thread, run, signature, sheet, false, std::nullopt, std::nullopt};
    // Delivered on this thread once the calculation's thread has ended.
    connect(thread, &QThread::finished, this,
            [this, id, run, outcome] { finishCalculation(id, run, std::move(*outcome)); });
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->start();
    if (first)
        emit calculatingChanged();
}

// Idempotent: stop(true) is sent to the handle once per run.
void VeskLibrary::stopRun(Calculation& calculation)
{
    if (calculation.stopped)
        return;
    calculation.stopped = true;
    calculation.handle->stop(true);
}

// Dropping the signatures makes the next compute() start every stopped indicator again.
void VeskLibrary::stopCalculations()
{
    for (auto& [id, calculation] : m_calculations) {
        stopRun(calculation);
        calculation.queued.reset();
        m_signatures.remove(id);
    }
}

// A run that joinThreads cleared, or that a newer run replaced, is ignored.
void VeskLibrary::finishCalculation(const QString& id, std::uint64_t run, Outcome outcome)
{
    const auto it = m_calculations.find(id);
    if (it == m_calculations.end() || it->second.run != run)
        return;
    Calculation done = std::move(it->second);
    m_calculations.erase(it);
    const auto current = m_handles.find(id);
    // Switched off, forgotten or reopened meanwhile: its result belongs to no one.
    const bool stillOpen = current != m_handles.end() && current->second == done.handle;
    // Computed for the symbol, timeframe and inputs the chart shows now: for
    // its candles, or for those just before them while the newest wait.
    const bool latest = !done.stopped && (m_signatures.value(id) == done.signature ||
                                          (done.queued && done.queued->sheet == done.sheet));
    // The result was computed over replaced inputs, so it is dropped; the new inputs are applied
    // now that no thread uses the handle.
    if (stillOpen && done.pendingInputs) {
        // Computed over the inputs it replaced: dropped, the next run uses the new ones.
        setFailure(id, done.handle->setInputs(done.pendingInputs->toUtf8()));
    } else if (stillOpen && latest && outcome.plots) {
        setPlots(id, std::move(outcome.plots));
        setFailure(id, std::nullopt);
    } else if (stillOpen && latest) {
        setPlots(id, std::nullopt);
        setFailure(id, outcome.failure);
    }
    // The queued request runs on the handle open now, which may be a reopened one; it is not
    // started if the indicator was closed.
    if (done.queued && current != m_handles.end())
        startCalculation(id, current->second, std::move(*done.queued));
    // Checked after the restart above, so a queued run keeps the flag on.
    if (m_calculations.empty())
        emit calculatingChanged();
}

// Stored colours override plots by their position in the result; for example, 0xFF8000 becomes
// QColor(255, 128, 0).
std::vector<VeskPlot> VeskLibrary::styled(const QString& id) const
{
    std::vector<VeskPlot> plots = m_plots.value(id);
    for (size_t i = 0; i < plots.size(); ++i) {
        if (const auto c = plotColor(id, static_cast<int>(i)))
            plots[i].color = QColor::fromRgb((*c >> 16) & 0xFF, (*c >> 8) & 0xFF, *c & 0xFF);
    }
    return plots;
}

// Plots with no panel from visible indicators, in active() order.
std::vector<VeskPlot> VeskLibrary::overlayPlots() const
{
    std::vector<VeskPlot> result;
    for (const BotBundle& bundle : active()) {
        if (entry(bundle.id).hidden)
            continue;
        for (VeskPlot& plot : styled(bundle.id)) {
            if (plot.panel.isEmpty())
                result.push_back(std::move(plot));
        }
    }
    return result;
}

// Groups are keyed by bundle id and panel name, so two indicators naming the same panel get
// separate groups, ordered by first appearance.
std::vector<VeskLibrary::PanelGroup> VeskLibrary::panelGroups() const
{
    std::vector<PanelGroup> groups;
    for (const BotBundle& bundle : active()) {
        if (entry(bundle.id).hidden)
            continue;
        for (VeskPlot& plot : styled(bundle.id)) {
            if (plot.panel.isEmpty())
                continue;
            const QString name = bundle.id + QLatin1Char('|') + plot.panel;
            auto it = std::find_if(groups.begin(), groups.end(), [&](const PanelGroup& g) { return g.name == name; });
            if (it == groups.end())
                it = groups.insert(groups.end(), PanelGroup{name, {}});
            it->plots.push_back(std::move(plot));
        }
    }
    return groups;
}

} // namespace velmo

// Candle loading and refresh of the chart view model.
#include "chart/model/ChartViewModel.h"

#include "chart/model/CandleMerge.h"
#include "core/APIClient.h"
#include "core/APIError.h"
#include "core/detail/OffThread.h"

#include <QPointer>

#include <algorithm>

namespace velmo::chart {

namespace {

struct Outcome {
    std::optional<std::vector<Candle>> candles;
    std::optional<QString> error;
    bool cancelled = false;
};

// One candle request, its failure turned into what the chart shows.
QCoro::Task<Outcome> fetch(APIClient& api, QString symbol, Timeframe tf, std::optional<std::int64_t> since,
                           CancelTokenPtr cancel)
{
    Outcome outcome;
    try {
        outcome.candles = co_await api.candles(std::move(symbol), tf, since, std::move(cancel));
    } catch (const APIError& error) {
        outcome.cancelled = error.isCancellation();
        outcome.error = error.errorDescription();
    } catch (const CancellationError&) {
        outcome.cancelled = true;
    } catch (const std::exception& error) {
        outcome.error = QString::fromUtf8(error.what());
    }
    co_return outcome;
}

} // namespace

bool ChartViewModel::isCurrent(const RequestTag& tag) const
{
    return tag.generation == m_loadGeneration && tag.symbol == m_symbol && tag.tf == m_tf;
}

void ChartViewModel::beginGeneration()
{
    ++m_loadGeneration;
    m_loadCancel->cancel();
    m_loadCancel = std::make_shared<CancelToken>();
}

void ChartViewModel::startLoad(APIClient& api)
{
    // The task outlives its handle and re-checks the model after its request.
    [[maybe_unused]] QCoro::Task<> running = load(api);
}

void ChartViewModel::setCandles(std::vector<Candle> candles)
{
    sortCandles(candles);
    const bool unique = strictlyAscending(candles);
    assignCandles(std::move(candles), unique, m_symbol, m_tf);
}

void ChartViewModel::holdCandlesFor(const QString& symbol, Timeframe tf)
{
    if (!candlesAreFor(symbol, tf))
        assignCandles({}, true, symbol, tf);
}

void ChartViewModel::assignCandles(std::vector<Candle> candles, bool unique, const QString& symbol, Timeframe tf)
{
    // Made as a mutable vector so that refreshEdge may merge into it while unshared.
    assignCandles(LoadedCandles{std::make_shared<std::vector<Candle>>(std::move(candles)), unique, nullptr}, symbol,
                  tf);
}

void ChartViewModel::assignCandles(LoadedCandles loaded, const QString& symbol, Timeframe tf)
{
    m_candlesUnique = loaded.unique;
    m_candlesSymbol = symbol;
    m_candlesTf = tf;
    if (*loaded.candles == *m_candles)
        return;
    m_candles = std::move(loaded.candles);
    m_prepared = std::move(loaded.prepared);
    Q_EMIT candlesChanged();
}

ChartViewModel::LoadedCandles ChartViewModel::prepareLoaded(std::vector<Candle> candles, CandleList current,
                                                            const IndicatorSettings& drawn)
{
    sortCandles(candles);
    LoadedCandles loaded;
    loaded.unique = strictlyAscending(candles);
    // Made as a mutable vector so that refreshEdge may merge into it while unshared.
    loaded.candles = std::make_shared<std::vector<Candle>>(std::move(candles));
    // The same history with newer bars is continued by the frame from the first changed bar.
    if (!current || sharedPrefix(*current, *loaded.candles) == 0)
        loaded.prepared = PreparedOverlays::make(loaded.candles, drawn);
    return loaded;
}

void ChartViewModel::installLoaded(LoadedCandles loaded) { assignCandles(std::move(loaded), m_symbol, m_tf); }

QCoro::Task<ChartViewModel::LoadedCandles> ChartViewModel::prepareOffThread(std::vector<Candle> candles) const
{
    return velmo::detail::offThread(
        [candles = std::move(candles), current = m_candles, drawn = drawnIndicators()]() mutable {
            return prepareLoaded(std::move(candles), std::move(current), drawn);
        });
}

QCoro::Task<> ChartViewModel::load(APIClient& api)
{
    // A new load supersedes every load and refresh in flight, even with no
    // instrument to load: their replies belong to the previous one.
    beginGeneration();
    if (m_symbol.isEmpty())
        co_return;
    const RequestTag tag = currentTag();
    setLoading(true);
    setError(std::nullopt);

    QPointer<ChartViewModel> self(this);
    Outcome outcome = co_await fetch(api, tag.symbol, tag.tf, std::nullopt, m_loadCancel);
    if (!self || !isCurrent(tag))
        co_return;

    if (outcome.candles) {
        LoadedCandles loaded = co_await prepareOffThread(std::move(*outcome.candles));
        if (!self || !isCurrent(tag))
            co_return;
        const auto count = static_cast<double>(loaded.candles->size());
        installLoaded(std::move(loaded));
        setOffset(0);
        if (m_barCount > count)
            setBarCount(std::max(20.0, count));
    } else if (!outcome.cancelled) {
        setError(outcome.error);
    }
    setLoading(false);
}

QCoro::Task<> ChartViewModel::refreshFull(APIClient& api)
{
    if (m_symbol.isEmpty())
        co_return;
    const RequestTag tag = currentTag();
    QPointer<ChartViewModel> self(this);
    Outcome outcome = co_await fetch(api, tag.symbol, tag.tf, std::nullopt, m_loadCancel);
    if (!self || !isCurrent(tag) || !outcome.candles || outcome.candles->empty())
        co_return;
    LoadedCandles loaded = co_await prepareOffThread(std::move(*outcome.candles));
    if (!self || !isCurrent(tag))
        co_return;
    const auto count = static_cast<double>(loaded.candles->size());
    installLoaded(std::move(loaded));
    setOffset(std::min(m_offset, std::max(count - 10, 0.0)));
}

QCoro::Task<> ChartViewModel::refreshEdge(APIClient& api)
{
    // `since` comes from the list, so the list must be the request's.
    if (m_symbol.isEmpty() || m_candles->size() < 3 || !candlesAreFor(m_symbol, m_tf))
        co_return;
    const RequestTag tag = currentTag();
    const std::int64_t since = (*m_candles)[m_candles->size() - 2].t;
    QPointer<ChartViewModel> self(this);
    Outcome outcome = co_await fetch(api, tag.symbol, tag.tf, since, m_loadCancel);
    if (!self || !isCurrent(tag) || !candlesAreFor(tag.symbol, tag.tf) || !outcome.candles ||
        outcome.candles->empty())
        co_return;

    // Merged in place when no layout shares the list, else into a copy. The
    // list was made non-const (see assignCandles), so writing through it is sound.
    if (m_candles.use_count() == 1) {
        auto& list = const_cast<std::vector<Candle>&>(*m_candles);
        const bool changed = mergeCandles(list, m_candlesUnique, *outcome.candles);
        m_candlesUnique = true;
        if (changed) {
            m_prepared.reset();
            Q_EMIT candlesChanged();
        }
        co_return;
    }
    std::vector<Candle> merged = *m_candles;
    if (mergeCandles(merged, m_candlesUnique, *outcome.candles)) {
        m_candles = std::make_shared<std::vector<Candle>>(std::move(merged));
        m_prepared.reset();
        Q_EMIT candlesChanged();
    }
    m_candlesUnique = true;
}

} // namespace velmo::chart

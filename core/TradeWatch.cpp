#include "core/TradeWatch.h"

#include "core/TerminalModel.h"

#include <QTimer>

#include <algorithm>

namespace velmo {

TradeWatch::TradeWatch(TerminalModel& model, int spanMs) : m_model(model), m_spanMs(spanMs)
{
    // Queued: a request whose reply installs a state takes its own record
    // (claim) before the watches ask about that state.
    connect(&model, &TerminalModel::stateInstalled, this, &TradeWatch::look, Qt::QueuedConnection);
    // A sign-out installs nothing: the watches of the session end with it.
    connect(&model, &TerminalModel::phaseChanged, this, &TradeWatch::look);
    connect(&model, &TerminalModel::sessionChanged, this, &TradeWatch::look);
}

std::uint64_t TradeWatch::watch(TradeIntent intent, bool heldBefore)
{
    const std::uint64_t id = ++m_lastId;
    m_entries.push_back(Entry{id, std::move(intent), heldBefore, m_model.sessionGeneration()});
    QTimer::singleShot(m_spanMs, this, [this, id] { expire(id); });
    return id;
}

bool TradeWatch::watching(std::uint64_t id) const
{
    return std::any_of(m_entries.begin(), m_entries.end(), [id](const Entry& e) { return e.id == id; });
}

bool TradeWatch::watching(TradeAct act, const QString& what) const
{
    const std::uint64_t generation = m_model.sessionGeneration();
    return std::any_of(m_entries.begin(), m_entries.end(), [&](const Entry& e) {
        return e.generation == generation && e.intent.act == act && e.intent.what == what;
    });
}

void TradeWatch::tell(const QString& text, bool watched) { Q_EMIT told(text, watched); }

void TradeWatch::claim(bool position, std::int64_t id)
{
    // Ids are the account's: another session's mean nothing here.
    if (m_claimGeneration != m_model.sessionGeneration()) {
        m_claimGeneration = m_model.sessionGeneration();
        m_claimedPositions.clear();
        m_claimedOrders.clear();
    }
    (position ? m_claimedPositions : m_claimedOrders).insert(id);
}

bool TradeWatch::claimed(bool position, std::int64_t id) const
{
    return m_claimGeneration == m_model.sessionGeneration() &&
           (position ? m_claimedPositions : m_claimedOrders).contains(id);
}

void TradeWatch::look()
{
    // Settled first, told after: a listener may start another watch.
    std::vector<std::pair<Entry, bool>> over;
    const std::uint64_t generation = m_model.sessionGeneration();
    for (auto it = m_entries.begin(); it != m_entries.end();) {
        const bool ended = it->generation != generation || m_model.phase() == TerminalModel::Phase::signedOut;
        const bool shown = !ended && it->intent.tookEffect && it->intent.tookEffect(m_model);
        if (!ended && !shown) {
            ++it;
            continue;
        }
        // Taken at once: a watch for a like order asked next must not count it too.
        if (shown && it->intent.claim)
            it->intent.claim(m_model);
        over.emplace_back(std::move(*it), shown);
        it = m_entries.erase(it);
    }
    for (const auto& [entry, shown] : over) {
        if (shown)
            tell(entry.heldBefore ? tradetext::mayHave(entry.intent) : tradetext::afterAll(entry.intent), true);
        Q_EMIT ended(entry.id, shown);
    }
}

void TradeWatch::expire(std::uint64_t id)
{
    const auto at = std::find_if(m_entries.begin(), m_entries.end(), [id](const Entry& e) { return e.id == id; });
    if (at == m_entries.end())
        return;
    m_entries.erase(at);
    Q_EMIT ended(id, false);
}

} // namespace velmo

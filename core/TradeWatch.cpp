#include "core/TradeWatch.h"

#include "core/TerminalModel.h"

#include <QStringList>

#include <algorithm>

namespace velmo {

TradeWatch::TradeWatch(TerminalModel& model, int spanMs) : m_model(model), m_spanMs(spanMs)
{
    connect(&model, &TerminalModel::stateInstalled, this, [this] {
        m_stateGeneration = m_model.sessionGeneration();
        m_stateSeen = true;
        // The signed-in account is read: its watches spend their time from here on.
        if (m_model.phase() != TerminalModel::Phase::signedOut)
            m_model.requestsInDoubt().accountRead();
    });
    // Queued: a request whose reply installs a state takes its own record
    // (claim) before the watches ask about that state.
    connect(&model, &TerminalModel::stateInstalled, this, &TradeWatch::look, Qt::QueuedConnection);
    connect(&model, &TerminalModel::endingSession, this, &TradeWatch::sessionEnding);
    connect(&model.requestsInDoubt(), &RequestsInDoubt::left, this, &TradeWatch::left);
}

std::uint64_t TradeWatch::watch(std::uint64_t doubt, TradeIntent intent, bool heldBefore, bool carried,
                                bool likeShown)
{
    m_model.requestsInDoubt().lose(doubt, m_spanMs);
    if (!m_model.requestsInDoubt().find(doubt))
        return 0;
    // Its control said what the account shows now; a carried one hears it at the next sign-in.
    std::optional<QString> shows = !carried && intent.otherwise ? intent.otherwise(m_model) : std::nullopt;
    m_entries.push_back(Entry{doubt, std::move(intent), heldBefore, carried, std::move(shows), likeShown});
    return doubt;
}

void TradeWatch::resume(const Doubt& doubt)
{
    // A bot's start or stop is the bots store's to follow.
    const std::optional<TradeAct> act = tradeActOf(doubt.act);
    if (!act)
        return;
    // Its evidence built as the run that sent it built it; without what it
    // is built from there is nothing to look for, and it is never called done.
    std::optional<TradeIntent> intent = doubt.basis ? evidence::rebuilt(*act, *doubt.basis) : std::nullopt;
    const bool heldBefore = doubt.basis && doubt.basis->heldBefore;
    if (doubt.basis && doubt.basis->taken) {
        const Taken& taken = *doubt.basis->taken;
        for (const auto& [kind, ids] : {std::pair(Record::position, &taken.positions),
                                        std::pair(Record::order, &taken.orders), std::pair(Record::deal, &taken.deals)}) {
            for (const std::int64_t id : *ids)
                m_claimed.insert(claimKey(doubt.account, kind, id));
        }
    }
    m_entries.push_back(
        Entry{doubt.id, intent ? std::move(*intent) : TradeIntent(doubt.what, *act, {}), heldBefore, true, std::nullopt});
}

bool TradeWatch::watching(std::uint64_t id) const
{
    return std::any_of(m_entries.begin(), m_entries.end(), [id](const Entry& e) { return e.id == id; });
}

bool TradeWatch::watching(TradeAct act, const QString& what) const
{
    const RequestsInDoubt& doubts = m_model.requestsInDoubt();
    return std::any_of(m_entries.begin(), m_entries.end(), [&](const Entry& e) {
        const Doubt* doubt = doubts.find(e.id);
        return doubt && doubts.current() && doubt->account == *doubts.current() && e.intent.act == act &&
               e.intent.what == what;
    });
}

void TradeWatch::tell(const QString& text, bool watched) { Q_EMIT told(text, watched); }

QString TradeWatch::claimKey(const std::optional<AccountKey>& account, Record kind, std::int64_t id) const
{
    // Ids are the account's: another account's mean nothing here.
    return (account ? account->server + u'\n' + account->login : QString()) + u'\n' + QString::number(int(kind)) +
           u'\n' + QString::number(id);
}

void TradeWatch::claim(Record kind, std::int64_t id)
{
    RequestsInDoubt& doubts = m_model.requestsInDoubt();
    m_claimed.insert(claimKey(doubts.current(), kind, id));
    if (!doubts.current())
        return;
    // Kept with every request in flight or in doubt on the account, for the
    // run after a quit to know it too; what it explains joins their evidence.
    doubts.grow(*doubts.current(), [&](TradeBasis& basis) {
        Taken& taken = basis.taken ? *basis.taken : basis.taken.emplace();
        std::vector<std::int64_t>& ids =
            kind == Record::position ? taken.positions : kind == Record::order ? taken.orders : taken.deals;
        const bool taking = std::find(ids.begin(), ids.end(), id) == ids.end();
        if (taking)
            ids.push_back(id);
        return evidence::grow(basis, m_model) || taking;
    });
}

bool TradeWatch::claimed(Record kind, std::int64_t id) const
{
    return m_claimed.contains(claimKey(m_model.requestsInDoubt().current(), kind, id));
}

void TradeWatch::look()
{
    const RequestsInDoubt& doubts = m_model.requestsInDoubt();
    // Only a state of the signed-in account's own session speaks for it: the
    // lists a sign-out left empty show nothing gone.
    if (!doubts.current() || !m_stateSeen || m_stateGeneration != m_model.sessionGeneration() ||
        m_model.phase() == TerminalModel::Phase::signedOut)
        return;
    // Settled first, told after: a listener may start another watch.
    std::vector<std::pair<Entry, QString>> shown;
    QStringList notShown;
    for (auto it = m_entries.begin(); it != m_entries.end();) {
        const Doubt* doubt = doubts.find(it->id);
        if (!doubt || doubt->account != *doubts.current()) {
            ++it;
            continue;
        }
        // Weighed once that one is answered and has taken its own.
        if (doubts.likeOnItsWay(doubt->id)) {
            ++it;
            continue;
        }
        weigh(*it, *doubt);
        const bool likeOnly = it->intent.likenessOnly && !it->heldBefore;
        if (it->intent.tookEffect && it->intent.tookEffect(m_model) && likeOnly) {
            // Taken and told, and still watched: the request itself may land later.
            it->intent.claim(m_model);
            notShown.append(tradetext::alike(it->intent, std::exchange(it->likeShown, true)));
            it->carried = false;
            ++it;
            continue;
        }
        if (!it->intent.tookEffect || !it->intent.tookEffect(m_model)) {
            std::optional<QString> shows = it->intent.otherwise ? it->intent.otherwise(m_model) : std::nullopt;
            // Carried over an ended session: what the account does not show
            // yet is said once; one taken up from an earlier run has nothing
            // to look for, so it is said to be still not known.
            if (std::exchange(it->carried, false))
                notShown.append(shows.value_or(it->intent.tookEffect ? tradetext::notYet(it->intent)
                                                                     : tradetext::sentUnknown(it->intent.act, it->intent.what)));
            else if (shows && shows != it->shows)
                notShown.append(*shows);
            it->shows = std::move(shows);
            ++it;
            continue;
        }
        std::optional<QString> verdict = it->intent.verdict ? it->intent.verdict(m_model) : std::nullopt;
        // Taken at once: a watch for a like request asked next must not count it too.
        if (it->intent.claim)
            it->intent.claim(m_model);
        QString text = it->heldBefore ? tradetext::mayHave(it->intent)
                                      : verdict.value_or(tradetext::afterAll(it->intent));
        shown.emplace_back(std::move(*it), std::move(text));
        it = m_entries.erase(it);
    }
    for (const auto& [entry, text] : shown)
        m_model.requestsInDoubt().settle(entry.id);
    for (const auto& [entry, text] : shown) {
        tell(text, true);
        Q_EMIT ended(entry.id, true);
    }
    if (!notShown.isEmpty())
        tell(notShown.join(u' '), true);
}

void TradeWatch::weigh(Entry& entry, const Doubt& doubt) const
{
    if (!doubt.basis || doubt.basis == entry.intent.basis)
        return;
    if (std::optional<TradeIntent> intent = evidence::rebuilt(entry.intent.act, *doubt.basis))
        entry.intent = std::move(*intent);
}

void TradeWatch::sessionEnding()
{
    const RequestsInDoubt& doubts = m_model.requestsInDoubt();
    if (!doubts.current())
        return;
    QStringList said;
    for (const Doubt& doubt : doubts.of(*doubts.current())) {
        const std::optional<TradeAct> act = tradeActOf(doubt.act);
        if (!act)
            continue;
        said.append(tradetext::sentUnknown(*act, doubt.what));
        for (Entry& e : m_entries) {
            if (e.id == doubt.id)
                e.carried = true;
        }
    }
    if (!said.isEmpty())
        tell(said.join(u' '));
}

void TradeWatch::left(const Doubt& doubt, bool)
{
    const auto at = std::find_if(m_entries.begin(), m_entries.end(), [&](const Entry& e) { return e.id == doubt.id; });
    if (at == m_entries.end())
        return;
    m_entries.erase(at);
    Q_EMIT ended(doubt.id, false);
}

} // namespace velmo

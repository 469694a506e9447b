/*
 * Keeps the requests in doubt as a vector in entry order, plus the bulk records a session's end
 * left unsent. Time is a steady millisecond clock. A lost entry counts down only while running()
 * holds: a running entry carries an absolute deadlineMs, a paused one its leftMs. Every change to
 * deadlines ends in arm(), which points the one single-shot timer at the earliest running
 * deadline. Its timeout calls expire(), which removes what is due and emits left() with expired
 * set. setCurrent() pauses watches, accountRead() restarts them, and kept()/resume() carry entries
 * between runs.
 */
#include "core/RequestsInDoubt.h"

#include "core/Fmt.h"
#include "core/detail/Names.h"

#include <algorithm>
#include <chrono>
#include <limits>
#include <utility>

namespace velmo {

QString BulkNotSent::text() const
{
    QStringList names(symbols.begin(), symbols.end());
    // The remainder is appended as one more name, such as "3 more", so it is listed alongside the
    // symbols.
    if (more > 0)
        names.append(QStringLiteral("%1 more").arg(more));
    // "was" only for a single symbol with no remainder; a lone "3 more" still takes "were".
    const bool one = names.size() == 1 && more == 0;
    // Only Cancel All cancels; the three close commands all read "closed".
    const bool closing = command != Command::cancelAll;
    QString name;
    switch (command) {
    case Command::closeAll: name = QStringLiteral("Close All"); break;
    case Command::closeProfitable: name = QStringLiteral("Close Profitable"); break;
    case Command::closeLosing: name = QStringLiteral("Close Losing"); break;
    case Command::cancelAll: name = QStringLiteral("Cancel All"); break;
    }
    QString by;
    switch (cause) {
    case Cause::quit: by = QStringLiteral("the quit"); break;
    case Cause::signOut: by = QStringLiteral("the sign-out"); break;
    case Cause::sessionEnd: by = QStringLiteral("the end of the session"); break;
    }
    return QStringLiteral("%1 %2 not %3: %4 was stopped by %5.")
        .arg(detail::namesOf(names), one ? QStringLiteral("was") : QStringLiteral("were"),
             closing ? QStringLiteral("closed") : QStringLiteral("cancelled"), name, by);
}

RequestsInDoubt::RequestsInDoubt(int graceMs, std::function<double()> clockMs, QObject* parent)
    : QObject(parent), m_clockMs(std::move(clockMs)), m_graceMs(graceMs)
{
    if (!m_clockMs) {
        // Default clock: steady_clock in fractional milliseconds, so deadlines do not move with
        // the wall clock.
        m_clockMs = [] {
            return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch())
                .count();
        };
    }
    // One shot: arm() restarts it after every change that moves deadlines.
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &RequestsInDoubt::expire);
}

QString RequestsInDoubt::newOrderRecord(const QString& symbol, const QString& side, double volume)
{
    // The side is lowercased so "Buy" and "buy" meet; EURUSD, Buy, 0.1 give "new:EURUSD:buy:"
    // followed by Fmt::lots(0.1).
    return QStringLiteral("new:%1:%2:%3").arg(symbol, side.toLower(), Fmt::lots(volume));
}

void RequestsInDoubt::setCurrent(std::optional<AccountKey> account)
{
    // Setting the same account again leaves m_read and the running deadlines as they are.
    if (account == m_current)
        return;
    // Away, or back but not read yet: no watch spends its time.
    const double now = m_clockMs();
    // Must run before m_current changes, since running() tests the outgoing account. Example:
    // deadline 10,500 at now 10,000 pauses with leftMs 500; an overdue one gets 0, not a negative
    // time.
    for (Doubt& d : m_entries) {
        if (running(d)) {
            d.leftMs = std::max(0.0, d.deadlineMs - now);
            d.deadlineMs = 0;
        }
    }
    m_current = std::move(account);
    // The new account's entries stay paused until accountRead().
    m_read = false;
    arm();
    // A question asked of the account before is no longer the signed-in one's.
    Q_EMIT changed();
}

void RequestsInDoubt::accountRead()
{
    // std::exchange sets m_read and returns its old value, so only the first call after
    // setCurrent() goes on; without a current account nothing happens.
    if (!m_current || std::exchange(m_read, true))
        return;
    const double now = m_clockMs();
    for (Doubt& d : m_entries) {
        if (running(d))
            d.deadlineMs = now + std::max(d.leftMs, double(m_graceMs));
    }
    arm();
}

bool RequestsInDoubt::running(const Doubt& d) const
{
    // A sent entry, or one of another account, never counts down.
    return m_current && m_read && d.account == *m_current && d.stage == Doubt::Stage::lost;
}

std::uint64_t RequestsInDoubt::enter(AccountKey account, DoubtAct act, QString record, QString what,
                                     std::optional<TradeBasis> basis)
{
    // Pre-increment makes ids start at 1, so like()'s default except of 0 matches no entry.
    const std::uint64_t id = ++m_lastId;
    Doubt doubt{id, std::move(account), act, std::move(record), std::move(what)};
    doubt.basis = std::move(basis);
    m_entries.push_back(std::move(doubt));
    Q_EMIT changed();
    return id;
}

void RequestsInDoubt::lose(std::uint64_t id, int spanMs)
{
    const auto at = std::find_if(m_entries.begin(), m_entries.end(), [id](const Doubt& d) { return d.id == id; });
    if (at == m_entries.end())
        return;
    at->stage = Doubt::Stage::lost;
    at->leftMs = spanMs;
    // Off the current, read account the span waits in leftMs with no deadline until the account is
    // current and read again.
    at->deadlineMs = running(*at) ? m_clockMs() + spanMs : 0;
    arm();
    Q_EMIT changed();
}

void RequestsInDoubt::settle(std::uint64_t id)
{
    const auto at = std::find_if(m_entries.begin(), m_entries.end(), [id](const Doubt& d) { return d.id == id; });
    if (at == m_entries.end())
        return;
    // Copied before erase, because left() carries the entry after it is gone.
    const Doubt gone = *at;
    m_entries.erase(at);
    arm();
    Q_EMIT left(gone, false);
    Q_EMIT changed();
}

void RequestsInDoubt::setWish(std::uint64_t id, std::optional<DoubtAct> wish)
{
    const auto at = std::find_if(m_entries.begin(), m_entries.end(), [id](const Doubt& d) { return d.id == id; });
    // An unchanged wish emits nothing.
    if (at == m_entries.end() || at->wish == wish)
        return;
    at->wish = wish;
    Q_EMIT changed();
}

void RequestsInDoubt::grow(const AccountKey& account, const std::function<bool(TradeBasis&)>& grow)
{
    bool grew = false;
    for (Doubt& d : m_entries) {
        // Entries without a basis are skipped; changed() fires once, and only if some call
        // returned true.
        if (d.account == account && d.basis && grow(*d.basis))
            grew = true;
    }
    if (grew)
        Q_EMIT changed();
}

const Doubt* RequestsInDoubt::find(std::uint64_t id) const
{
    const auto at = std::find_if(m_entries.begin(), m_entries.end(), [id](const Doubt& d) { return d.id == id; });
    return at == m_entries.end() ? nullptr : &*at;
}

std::vector<Doubt> RequestsInDoubt::of(const AccountKey& account) const
{
    std::vector<Doubt> found;
    std::copy_if(m_entries.begin(), m_entries.end(), std::back_inserter(found),
                 [&](const Doubt& d) { return d.account == account; });
    return found;
}

std::optional<Doubt> RequestsInDoubt::like(const AccountKey& account, DoubtAct act, const QString& record,
                                           std::uint64_t except) const
{
    // The first match in vector order is the oldest entry.
    for (const Doubt& d : m_entries) {
        if (d.id != except && d.account == account && d.act == act && d.record == record)
            return d;
    }
    return std::nullopt;
}

bool RequestsInDoubt::likeOnItsWay(std::uint64_t id) const
{
    const Doubt* of = find(id);
    // Only entries still in stage sent count, never the entry itself; an unknown id gives false.
    return of && std::any_of(m_entries.begin(), m_entries.end(), [of](const Doubt& d) {
               return d.id != of->id && d.stage == Doubt::Stage::sent && d.account == of->account &&
                      d.act == of->act && d.record == of->record;
           });
}

void RequestsInDoubt::keepNotSent(BulkNotSent notSent)
{
    // A record with no symbols and no remainder is dropped without a signal.
    if (notSent.symbols.empty() && notSent.more == 0)
        return;
    m_notSent.push_back(std::move(notSent));
    Q_EMIT changed();
}

std::vector<BulkNotSent> RequestsInDoubt::notSentOf(const AccountKey& account) const
{
    std::vector<BulkNotSent> found;
    std::copy_if(m_notSent.begin(), m_notSent.end(), std::back_inserter(found),
                 [&](const BulkNotSent& n) { return n.account == account; });
    return found;
}

std::vector<BulkNotSent> RequestsInDoubt::takeNotSent(const AccountKey& account)
{
    std::vector<BulkNotSent> taken = notSentOf(account);
    if (taken.empty())
        return taken;
    // Removes exactly the records notSentOf() just copied.
    std::erase_if(m_notSent, [&](const BulkNotSent& n) { return n.account == account; });
    Q_EMIT changed();
    return taken;
}

std::vector<AccountKey> RequestsInDoubt::accounts() const
{
    std::vector<AccountKey> found;
    const auto add = [&found](const AccountKey& account) {
        // Each account is kept once, in order of first appearance, entries before unsent records.
        if (std::find(found.begin(), found.end(), account) == found.end())
            found.push_back(account);
    };
    for (const Doubt& d : m_entries)
        add(d.account);
    for (const BulkNotSent& n : m_notSent)
        add(n.account);
    return found;
}

std::vector<Doubt> RequestsInDoubt::kept(const AccountKey& account, int sentSpanMs) const
{
    const double now = m_clockMs();
    std::vector<Doubt> kept = of(account);
    for (Doubt& d : kept) {
        // Kept as a paused watch: the time it has left, spent from the first
        // account state after the next sign-in to its account.
        if (d.stage == Doubt::Stage::sent)
            d.leftMs = sentSpanMs;
        else if (running(d))
            d.leftMs = std::max(0.0, d.deadlineMs - now);
        // By here a sent entry has the whole sentSpanMs and a running one its remaining time
        // floored at 0, while a paused one keeps its leftMs; each leaves lost and paused, and the
        // register itself is untouched.
        d.deadlineMs = 0;
        d.stage = Doubt::Stage::lost;
    }
    return kept;
}

std::vector<Doubt> RequestsInDoubt::resume(std::vector<Doubt> kept)
{
    if (kept.empty())
        return kept;
    const double now = m_clockMs();
    for (Doubt& d : kept) {
        // Fresh ids from this register replace the earlier run's.
        d.id = ++m_lastId;
        d.stage = Doubt::Stage::lost;
        // Entries of the current, read account start at once with at least the grace; others stay
        // paused with their leftMs.
        d.deadlineMs = running(d) ? now + std::max(d.leftMs, double(m_graceMs)) : 0;
        m_entries.push_back(d);
    }
    arm();
    Q_EMIT changed();
    return kept;
}

void RequestsInDoubt::arm()
{
    // Infinity stays only when nothing is running, and then the timer stops.
    double next = std::numeric_limits<double>::infinity();
    for (const Doubt& d : m_entries) {
        if (running(d))
            next = std::min(next, d.deadlineMs);
    }
    if (next == std::numeric_limits<double>::infinity()) {
        m_timer.stop();
        return;
    }
    // Deadline 20,000 at now 12,500 waits 7,500 ms; an overdue deadline gives 0, and waits beyond
    // int range are capped for QTimer::start.
    const double wait = std::clamp(next - m_clockMs(), 0.0, double(std::numeric_limits<int>::max()));
    m_timer.start(int(wait));
}

void RequestsInDoubt::expire()
{
    const double now = m_clockMs();
    std::vector<Doubt> over;
    for (auto it = m_entries.begin(); it != m_entries.end();) {
        // Only running entries at or past their deadline leave; paused entries and other accounts'
        // entries stay.
        if (running(*it) && it->deadlineMs <= now) {
            over.push_back(*it);
            it = m_entries.erase(it);
        } else {
            ++it;
        }
    }
    // The timer is rearmed before any slot runs; left() then fires once per entry in entry order,
    // followed by a single changed().
    arm();
    for (const Doubt& d : over)
        Q_EMIT left(d, true);
    if (!over.empty())
        Q_EMIT changed();
}

} // namespace velmo

// The end of a session for the bots: the one path every start, stop and Stop
// All Bots takes as its session ends, whatever it is doing then.
#include "bots/BotsStore.h"

#include "bots/detail/Toggles.h"
#include "core/APIClient.h"
#include "core/APIError.h"
#include "core/TerminalModel.h"
#include "core/Transport.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <map>
#include <tuple>

namespace velmo {

using detail::doubtAct;
using detail::recordOf;
using detail::shows;

struct BotsStore::Ending {
    AccountKey account;
    // The ending session's own client: the presses sent after its end carry
    // its token, whoever signs in meanwhile.
    std::unique_ptr<APIClient> api;
    std::unique_ptr<Transport> transport;
    CancelTokenPtr alive;
    QHash<QString, Intent> intents;
    std::vector<FlightPtr> stopAlls;
    // Stop-alls the session sent: one sent after a "running" reply voids it.
    std::uint64_t stopAllsSent = 0;
    // What the list last showed running, for a Stop All Bots not answered.
    QStringList running;
    int waitMs = 0;
    int spanMs = 0;
    // Cancelled when a request of the session lands.
    CancelTokenPtr wake = std::make_shared<CancelToken>();
};

QCoro::Task<void> BotsStore::fly(Transport& transport, QString id, FlightPtr flight, CancelTokenPtr cancel,
                                 std::shared_ptr<const void> keep)
{
    try {
        if (id.isEmpty()) {
            // Built from the transport's client like any other call: POST, "Accept"
            // JSON, the bearer token when there is one, no body.
            const BotStopped stopped = co_await transport.call<BotStopped>(
                "POST", QStringLiteral("client/bots/stop-all"), {}, std::nullopt, std::nullopt, std::move(cancel));
            flight->stopped = stopped.stopped;
        } else if (flight->act == Toggle::starting) {
            flight->reply = co_await transport.start(std::move(id), std::move(cancel));
        } else {
            flight->reply = co_await transport.stop(std::move(id), std::move(cancel));
        }
    } catch (...) {
        flight->failure = std::current_exception();
    }
    flight->landed = true;
    if (flight->onLanded)
        flight->onLanded();
    // Let go on the next turn: the transport may be the one whose reply is finishing now.
    if (keep)
        QMetaObject::invokeMethod(QCoreApplication::instance(), [keep = std::move(keep)] {}, Qt::QueuedConnection);
}

BotsStore::EndingKeys BotsStore::endingKeys() const
{
    return {m_transport ? m_transport->api().token() : std::nullopt, account()};
}

void BotsStore::sessionEnding()
{
    // The model clears its token and session next.
    m_endingKeys = endingKeys();
}

void BotsStore::endSession()
{
    const EndingKeys keys = m_endingKeys.value_or(endingKeys());
    m_endingKeys.reset();
    ++m_session;
    ++m_selection;
    m_streamTask.cancel();
    m_journalTask.cancel();
    m_listening = false;
    auto ending = std::make_shared<Ending>();
    ending->account = keys.account;
    ending->alive = m_alive;
    ending->intents = std::exchange(m_intents, {});
    ending->stopAlls = std::exchange(m_stopAllFlights, {});
    ending->stopAllsSent = m_stopAllsSent;
    for (const BotInstance& instance : m_instances) {
        if (instance.running)
            ending->running.append(instance.name);
    }
    ending->waitMs = m_timing.sessionEndWaitMs;
    ending->spanMs = m_timing.doubtSpanMs;
    if (m_transport) {
        ending->api = std::make_unique<APIClient>(m_transport->api().baseURL(), keys.token);
        ending->transport = std::make_unique<Transport>(*ending->api);
    }
    m_unknown.clear();
    m_toldEarlier.clear();
    m_doubtPoll.stop();
    // Aborts the session's reads in flight; later ones get a fresh token.
    m_lifetime->cancel();
    m_lifetime = std::make_shared<CancelToken>();
    setSelectedInstance(std::nullopt);
    setJournal({});
    setStats(std::nullopt);
    setDetail(std::nullopt);
    setBundles({});
    setInstances({});
    setLimits(std::nullopt);
    setSearch(QString());
    setNotice(std::nullopt);
    setError(std::nullopt);
    setLoading(false);
    if (!ending->intents.isEmpty())
        Q_EMIT togglingChanged();
    Q_EMIT sessionEnded();
    if (ending->intents.isEmpty() && ending->stopAlls.empty())
        return;
    ++m_closing;
    std::erase_if(m_endings, [](const std::weak_ptr<Ending>& e) { return e.expired(); });
    m_endings.push_back(ending);
    closeSession(this, std::move(ending)); // detached: it checks the store after each wait
}

void BotsStore::endForQuit()
{
    endSession();
    if (!closing())
        return;
    QEventLoop loop;
    connect(this, &BotsStore::closed, &loop, &QEventLoop::quit);
    // Bounded even if a reply never comes: the path's own wait ends first.
    QTimer::singleShot(m_timing.sessionEndWaitMs + 1000, &loop, &QEventLoop::quit);
    loop.exec();
    // Ended by a quit signal, or the loop could not run at all after a
    // second one: the quit does not wait on.
    if (closing())
        cutEndings();
}

void BotsStore::cutEndings()
{
    for (const std::weak_ptr<Ending>& weak : std::exchange(m_endings, {})) {
        if (const std::shared_ptr<Ending> ending = weak.lock()) {
            ending->waitMs = 0;
            ending->wake->cancel();
        }
    }
    // A cancelled wait resumes on the next turns, with no request left to
    // wait for; no event loop may run any more, so the turns are taken here.
    const QDeadlineTimer deadline(1000);
    while (closing() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

BotsStore::Carry BotsStore::carryOn(const std::shared_ptr<Ending>& shared, const QString& id, Intent& intent,
                                    RequestsInDoubt& doubts, bool maySend)
{
    Ending& ending = *shared;
    if (intent.onItsWay && intent.onItsWay->landed) {
        const FlightPtr flight = std::exchange(intent.onItsWay, nullptr);
        if (outcomeUnknown(flight->failure)) {
            doubts.lose(flight->doubt, ending.spanMs);
            intent.lost = flight->act;
            intent.lostDoubt = flight->doubt;
        } else {
            // Answered: a refusal is no doubt, and keeps no entry.
            doubts.settle(flight->doubt);
            intent.reported = flight->reply;
            intent.reportedStopAlls = flight->stopAllsAtSend;
            if (flight->failure)
                intent.refused = flight->act;
        }
    }
    if (intent.onItsWay)
        return Carry::waiting;
    if (intent.lost || intent.carried || intent.refused)
        return Carry::unsure;
    // A start waits while a Stop All Bots may still land after it: looked at
    // again once it is answered.
    if (intent.wanted == Toggle::starting && doubts.like(ending.account, DoubtAct::stopAll, QStringLiteral("bots")))
        return Carry::unsure;
    if (showsWish(intent, ending.stopAllsSent))
        return Carry::done;
    if (!maySend || !ending.transport)
        return Carry::unsure;
    auto flight = std::make_shared<Flight>();
    flight->act = intent.wanted;
    flight->stopAllsAtSend = ending.stopAllsSent;
    flight->doubt = doubts.enter(ending.account, doubtAct(intent.wanted), recordOf(id), intent.name);
    doubts.setWish(flight->doubt, doubtAct(intent.wanted));
    intent.onItsWay = flight;
    intent.reported.reset();
    // Detached: the path waits for it to land, and the ending's client outlives it.
    fly(*ending.transport, id, flight, ending.alive, shared);
    return Carry::waiting;
}

bool BotsStore::showsWish(const Intent& intent, std::uint64_t stopAllsSent)
{
    if (!intent.reported || !shows(*intent.reported, intent.wanted))
        return false;
    return !(intent.reported->running && intent.reportedStopAlls != stopAllsSent);
}

QString BotsStore::endingLine(const QString& names, Toggle wish, const QString& cause)
{
    return names +
           (wish == Toggle::stopping ? QStringLiteral(" may still be running: ") : QStringLiteral(" may not be running: ")) +
           cause + QLatin1Char('.');
}

QCoro::Task<void> BotsStore::closeSession(QPointer<BotsStore> self, std::shared_ptr<Ending> ending)
{
    const QPointer<RequestsInDoubt> doubts(&self->doubts());
    QElapsedTimer clock;
    clock.start();
    const std::weak_ptr<Ending> weak = ending;
    const auto wake = [weak] {
        if (const std::shared_ptr<Ending> e = weak.lock())
            e->wake->cancel();
    };
    // Requests on their way are let be answered, then the newest press goes
    // out, until nothing is on its way or the time is up.
    for (;;) {
        if (!self || !doubts)
            co_return;
        const bool maySend = clock.elapsed() < ending->waitMs;
        bool waiting = false;
        // Stop-alls first: a start one held is looked at again as soon as it is answered.
        for (auto it = ending->stopAlls.begin(); it != ending->stopAlls.end();) {
            const FlightPtr& flight = *it;
            if (!flight->landed) {
                flight->onLanded = wake;
                waiting = true;
                ++it;
                continue;
            }
            if (outcomeUnknown(flight->failure))
                doubts->lose(flight->doubt, ending->spanMs);
            else
                doubts->settle(flight->doubt);
            it = ending->stopAlls.erase(it);
        }
        for (auto it = ending->intents.begin(); it != ending->intents.end();) {
            const Carry carry = carryOn(ending, it.key(), *it, *doubts, maySend);
            if (carry == Carry::done) {
                it = ending->intents.erase(it);
                continue;
            }
            if (carry == Carry::waiting) {
                it->onItsWay->onLanded = wake;
                waiting = true;
            }
            ++it;
        }
        const qint64 left = ending->waitMs - clock.elapsed();
        if (!waiting || left <= 0)
            break;
        try {
            co_await velmo::sleep(ending->wake, int(left));
        } catch (const CancellationError&) {
            // A request landed.
        }
        ending->wake = std::make_shared<CancelToken>();
    }
    // What is still not sure is named. A request that may have gone through
    // stays in the register with the trader's newest press; a press that was
    // refused or never sent is no request in doubt, and keeps no entry.
    enum class Cause { notAnswered, refused, notSent, stopAll };
    std::map<std::tuple<Toggle, Cause, Toggle>, QStringList> unsure;
    QStringList named;
    for (auto it = ending->intents.begin(); it != ending->intents.end(); ++it) {
        Intent& intent = *it;
        std::uint64_t entry = 0;
        Cause cause = Cause::notSent;
        Toggle act = intent.wanted;
        if (intent.onItsWay) {
            entry = intent.onItsWay->doubt;
            doubts->lose(entry, ending->spanMs);
            cause = Cause::notAnswered;
            act = intent.onItsWay->act;
        } else if (intent.lost) {
            entry = intent.lostDoubt;
            cause = Cause::notAnswered;
            act = *intent.lost;
        } else if (intent.refused) {
            cause = Cause::refused;
            act = *intent.refused;
        } else if (intent.wanted == Toggle::starting &&
                   doubts->like(ending->account, DoubtAct::stopAll, QStringLiteral("bots"))) {
            cause = Cause::stopAll;
        }
        if (entry != 0)
            doubts->setWish(entry, doubtAct(intent.wanted));
        unsure[{intent.wanted, cause, act}].append(intent.name);
        named.append(intent.name);
    }
    for (const FlightPtr& flight : ending->stopAlls)
        doubts->lose(flight->doubt, ending->spanMs);
    if (doubts->like(ending->account, DoubtAct::stopAll, QStringLiteral("bots"))) {
        for (const QString& name : std::as_const(ending->running)) {
            if (!named.contains(name))
                unsure[{Toggle::stopping, Cause::stopAll, Toggle::stopping}].append(name);
        }
    }
    QStringList lines;
    for (const auto& [key, names] : unsure) {
        const auto& [wish, cause, act] = key;
        if (cause == Cause::stopAll) {
            lines.append(endingLine(detail::namesOf(names), wish,
                                    QStringLiteral("Stop All Bots was not answered before the session ended")));
            continue;
        }
        const bool one = names.size() == 1;
        QString what = (one ? QStringLiteral("its ") : QStringLiteral("their ")) +
                       (act == Toggle::starting ? QStringLiteral("start") : QStringLiteral("stop")) +
                       (one ? QStringLiteral(" was") : QStringLiteral("s were"));
        switch (cause) {
        case Cause::notAnswered:
            what += QStringLiteral(" not answered before the session ended");
            break;
        case Cause::refused:
            what += QStringLiteral(" refused");
            break;
        default:
            what += QStringLiteral(" not sent before the session ended");
            break;
        }
        lines.append(endingLine(detail::namesOf(names), wish, what));
    }
    if (!self)
        co_return;
    if (!lines.isEmpty())
        Q_EMIT self->told(lines.join(QLatin1Char(' ')));
    if (--self->m_closing == 0)
        Q_EMIT self->closed();
}

} // namespace velmo

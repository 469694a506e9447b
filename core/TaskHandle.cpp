#include "core/TaskHandle.h"

#include <QCoroTimer>
#include <QNetworkReply>
#include <QPointer>
#include <QTimer>

#include <coroutine>

namespace velmo {

void CancelToken::cancel()
{
    if (m_cancelled)
        return;
    m_cancelled = true;
    Q_EMIT cancelled();
}

void CancelToken::throwIfCancelled() const
{
    if (m_cancelled)
        throw CancellationError();
}

QCoro::Task<void> sleep(CancelTokenPtr token, int ms)
{
    token->throwIfCancelled();
    QTimer timer;
    timer.setSingleShot(true);
    // The queued connection delivers a cancel on the next event-loop turn;
    // stopping and restarting at zero lets the one await below end either way.
    QObject::connect(token.get(), &CancelToken::cancelled, &timer, [&timer] { timer.start(0); },
                     Qt::QueuedConnection);
    timer.start(std::max(ms, 0));
    // The timer's own awaiter: awaiting the timeout signal itself would bind
    // a reference to its private, null tag argument.
    co_await timer;
    token->throwIfCancelled();
}

namespace {

// Resumes its coroutine once the reply finishes or is deleted unfinished (its
// network manager went away with it), whichever comes first, once.
class ReplyEnd {
public:
    explicit ReplyEnd(QNetworkReply* reply) : m_reply(reply) {}
    // Copied (by the task's await machinery) before it suspends, when it has
    // no connections yet; the copy that suspends owns them.
    ~ReplyEnd() { disconnectBoth(); }

    bool await_ready() const noexcept { return m_reply->isFinished(); }
    void await_suspend(std::coroutine_handle<> waiter)
    {
        const auto resume = [this, waiter] {
            disconnectBoth();
            waiter.resume();
        };
        m_finished = QObject::connect(m_reply, &QNetworkReply::finished, resume);
        m_destroyed = QObject::connect(m_reply, &QObject::destroyed, resume);
    }
    void await_resume() const noexcept {}

private:
    void disconnectBoth()
    {
        QObject::disconnect(m_finished);
        QObject::disconnect(m_destroyed);
    }

    QNetworkReply* m_reply;
    QMetaObject::Connection m_finished;
    QMetaObject::Connection m_destroyed;
};

} // namespace

QCoro::Task<void> awaitReply(CancelTokenPtr token, QNetworkReply* reply)
{
    if (token->isCancelled()) {
        reply->abort();
        throw CancellationError();
    }
    QObject::connect(token.get(), &CancelToken::cancelled, reply, &QNetworkReply::abort, Qt::QueuedConnection);
    const QPointer<QNetworkReply> watched(reply);
    co_await ReplyEnd(reply);
    // Deleted unfinished: its manager, and so the client that sent it, is gone.
    if (!watched)
        throw CancellationError();
    token->throwIfCancelled();
}

TaskHandle::~TaskHandle() { cancel(); }

void TaskHandle::start(Body body)
{
    cancel();
    m_run = std::make_shared<Run>();
    drive(m_run, std::move(body));
}

void TaskHandle::cancel()
{
    if (!m_run)
        return;
    m_run->token->cancel();
    m_run.reset();
}

bool TaskHandle::isRunning() const { return m_run && m_run->running; }

QCoro::Task<void> TaskHandle::drive(std::shared_ptr<Run> run, Body body)
{
    try {
        co_await body(run->token);
    } catch (const CancellationError&) {
        // The ordinary end of a cancelled loop.
    } catch (...) {
        // A loop reports its own failures; nothing may escape a detached task.
    }
    run->running = false;
}

} // namespace velmo

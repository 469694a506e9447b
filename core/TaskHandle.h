#pragma once
// Long-lived coroutine loops (polling, streams, refresh timers) and the
// awaitables they use. A loop receives a CancelToken; every await point it
// uses (sleep, awaitReply) ends with CancellationError once the token is
// cancelled. Cancellation is delivered on the next turn of the event loop,
// never from inside cancel(), so no coroutine is resumed (and possibly
// destroyed) in the middle of the caller's code.
#include "core/CancellationError.h"

#include <QCoroTask>
#include <QObject>

#include <functional>
#include <memory>

class QNetworkReply;

namespace velmo {

class CancelToken : public QObject {
    Q_OBJECT
public:
    bool isCancelled() const { return m_cancelled; }
    void cancel();
    void throwIfCancelled() const;

Q_SIGNALS:
    void cancelled();

private:
    bool m_cancelled = false;
};

using CancelTokenPtr = std::shared_ptr<CancelToken>;

// Waits `ms` milliseconds; throws CancellationError if the token is or becomes cancelled.
QCoro::Task<void> sleep(CancelTokenPtr token, int ms);

// Waits until `reply` finishes. Cancelling the token aborts the reply and the
// wait throws CancellationError; so does the reply being deleted before it
// finished (its network manager was destroyed, and deletes its replies). The
// reply stays owned by the caller, who must watch it through a QPointer.
QCoro::Task<void> awaitReply(CancelTokenPtr token, QNetworkReply* reply);

// Owns at most one running loop. Starting a loop cancels the one before it;
// destroying the handle cancels the running loop.
class TaskHandle {
public:
    using Body = std::function<QCoro::Task<void>(CancelTokenPtr)>;

    TaskHandle() = default;
    TaskHandle(const TaskHandle&) = delete;
    TaskHandle& operator=(const TaskHandle&) = delete;
    ~TaskHandle();

    void start(Body body);
    void cancel();
    bool isRunning() const;

private:
    struct Run {
        CancelTokenPtr token = std::make_shared<CancelToken>();
        bool running = true;
    };
    static QCoro::Task<void> drive(std::shared_ptr<Run> run, Body body);

    std::shared_ptr<Run> m_run;
};

} // namespace velmo

#pragma once
// An open server-sent event stream, as Transport::lines() returns it.
//
// The reader runs on the reply's signals: every chunk that arrives is split
// into events at once and queued, whether or not anyone is waiting; next()
// takes them in arrival order. Usage:
//
//   auto stream = co_await transport.lines("client/stream", token);
//   while (auto event = co_await stream->next()) { ... }
//
// next() returns no event once the server closed the reply, and throws the
// reading failure (NetworkError, StreamOverflowError) after the events that
// came before it. Cancelling the token, calling cancel() or destroying the
// stream aborts the reply; a pending or later next() throws CancellationError.
#include "core/StreamEvent.h"
#include "core/StreamLineParser.h"
#include "core/TaskHandle.h"

#include <QObject>
#include <QPointer>

#include <QCoroTask>

#include <coroutine>
#include <deque>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>

class QNetworkReply;

namespace velmo {

// A stream that broke the reader's bounds (one line over 1 MiB, or more than
// kMaxQueuedBytes of events not yet taken). Ends the stream like a read failure.
class StreamOverflowError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Resumes one waiting coroutine on the next event-loop turn after notify(),
// however often notify() is called meanwhile (an awaited Qt signal would
// resume it once per emission). One waiter at a time; destroying the Wakeup
// drops a pending resume.
class Wakeup : public QObject {
public:
    void notify();
    auto wait()
    {
        struct Awaiter {
            Wakeup* wakeup;
            bool await_ready() const noexcept { return false; }
            void await_suspend(std::coroutine_handle<> waiter) noexcept { wakeup->m_waiter = waiter; }
            void await_resume() const noexcept {}
        };
        return Awaiter{this};
    }

private:
    std::coroutine_handle<> m_waiter;
    bool m_scheduled = false;
};

class EventStream : public QObject {
    Q_OBJECT
public:
    static constexpr std::size_t kMaxQueuedBytes = std::size_t(8) << 20;

    // Takes over an open reply whose status was accepted. `cancel` may be null.
    EventStream(std::unique_ptr<QNetworkReply> reply, CancelTokenPtr cancel, QObject* parent = nullptr);
    ~EventStream() override;

    // One consumer at a time.
    QCoro::Task<std::optional<StreamEvent>> next();
    void cancel();

    bool isFinished() const { return m_state != State::open; }

private:
    enum class State { open, finished, failed };

    void readAvailable();
    void onFinished();
    void fail(std::exception_ptr error);

    // Also a child of its network manager, which may be destroyed first.
    QPointer<QNetworkReply> m_reply;
    CancelTokenPtr m_cancel;
    StreamLineParser m_parser;
    std::vector<StreamEvent> m_parsed; // scratch for the parser
    std::deque<StreamEvent> m_queue;
    std::size_t m_queuedBytes = 0;
    State m_state = State::open;
    std::exception_ptr m_error;
    Wakeup m_wakeup; // events were queued or the stream ended
};

} // namespace velmo

/*
 * Turns a network reply's body into a queue of server-sent events that one coroutine drains
 * through next(). The reply's readyRead and finished signals drive readAvailable and onFinished,
 * which feed each chunk to the line parser, append the parsed events to m_queue while counting
 * their bytes, and notify the Wakeup. fail() and onFinished take the state out of open, and every
 * later signal handler checks that state first. Wakeup resumes the waiting consumer through a
 * queued call, so the consumer never runs inside a signal handler, and several notifications
 * before it runs fold into one resume.
 */
#include "core/EventStream.h"

#include "core/APIError.h"

#include <QNetworkReply>

namespace velmo {

void Wakeup::notify()
{
    // With no waiter there is nothing to resume. When a resume is already queued, further calls
    // fold into it.
    if (!m_waiter || m_scheduled)
        return;
    m_scheduled = true;
    // The resume is queued with this as its context object, so it runs after the current handler
    // returns, and Qt discards it if the Wakeup is destroyed first.
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Cleared before resuming, so a notify() from the resumed code can queue a new resume.
            m_scheduled = false;
            // The handle is taken out before resume(), so the resumed coroutine can call wait()
            // again and register itself anew.
            if (const std::coroutine_handle<> waiter = std::exchange(m_waiter, {}))
                waiter.resume();
        },
        Qt::QueuedConnection);
}

// From here on the reply lives through Qt: it is deleted with deleteLater in the destructor, or by
// its manager, which the QPointer notices.
EventStream::EventStream(std::unique_ptr<QNetworkReply> reply, CancelTokenPtr cancel, QObject* parent)
    : QObject(parent)
    , m_reply(reply.release())
    , m_cancel(std::move(cancel))
{
    connect(m_reply, &QNetworkReply::readyRead, this, &EventStream::readAvailable);
    connect(m_reply, &QNetworkReply::finished, this, &EventStream::onFinished);
    // Its manager went away (the session ended): the stream ends as a cut connection.
    connect(m_reply, &QObject::destroyed, this, [this] {
        if (m_state == State::open)
            fail(std::make_exception_ptr(
                NetworkError(QNetworkReply::OperationCanceledError, QStringLiteral("The connection closed."))));
    });
    if (m_cancel) {
        // Queued, as everywhere: the cancel lands on the next event-loop turn.
        connect(m_cancel.get(), &CancelToken::cancelled, this, &EventStream::cancel, Qt::QueuedConnection);
        if (m_cancel->isCancelled())
            fail(std::make_exception_ptr(CancellationError()));
    }
    // Data may already be buffered, or the reply finished, before these connections existed, and
    // no signal would come for it. The catch-up is skipped when a cancelled token has already
    // failed the stream.
    if (m_state == State::open) {
        readAvailable();
        if (m_reply->isFinished())
            onFinished();
    }
}

EventStream::~EventStream()
{
    QNetworkReply* reply = m_reply.data();
    if (!reply)
        return;
    // Disconnected first, so the finished signal that abort() may emit never reaches this
    // half-destroyed object.
    reply->disconnect(this);
    if (!reply->isFinished())
        reply->abort();
    // The reply may be the sender of the signal that destroys us.
    reply->deleteLater();
}

QCoro::Task<std::optional<StreamEvent>> EventStream::next()
{
    for (;;) {
        if (!m_queue.empty()) {
            StreamEvent event = std::move(m_queue.front());
            m_queue.pop_front();
            // The byte count follows the queue, so kMaxQueuedBytes measures only events not yet
            // taken.
            m_queuedBytes -= event.event.size() + event.data.size();
            co_return event;
        }
        // End and failure are reported only once the queue is empty, so every event that came
        // before them is delivered first.
        if (m_state == State::finished)
            co_return std::nullopt;
        if (m_state == State::failed)
            std::rethrow_exception(m_error);
        // Wakeup holds a single handle, which is why only one consumer may wait at a time.
        co_await m_wakeup.wait();
    }
}

void EventStream::cancel()
{
    // A stream that already failed keeps its original error.
    if (m_state == State::failed)
        return;
    // Queued events are dropped, so the next call to next() throws CancellationError at once
    // instead of returning them.
    m_queue.clear();
    m_queuedBytes = 0;
    fail(std::make_exception_ptr(CancellationError()));
}

void EventStream::readAvailable()
{
    if (m_state != State::open || !m_reply)
        return;
    // A 64 KiB stack buffer. The loop reads until the reply has nothing more, so one signal drains
    // everything that is buffered.
    char chunk[64 * 1024];
    bool queued = false;
    for (;;) {
        const qint64 n = m_reply->read(chunk, sizeof chunk);
        if (n <= 0)
            break;
        // The scratch vector is reused for every chunk and is cleared so that each pass queues
        // only what this feed produced.
        m_parsed.clear();
        if (!m_parser.feed(std::string_view(chunk, std::size_t(n)), m_parsed))
            return fail(std::make_exception_ptr(StreamOverflowError("An event-stream line is too long.")));
        for (StreamEvent& event : m_parsed) {
            m_queuedBytes += event.event.size() + event.data.size();
            m_queue.push_back(std::move(event));
        }
        queued = queued || !m_parsed.empty();
        // Checked after queuing. Unread events above 8 MiB (8 << 20 bytes) end the stream, even if
        // the consumer would catch up later.
        if (m_queuedBytes > kMaxQueuedBytes)
            return fail(std::make_exception_ptr(StreamOverflowError("Too many unread stream events.")));
    }
    // No wakeup for a chunk that only finished part of a line.
    if (queued)
        m_wakeup.notify();
}

void EventStream::onFinished()
{
    if (m_state != State::open)
        return;
    // Bytes still buffered are read first, so the events before a network error are still queued
    // ahead of it.
    readAvailable();
    // The read can itself fail the stream (overflow), or the reply may already be gone.
    if (m_state != State::open || !m_reply)
        return;
    if (m_reply->error() != QNetworkReply::NoError)
        return fail(std::make_exception_ptr(NetworkError(m_reply->error(), m_reply->errorString())));
    m_parsed.clear();
    // finish() flushes what the parser still holds from the last, unterminated event.
    m_parser.finish(m_parsed);
    for (StreamEvent& event : m_parsed) {
        m_queuedBytes += event.event.size() + event.data.size();
        m_queue.push_back(std::move(event));
    }
    m_state = State::finished;
    m_wakeup.notify();
}

void EventStream::fail(std::exception_ptr error)
{
    // The state is set before abort(). The finished signal that abort() may emit then finds the
    // stream no longer open, and onFinished returns at once.
    m_state = State::failed;
    m_error = std::move(error);
    if (m_reply && !m_reply->isFinished())
        m_reply->abort();
    m_wakeup.notify();
}

} // namespace velmo

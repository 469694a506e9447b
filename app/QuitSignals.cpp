#include "app/QuitSignals.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace velmo::terminal {

namespace {

int quitPipe[2] = {-1, -1};
// Set by the handler: read by waits that look before the pipe is drained.
volatile std::sig_atomic_t quitSignalled = 0;
constexpr int kSignals[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT};

void onQuitSignal(int)
{
    const int saved = errno;
    quitSignalled = 1;
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(quitPipe[1], &byte, 1);
    errno = saved;
}

} // namespace

QuitSignals::QuitSignals(QObject* parent) : QObject(parent)
{
    if (quitPipe[0] >= 0 || ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, quitPipe) != 0)
        return;
    quitSignalled = 0;
    ::fcntl(quitPipe[1], F_SETFL, ::fcntl(quitPipe[1], F_GETFL) | O_NONBLOCK);
    m_notifier = new QSocketNotifier(quitPipe[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, [this] {
        char drained[16];
        [[maybe_unused]] const ssize_t n = ::read(quitPipe[0], drained, sizeof drained);
        m_handled = true;
        // Every loop, not only the application's, and at every signal: one
        // that came while a dialog asked or the quit waits must not be left
        // to a handler that is not there yet, or no longer. Once the
        // application's loop has returned, this also ends every loop started
        // later, so nothing after a second signal waits.
        QCoreApplication::exit();
    });
    struct sigaction action {};
    action.sa_handler = onQuitSignal;
    sigemptyset(&action.sa_mask);
    // Restarted calls stay blocked only where a wait is bounded: the waits
    // that could last (the folder's lock, a reply) poll the pipe instead.
    action.sa_flags = SA_RESTART;
    for (const int signal : kSignals)
        ::sigaction(signal, &action, nullptr);
}

QuitSignals::~QuitSignals()
{
    if (!m_notifier)
        return;
    for (const int signal : kSignals)
        std::signal(signal, SIG_DFL);
    delete m_notifier;
    m_notifier = nullptr;
    ::close(quitPipe[0]);
    ::close(quitPipe[1]);
    quitPipe[0] = quitPipe[1] = -1;
    quitSignalled = 0;
}

bool QuitSignals::received() const { return m_handled || quitSignalled != 0; }

bool QuitSignals::signalled() { return quitSignalled != 0; }

bool QuitSignals::pause(std::chrono::milliseconds wait)
{
    if (quitSignalled)
        return true;
    // The byte is left in the pipe: the next event loop still ends on it.
    pollfd quit{quitPipe[0], POLLIN, 0};
    const int n = ::poll(quitPipe[0] >= 0 ? &quit : nullptr, quitPipe[0] >= 0 ? 1 : 0, int(wait.count()));
    return quitSignalled != 0 || (n > 0 && (quit.revents & POLLIN));
}

} // namespace velmo::terminal

#pragma once
// Holds every open of a file in one folder until a step of the test's has
// run, through fanotify's permission events: whatever the step does lands
// after a program's look at the folder and before it uses the file it
// opens, every time, with no clock involved. Needs CAP_SYS_ADMIN (the tests
// run as root); active() says whether the hold is in place.
//
// The step runs on a thread of this guard's and must open nothing in the
// folder itself: that open would wait on the step.
#include <QFile>
#include <QString>

#include <functional>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/fanotify.h>
#include <unistd.h>

namespace velmo::test {

class OpenPause {
public:
    using Step = std::function<void(const QString& opened)>;

    OpenPause(const QString& folder, Step step) : m_step(std::move(step))
    {
        m_fanotify = ::fanotify_init(FAN_CLASS_CONTENT | FAN_CLOEXEC, O_RDONLY | O_LARGEFILE);
        m_stop = ::eventfd(0, EFD_CLOEXEC);
        if (m_fanotify < 0 || m_stop < 0
            || ::fanotify_mark(m_fanotify, FAN_MARK_ADD, FAN_OPEN_PERM | FAN_EVENT_ON_CHILD, AT_FDCWD,
                               QFile::encodeName(folder).constData())
                != 0)
            return;
        m_active = true;
        m_thread = std::thread([this] { run(); });
    }
    ~OpenPause()
    {
        if (m_thread.joinable()) {
            const std::uint64_t one = 1;
            (void)::write(m_stop, &one, sizeof one);
            m_thread.join();
        }
        // Closing lets any open still held through.
        for (const int fd : {m_fanotify, m_stop}) {
            if (fd >= 0)
                ::close(fd);
        }
    }
    OpenPause(const OpenPause&) = delete;
    OpenPause& operator=(const OpenPause&) = delete;

    bool active() const { return m_active; }

private:
    void run()
    {
        alignas(fanotify_event_metadata) char buffer[4096];
        for (;;) {
            pollfd fds[2] = {{m_fanotify, POLLIN, 0}, {m_stop, POLLIN, 0}};
            if (::poll(fds, 2, -1) < 0)
                continue;
            if (fds[1].revents)
                return;
            ssize_t n = ::read(m_fanotify, buffer, sizeof buffer);
            auto* event = reinterpret_cast<fanotify_event_metadata*>(buffer);
            for (; FAN_EVENT_OK(event, n); event = FAN_EVENT_NEXT(event, n)) {
                if (event->fd < 0)
                    continue;
                char target[4096];
                const std::string link = "/proc/self/fd/" + std::to_string(event->fd);
                const ssize_t length = ::readlink(link.c_str(), target, sizeof target - 1);
                m_step(QFile::decodeName(QByteArray(target, length > 0 ? int(length) : 0)));
                const fanotify_response allow{event->fd, FAN_ALLOW};
                (void)::write(m_fanotify, &allow, sizeof allow);
                ::close(event->fd);
            }
        }
    }

    Step m_step;
    int m_fanotify = -1;
    int m_stop = -1;
    bool m_active = false;
    std::thread m_thread;
};

} // namespace velmo::test

#pragma once
// Work done by a user other than the superuser: tests run as root, to whom
// every file opens and who may give any file away. `asNobody` runs `work`
// in a child process that first becomes the user nobody (when this process
// may: otherwise it stays this user) and gives back what `work` returned,
// or nothing when the child did not end well.
#include <cerrno>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>

#include <grp.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace velmo::test {

inline constexpr uid_t kNobody = 65534;

inline std::optional<std::string> asNobody(const std::function<std::string()>& work)
{
    int pipeFds[2];
    if (::pipe(pipeFds) != 0)
        return std::nullopt;
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child < 0)
        return std::nullopt;
    if (child == 0) {
        ::close(pipeFds[0]);
        if (::geteuid() == 0
            && (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0 || ::setuid(0) == 0))
            ::_exit(2);
        const std::string said = work();
        std::size_t written = 0;
        while (written < said.size()) {
            const ssize_t n = ::write(pipeFds[1], said.data() + written, said.size() - written);
            if (n <= 0)
                ::_exit(3);
            written += std::size_t(n);
        }
        ::_exit(0);
    }
    ::close(pipeFds[1]);
    std::string said;
    char chunk[4096];
    for (ssize_t n; (n = ::read(pipeFds[0], chunk, sizeof chunk)) != 0;) {
        if (n > 0)
            said.append(chunk, std::size_t(n));
        else if (errno != EINTR)
            break;
    }
    ::close(pipeFds[0]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return std::nullopt;
    return said;
}

} // namespace velmo::test

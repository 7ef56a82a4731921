#pragma once

// Running a test step in a child process: a child can drop to an unprivileged user (root ignores
// permission bits), get a mount namespace of its own, and be killed by an alarm when a fifo
// would block it.
#include <functional>
#include <grp.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace ombrel::test {

struct ChildOutcome {
    bool finished = false; // exited normally, not killed
    std::string report;    // what the body returned
};

constexpr uid_t kNobody = 65534;

inline ChildOutcome inChild(const std::function<std::string()>& body, int timeoutSeconds = 60) {
    int fds[2];
    if (::pipe(fds) != 0)
        return {};
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        ::alarm(static_cast<unsigned>(timeoutSeconds));
        std::string report;
        try {
            report = body();
        } catch (const std::exception& error) {
            report = std::string("uncaught: ") + error.what();
        }
        for (std::size_t done = 0; done < report.size();) {
            const ssize_t n = ::write(fds[1], report.data() + done, report.size() - done);
            if (n <= 0)
                break;
            done += static_cast<std::size_t>(n);
        }
        ::_exit(0);
    }
    ::close(fds[1]);
    ChildOutcome outcome;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
        if (n <= 0)
            break;
        outcome.report.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    outcome.finished = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return outcome;
}

inline bool becomeNobody() {
    return ::setgroups(0, nullptr) == 0 && ::setresgid(kNobody, kNobody, kNobody) == 0 &&
           ::setresuid(kNobody, kNobody, kNobody) == 0;
}

// Whether this machine lets a child become nobody (containers may forbid it).
inline bool canBecomeNobody() {
    static const bool can =
        inChild([] {
            return std::string(becomeNobody() && ::geteuid() == kNobody ? "yes" : "no");
        }).report == "yes";
    return can;
}

} // namespace ombrel::test

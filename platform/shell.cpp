/*
 * Opens a platform path or web address by starting an opener program, found on PATH, with one
 * argument, and reports the result through the optional outcome callback. A start failure is
 * reported at once on the caller's thread. Otherwise a detached thread reaps the child and turns
 * its wait status into a message through failureOfExit, which is empty on exit status 0.
 */
#include "platform/shell.h"

#include <cerrno>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>

extern char** environ;

namespace ombrel {

XdgShell::XdgShell(DriveMap drives, std::string program)
    : drives_(std::move(drives)), program_(std::move(program)) {}

// Only a target with a drive root that the drive map can turn into a host path is rewritten; a web
// address, or a path on an unmapped drive, goes through as written.
std::string XdgShell::argumentFor(const std::string& target) const {
    if (!driveRootOf(target).empty())
        if (auto host = drives_.toHost(target))
            return *host;
    return target;
}

void XdgShell::open(const std::string& target, OpenOutcome outcome) {
    const pid_t child = spawnWithArgument(program_, argumentFor(target));
    if (child <= 0) {
        if (outcome)
            outcome(program_ + " could not be started (is it installed?)");
        return;
    }
    // Waited for in the background: the opener may run as long as the viewer does.
    std::thread([child, program = program_, outcome = std::move(outcome)] {
        int status = 0;
        // Retried only when a signal interrupts the wait, so the child is reaped once it ends.
        while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
        if (outcome)
            outcome(failureOfExit(program, status));
    }).detach();
}

std::string failureOfExit(const std::string& program, int waitStatus) {
    if (WIFEXITED(waitStatus) && WEXITSTATUS(waitStatus) == 0)
        return {};
    if (WIFEXITED(waitStatus))
        return program + " failed with exit status " + std::to_string(WEXITSTATUS(waitStatus));
    if (WIFSIGNALED(waitStatus))
        return program + " was ended by signal " + std::to_string(WTERMSIG(waitStatus));
    return program + " failed";
}

pid_t spawnWithArgument(const std::string& program, const std::string& argument) {
    std::string programCopy = program;
    std::string argumentCopy = argument;
    char* argv[] = {programCopy.data(), argumentCopy.data(), nullptr};
    pid_t child = -1;
    if (::posix_spawnp(&child, program.c_str(), nullptr, nullptr, argv, environ) != 0)
        return -1;
    return child;
}

} // namespace ombrel

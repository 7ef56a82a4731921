#include "platform/shell.h"

#include <spawn.h>
#include <sys/wait.h>
#include <thread>

extern char** environ;

namespace ombrel {

XdgShell::XdgShell(DriveMap drives, std::string program)
    : drives_(std::move(drives)), program_(std::move(program)) {}

std::string XdgShell::argumentFor(const std::string& target) const {
    if (!driveRootOf(target).empty())
        if (auto host = drives_.toHost(target))
            return *host;
    return target;
}

void XdgShell::open(const std::string& target) {
    const pid_t child = spawnWithArgument(program_, argumentFor(target));
    if (child > 0) {
        // Reaped in the background: the opener may run as long as the viewer does.
        std::thread([child] { ::waitpid(child, nullptr, 0); }).detach();
    }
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

#pragma once

// Runs the real ombrel-album, off a terminal and on a pseudo-terminal.
#include "test_support.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <pty.h>
#include <regex>
#include <string>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace ombrel::test {

struct Result {
    int status = -1;
    std::string output; // stdout and stderr together
};

// Runs the real command with a config folder of its own, so that drives come from the test.
inline Result runAlbum(const test::TempDir& config, const std::string& arguments) {
    const std::string command =
        "XDG_CONFIG_HOME='" + config.path() + "' '" OMBREL_ALBUM_EXE "' " + arguments + " 2>&1";
    Result result;
    FILE* pipe = ::popen(command.c_str(), "r");
    std::array<char, 4096> buffer{};
    while (std::size_t n = std::fread(buffer.data(), 1, buffer.size(), pipe))
        result.output.append(buffer.data(), n);
    const int status = ::pclose(pipe);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

// The output with the time the closing summary gives, which no two runs share, as "T s".
inline std::string timeless(const std::string& output) {
    static const std::regex seconds("copied, [0-9]+\\.[0-9] s, ");
    return std::regex_replace(output, seconds, "copied, T s, ");
}

struct TerminalResult {
    int status = -1;
    std::string terminal; // what stderr showed; the terminal turns "\n" into "\r\n"
    std::string output;   // stdout, kept off the terminal
};

// Runs the command with stderr on a pseudo-terminal and stdout into a file.
// `columns`: the terminal's width, 0 for the pseudo-terminal's default.
// In a forked child: becomes the CLI with `arguments`, its settings under `config`.
[[noreturn]] inline void execAlbum(const test::TempDir& config,
                                   const std::vector<std::string>& arguments) {
    ::setenv("XDG_CONFIG_HOME", config.path().c_str(), 1);
    std::vector<char*> argv = {const_cast<char*>(OMBREL_ALBUM_EXE)};
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    ::execv(OMBREL_ALBUM_EXE, argv.data());
    ::_exit(127);
}

inline TerminalResult runOnTerminal(const test::TempDir& config,
                                    const std::vector<std::string>& arguments, int columns = 0) {
    const std::string stdoutPath = config / "stdout";
    int master = -1;
    struct winsize size {};
    size.ws_row = 24;
    size.ws_col = static_cast<unsigned short>(columns);
    const pid_t child = ::forkpty(&master, nullptr, nullptr, columns > 0 ? &size : nullptr);
    if (child == 0) {
        const int out = ::open(stdoutPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(out, STDOUT_FILENO);
        execAlbum(config, arguments);
    }
    TerminalResult result;
    std::array<char, 4096> buffer{};
    for (;;) {
        const ssize_t n = ::read(master, buffer.data(), buffer.size());
        if (n > 0)
            result.terminal.append(buffer.data(), static_cast<std::size_t>(n));
        else if (n < 0 && errno == EINTR)
            continue;
        else
            break; // EIO once the child has closed the terminal
    }
    ::close(master);
    int status = 0;
    ::waitpid(child, &status, 0);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.output = test::readHostFile(stdoutPath);
    return result;
}

} // namespace ombrel::test

#pragma once

#include "platform/paths.h"

#include <functional>
#include <string>
#include <sys/types.h>

namespace ombrel {

// Why a request to open something failed, in words for the user; empty when it worked.
using OpenOutcome = std::function<void(const std::string& failure)>;

// The desktop shell's "open": a file in its default application, a web address in the browser.
class Shell {
public:
    virtual ~Shell() = default;
    // A platform path ("D:\Photos\a.jpg") or a web address. `outcome`, when given, is told once
    // the desktop has answered, maybe later and on another thread: the caller never waits.
    virtual void open(const std::string& target, OpenOutcome outcome = {}) = 0;
};

// Hands the target to xdg-open: a platform path as its host path, anything else unchanged.
class XdgShell : public Shell {
public:
    explicit XdgShell(DriveMap drives, std::string program = "xdg-open");
    void open(const std::string& target, OpenOutcome outcome = {}) override;

    // The argument xdg-open receives for a target.
    std::string argumentFor(const std::string& target) const;

private:
    DriveMap drives_;
    std::string program_;
};

// Starts `program` found on PATH with `argument` as its single argument, without a shell in
// between; returns the child's id, or -1 when it could not be started. The caller reaps it.
pid_t spawnWithArgument(const std::string& program, const std::string& argument);

// What went wrong, from a wait status of `program`; empty when it exited with status 0.
std::string failureOfExit(const std::string& program, int waitStatus);

} // namespace ombrel

#pragma once

#include "platform/paths.h"

#include <string>
#include <sys/types.h>

namespace ombrel {

// The desktop shell's "open": a file in its default application, a web address in the browser.
// The outcome is never examined, so open() reports nothing.
class Shell {
public:
    virtual ~Shell() = default;
    // A platform path ("D:\Photos\a.jpg") or a web address.
    virtual void open(const std::string& target) = 0;
};

// Hands the target to xdg-open: a platform path as its host path, anything else unchanged.
class XdgShell : public Shell {
public:
    explicit XdgShell(DriveMap drives, std::string program = "xdg-open");
    void open(const std::string& target) override;

    // The argument xdg-open receives for a target.
    std::string argumentFor(const std::string& target) const;

private:
    DriveMap drives_;
    std::string program_;
};

// Starts `program` found on PATH with `argument` as its single argument, without a shell in
// between; returns the child's id, or -1 when it could not be started. The caller reaps it.
pid_t spawnWithArgument(const std::string& program, const std::string& argument);

} // namespace ombrel

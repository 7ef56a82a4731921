#pragma once

#include <string>

namespace ombrel {

class HostFiles;
class TForm1;

// For the desktop tests, which wait for each page before the next key: from now on every page
// change of the window adds a line "page N" to the file at `hostPath`. The file is written whole
// through `files` each time, so a reader sees the lines so far and never half of one.
void tracePageChanges(TForm1& form, HostFiles& files, const std::string& hostPath);

} // namespace ombrel

/*
 * Logs each page change of the window to a host file.
 */
#include "wizard/page_trace.h"

#include "platform/host_files.h"
#include "wizard/main_window.h"

#include <memory>

namespace ombrel {

void tracePageChanges(TForm1& form, HostFiles& files, const std::string& hostPath) {
    // Shared so each call of the handler appends to the same text, which outlives this function.
    auto lines = std::make_shared<std::string>();
    QObject::connect(form.PageControl1, &PageControl::pageChanged, &form,
                     [&files, hostPath, lines](int index) {
                         *lines += "page " + std::to_string(index) + "\n";
                         files.replaceHostFile(hostPath, *lines);
                     });
}

} // namespace ombrel

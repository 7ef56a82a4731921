#include "cli/messages.h"

#include "platform/errors.h"
#include "platform/file_system.h"

#include <cstdio>

namespace ombrel::cli {

std::string hostPathOr(const std::string& platformPath, const FileSystem& fileSystem) {
    const std::string host = fileSystem.hostPath(platformPath);
    return host.empty() ? platformPath : host;
}

std::string runErrorText(const std::exception& error, const std::string& picturePath,
                         const FileSystem& fileSystem) {
    std::string message = error.what();
    if (const auto* platformError = dynamic_cast<const EPlatformError*>(&error))
        message = platformError->messageWith(hostPathOr(platformError->path(), fileSystem));
    std::string text = errorBoxText(message);
    if (!picturePath.empty())
        text = hostPathOr(picturePath, fileSystem) + ": " + text;
    return text;
}

std::string summaryText(const RunStatistics& statistics, double seconds) {
    const auto count = [](int n, const char* one, const char* many) {
        return std::to_string(n) + " " + (n == 1 ? one : many);
    };
    char figures[64];
    std::snprintf(figures, sizeof figures, "%.1f MB copied, %.1f s",
                  static_cast<double>(statistics.bytesCopied) / 1e6, seconds);
    return count(statistics.pictures, "picture", "pictures") + ", " +
           count(statistics.thumbnails, "thumbnail", "thumbnails") + ", " + figures + ", " +
           std::to_string(statistics.reused) + " of " +
           count(statistics.outputs, "output", "outputs") + " reused";
}

} // namespace ombrel::cli

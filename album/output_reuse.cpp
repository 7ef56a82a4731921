#include "album/output_reuse.h"

#include "platform/file_system.h"

namespace ombrel {

OutputReuse::OutputReuse(const std::string& albumFolder, FileSystem& fileSystem,
                         const std::string& recordFolder, bool ignoreRecord)
    : fileSystem_(fileSystem) {
    const std::string album = fileSystem.hostPath(albumFolder);
    if (recordFolder.empty() || album.empty())
        return;
    record_.emplace(recordFolder, album);
    if (!ignoreRecord)
        record_->load();
}

const OutputRecord* OutputReuse::reusable(const PlannedOutput& output) {
    if (!record_)
        return nullptr;
    const std::string host = fileSystem_.hostPath(output.path);
    const OutputRecord* earlier = record_->earlier(host);
    if (!earlier || earlier->shape != output.shape ||
        fileSystem_.identityOf(output.source, true) != earlier->source ||
        (earlier->output && fileSystem_.identityOf(output.path, false) != earlier->output))
        return nullptr;
    record_->put(host, *earlier);
    return earlier;
}

void OutputReuse::made(const PlannedOutput& output, const std::optional<FileIdentity>& source) {
    if (!record_)
        return;
    const std::optional<FileIdentity> written = fileSystem_.identityOf(output.path, false);
    if (source && written)
        record_->put(fileSystem_.hostPath(output.path), {output.shape, *source, written});
    else
        record_->forget(fileSystem_.hostPath(output.path));
}

void OutputReuse::madeNothing(const PlannedOutput& output,
                              const std::optional<FileIdentity>& source) {
    if (record_ && source)
        record_->put(fileSystem_.hostPath(output.path), {output.shape, *source, std::nullopt});
}

void OutputReuse::failed(const std::string& path) {
    if (record_)
        record_->forget(fileSystem_.hostPath(path));
}

void OutputReuse::save(bool complete) {
    if (!record_)
        return;
    if (!complete)
        record_->keepUnreached();
    record_->save();
}

} // namespace ombrel

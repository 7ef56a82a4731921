#pragma once

#include "album/run_record.h"

#include <functional>
#include <string>
#include <vector>

namespace ombrel {

class FileSystem;

// Whether the file at the host path is still exactly what the record says a run wrote there: the
// same identity, or, where only its change time moved (a hard link made to it does that), the
// same contents as written.
bool stillAsWritten(FileSystem& fileSystem, const std::string& hostPath,
                    const OutputRecord& record);

// The files earlier runs wrote, as `record` holds them, that are still exactly as written and
// for which `keep` is false: what no longer belongs to the album. Host paths, sorted.
std::vector<std::string> staleOutputs(FileSystem& fileSystem, const RunRecord& record,
                                      const std::function<bool(const std::string&)>& keep);

// The temporary files (isTemporaryName) a killed run left in the folders that hold these host
// paths. Host paths, sorted.
std::vector<std::string> leftTemporaries(FileSystem& fileSystem,
                                         const std::vector<std::string>& outputHostPaths);

// The folders strictly below the host folder `albumHost` that hold nothing once `removed` (host
// paths of files) are gone, and that `mayRemove` gives up: what the run made and no longer
// needs. Host paths, deepest first, so each can be removed in turn.
std::vector<std::string> emptiedFolders(FileSystem& fileSystem, const std::string& albumHost,
                                        const std::vector<std::string>& removed,
                                        const std::function<bool(const std::string&)>& mayRemove);

} // namespace ombrel

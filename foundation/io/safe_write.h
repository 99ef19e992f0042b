// Replacing a file without ever leaving it half written: the new bytes go to a temporary beside
// the target, which is renamed over the target only once it is complete.
#pragma once

#include <functional>
#include <string>

#include "foundation/io/object_stream_file.h"

namespace orvel::io {

// The temporary "<native path>.<pid>.tmp" is filled by `write`, then renamed over the target.
// Temporaries of the target that writers killed before their rename left are removed first.
// When `write` throws or the rename fails, the temporary is removed, the target keeps its old
// bytes and a `Failure` is raised (the writer's own exception passes unchanged). The folders of
// the target are created when missing.
void replace_file(const std::string& path, const std::function<void(const std::string& temporary)>& write);

// replace_file with an object stream on the temporary (header written, bad and fail raising);
// the stream is flushed and closed before the rename.
void replace_object_file(const std::string& path, const std::function<void(OStream& stream)>& body);

// Called with the target's path after the temporary is complete and before the rename (tests
// stop the process there). Returns the previous hook; null clears it.
using ReplaceFileHook = void (*)(const char* path);
ReplaceFileHook set_replace_file_hook(ReplaceFileHook hook);

}  // namespace orvel::io

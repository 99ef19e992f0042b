/*
 * Runs a writer on a temporary path and then renames the result over the target. Control passes
 * from folder creation and the removal of old temporaries through the writer and the hook to the
 * rename. The object-stream form wraps its body in a lambda for the same routine, so its failures
 * take the same cleanup path. The hook is one process-wide pointer.
 */
#include "foundation/io/safe_write.h"

#include "foundation/io/folder_utils.h"
#include "platform/files.h"
#include "platform/temporary_files.h"

namespace orvel::io {

namespace {

ReplaceFileHook g_hook = nullptr;

}  // namespace

ReplaceFileHook set_replace_file_hook(ReplaceFileHook hook)
{
    ReplaceFileHook previous = g_hook;
    g_hook = hook;
    return previous;
}

void replace_file(const std::string& path, const std::function<void(const std::string& temporary)>& write)
{
    const std::string target = platform::native_path(path.c_str());
    const std::string temporary = platform::temporary_path(target);
    if (!create_folders(target)) throw Failure(("Cannot create the folders of '" + path + "'").c_str());
    platform::remove_stale_temporaries(target);
    try {
        write(temporary);
        // Inside the try block, so a hook that throws also gets the temporary removed.
        if (g_hook) g_hook(path.c_str());
    } catch (...) {
        platform::remove_file(temporary.c_str());
        throw;
    }
    if (!platform::rename_file(temporary.c_str(), target.c_str())) {
        platform::remove_file(temporary.c_str());
        throw Failure(("Cannot replace '" + path + "'").c_str());
    }
}

void replace_object_file(const std::string& path, const std::function<void(OStream& stream)>& body)
{
    replace_file(path, [&](const std::string& temporary) {
        OFStream stream;
        stream.open(temporary.c_str());
        body(stream);
        // Nothing may be left buffered: a failed flush or close means the bytes are not there.
        if (stream.file_buffer().pubsync() != 0 || !stream.file_buffer().close()) {
            throw Failure(("Cannot write '" + temporary + "'").c_str());
        }
        stream.reset();
    });
}

}  // namespace orvel::io

/*
 * Carries a save file from open to close on top of a heap image. Opening registers the record in
 * g_open; save_close and save_files_abandon take it out again and free it. The first error stays
 * in the record, and the close decides by it whether the temporary file is renamed or removed.
 */
#include "vyn/runtime/persistence/save_file.h"

#include "platform/temporary_files.h"
#include "vyn/runtime/persistence/task_persistence.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unordered_set>

namespace vyn::persistence {

namespace {

// Every save file open in this process: a script may end or fail without closing one.
std::unordered_set<SaveFile*> g_open;

}  // namespace

/*
==================
save_open

A written save goes to "<path>.<pid>.tmp" first, so that a run that fails or never closes the
file leaves the earlier save as it was.
==================
*/
SaveFile* save_open(const char* path, const char* mode, int32_t* error)
{
    int32_t dummy = 0;
    if (!error) error = &dummy;
    *error = 0;
    if (!path || !*path || !mode || !std::strchr(mode, 'b') || !std::strchr(mode, 's') ||
        (mode[0] != 'w' && mode[0] != 'r')) {
        *error = SAVE_ERR_OPEN;
        return nullptr;
    }
    auto* file = new SaveFile;
    file->path = path;
    if (mode[0] == 'w') {
        file->mode = SAVE_WRITE;
        file->temporary = orvel::platform::temporary_path(file->path);
        orvel::platform::remove_stale_temporaries(file->path);
        std::remove(file->temporary.c_str());
        file->image = heap_open(file->temporary.c_str(), HEAP_CREATE | HEAP_OPEN_WRITE, 0);
    } else {
        file->mode = SAVE_READ;
        file->image = heap_open(path, HEAP_OPEN_READ, 0);
    }
    if (!file->image) {
        if (!file->temporary.empty()) std::remove(file->temporary.c_str());
        delete file;
        *error = SAVE_ERR_OPEN;
        return nullptr;
    }
    g_open.insert(file);
    return file;
}

int32_t save_close(SaveFile* file)
{
    if (!file) return SAVE_ERR_OPEN;
    g_open.erase(file);
    if (file->mode & SAVE_WRITE) {
        // Ending the protocol rewrites the root and may itself set the error, so the error is
        // tested only afterwards. The flush then appends the task records and stores their offset
        // in the root.
        sys_save_end(file);
        if (!file->error) save_records_flush(file);
    } else {
        sys_load_end(file);
    }
    int32_t result = file->error;
    // Closed before the rename, so that a failing close still keeps the earlier save. An error met
    // before wins over this one.
    if (heap_close(file->image) < 0 && !result) result = SAVE_ERR_WRITE;
    if (file->mode & SAVE_WRITE) {
        if (!result && std::rename(file->temporary.c_str(), file->path.c_str()) != 0) result = SAVE_ERR_WRITE;
        if (result) std::remove(file->temporary.c_str());
    }
    delete file;
    return result;
}

void save_discard(SaveFile* file)
{
    if (!file || !(file->mode & SAVE_WRITE)) return;
    // With an error set, a later save_close skips both flush and rename. The record and its image
    // stay open until then.
    if (!file->error) file->error = SAVE_ERR_WRITE;
    std::remove(file->temporary.c_str());
}

void save_files_abandon()
{
    std::unordered_set<SaveFile*> open;
    open.swap(g_open);
    for (SaveFile* file : open) {
        save_discard(file);
        heap_close(file->image);
        delete file;
    }
}

}  // namespace vyn::persistence

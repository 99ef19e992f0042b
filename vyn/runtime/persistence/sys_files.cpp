// SYS script files: opened "wbs" or "rbs" they are save files of this layer, and the task words
// ("<<" and ">>" of a task) write and read their tasks.
#include "vyn/runtime/persistence/sys_files.h"

#include "vyn/runtime/persistence/task_persistence.h"
#include "vyn/runtime/runtime_errors.h"
#include "vyn/runtime/script_files.h"

#include <cstdio>

namespace vyn::persistence {

namespace {

uint32_t cell_(const void* p) { return uint32_t(reinterpret_cast<uintptr_t>(p)); }

SaveFile* save_of_(uint32_t file)
{
    ScriptFile* f = file_object(file);
    return f && f->h && (f->mode & FILE_LAYER) ? reinterpret_cast<SaveFile*>(uintptr_t(f->h)) : nullptr;
}

uint32_t open_(const char* name, uint32_t mode, int32_t* error)
{
    return cell_(save_open(name, mode & FILE_WRITING ? "wbs" : "rbs", error));
}

int32_t close_(uint32_t handle) { return save_close(reinterpret_cast<SaveFile*>(uintptr_t(handle))); }

// The file's error state takes the first error; a refusal with a message is reported through the
// runtime's error path (after every object of this frame is gone: the report may unwind).
void note_(uint32_t file, int32_t result)
{
    if (!result) return;
    if (ScriptFile* f = file_object(file); f && !f->err_no) f->err_no = result;
    static char message[1024];
    std::snprintf(message, sizeof message, "%s", persistence_message());
    if (*message) vyn_error("%s", message);
}

void save_begin_(uint32_t file)
{
    if (SaveFile* s = save_of_(file)) note_(file, sys_save_beg(s));
}
void save_end_(uint32_t file)
{
    if (SaveFile* s = save_of_(file)) note_(file, sys_save_end(s));
}
void load_begin_(uint32_t file)
{
    if (SaveFile* s = save_of_(file)) note_(file, sys_load_beg(s));
}
void load_end_(uint32_t file)
{
    if (SaveFile* s = save_of_(file)) note_(file, sys_load_end(s));
}

void save_task_(uint32_t file, uint32_t task)
{
    SaveFile* s = save_of_(file);
    note_(file, s ? save_task_word(s, reinterpret_cast<Task*>(uintptr_t(task))) : int32_t(ERR_OUTPUT_NULL));
}

void load_task_(uint32_t file, uint32_t variable)
{
    SaveFile* s = save_of_(file);
    note_(file, s ? load_task_word(s, reinterpret_cast<Task**>(uintptr_t(variable))) : int32_t(ERR_INPUT_NULL));
}

}  // namespace

void sys_files_install(bool on)
{
    file_persistence() = on ? FilePersistence{&save_begin_, &save_end_, &load_begin_, &load_end_,
                                              &save_task_, &load_task_, &open_, &close_}
                            : FilePersistence{};
}

}  // namespace vyn::persistence

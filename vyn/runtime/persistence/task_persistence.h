// Task persistence: the save and load protocols of save files, writing and reading tasks (also
// busy ones, with their return-stack images described word by word), and the map from the tasks
// of a save to the tasks loaded for them.
#pragma once

#include "vyn/runtime/machine/task.h"
#include "vyn/runtime/persistence/save_file.h"

#include <cstdint>
#include <string>

namespace vyn::persistence {

// Script exceptions of the protocols.
enum : int32_t { ERR_OUTPUT_NULL = -141, ERR_INPUT_NULL = -142, ERR_READ_NULL = -143, ERR_SAVE = -4 };

int32_t sys_save_beg(SaveFile* file);
int32_t sys_save_end(SaveFile* file);
int32_t sys_load_beg(SaveFile* file);
int32_t sys_load_end(SaveFile* file);
// The root record, with the side store's root after it, written where the image keeps its root.
int32_t save_root_write(SaveFile* file);
// A written file's task records go to the end of the image (header word 9 names the first).
int32_t save_records_flush(SaveFile* file);

// "_vy_BWR_TSK" and "_vy_BRD_TSK": 0, or an error code (the message of a refused task in
// persistence_message()). The load puts the task, or none, into the variable: the task there
// when there is one, else a new task.
int32_t save_task_word(SaveFile* file, Task* task);
int32_t load_task_word(SaveFile* file, Task** variable);
const char* persistence_message();

Task* loaded_task(uint32_t identity);
void  forget_identity(uint32_t key);

// What a save asks of the compiler's records, through services with idle defaults.
struct SaveContext;   // the save in progress: strings go to its side store
struct LoadContext;   // the load in progress
uint32_t    save_string(SaveContext* context, const char* text);   // the side-store offset, 0 on failure
const char* load_string(LoadContext* context, uint32_t offset);    // interned; null when bad
bool        load_same_run(const LoadContext* context);

struct PersistenceServices {
    // Describes the busy task's image (one zeroed entry per word): 0, or a negative code with the
    // message (a function compiled without "#pragma saveable(on)"). None: describe_frames.
    int32_t  (*describe)(const Task* task, const uint32_t* image, uint32_t words, ImageEntry* entries,
                         SaveContext* context, std::string& message);
    // The code address of the function saved by name (and class name, or none), 0 when unknown.
    // None: the function word of the name (its descriptor becomes the task's function).
    uint32_t (*function_code)(const char* name, const char* class_name, uint32_t* word);
    // "TskLoadCb": a non-zero result replaces the value. Idle: none bound.
    uint32_t (*load_callback)(uint32_t value, const char* text, const ImageEntry& entry);
    // Whether the address is a live object of the type in this run. Idle: no.
    bool     (*live_object)(uint32_t address, uint32_t type);
};
void set_persistence_services(const PersistenceServices* services);   // null: the idle ones

// The restored-task map of the task engine, and the reset at shutdown.
void persistence_hooks_install();
void persistence_reset();

}  // namespace vyn::persistence

// The native methods of the script classes Task and TaskStack, and the vocabulary of tasks that
// offers them to scripts with the task flag constants.
#pragma once

#include <cstdint>

#include "vyn/runtime/machine/task.h"
#include "vyn/runtime/word_maker.h"

extern "C" {

// Preparing calls: routine and a script array of argument words (Rest or Array; none for none).
vyn::Task*    vynTask_prep(std::uint32_t routine, std::uint32_t args);
vyn::Task*    vynTask_fnc_new(std::uint32_t type, std::uint32_t routine, std::uint32_t args);
vyn::Task*    vynTask_fnc_set(vyn::Task* task, std::uint32_t routine, std::uint32_t args);
vyn::Task*    vynTask_fnc(std::uint32_t routine, std::uint32_t args);   // the task from the data stack
void          vynTask_to_start(vyn::Task* self, std::uint32_t routine, std::uint32_t args);
void          vynTask_to_start_chk(vyn::Task* self, std::uint32_t routine, std::uint32_t args);

// Task methods (self first).
void          vynTask_abort(vyn::Task* self);
void          vynTask_add_object(vyn::Task* self, std::uint32_t object);
vyn::Task*    vynTask_current(void);
vyn::Task*    vynTask_main(void);
const char*   vynTask_nameof(vyn::Task* self);
void          vynTask_sched_set_prior(vyn::Task* self, std::uint32_t prior);
std::uint32_t vynTask_sched_prior(vyn::Task* self);
void          vynTask_sched_append(vyn::Task* self, std::uint32_t prior);
void          vynTask_sched_ins(vyn::Task* self, std::uint32_t prior);
void          vynTask_sched_del_terminated(void);

// TaskStack methods: a stack is a head/tail pair linked like the task lists.
void          vynTaskStack_push(vyn::TaskList* self, vyn::Task* task);
vyn::Task*    vynTaskStack_pop(vyn::TaskList* self);
void          vynTaskStack_pop_to(vyn::TaskList* self, vyn::TaskList* other);
void          vynTaskStack_pop_to_sched(vyn::TaskList* self);
void          vynTaskStack_pop_to_ready(vyn::TaskList* self);
void          vynTaskStack_pop_to_free(vyn::TaskList* self);
vyn::Task*    vynTaskStack_top(vyn::TaskList* self);
std::uint32_t vynTaskStack_is_empty(vyn::TaskList* self);   // -1 true, 0 false

}  // extern "C"

namespace vyn {

// The vocabulary of tasks: the flag constants (kind 0x20) and the native functions (kind 0x26).
enum : std::uint32_t { VOCABULARY_CONSTANT = 0x20, VOCABULARY_NATIVE = 0x26 };
const WordTableEntry* task_vocabulary();

}  // namespace vyn

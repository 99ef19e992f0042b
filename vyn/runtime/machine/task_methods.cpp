/*
 * Gives scripts access to the task engine through plain C functions that receive task and stack
 * pointers as script words. Functions that take a task pass it through checked_ first, so a word
 * that is no live task raises an error before the engine works on it. The stack functions rely on
 * empty_ and detach_head_, which treat a missing stack like an empty one. The engine's own calls
 * do the linking, preparing and aborting, and task_vocabulary pairs the functions' addresses with
 * their script names.
 */
#include "vyn/runtime/machine/task_methods.h"

#include "vyn/runtime/machine/machine.h"
#include "vyn/runtime/machine/task_engine.h"
#include "vyn/runtime/runtime_errors.h"

using namespace vyn;

namespace {

// A vocabulary entry holds its value in 32 bits, so a function's address is stored as a number and
// must fit in that width.
template <class F> std::uint32_t native_(F* f) { return std::uint32_t(reinterpret_cast<std::uintptr_t>(f)); }

// A task handed in by a script: none stays none; a value that is not a live task is the NULL
// pointer error, and none for the caller.
Task* checked_(Task* task)
{
    // None passes without an error, which is why callers still test the result before they read a
    // field.
    if (!task || vyn_task_operand(std::uint32_t(reinterpret_cast<std::uintptr_t>(task)))) return task;
    vyn_throw_code(ERR_NULL_POINTER);
    return nullptr;
}

// Testing the stack pointer before its head lets callers pass none without a test of their own.
bool empty_(const TaskList* stack) { return !stack || !stack->head; }

// The head of a stack, unlinked; none for no stack or an empty one.
Task* detach_head_(TaskList* stack)
{
    if (empty_(stack)) return nullptr;
    Task* head = stack->head;
    task_unlink(head);
    return head;
}

}  // namespace

extern "C" {

Task* vynTask_prep(std::uint32_t routine, std::uint32_t args) { return task_prep_temporary(0, routine, args); }

Task* vynTask_fnc_new(std::uint32_t type, std::uint32_t routine, std::uint32_t args)
{
    return task_prep_temporary(type, routine, args);
}

Task* vynTask_fnc_set(Task* task, std::uint32_t routine, std::uint32_t args)
{
    task = checked_(task);
    // With no task nothing is prepared and none is returned, so the caller can tell that the call
    // was not set.
    if (task) task_prepare_from_script(task, routine, args, false);
    return task;
}

Task* vynTask_fnc(std::uint32_t routine, std::uint32_t args)
{
    // The popped cell is a raw word; the check inside vynTask_fnc_set is what keeps a wrong one
    // from being used as a task.
    return vynTask_fnc_set(reinterpret_cast<Task*>(std::uintptr_t(pop_cell())), routine, args);
}

void vynTask_to_start(Task* self, std::uint32_t routine, std::uint32_t args) { vynTask_fnc_set(self, routine, args); }

void vynTask_to_start_chk(Task* self, std::uint32_t routine, std::uint32_t args)
{
    self = checked_(self);
    // Differs from vynTask_to_start only in the last argument, true here and false there.
    if (self) task_prepare_from_script(self, routine, args, true);
}

// There is no null test at this level: task_abort is handed whatever checked_ returns, none
// included.
void vynTask_abort(Task* self) { task_abort(checked_(self)); }

void vynTask_add_object(Task* self, std::uint32_t object) { task_add_object(checked_(self), object); }

Task* vynTask_current(void) { return current_task(); }
Task* vynTask_main(void) { return main_task(); }

const char* vynTask_nameof(Task* self) { return task_name(checked_(self)); }

void vynTask_sched_set_prior(Task* self, std::uint32_t prior)
{
    self = checked_(self);
    // Only the low 8 bits of the script's word are kept, so 300 becomes 44.
    if (self) task_set_prior(self, std::uint8_t(prior));
}

std::uint32_t vynTask_sched_prior(Task* self)
{
    self = checked_(self);
    // None reads as 0, the same result as a task whose prior is 0.
    return self ? self->prior : 0;
}

void vynTask_sched_append(Task* self, std::uint32_t prior)
{
    self = checked_(self);
    if (self) task_sched_append(self, std::uint8_t(prior));
}

void vynTask_sched_ins(Task* self, std::uint32_t prior)
{
    self = checked_(self);
    if (self) task_sched_insert(self, std::uint8_t(prior));
}

void vynTask_sched_del_terminated(void)
{
    for (Task* task = sched_list().head; task;) {
        Task* next = task->next;   // aborting moves the task off the list
        // A task without a routine counts as terminated here; the flags are not consulted.
        if (!task->routine) task_abort(task);
        task = next;
    }
}

void vynTaskStack_push(TaskList* self, Task* task)
{
    task = checked_(task);
    // Pushing links at the head, the end that pop and top use, so the last task pushed is the
    // first one out.
    if (self && task) task_push_front(*self, task);
}

Task* vynTaskStack_pop(TaskList* self) { return detach_head_(self); }

void vynTaskStack_pop_to(TaskList* self, TaskList* other)
{
    // Both tests come before the detaching: with no target list the task stays on its stack
    // instead of being unlinked and lost.
    if (!other || empty_(self)) return;
    // The task joins the tail of the other list, so repeated calls keep the popping order: a stack
    // with C above B above A yields C, B, A.
    task_append(*other, detach_head_(self));
}

void vynTaskStack_pop_to_sched(TaskList* self) { vynTaskStack_pop_to(self, &sched_list()); }
void vynTaskStack_pop_to_ready(TaskList* self) { vynTaskStack_pop_to(self, &ready_list()); }
// An empty stack passes none on to task_recycle.
void vynTaskStack_pop_to_free(TaskList* self) { task_recycle(detach_head_(self)); }

// The task stays linked, so a second call returns the same one until the stack changes.
Task* vynTaskStack_top(TaskList* self) { return empty_(self) ? nullptr : self->head; }

std::uint32_t vynTaskStack_is_empty(TaskList* self) { return empty_(self) ? 0xFFFFFFFFu : 0; }

}  // extern "C"

namespace vyn {

const WordTableEntry* task_vocabulary()
{
    // The table is static because callers keep using the returned pointer after the call.
    // Constants carry their value and natives their address, the kind telling which. The entry
    // with a null name marks the end and must stay last. Task::sched_del and Task::abort share one
    // function.
    static const WordTableEntry table[] = {
        {"Task::NONE", 0, VOCABULARY_CONSTANT},
        {"Task::C_SUSPENDED", TASK_C_SUSPENDED, VOCABULARY_CONSTANT},
        {"Task::SUSPENDED", TASK_SUSPENDED, VOCABULARY_CONSTANT},
        {"Task::TERMINATED", TASK_TERMINATED, VOCABULARY_CONSTANT},
        {"Task::TO_START", TASK_TO_START, VOCABULARY_CONSTANT},
        {"Task::TEMP", TASK_TEMP, VOCABULARY_CONSTANT},
        {"Task::LOADED", TASK_LOADED, VOCABULARY_CONSTANT},
        {"Task::SKIPED", TASK_SKIPED, VOCABULARY_CONSTANT},
        {"$TSK_FNC", native_(&vynTask_fnc), VOCABULARY_NATIVE},
        {"$TSK_FNC_SET", native_(&vynTask_fnc_set), VOCABULARY_NATIVE},
        {"$TSK_FNC_NEW", native_(&vynTask_fnc_new), VOCABULARY_NATIVE},
        {"Task::prep", native_(&vynTask_prep), VOCABULARY_NATIVE},
        {"Task::abort", native_(&vynTask_abort), VOCABULARY_NATIVE},
        {"Task::to_start", native_(&vynTask_to_start), VOCABULARY_NATIVE},
        {"Task::to_start_chk", native_(&vynTask_to_start_chk), VOCABULARY_NATIVE},
        {"Task::add_object", native_(&vynTask_add_object), VOCABULARY_NATIVE},
        {"Task::current", native_(&vynTask_current), VOCABULARY_NATIVE},
        {"Task::main", native_(&vynTask_main), VOCABULARY_NATIVE},
        {"Task::nameof", native_(&vynTask_nameof), VOCABULARY_NATIVE},
        {"Task::sched_set_prior", native_(&vynTask_sched_set_prior), VOCABULARY_NATIVE},
        {"Task::sched_prior", native_(&vynTask_sched_prior), VOCABULARY_NATIVE},
        {"Task::sched_append", native_(&vynTask_sched_append), VOCABULARY_NATIVE},
        {"Task::sched_ins", native_(&vynTask_sched_ins), VOCABULARY_NATIVE},
        {"Task::sched_del", native_(&vynTask_abort), VOCABULARY_NATIVE},
        {"Task::sched_del_terminated", native_(&vynTask_sched_del_terminated), VOCABULARY_NATIVE},
        {"TaskStack::push", native_(&vynTaskStack_push), VOCABULARY_NATIVE},
        {"TaskStack::pop", native_(&vynTaskStack_pop), VOCABULARY_NATIVE},
        {"TaskStack::pop_to", native_(&vynTaskStack_pop_to), VOCABULARY_NATIVE},
        {"TaskStack::pop_to_sched", native_(&vynTaskStack_pop_to_sched), VOCABULARY_NATIVE},
        {"TaskStack::pop_to_ready", native_(&vynTaskStack_pop_to_ready), VOCABULARY_NATIVE},
        {"TaskStack::pop_to_free", native_(&vynTaskStack_pop_to_free), VOCABULARY_NATIVE},
        {"TaskStack::top", native_(&vynTaskStack_top), VOCABULARY_NATIVE},
        {"TaskStack::is_empty", native_(&vynTaskStack_is_empty), VOCABULARY_NATIVE},
        {nullptr, 0, 0},
    };
    return table;
}

}  // namespace vyn

// Cooperative tasks: creation, the task lists, preparing and running calls, scheduling, deletion.
#pragma once

#include <cstdint>

#include "vyn/runtime/machine/task.h"

extern "C" {
// The task words (code addresses; reached from threaded code only).
void _vy_SUSP(void);          // ( -- )
void _vy_SUSPN(void);         // ( count -- )
void _vy_SUSPG(void);         // ( -- )
void _vy_SUSPNG(void);        // ( count -- )
void _vy_EXEC_TSK(void);      // ( task -- )
void _vy_EXEC_TSK_EAX(void);  // ( -- )  EAX = task
void _vy_TSK_START(void);     // ( args routine task -- )
void _vy_EXEC_TSK_ALL(void);  // ( level -- )
void _vy_TskSuspended(void);  // ( task -- flag )
void _vy_TskSkiped(void);     // ( task -- flag )
void _vy_TskTerminated(void); // ( task -- flag )
void _vy_TSK_OWNER(void);     // ( task -- owner )
void _vy_TskSetOwner(void);   // ( owner task -- )
void _vy_TskCurrOwner(void);  // ( -- owner )
void _vy_TSK_CLR(void);       // ( task -- )
void _vy_TskAbortCurr(void);  // ( -- )
void _vy_TskSetCurr(void);    // ( task -- )

// The task whose parked image still lies on the machine stack, not yet in its stack block (0:
// none). Its image is copied there by vyn_task_flush_parked, which whatever reads or writes a
// parked image calls first (the task words and entries do so themselves).
extern std::uint32_t vyn_parked_in_place;
void vyn_task_flush_parked(void);

// The value when it is a live task, else 0.
std::uint32_t vyn_task_operand(std::uint32_t cell);
// From a native function called by threaded code: suspends the current task with its native
// frames (towards the owner, or out to the host for non-zero to_host). Returns the machine result
// when the task is resumed, or 0 at once while suspending is forbidden.
int vyn_task_suspend_native(int to_host);

// The type record of Task (0 until the type layer sets it through vyn::task_type_set), and the
// this-object of a method started as a task (set by the method-call code, taken once).
extern std::uint32_t vyn_task_type;
extern std::uint32_t vyn_pending_instance;
// Non-zero while switches need the planner (tracing is on, or a scheduling pass is active); the
// task words then take their general path.
extern std::uint32_t vyn_task_general;
// The operand the task words found live last (the main task at first, 0 while stopped; a record
// that is no task while switches need the planner): a loop's one task passes without a lookup.
extern std::uint32_t vyn_task_last_operand;
}

namespace vyn {

// The pass's pick once a scheduling pass is over.
inline Task* const PASS_OVER = reinterpret_cast<Task*>(std::uintptr_t(0xFFFFFFFE));

// Starts the engine: the sizes of every task's data stack and return-stack image (each at least
// 128 bytes), and the main task, made current. The main task's stack block is used to its end,
// and the capacity it ends up with applies to every later task. False without memory or machine.
bool tasks_start(std::uint32_t data_bytes = 132, std::uint32_t image_bytes = 512);
void tasks_stop();   // deletes every task, the main task last
bool tasks_started();

Task*     main_task();
Task*     current_task();
TaskList& ready_list();
TaskList& sched_list();
TaskList& free_list();

// Host interface. A null task means the main task where the operation allows it.
Task*         vynTskNew();
Task*         vynTskSetCurrent(Task* task);
std::uint32_t vynTskSetCall(Task* task, std::uint32_t routine, int count, const std::uint32_t* args);
int           vynCallFnc(std::uint32_t routine, int count, const std::uint32_t* args);
int           vynTskRun(Task* task);
int           vynTskIsBusy(Task* task);
int           vynTskIsAlive(Task* task);
int           vynTskDelete(Task* task);
const char*   vynTskFncName(Task* task);   // the function the task executes, or none

// The start of the whole script system (vynInit with the default configuration: 0 or its error),
// run by the calls that start it when it is neither started nor starting. Without one they start
// the task engine alone.
using RuntimeStarter = int (*)();
RuntimeStarter set_runtime_starter(RuntimeStarter starter);

// Tasks restored from a save: while a map is set, every host call translates its task handle
// (translate answers none to keep the handle), and a restored task that is recycled or deleted
// is forgotten by its identity in that save.
struct RestoredTaskMap {
    Task* (*translate)(Task* handle);
    void (*forget)(std::uint32_t saved_identity);
};
void set_restored_task_map(const RestoredTaskMap* map);   // none: no map

// The Task type: given to every task's object header and name word from now on, and to the
// main task's header when it has none.
void task_type_set(std::uint32_t type);

// A new task as vynTskNew, named as given unless a word has that name (tasks loaded from saves).
Task* task_new_named(const char* name);
// Names: the text of the task's name word, none without one.
const char* task_name(const Task* task);
// The task the debugger remembers (forgotten when the task ends or is deleted).
Task*& debugger_task();

// The automatic name of the task made by the n-th vynTskNew ("_tsk" and six hex digits), and the
// number of the last one made (0 after start-up).
void          task_auto_name(std::uint32_t number, char out[16]);
std::uint32_t task_name_counter();

// Lists, temporary tasks, ending.
Task* task_take_temporary();                     // from the free list, or a new one
void  task_recycle(Task* task);                  // a temporary task back to the free list
void  task_abort(Task* task);                    // the running task: when control leaves it
// An error unwound an entry made while entry_task was current, out of another task switched to
// inside it: that task has ended there, and entry_task (whose parked image went with the unwound
// stack) is current again.
void  task_unwound(Task* entry_task);
void  task_unlink(Task* task);
void  task_append(TaskList& list, Task* task);
void  task_push_front(TaskList& list, Task* task);
void  task_sched_append(Task* task, std::uint8_t prior);
void  task_sched_insert(Task* task, std::uint8_t prior);
void  task_set_prior(Task* task, std::uint8_t prior);
void  task_release_objects(Task* task);
// Hands an object made with "in task new" (its handle) over to the task's area.
void  task_add_object(Task* task, std::uint32_t object);
// The class of a task made as an instance of a class derived from Task: the byte size of the
// fields that class adds (0: none). Answered by the type layer; by default none.
using TaskClassFields = std::uint32_t (*)(std::uint32_t type);
void  set_task_class_fields(TaskClassFields fields);

// A routine a script hands to a task: none, or the code of a word; any other value is thrown as
// an error (false, should the error return).
bool  task_routine_usable(std::uint32_t routine);
// Preparing a call from a script: the words of a script array (its handle, none for no words)
// go to the argument slots behind a pending this-object; the array is released. The checking form
// leaves the task exactly as it is when nothing differs.
void  task_prepare_from_script(Task* task, std::uint32_t routine, std::uint32_t array, bool only_if_changed);
// A temporary task for a prepared call, as an instance of the class when one is given.
Task* task_prep_temporary(std::uint32_t type, std::uint32_t routine, std::uint32_t array);

// Trace ("pr_task"): switches and runs dump the tasks involved through the printer.
using TaskPrinter = void (*)(const char* text);
TaskPrinter set_task_printer(TaskPrinter printer);   // none: the console
void        set_task_trace(bool on);
bool        task_trace();
void        task_trace_dump(const Task* task, const char* label);
void        task_print(const char* text);
const char* task_function_name(const Task* task);   // of its fnc_word, none without one

// The reasons for the planner (bits of vyn_task_general), turned on or off. Turning one on puts a
// task parked in place in its block and stops the task words taking their last operand unlooked.
enum : std::uint32_t { TASK_GENERAL_TRACE = 1, TASK_GENERAL_PASS = 2 };
void task_general_set(std::uint32_t reason, bool on);

// Scheduling-pass state: the pick is a task, PASS_OVER, or null while no pass is active.
Task* schedule_pick();

// Whether the engine itself holds the task: the main or current task, the call task, the
// debugger's task, or the starter, first task or pick of a scheduling pass.
bool task_held_by_engine(const Task* task);
// Every task record, free ones included.
void tasks_each(void (*visit)(Task* task, void* context), void* context);

}  // namespace vyn

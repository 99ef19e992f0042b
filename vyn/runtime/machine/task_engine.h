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
void _vy_TSK_START(void);     // ( routine task -- )
void _vy_EXEC_TSK_ALL(void);  // ( level -- )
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

// The automatic name of the task made by the n-th vynTskNew ("_tsk" and six hex digits), and the
// number of the last one made (0 after start-up).
void          task_auto_name(std::uint32_t number, char out[16]);
std::uint32_t task_name_counter();

// Lists, temporary tasks, ending.
Task* task_take_temporary();                     // from the free list, or a new one
void  task_recycle(Task* task);                  // a temporary task back to the free list
void  task_abort(Task* task);                    // the running task: when control leaves it
void  task_unlink(Task* task);
void  task_append(TaskList& list, Task* task);
void  task_push_front(TaskList& list, Task* task);
void  task_sched_append(Task* task, std::uint8_t prior);
void  task_sched_insert(Task* task, std::uint8_t prior);
void  task_set_prior(Task* task, std::uint8_t prior);
void  task_release_objects(Task* task);

// Scheduling-pass state: the pick is a task, PASS_OVER, or null while no pass is active.
Task* schedule_pick();

}  // namespace vyn

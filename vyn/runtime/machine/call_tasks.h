// Temporary tasks a script makes inside a function call belong to that call. Once the call has
// ended, such a task that nothing outside the call refers to (no variable, object, array, table,
// data stack, parked image, task record or list) is deleted with vynTskDelete: a task left
// suspended or unstarted in a function's locals does not outlive it. A task the call handed on
// (stored, returned, scheduled, pushed on a TaskStack, made the owner of another) lives on.
#pragma once

#include <cstddef>
#include <cstdint>

#include "vyn/runtime/call_release.h"
#include "vyn/runtime/machine/task.h"

namespace vyn {

// A temporary task a script has just made: owned by the running function call, when one runs.
void call_task_made(Task* task);
// The call whose function area was `area` has ended. With its exit's state (its frame still on
// the machine stack) the tasks that wait may be checked now; none: an unwound or dropped call.
void call_tasks_end(std::uint32_t area, const CallState* call);
// The task was recycled or deleted: no call owns it any more.
void call_task_forget(Task* task);
void call_tasks_reset();

// The tasks whose call has ended and that wait for the check.
std::size_t call_tasks_waiting();
// Checks the waiting tasks now (the frame of `call`, which is ending, does not count as a
// reference): each one nothing refers to is deleted, the others are no longer watched. Returns
// how many were deleted; nothing is deleted when the call's frame cannot be told from its callers.
std::size_t call_tasks_check(const CallState& call);

}  // namespace vyn

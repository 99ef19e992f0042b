/*
 * Ties each action's script task to the heap generation it was made in, so that a task from an
 * earlier generation is abandoned and replaced, not run again.
 */
#include "game/ai/ai_vyn_action.h"

#include "vyn/runtime/script_heap.h"

namespace orvel::ek {

void AiVynAction::drop_task()
{
    // Compares generations first, because a stale task must be abandoned before reset() deletes
    // it.
    if (task && task_generation != vyn::heap_generation()) task->abandon();
    task.reset();
}

void AiVynAction::prepare(vyn::Program& routine)
{
    if (!live_task()) {
        drop_task();
        task = std::make_unique<vyn::ScriptTask>();
        task_generation = vyn::heap_generation();
    }
    const uint32_t argv[1] = {object.get()};
    routine.set_call(task.get(), argv, 1);
}

}  // namespace orvel::ek

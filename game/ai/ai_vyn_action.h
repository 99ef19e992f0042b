// One script action of an AiVyn's stack: its script object and the task that runs it.
#pragma once

#include <cstdint>
#include <memory>

#include "vyn/binding/program.h"
#include "vyn/binding/vyn_ptr.h"
#include "vyn/runtime/script_heap.h"

namespace orvel::ek {

struct AiVynAction {
    enum State : int32_t { created = 0, running = 1, terminating = 2 };

    // Holds the script object with a reference of its own.
    explicit AiVynAction(uint32_t script_object, bool is_modal) : modal(is_modal) { object.hold(script_object); }
    ~AiVynAction() { drop_task(); }
    AiVynAction(const AiVynAction&) = delete;
    AiVynAction& operator=(const AiVynAction&) = delete;

    // Prepares the routine as the task's call (a new task when it has none or one of an older
    // start of the script system); the call starts when the task next runs.
    void prepare(vyn::Program& routine);
    // The task, none when it belongs to an older start of the script system.
    vyn::ScriptTask* live_task() const
    {
        return task && task_generation == vyn::heap_generation() ? task.get() : nullptr;
    }
    void             drop_task();

    int32_t                          state = created;
    vyn::VynPtr                      object;
    std::unique_ptr<vyn::ScriptTask> task;
    uint32_t                         task_generation = 0;
    bool                             modal = false;
    uint32_t                         unstoppable = 0;
    bool                             stop_requested = false;
    // Terminated while its own slice ran: the terminate call is prepared once the slice returns.
    bool                             terminate_after_slice = false;
};

}  // namespace orvel::ek

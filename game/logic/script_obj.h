// A level object running a piece of level script ("script_run" for a script object) as a script
// task, one slice per tick.
#pragma once

#include <cstdint>
#include <memory>

#include "game/logic/obj.h"
#include "vyn/binding/program.h"
#include "vyn/binding/vyn_ptr.h"

namespace orvel::ek {

class Script : public Obj {
    ORVEL_STORED_TYPE("class orvel::ek::Script")

    explicit Script(bool remove_when_done = true) : remove_when_done_(remove_when_done) {}
    // Copies are not made: raises "NOT IMPLEMENTED".
    Script(const Script& other);
    ~Script() override;

    // Version 1, the Obj part, finished, remove-when-done, the object through "save_vyn_object".
    // A loaded script that had not finished starts "script_run" again from its beginning; a
    // version of 0 loads with remove-when-done set.
    void save(io::OStream& stream) override;
    void load(io::IStream& stream) override;

    // One slice of the task; when it ends the script is finished (and, when asked, releases its
    // object and leaves the game in the next walk).
    void on_update() override;

    // Abandons any task and prepares "script_run"(object) on a new one; nothing runs before the
    // next update. From inside the task's own slice the running task is kept until the slice
    // returns.
    void     execute(uint32_t object);
    uint32_t is_done() const { return finished_ ? 0xFFFFFFFFu : 0u; }
    bool     remove_when_done() const { return remove_when_done_; }
    // A script polled for its end stays in its game after it.
    void     keep_when_done() { remove_when_done_ = false; }
    uint32_t object() const { return object_.get(); }

private:
    // Drops a task, untouched when it belongs to a script system stopped since.
    static void drop_(std::unique_ptr<vyn::ScriptTask>& task, uint32_t generation);

    bool                             finished_ = false;
    std::unique_ptr<vyn::ScriptTask> task_;
    uint32_t                         task_generation_ = 0;
    vyn::VynPtr                      object_;
    bool                             remove_when_done_;
    bool                             in_slice_ = false;
    // A task replaced from inside its own slice, and its object, kept until the slice returns.
    std::unique_ptr<vyn::ScriptTask> replaced_task_;
    uint32_t                         replaced_generation_ = 0;
    vyn::VynPtr                      replaced_object_;
};

// Script functions.
Script*  create_script(uint32_t remove_when_done);
void     execute(Script* script, uint32_t object);
uint32_t is_done(Script* script);

}  // namespace orvel::ek

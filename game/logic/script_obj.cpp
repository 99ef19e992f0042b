/*
 * Runs "script_run" as a task that execute prepares and on_update advances by one slice per call
 * until it ends. Each task is stored with the heap generation it was made in, so that a task from
 * an earlier script heap is dropped instead of resumed. Loading an unfinished script goes through
 * execute as well.
 */
#include "game/logic/script_obj.h"

#include "foundation/core/exception.h"
#include "foundation/io/object_stream.h"
#include "foundation/time/profiler.h"
#include "vyn/runtime/script_heap.h"

namespace orvel::ek {

Script::Script(const Script& other) : Obj(other), remove_when_done_(other.remove_when_done_)
{
    throw_exception("NOT IMPLEMENTED");
}

Script::~Script()
{
    drop_(task_, task_generation_);
    drop_(replaced_task_, replaced_generation_);
}

void Script::drop_(std::unique_ptr<vyn::ScriptTask>& task, uint32_t generation)
{
    if (task && generation != vyn::heap_generation()) task->abandon();
    task.reset();
}

void Script::execute(uint32_t object)
{
    finished_ = false;
    // A script can call execute on itself while task_->run() is still on the stack, and destroying
    // that task here would pull it from under the call. A second call in the same slice finds
    // replaced_task_ set and drops only the task prepared by the first, which has not run yet.
    if (in_slice_ && task_ && !replaced_task_) {
        replaced_task_ = std::move(task_);
        replaced_generation_ = task_generation_;
        replaced_object_.reset(object_.take());
    }
    drop_(task_, task_generation_);
    auto task = std::make_unique<vyn::ScriptTask>();
    vyn::Program routine;
    routine.bind_void_ptr("script_run");
    const uint32_t argv[1] = {object};
    routine.set_call(task.get(), argv, 1);
    task_ = std::move(task);
    task_generation_ = vyn::heap_generation();
    object_.hold(object);
}

void Script::on_update()
{
    static ProfileSite site;
    ProfileBlock       scope(site, "Script::on_update()");
    if (!task_ || finished_) return;
    if (task_generation_ != vyn::heap_generation()) {
        drop_(task_, task_generation_);
        return;
    }
    // Stays false when run throws, so a failed task counts as finished just like one that returned
    // 0.
    bool going_on = false;
    in_slice_ = true;
    try {
        going_on = task_->run() != 0;
    } catch (const Exception&) {
        // Reported by the script runtime; the task has ended.
    }
    in_slice_ = false;
    // going_on describes the old task and is ignored here; finished_ stays false as execute left
    // it.
    if (replaced_task_) {
        // The slice started a new run: it begins in the next update.
        drop_(replaced_task_, replaced_generation_);
        replaced_object_.reset();
        return;
    }
    if (going_on) return;
    finished_ = true;
    drop_(task_, task_generation_);
    if (remove_when_done_) {
        object_.reset();
        set_dead();
    }
}

void Script::save(io::OStream& stream)
{
    stream.write_int8(1);
    Obj::save(stream);
    stream.write_bool(finished_);
    stream.write_bool(remove_when_done_);
    vyn::write_vyn_ptr(stream, object_);
}

void Script::load(io::IStream& stream)
{
    int8_t version = 0;
    stream.read_int8(version);
    Obj::load(stream);
    stream.read_bool(finished_);
    remove_when_done_ = true;
    if (version >= 1) stream.read_bool(remove_when_done_);
    if (stream.fail()) return;
    vyn::VynPtr object;
    vyn::read_vyn_ptr(stream, object);
    if (stream.fail()) return;
    if (finished_) {
        // A finished script gets its object back but no task, so on_update returns at once.
        object_.hold(object.take());
        return;
    }
    execute(object.take());
}

Script*  create_script(uint32_t remove_when_done) { return new Script(remove_when_done != 0); }
void     execute(Script* script, uint32_t object)
{
    if (script) script->execute(object);
}
uint32_t is_done(Script* script) { return script ? script->is_done() : 0; }

}  // namespace orvel::ek

#include "game/ai/ai_vyn.h"

#include <algorithm>
#include <cstddef>
#include <optional>
#include <utility>

#include "foundation/core/exception.h"
#include "foundation/io/object_stream.h"
#include "foundation/time/profiler.h"
#include "game/logic/script_importers.h"
#include "game/logic/subject_i.h"

namespace orvel::ek {

ConfigValueReadOnly<bool> print_ai_action("debug/@print_ai_action", false);
ConfigValueReadOnly<bool> print_ai_actions("debug/@print_ai_actions", false);

AiVyn::AiVyn(const AiVyn& other) : CommandHandler(other), Ai(other), VynCommandHandler(other)
{
    throw_exception("NOT IMPLEMENTED");
}

AiVyn::~AiVyn()
{
    pending_push_.reset();
    queue_.clear();
    actions_.clear();
}

/*
================
Actions
================
*/
namespace {

// An action holding a reference of its own on a script object the script hands over: the
// creator's when the object is new, else one beside the script's holders.
AiVyn::Action held_action_(uint32_t object, bool modal)
{
    return AiVyn::Action(new AiVynAction(object, modal));
}

}  // namespace

void AiVyn::start_(const Action& action)
{
    action->prepare(action_run);
    action->state = AiVynAction::running;
}

void AiVyn::terminate_(const Action& action)
{
    action->state = AiVynAction::terminating;
    // Preparing the task that runs its slice now would replace the code it returns into.
    if (action.get() == in_slice_) {
        action->terminate_after_slice = true;
        return;
    }
    action->prepare(action_run_on_terminate);
}

void AiVyn::end_(const Action& action)
{
    if (action->unstoppable > 0)
        action->stop_requested = true;
    else
        terminate_(action);
}

void AiVyn::end_above_(const Action& action, bool inclusive)
{
    // Ends copies of the handles: the calls may change the list.
    std::vector<Action> above;
    for (const Action& a : actions_) {
        if (a == action) break;
        above.push_back(a);
    }
    if (above.size() == actions_.size()) return;   // not on the stack
    for (const Action& a : above) end_(a);
    if (inclusive) end_(action);
}

void AiVyn::insert_above_(const Action& action, const Action& below)
{
    auto at = std::find(actions_.begin(), actions_.end(), below);
    actions_.insert(at, action);   // before it in the list: above it on the stack
}

void AiVyn::remove_(const Action& action)
{
    auto at = std::find(actions_.begin(), actions_.end(), action);
    if (at != actions_.end()) actions_.erase(at);
}

void AiVyn::push_action(uint32_t object, bool modal)
{
    Action action = held_action_(object, modal);
    start_(action);
    actions_.push_front(action);
}

void AiVyn::break_childs()
{
    if (actions_.size() < 2) return;
    end_above_(actions_.back(), false);
}

void AiVyn::break_all()
{
    if (actions_.empty()) return;
    if (!started_) {
        actions_.clear();
        return;
    }
    end_above_(actions_.back(), true);
}

uint32_t AiVyn::top_vyn_action() const { return actions_.empty() ? 0 : actions_.front()->object.get(); }

uint32_t AiVyn::child_vyn_action(uint32_t object) const
{
    const AiVynAction* above = nullptr;
    for (const Action& a : actions_) {
        if (a->object.get() == object) return above ? above->object.get() : 0;
        above = a.get();
    }
    return 0;
}

void AiVyn::event_break_action()
{
    break_action_ = true;
    pending_push_.reset();
}

void AiVyn::event_break_childs()
{
    break_childs_ = true;
    pending_push_.reset();
}

void AiVyn::event_push_action(uint32_t object) { pending_push_ = held_action_(object, false); }

void AiVyn::set_unstopable_upper(bool up)
{
    if (actions_.empty()) return;
    AiVynAction& top = *actions_.front();
    if (up)
        ++top.unstoppable;
    else if (top.unstoppable > 0)
        --top.unstoppable;
}

bool AiVyn::is_unstopable_upper() const { return !actions_.empty() && actions_.front()->unstoppable > 0; }

void AiVyn::clear_event_flags_()
{
    break_action_ = false;
    break_childs_ = false;
    if (pending_push_) pending_push_.reset();
}

/*
================
AiVyn::update
================
*/
void AiVyn::update()
{
    ProfileBlock scope("AiVyn::update()");
    started_ = true;
    if (is_frozen()) return;
    debug_text_();
    if (actions_.empty()) return;

    Action top = actions_.front();
    bool   going_on = false;   // the slice ran and its task suspended
    {
        ProfileBlock run_scope("AiVyn::update().task->run");
        vyn::ScriptTask* task = is_paused() ? nullptr : top->live_task();
        if (task) {
            struct SliceGuard {
                AiVynAction*& slot;
                ~SliceGuard() { slot = nullptr; }
            } guard{in_slice_};
            in_slice_ = top.get();
            try {
                going_on = task->run() != 0;
            } catch (const Exception&) {
                // Reported by the script runtime; the task has ended.
            }
        }
    }
    if (top->terminate_after_slice) {
        top->terminate_after_slice = false;
        top->prepare(action_run_on_terminate);
        going_on = false;
    }

    vyn::ScriptTask* task = top->live_task();
    if (task && (going_on || task->is_alive())) {
        if (top->unstoppable == 0 && top->stop_requested) {
            terminate_(top);
            top->stop_requested = false;
        }
    } else if (top->state == AiVynAction::terminating) {
        enqueue_(AiEventRecord::action_over(subject(), top));
        remove_(top);
    } else {
        terminate_(top);
    }

    ProfileBlock dispatch_scope("AiVyn::update().packets dispatch");
    // Records queued meanwhile are delivered in the same pass. A record is delivered where it
    // lies (its values are read before the call, which may append to the queue); a finished
    // action it holds goes once it has been delivered. A delivery that raises (a script error)
    // takes the records delivered so far out of the queue; the others wait for the next update.
    size_t i = 0;
    try {
        for (; i < queue_.size(); ++i) {
            if (!queue_[i].action) {
                queue_[i].deliver(*this);
                continue;
            }
            Action finished = std::move(queue_[i].action);
            queue_[i].deliver(*this);
        }
    } catch (...) {
        queue_.erase(queue_.begin(), queue_.begin() + std::ptrdiff_t(std::min(i + 1, queue_.size())));
        throw;
    }
    queue_.clear();
}

int AiVyn::enqueue_(AiEventRecord&& record)
{
    SubjectI* s = subject();
    if (!s || s->is_removed() || s->is_dead() || is_frozen()) return 0;
    queue_.push_back(std::move(record));
    return 1;
}

int AiVyn::handle(const SharedPtr<Packet>& packet)
{
    SubjectI* s = subject();
    if (!s || s->is_removed() || s->is_dead() || is_frozen()) return 0;
    // Read straight into the queue: a record is large and copies its watched references.
    if (AiEventRecord::of(packet, queue_.emplace_back())) return 1;
    queue_.pop_back();
    return 0;
}

/*
================
Event dispatch

The walk holds the action it calls; the call may push actions above it or end others, so the
next one is looked up from the held action's place afterwards.
================
*/
void AiVyn::event_(AiEvent code, uint32_t a, uint32_t b)
{
    if (is_paused() || is_frozen()) return;
    if (pending_push_) pending_push_.reset();
    // The last action pushed by a call and the one it goes above; mostly none.
    std::optional<std::pair<Action, Action>> pushed;
    for (auto at = actions_.begin(); at != actions_.end();) {
        Action current = *at;
        bool   stop = false;
        if (!current->stop_requested && current->state == AiVynAction::running) {
            clear_event_flags_();
            action_on_event(nullptr, int(current->object.get()), code, int(a), int(b));
            if (break_action_)
                end_above_(current, true);
            else if (break_childs_)
                end_above_(current, false);
            if (pending_push_) {
                pushed.emplace(std::move(pending_push_), current);
                pending_push_.reset();
            }
            stop = code == ai_vyn_action_over || current->modal;
        }
        at = std::find(actions_.begin(), actions_.end(), current);
        if (stop || at == actions_.end()) break;
        ++at;
    }
    if (!pushed) return;
    auto& [kept, place] = *pushed;
    if (std::find(actions_.begin(), actions_.end(), place) != actions_.end()) {
        start_(kept);
        insert_above_(kept, place);
    }
}

void AiVyn::on_update(float seconds)
{
    ProfileBlock scope("AiVyn::on_update()");
    event_(ai_timer, vyn::to_word(seconds), 0);
}

void AiVyn::on_death(SubjectI* subject)
{
    ProfileBlock scope("AiVyn::on_death()");
    event_(ai_dead, subject_script_object(subject), 0);
}

void AiVyn::on_ai_vyn_action_over(SubjectI* subject, uint32_t action)
{
    ProfileBlock scope("AiVyn::on_ai_vyn_action_over()");
    event_(ai_vyn_action_over, subject_script_object(subject), action);
}

void AiVyn::on_attacked(const SubjectI* attacker, const SubjectI* attacked)
{
    ProfileBlock scope("AiVyn::on_attacked()");
    event_(ai_attacked, subject_script_object(attacker), subject_script_object(attacked));
}

void AiVyn::on_detected(SubjectI* a, SubjectI* b)
{
    ProfileBlock scope("AiVyn::on_detected()");
    event_(ai_detected, subject_script_object(a), subject_script_object(b));
}

void AiVyn::on_hidden(SubjectI* a, SubjectI* b)
{
    ProfileBlock scope("AiVyn::on_hidden()");
    event_(ai_hidden, subject_script_object(a), subject_script_object(b));
}

void AiVyn::on_attack_scream(SubjectI* subject, int32_t distance)
{
    ProfileBlock scope("AiVyn::on_attack_scream()");
    event_(ai_attack_scream, subject_script_object(subject), uint32_t(distance));
}

void AiVyn::on_alarm_fire(AnimatedI* object)
{
    ProfileBlock scope("AiVyn::on_alarm_fire()");
    event_(ai_alarm_fire, animated_script_object(object), 0);
}

/*
================
Debug text
================
*/
std::string AiVyn::type_name_(const AiVynAction& action)
{
    static const char* const types[2] = {"Int", "const CString"};
    vyn::Program routine;
    routine.init("action_type_name", nullptr, types, 1, 1);
    const uint32_t argv[1] = {action.object.get()};
    routine.exec(nullptr, argv, 1);
    const char* text = reinterpret_cast<const char*>(vyn::pop());
    return text ? text : "";
}

std::string AiVyn::routine_name_(const AiVynAction& action)
{
    vyn::ScriptTask* task = action.live_task();
    return task ? task->function_name() : "NULL";
}

void AiVyn::debug_text_()
{
    bool whole = print_ai_actions.get();
    if (!whole && !print_ai_action.get()) return;
    SubjectI* s = subject();
    if (!s) return;
    std::string text;
    if (actions_.empty()) {
        text = "no ai action";
    } else if (whole) {
        for (auto at = actions_.rbegin(); at != actions_.rend(); ++at) {
            const AiVynAction& a = **at;
            text += type_name_(a);
            if (a.unstoppable > 0) text += "(U)";
            if (a.stop_requested || a.state == AiVynAction::terminating) text += "(T)";
            if (a.modal) text += "(M)";
            text += "->";
        }
        text += routine_name_(*actions_.front());
    } else {
        text = type_name_(*actions_.front()) + ", " + routine_name_(*actions_.front());
    }
    s->set_debug_text(text.c_str());
}

/*
================
Persistence

The script's save and load routines run with the stream's exception mask cleared: no failure may
unwind through script frames.
================
*/
namespace {

// Runs the call with the stream's exception mask cleared, then restores the mask, which raises
// a failure of the call. A call that throws leaves by its own exception.
template <class F>
void quietly_(io::Stream& stream, F call)
{
    const uint32_t mask = stream.exceptions();
    stream.exceptions(0);
    try {
        call();
    } catch (...) {
        try {
            stream.exceptions(mask);
        } catch (...) {
        }
        throw;
    }
    stream.exceptions(mask);
}

}  // namespace
void AiVyn::save(io::OStream& stream)
{
    stream.write_int8(0);
    save_ai_(stream);
    stream.write_int32(int32_t(actions_.size()));
    for (const Action& a : actions_) {
        stream.write_int8(0);
        stream.write_int8(int8_t(a->state & 0xFF));
        quietly_(stream, [&] { vyn::write_vyn_ptr(stream, a->object); });
        stream.write_bool(a->modal);
        stream.write_bool(a->stop_requested);
    }
}

void AiVyn::load(io::IStream& stream)
{
    int8_t version = 0;
    stream.read_int8(version);
    if (stream.fail()) return;
    load_ai_(stream);
    int32_t count = 0;
    stream.read_int32(count);
    // Nothing is reserved for the count: a damaged one ends at the stream's failure.
    for (int32_t i = 0; i < count && !stream.fail(); ++i) {
        int8_t state = 0;
        stream.read_int8(version);
        stream.read_int8(state);
        if (stream.fail()) return;
        // Held at once with a reference of its own, so that a failure (raised when the stream's
        // mask is restored, too) gives back exactly what was taken: a new object goes, a shared
        // one keeps the script's references.
        Action action;
        quietly_(stream, [&] {
            vyn::VynPtr object;
            vyn::read_vyn_ptr(stream, object);
            action = held_action_(object.take(), false);
        });
        if (stream.fail()) return;
        stream.read_bool(action->modal);
        stream.read_bool(action->stop_requested);
        if (stream.fail()) return;
        if (state == AiVynAction::running)
            start_(action);
        else if (state == AiVynAction::terminating)
            terminate_(action);
        else
            action->state = state;
        actions_.push_back(action);
    }
}

/*
================
Executor side
================
*/
namespace {

// A "Bool|CString (action, command)" routine found by name, run to its end; its result word.
uint32_t ask_(const char* name, const char* action_type, const char* result, uint32_t action, uint32_t command)
{
    const char* types[3] = {action_type, action_type, result};
    vyn::Program routine;
    routine.init(name, nullptr, types, 2, 1);
    const uint32_t argv[2] = {action, command};
    routine.exec(nullptr, argv, 2);
    return vyn::pop();
}

std::string text_(uint32_t word)
{
    const char* text = reinterpret_cast<const char*>(word);
    return text ? text : "";
}

}  // namespace

bool AiVyn::status_possible(Status& status) { return status.possible(subject()); }
bool AiVyn::status_active(Status& status) { return status.active(subject()); }

bool AiVyn::command_enabled(Command& command)
{
    if (!is_alive(nullptr) || actions_.empty() || is_paused() || is_frozen()) return false;
    if (!command.name().empty() && !subject()->can_use_command(command.name())) return false;
    auto* script = dynamic_cast<VynCommand*>(&command);
    if (!script) return false;
    return ask_("action_command_enabled", "Int", "Bool", top_vyn_action(), script->script_object()) != 0;
}

bool AiVyn::command_available(Command& command)
{
    if (!subject() || actions_.empty() || is_paused() || is_frozen()) return false;
    auto* script = dynamic_cast<VynCommand*>(&command);
    if (!script) return false;
    return ask_("action_command_availabled", "Int", "Bool", top_vyn_action(), script->script_object()) != 0;
}

bool AiVyn::command_topmost(Command& command)
{
    auto* script = dynamic_cast<VynCommand*>(&command);
    if (!script || actions_.empty()) return false;
    return ask_("action_command_topmost", "Ptr", "Bool", top_vyn_action(), script->script_object()) != 0;
}

std::string AiVyn::command_cursor(Command& command)
{
    auto* script = dynamic_cast<VynCommand*>(&command);
    if (!script || actions_.empty() || is_paused() || is_frozen()) return "disabled";
    return text_(ask_("action_command_cursor", "Int", "const CString", top_vyn_action(), script->script_object()));
}

std::string AiVyn::command_hint(Command& command)
{
    auto* script = dynamic_cast<VynCommand*>(&command);
    if (!script || actions_.empty() || is_paused() || is_frozen()) return "";
    return text_(ask_("action_command_hint", "Int", "const CString", top_vyn_action(), script->script_object()));
}

int AiVyn::command_level(Command& command)
{
    SubjectI* s = subject();
    if (!s || !dynamic_cast<VynCommand*>(&command)) return 0;
    return s->command_level(command.name());
}

float AiVyn::command_readiness(Command& command)
{
    if (command.name().empty()) return 1.0f;
    SubjectI* s = subject();
    return s ? s->command_readiness(command.name()) : 0.0f;
}

bool AiVyn::execute(Command& command)
{
    SubjectI* s = subject();
    if (!s || s->ignores_commands() || !command_enabled(command)) return false;
    return command.execute_on(static_cast<CommandHandler&>(*this));
}

bool AiVyn::handle(VynCommand& command)
{
    if (actions_.empty() || is_paused() || is_frozen()) return false;
    Action bottom = actions_.back();
    clear_event_flags_();
    bool result = action_on_command(nullptr, int(bottom->object.get()), int(command.script_object()));
    if (break_action_)
        terminate_(bottom);
    else if (break_childs_)
        end_above_(bottom, false);
    if (pending_push_) {
        Action pushed = pending_push_;
        pending_push_.reset();
        if (std::find(actions_.begin(), actions_.end(), bottom) != actions_.end()) {
            start_(pushed);
            insert_above_(pushed, bottom);
        }
    }
    return result;
}

/*
================
Script functions
================
*/
AiVyn*   create_ai_vyn() { return new AiVyn; }
void     push_action(AiVyn* ai, uint32_t object) { if (ai) ai->push_action(object, false); }
void     push_action_modal(AiVyn* ai, uint32_t object) { if (ai) ai->push_action(object, true); }
void     break_childs(AiVyn* ai) { if (ai) ai->break_childs(); }
void     break_all(AiVyn* ai) { if (ai) ai->break_all(); }
void     pause(AiVyn* ai) { if (ai) ai->set_paused(true); }
void     resume(AiVyn* ai) { if (ai) ai->set_paused(false); }
uint32_t freezed(AiVyn* ai) { return ai && ai->is_frozen() ? 0xFFFFFFFFu : 0; }
uint32_t top_vyn_action(AiVyn* ai) { return ai ? ai->top_vyn_action() : 0; }
uint32_t child_vyn_action(AiVyn* ai, uint32_t object) { return ai ? ai->child_vyn_action(object) : 0; }
void     event_break_action(AiVyn* ai) { if (ai) ai->event_break_action(); }
void     event_break_childs(AiVyn* ai) { if (ai) ai->event_break_childs(); }
void     event_push_action(AiVyn* ai, uint32_t object) { if (ai) ai->event_push_action(object); }
void     set_unstopable_upper(AiVyn* ai, uint32_t up) { if (ai) ai->set_unstopable_upper(up != 0); }
uint32_t is_unstopable_upper(AiVyn* ai) { return ai && ai->is_unstopable_upper() ? 0xFFFFFFFFu : 0; }

}  // namespace orvel::ek

// The script-driven AI: a stack of script actions, the top one run as a script task a slice per
// update; logic events reach the actions as "action_on_event" calls, commands the bottom action
// as "action_on_command".
#pragma once

#include <cstdint>
#include <list>
#include <string>
#include <vector>

#include "foundation/config/config_value.h"
#include "game/ai/ai.h"
#include "game/ai/ai_event_record.h"
#include "game/ai/ai_vyn_action.h"
#include "game/ai/vyn_command.h"
#include "game/logic/ai_event.h"

namespace orvel::ek {

// Debug text of the whole stack, or of its top action, over the subject (read at start-up).
extern ConfigValueReadOnly<bool> print_ai_action;
extern ConfigValueReadOnly<bool> print_ai_actions;

class AiVyn : public Ai, public VynCommandHandler {
    ORVEL_STORED_TYPE("class orvel::ek::AiVyn")

    AiVyn() = default;
    ~AiVyn() override;
    // Copies are not made (the factory's copy): raises "NOT IMPLEMENTED".
    AiVyn(const AiVyn& other);
    AiVyn& operator=(const AiVyn&) = delete;

    // Version 0, the Ai part, then the actions top first: version 0, state, the script object
    // through "save_vyn_object", modal, stop requested. Loading appends each at the bottom and
    // restarts it from its routine's beginning; a damaged stream keeps the actions read so far.
    void save(io::OStream& stream) override;
    void load(io::IStream& stream) override;

    // Runs the top action a slice, moves it at most one step, then delivers the queued packets.
    void update() override;

    // Queues the record of a packet the AI acts on (the subject present, not removed, not dead,
    // the AI not frozen).
    int handle(const SharedPtr<Packet>& packet) override;

    void on_update(float seconds) override;
    void on_death(SubjectI* subject) override;
    void on_ai_vyn_action_over(SubjectI* subject, uint32_t action) override;
    void on_attacked(const SubjectI* attacker, const SubjectI* attacked) override;
    void on_detected(SubjectI* a, SubjectI* b) override;
    void on_hidden(SubjectI* a, SubjectI* b) override;
    void on_attack_scream(SubjectI* subject, int32_t distance) override;
    void on_alarm_fire(AnimatedI* object) override;

    // Script operations.
    void     push_action(uint32_t object, bool modal);
    void     break_childs();
    void     break_all();
    uint32_t top_vyn_action() const;
    uint32_t child_vyn_action(uint32_t object) const;
    void     event_break_action();
    void     event_break_childs();
    void     event_push_action(uint32_t object);
    void     set_unstopable_upper(bool up);
    bool     is_unstopable_upper() const;

    // Executor side.
    bool        status_possible(Status& status) override;
    bool        is_ready(const Status* argument) override { return (void)argument, true; }
    bool        command_enabled(Command& command) override;
    bool        command_available(Command& command) override;
    int         command_level(Command& command) override;
    bool        command_topmost(Command& command) override;
    std::string command_cursor(Command& command) override;
    std::string command_hint(Command& command) override;
    bool        execute(Command& command) override;
    float       command_readiness(Command& command) override;
    bool        status_active(Status& status) override;

    // Command handler side: script commands go to the bottom action; plain ones are refused.
    bool handle(VynCommand& command) override;
    bool handle(Command& command) override { return (void)command, false; }

    using Action = SharedPtr<AiVynAction>;
    // Top first.
    const std::list<Action>& actions() const { return actions_; }
    size_t                   queued_packets() const { return queue_.size(); }
    bool                     is_started() const { return started_; }

private:
    void start_(const Action& action);
    void terminate_(const Action& action);
    void end_(const Action& action);
    // Ends every action above the one given (and the one itself when `inclusive`).
    void end_above_(const Action& action, bool inclusive);
    void insert_above_(const Action& action, const Action& below);
    void remove_(const Action& action);
    int  enqueue_(AiEventRecord&& record);
    void event_(AiEvent code, uint32_t a, uint32_t b);
    void clear_event_flags_();
    void debug_text_();
    static std::string type_name_(const AiVynAction& action);
    static std::string routine_name_(const AiVynAction& action);

    std::list<Action>              actions_;
    std::vector<AiEventRecord>     queue_;
    Action                         pending_push_;
    bool                           break_action_ = false;
    bool                           break_childs_ = false;
    bool                           started_ = false;
    // The action whose task runs its slice, none outside a slice.
    AiVynAction*                   in_slice_ = nullptr;
};

// Script functions on an AI (truth values: all bits set for true, 0 for false).
AiVyn*   create_ai_vyn();
void     push_action(AiVyn* ai, uint32_t object);
void     push_action_modal(AiVyn* ai, uint32_t object);
void     break_childs(AiVyn* ai);
void     break_all(AiVyn* ai);
void     pause(AiVyn* ai);
void     resume(AiVyn* ai);
uint32_t freezed(AiVyn* ai);
uint32_t top_vyn_action(AiVyn* ai);
uint32_t child_vyn_action(AiVyn* ai, uint32_t object);
void     event_break_action(AiVyn* ai);
void     event_break_childs(AiVyn* ai);
void     event_push_action(AiVyn* ai, uint32_t object);
void     set_unstopable_upper(AiVyn* ai, uint32_t up);
uint32_t is_unstopable_upper(AiVyn* ai);

}  // namespace orvel::ek

/*
 * Turns a logic packet into a value that can wait in a queue and be replayed on a handler later.
 * of() has the packet call a capturing handler, which notes the event code and its arguments;
 * deliver() switches on that code and makes the matching call. Both sides must agree on which
 * argument is an object and which a plain word, since value() returns either one as 32 bits.
 */
#include "game/ai/ai_event_record.h"

#include "game/logic/logic_packets.h"
#include "game/logic/obj.h"
#include "game/logic/subject_i.h"
#include "game/logic/world_i.h"

namespace orvel::ek {

namespace {

// Reads the fields of the logic packets that carry AI events.
class Capture_ : public LogicPacketHandler {
public:
    explicit Capture_(AiEventRecord& copy) : copy_(copy) {}
    void on_update(float seconds) override { take_(ai_timer), copy_.a.set_word(vyn::to_word(seconds)); }
    void on_death(SubjectI* subject) override { take_(ai_dead), copy_.a.set(subject); }
    void on_ai_vyn_action_over(SubjectI* subject, uint32_t action) override
    {
        take_(ai_vyn_action_over), copy_.a.set(subject), copy_.b.set_word(action);
    }
    void on_attacked(const SubjectI* attacker, const SubjectI* attacked) override
    {
        take_(ai_attacked), copy_.a.set(const_cast<SubjectI*>(attacker)), copy_.b.set(const_cast<SubjectI*>(attacked));
    }
    void on_detected(SubjectI* a, SubjectI* b) override { take_(ai_detected), copy_.a.set(a), copy_.b.set(b); }
    void on_hidden(SubjectI* a, SubjectI* b) override { take_(ai_hidden), copy_.a.set(a), copy_.b.set(b); }
    void on_attack_scream(SubjectI* subject, int32_t distance) override
    {
        // A distance of -1 is held as 0xFFFFFFFF and becomes -1 again through the int32_t cast in
        // deliver().
        take_(ai_attack_scream), copy_.a.set(subject), copy_.b.set_word(uint32_t(distance));
    }
    void on_alarm_fire(AnimatedI* object) override { take_(ai_alarm_fire), copy_.a.set(object); }

    // Stays false when the packet calls none of the overrides above; of() returns it.
    bool taken = false;

private:
    void take_(AiEvent code)
    {
        copy_.code = code;
        taken = true;
    }
    AiEventRecord& copy_;
};

}  // namespace

void AiEventRecord::Argument::set(SubjectI* subject)
{
    // Set before the checks, so value() reads the reference and not `word` even when there is no
    // object to watch.
    watched = true;
    Obj* obj = subject ? subject->obj() : nullptr;
    if (!obj) return;
    ref.reset(obj);
    ref.set_object(subject);
}

void AiEventRecord::Argument::set(AnimatedI* animated)
{
    watched = true;
    Obj* obj = animated ? animated->obj() : nullptr;
    if (!obj) return;
    ref.reset(obj);
    ref.set_object(animated);
}

uint32_t AiEventRecord::Argument::value() const
{
    return watched ? reinterpret_cast<uint32_t>(ref.get<void>()) : word;
}

bool AiEventRecord::of(const SharedPtr<Packet>& packet, AiEventRecord& record)
{
    if (!packet) return false;
    Capture_ capture(record);
    packet->accept(capture);
    return capture.taken;
}

AiEventRecord AiEventRecord::action_over(SubjectI* subject, const SharedPtr<AiVynAction>& action)
{
    AiEventRecord record;
    record.code = ai_vyn_action_over;
    record.a.set(subject);
    // A null action is recorded as 0. The shared handle stored next keeps the action alive after
    // the AI has taken it off its stack.
    record.b.set_word(action ? action->object.get() : 0);
    record.action = action;
    return record;
}

void AiEventRecord::deliver(LogicPacketHandler& handler) const
{
    LogicPacketHandler* logic = &handler;
    // These are real subjects only for codes that stored one: for ai_timer, `a` holds the bits of
    // a float, so neither pointer may be dereferenced here. Read nothing from the record after the
    // handler call, which may grow the queue it lies in.
    auto* a_subject = reinterpret_cast<SubjectI*>(a.value());
    auto* b_subject = reinterpret_cast<SubjectI*>(b.value());
    switch (code) {
    case ai_dead: logic->on_death(a_subject); break;
    case ai_attacked: logic->on_attacked(a_subject, b_subject); break;
    case ai_detected: logic->on_detected(a_subject, b_subject); break;
    case ai_hidden: logic->on_hidden(a_subject, b_subject); break;
    case ai_timer: logic->on_update(vyn::from_word<float>(a.value())); break;
    case ai_alarm_fire: logic->on_alarm_fire(reinterpret_cast<AnimatedI*>(a.value())); break;
    case ai_attack_scream: logic->on_attack_scream(a_subject, int32_t(b.value())); break;
    case ai_vyn_action_over: logic->on_ai_vyn_action_over(a_subject, b.value()); break;
    }
}

}  // namespace orvel::ek

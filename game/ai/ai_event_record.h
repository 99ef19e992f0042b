// The AI's records of the logic packets it queues: the objects a packet names are held as watched
// references (a gone one is delivered as none), and the AI's own action-over record holds the
// finished action until it has been delivered.
#pragma once

#include <cstdint>

#include "foundation/core/shared_ptr.h"
#include "foundation/core/vitality.h"
#include "game/ai/ai_vyn_action.h"
#include "game/logic/ai_event.h"

namespace orvel::ek {

class AnimatedI;
class LogicPacketHandler;
class Packet;
class SubjectI;

struct AiEventRecord {
    // The record of a logic packet; false for a packet no AI event stands for.
    static bool          of(const SharedPtr<Packet>& packet, AiEventRecord& record);
    static AiEventRecord action_over(SubjectI* subject, const SharedPtr<AiVynAction>& action);

    // Calls the event's operation of the handler with the held values.
    void deliver(LogicPacketHandler& handler) const;

    // One value: an object watched through its level object, or a plain word.
    struct Argument {
        void set(SubjectI* subject);
        void set(AnimatedI* animated);
        void set_word(uint32_t value) { word = value; }
        // The object while it exists (0 once gone), or the word.
        uint32_t    value() const;
        VitalityRef ref;
        bool        watched = false;
        uint32_t    word = 0;
    };

    AiEvent                code = ai_dead;
    Argument               a, b;
    SharedPtr<AiVynAction> action;   // the finished action of an action-over record
};

}  // namespace orvel::ek

// The AI's copies of the logic packets it queues: the objects a packet names are held as watched
// references (a gone one is delivered as none), and the AI's own action-over packet holds the
// finished action until it has been delivered.
#pragma once

#include <cstdint>

#include "foundation/core/shared_ptr.h"
#include "foundation/core/vitality.h"
#include "game/ai/ai_vyn_action.h"
#include "game/logic/ai_event.h"
#include "game/logic/packet.h"

namespace orvel::ek {

class AnimatedI;
class SubjectI;

class AiEventPacket : public Packet {
public:
    const char* stored_type() const override { return "class orvel::ek::AiEventPacket"; }
    // Calls the event's operation with the held values when the handler is a logic handler.
    int accept(PacketHandler& handler) override;

    // The AI's copy of a logic packet; none for a packet no AI event stands for.
    static SharedPtr<Packet> copy_of(const SharedPtr<Packet>& packet);
    static SharedPtr<Packet> action_over(SubjectI* subject, const SharedPtr<AiVynAction>& action);

    // One argument: an object watched through its level object, or a plain word.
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

    AiEvent                 code = ai_dead;
    Argument                a, b;
    SharedPtr<AiVynAction>  action;   // the finished action of an action-over packet
};

}  // namespace orvel::ek

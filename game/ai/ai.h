// The base of every character's AI: persistent, a logic packet handler, and the executor through
// which the interface gives the character commands.
#pragma once

#include "foundation/core/shared_ptr.h"
#include "foundation/core/vitality.h"
#include "foundation/io/object.h"
#include "game/logic/executor.h"
#include "game/logic/logic_packets.h"

namespace orvel::ek {

class Game;
class SubjectI;

class Ai : public io::Object, public LogicPacketHandler, public Executor {
public:
    ~Ai() override = default;

    virtual void update() {}

    // Adoption by a subject (its set_ai, which holds `self`): the AI watches the subject, takes
    // its game and registers itself with that game as a packet handler.
    void adopt(SubjectI* subject, const SharedPtr<Ai>& self);

    // The subject while it exists, else none.
    SubjectI* subject() const { return subject_.get<SubjectI>(); }
    Game*     game() const { return game_; }

    bool is_paused() const { return paused_; }
    void set_paused(bool paused) { paused_ = paused; }
    bool is_frozen() const { return frozen_; }
    // Set by the subject while its body is out of the physics world.
    void set_frozen(bool frozen) { frozen_ = frozen; }

    // Executor answers shared by every AI.
    bool is_ready(const Status* argument) override = 0;
    bool is_alive(const Status* argument) override;   // present, not removed, not dead
    bool command_enabled(Command& command) override;  // as is_alive
    bool is_player_side(const Status* argument) override;
    bool command_available(Command& command) override;   // present
    int  command_level(Command& command) override { return (void)command, 0; }

protected:
    // The Ai part of a record: version 0, the subject (a null record of the subject class when
    // gone), paused, frozen.
    void save_ai_(io::OStream& stream);
    void load_ai_(io::IStream& stream);
    void set_subject_(SubjectI* subject);

private:
    VitalityRef subject_;
    Game*       game_ = nullptr;
    bool        paused_ = false;
    bool        frozen_ = false;
};

}  // namespace orvel::ek

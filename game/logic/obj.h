// Base of every level object, and the record by which a physics body names its level object.
#pragma once

#include <cstdint>

#include "foundation/core/vitality.h"
#include "foundation/io/object.h"
#include "game/logic/game.h"
#include "game/movement/dyn/object_properties.h"

namespace orvel::ek {

class Game;

// An object is bound to one game at most, once (set_game); it is updated at most once per value
// of its game's tick counter (update_once), after the object it depends on. The dependency is a
// watching reference: a destroyed dependency is skipped. An object in no game is never updated.
class Obj : public io::Object, public VitalityInformer {
    ORVEL_STORED_TYPE("class orvel::ek::Obj")

    Obj() = default;
    // A copy is a new object: in no game, not dead, never updated; dependency and saved flag
    // are copied.
    Obj(const Obj& other);
    Obj& operator=(const Obj&) = delete;
    ~Obj() override;

    // The Obj part of a record: version 0, then the dependency as an object record (null when
    // the game's save would not write it: gone, not saved, or in another game or none).
    void save(io::OStream& stream) override;
    void load(io::IStream& stream) override;

    virtual void on_add() {}     // after the game is bound
    virtual void on_remove() {}  // while the game is still bound
    virtual void on_update() {}  // at most once per tick counter value

    // Binds the game; an object that has one already is a reported programming error.
    void  set_game(Game* game);
    Game* game() const { return game_; }
    void  clear_game() { game_ = nullptr; }
    // on_remove, then its names in the game answer null, then the game pointer is cleared.
    void  detach();

    void set_dead() { dead_ = true; }
    bool is_dead() const { return dead_; }

    void set_dependency_on(Obj* object);
    Obj* dependency() const { return dependency_.get<Obj>(); }

    void     update_once();  // inline: the game's walk calls it for every object every tick
    uint32_t update_stamp() const { return stamp_; }
    // Tick counter x tick length of the game, 0 without one.
    float    game_time() const;

    bool is_saved() const { return saved_; }

protected:
    // Transient objects clear it in their constructors: the game's save skips them.
    void set_saved(bool saved) { saved_ = saved; }

private:
    void update_chain_();

    Game*       game_ = nullptr;
    bool        dead_ = false;
    VitalityRef dependency_;
    uint32_t    stamp_ = 0xDEADC0DE;
    bool        saved_ = true;
};

// The stamp is written before the dependency is visited, so a cycle ends after one pass. The
// chain of dependencies is followed in a loop rather than by recursion: a loaded game may hold
// chains of any length.
inline void Obj::update_once()
{
    if (!game_) return;
    uint32_t counter = uint32_t(game_->tick_count());
    if (stamp_ == counter) return;
    stamp_ = counter;
    Obj* next = dependency_.get<Obj>();
    if (next && next->game_ && next->stamp_ != uint32_t(next->game_->tick_count())) {
        update_chain_();
        return;
    }
    on_update();
}

// The properties of a physics body that belongs to a level object.
class ObjProperties : public dyn::ObjectProperties {
public:
    explicit ObjProperties(Obj* owner) : owner_(owner) {}
    Obj* owner() const { return owner_; }

private:
    Obj* owner_;
};

}  // namespace orvel::ek

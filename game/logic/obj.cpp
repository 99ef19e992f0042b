// Base of every level object.
#include "game/logic/obj.h"

#include "foundation/core/error_info.h"
#include "foundation/core/exception.h"
#include "foundation/io/object_stream.h"
#include "game/logic/game.h"

namespace orvel::ek {

Obj::Obj(const Obj& other)
    : io::Object(other), VitalityInformer(other), dependency_(other.dependency_), saved_(other.saved_)
{
}

Obj::~Obj()
{
    dependency_.release();
    release_alive_block();
}

void Obj::set_game(Game* game)
{
    // The check comes before the assignment, so a refused call leaves the first binding in place.
    // Binding the same game a second time is refused too; detach or clear_game has to come first.
    if (game_) {
        report_and_throw(SourceLocation{"Logic/obj", 39, "orvel::ek::Obj::set_game"},
                         Exception("Object already added to game. Trying to add next time"));
    }
    game_ = game;
}

void Obj::detach()
{
    // The hook runs first because overrides may still need game(), and the names are dropped while
    // the pointer to the game is still there. Without a game the hook runs all the same and only
    // the names are skipped.
    on_remove();
    if (game_) game_->forget_names_of(this);
    game_ = nullptr;
}

void Obj::set_dependency_on(Obj* object)
{
    if (object) {
        dependency_.bind(object);
    } else {
        dependency_.clear();
    }
}

float Obj::game_time() const
{
    return game_ ? game_->time() : 0.0f;
}

// This object is stamped and its dependency is due: stamp the chain from here to its first
// object that is gone, in no game or already updated, then update it from the far end back.
void Obj::update_chain_()
{
    constexpr size_t  inline_length = 16;
    Obj*              inline_chain[inline_length];
    std::vector<Obj*> long_chain;
    size_t            length = 0;
    auto push = [&](Obj* object) {
        if (length < inline_length) {
            inline_chain[length] = object;
        } else {
            // Reached first by the 17th object: the 16 inline entries are copied over, so the
            // vector holds the whole chain in order and the inline array is no longer used.
            if (long_chain.empty()) long_chain.assign(inline_chain, inline_chain + inline_length);
            long_chain.push_back(object);
        }
        ++length;
    };

    push(this);
    for (Obj* next = dependency_.get<Obj>(); next && next->game_;) {
        uint32_t counter = uint32_t(next->game_->tick_count());
        // The stamp is compared with the counter of the dependency's own game, which may differ
        // from this one's. Stamping before the push ends cycles: with A on B and B on A, A is
        // stamped by update_once, B is stamped and pushed, then A matches and the walk stops.
        if (next->stamp_ == counter) break;
        next->stamp_ = counter;
        push(next);
        next = next->dependency_.get<Obj>();
    }
    Obj** chain = length > inline_length ? long_chain.data() : inline_chain;
    // For A depending on B and B on C the chain is A, B, C, and the updates run C, B, A.
    for (size_t i = length; i-- > 0;) chain[i]->on_update();
}

void Obj::save(io::OStream& stream)
{
    stream.write_int8(0);
    Obj* dependency = dependency_.get<Obj>();
    if (dependency && !(dependency->saved_ && dependency->game_ && dependency->game_ == game_)) {
        dependency = nullptr;
    }
    stream.write_object(dependency, dependency ? dependency->stored_type() : stored_type_name);
}

void Obj::load(io::IStream& stream)
{
    int8_t version = 0;
    stream.read_int8(version);
    if (stream.fail()) return;
    io::Object* read = stream.read_object();
    if (stream.fail()) return;
    Obj* object = dynamic_cast<Obj*>(read);
    // An object of another class fails the stream and leaves the present dependency untouched,
    // while a null record passes and clears it.
    if (read && !object) {
        TextualErrorInfo detail("Dependency of unexpected class.");
        stream.add_failure_(io::state_fail, &detail);
        return;
    }
    set_dependency_on(object);
}

}  // namespace orvel::ek

// The simulation of one running level: its objects, named objects, packet handlers, mission,
// fired actions and physics world, advanced in fixed ticks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "foundation/core/shared_ptr.h"
#include "foundation/core/vitality.h"
#include "game/movement/dyn/world.h"

namespace orvel::io {
class OStream;
class IStream;
}  // namespace orvel::io

namespace orvel::ek {

class GameImpl;
class Mission;
class Obj;
class Packet;
class PacketHandler;
class TriggerHandler;
struct GameAction;
struct GameEvent;
struct LevelRecord;

// Main thread only. The object list and the handler list are walked by their own code while the
// objects and handlers run; nodes are never unlinked under a walk: objects removed during an
// update walk leave an empty node (unlinked when the outermost walk reaches it) and are
// released when the outermost walk ends; handlers removed during a post get no later packet and
// are unlinked when the outermost post ends.
class Game {
public:
    Game();
    ~Game();
    Game(const Game&) = delete;
    Game& operator=(const Game&) = delete;

    // Level. create_level copies a record other than the game's own, starts the level (which
    // creates the objects and the mission) and sets the tick counter to 0.
    void         create_level(const LevelRecord& record);
    LevelRecord& level_record();
    // Once before the first tick: mission start, every object updated, actions, removals.
    void         start();
    void         tick();

    // Objects.
    SharedPtr<Obj>        add_object(const SharedPtr<Obj>& object);  // the same handle
    void                  remove_object(Obj* object);                // immediate; unknown ones ignored
    SharedPtr<Obj>        object_handle(Obj* object) const;          // empty when not in the list
    std::vector<Obj*>     objects() const;                           // the list, in order
    void                  set_named_object(const std::string& name, void* object);
    void*                 named_object(const std::string& name) const;  // null when unknown
    // Every name that stands for the object answers null from now on.
    void                  forget_names_of(Obj* object);

    // Packets and client events.
    void   post_packet(const SharedPtr<Packet>& packet);
    void   add_packet_handler(const SharedPtr<PacketHandler>& handler);
    void   remove_packet_handler(PacketHandler* handler);  // every entry that holds it
    size_t event_count() const;
    bool   pop_event(GameEvent& event);

    // Fired actions, triggers, object ids and the removal list.
    void              fire_action(const GameAction& action);
    size_t            fired_action_count() const;
    const GameAction* fired_actions() const;
    void              apply_actions(const GameAction* first, size_t count);
    void              add_trigger_handler(int32_t trigger_id, const SharedPtr<TriggerHandler>& handler);
    void              register_object_id(int32_t id, Obj* object);
    void              queue_removal(int32_t id);
    void              process_removals();

    // Pause: paused while the counter is above 0; it has no lower bound.
    void    pause() { ++pause_counter_; }
    void    resume() { --pause_counter_; }
    bool    is_paused() const { return pause_counter_ > 0; }
    int32_t pause_count() const { return pause_counter_; }
    void    user_pause();
    void    user_resume();
    bool    is_user_paused() const { return user_pause_; }

    // Mission, time and settings.
    void                      set_mission(const SharedPtr<Mission>& mission);
    const SharedPtr<Mission>& mission() const { return mission_; }
    dyn::World&               world() { return world_; }
    int32_t                   tick_count() const { return tick_counter_; }
    float                     tick_length() const { return tick_length_; }
    float                     time() const { return float(tick_counter_) * tick_length_; }
    void                      set_speed(float speed) { speed_ = speed; }
    float                     speed() const { return speed_; }
    void                      set_light_speed(bool on) { light_speed_ = on; }
    bool                      light_speed() const { return light_speed_; }

    // Version 1, tick counter, mission, then the objects whose saved flag is set.
    static void save(io::OStream& stream, Game& game);
    // Into a game without objects; stops at the first failure, keeping what was read before.
    static void load(io::IStream& stream, Game& game);

private:
    class WalkScope_;
    class PostScope_;
    template <bool remove_dead>
    void walk_objects_();

    SharedPtr<GameImpl>                               impl_;
    dyn::World                                        world_;
    SharedPtr<Mission>                                mission_;
    std::unique_ptr<std::map<int32_t, VitalityRef>>   id_registry_;  // object ids
    int32_t                                           tick_counter_ = 0;
    float                                             tick_length_;
    int32_t                                           pause_counter_ = 0;
    bool                                              user_pause_ = false;
    float                                             speed_ = 1.0f;
    bool                                              light_speed_ = false;
};

// The level record stored beside a save: version 2, then the level and its data as shared
// handles. Reading a version of 1 or less leaves the record as it is.
void write_level_record(io::OStream& stream, const LevelRecord& record);
void read_level_record(io::IStream& stream, LevelRecord& record);

}  // namespace orvel::ek

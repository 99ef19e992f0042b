// The physics world: bodies in sets by state, a multi-level spatial index, the collider
// dispatchers, the collide-group matrix and the events of the current step.
#pragma once

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <vector>

#include "foundation/core/shared_ptr.h"
#include "game/movement/dyn/links.h"
#include "game/movement/dyn/object.h"
#include "game/movement/dyn/ranger.h"

namespace orvel::ek::dyn {

class Event;
class StdGeometryColliderDispatcher;
class StdObjectColliderDispatcher;

// Bodies are kept in one list split by six separators into five sets: moved (to be
// re-indexed), waiting for classification, inactive, active (to be stepped), stepped in this
// step. Every change of set is a relink before a separator. Nothing in a step depends on
// addresses: levels, ranger keys and sets are ordered by values and insertion only.
// A cleared world is only destroyed, never stepped again.
class World {
public:
    enum Set : int { set_moved = 0, set_classify, set_inactive, set_active, set_stepped };

    World();
    virtual ~World();  // destroys the bodies still in the world
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    // Adds an empty level; a size already present is ignored.
    void add_level(float cell_size);
    // The game core's name of add_level.
    void reset_cell_map(float cell_size);
    // The cell sizes of the levels, ascending.
    std::vector<float> level_sizes() const;
    const std::map<float, Ranger>& levels() const { return levels_; }

    // Detaches the body from wherever it is and puts it into the moved set.
    void    add(Object& body);
    void    step(float dt);
    int32_t step_count() const { return step_count_; }
    // Takes every body out (not destroyed), empties the levels, deletes the dispatchers.
    void    clear();

    void post_event(Event* event);
    const std::vector<SharedPtr<Event>>& events() const { return events_; }

    // A static layered cylinder of height top - bottom standing on bottom, added to the world;
    // the world does not own it.
    StaticObject* add_static_cylinder(float x, float y, float radius, float bottom, float top);

    bool can_collide(int32_t a, int32_t b) const { return (matrix_[a & 31] >> (b & 31)) & 1u; }
    void set_can_collide(int32_t a, int32_t b, bool value);
    void set_can_collide_group(int32_t group, bool value);
    void copy_collide_group(int32_t from, int32_t to);

    StdGeometryColliderDispatcher* geometry_dispatcher() const { return geometry_dispatcher_.get(); }
    StdObjectColliderDispatcher*   object_dispatcher() const { return object_dispatcher_.get(); }

    // Bodies in a set, in order (for tests and tools).
    std::vector<Object*> bodies_in(Set set) const;
    // Pair tests run by the broad phase since construction (hits that reached a collider).
    int64_t pair_count() const { return pair_count_; }

private:
    friend class Object;
    friend class DynamicObject;
    void relink_(Object& body, Set set) { body.world_entry_.insert_before(separators_[set + 1]); }
    Object* first_of_(Set set) const;
    void reindex_(Object& body);
    void pair_(Object& a, Object& b);

    std::map<float, Ranger>                        levels_;
    ListNode                                       separators_[6];
    bool                                           cleared_ = false;
    std::unique_ptr<StdObjectColliderDispatcher>   object_dispatcher_;
    std::unique_ptr<StdGeometryColliderDispatcher> geometry_dispatcher_;
    std::vector<SharedPtr<Event>>                  events_;
    uint32_t                                       matrix_[32];
    int32_t                                        step_count_ = 0;
    int64_t                                        pair_count_ = 0;
};

}  // namespace orvel::ek::dyn

// The game: construction, level, objects, the tick and its update walk.
#include "game/logic/game.h"

#include <iterator>

#include "foundation/config/config_value.h"
#include "foundation/core/exception.h"
#include "foundation/time/profiler.h"
#include "game/logic/game_impl.h"
#include "game/logic/mission.h"

namespace orvel::ek {

namespace {

ConfigValueReadOnly<float> game_dt("game/@dt", 0.032f);

constexpr float cell_sizes[] = {1.0f, 2.0f, 4.0f, 9.0f, 33.0f};

}  // namespace

// Counts a walk over the object list; the outermost one releases the objects removed under it.
class Game::WalkScope_ {
public:
    explicit WalkScope_(GameImpl& impl) : impl_(impl) { ++impl_.walk_depth; }
    ~WalkScope_()
    {
        if (--impl_.walk_depth == 0 && !impl_.doomed.empty()) {
            std::vector<SharedPtr<Obj>> doomed;
            doomed.swap(impl_.doomed);
        }
    }
    WalkScope_(const WalkScope_&) = delete;
    WalkScope_& operator=(const WalkScope_&) = delete;

private:
    GameImpl& impl_;
};

// ---- Game::Game ----
Game::Game()
    : impl_(new GameImpl),
      id_registry_(std::make_unique<std::map<int32_t, VitalityRef>>()),
      tick_length_(game_dt)
{
    for (float size : cell_sizes) world_.reset_cell_map(size);
}

// ---- Game::~Game ----
// An error raised by the level's end (its script routine missing or failing) cannot leave a
// destructor: it is reported and the game still goes. Objects are detached in list order, each
// unlinked before its on_remove runs.
Game::~Game()
{
    if (impl_->level.level) {
        try {
            impl_->level.level->end_level();
        } catch (const std::exception& e) {
            if (report_exception(ORVEL_HERE, e)) break_into_debugger_();
        } catch (...) {
            if (report_unknown_exception(ORVEL_HERE)) break_into_debugger_();
        }
    }
    world_.clear();
    std::list<SharedPtr<Obj>>& objects = impl_->objects;
    while (!objects.empty()) {
        SharedPtr<Obj> handle = std::move(objects.front());
        objects.pop_front();
        if (handle) {
            handle->detach();
            handle->clear_game();
        }
    }
    id_registry_.reset();
    mission_.reset();
}

// ---- Game::create_level ----
void Game::create_level(const LevelRecord& record)
{
    if (&record != &impl_->level) impl_->level = record;
    if (impl_->level.level) impl_->level.level->start_level(this, impl_->level.data);
    tick_counter_ = 0;
}

LevelRecord& Game::level_record()
{
    return impl_->level;
}

// ---- Game::start ----
void Game::start()
{
    // Held while it runs: its scripts may set another mission.
    if (SharedPtr<Mission> mission = mission_) mission->on_start();
    impl_->fired_actions.clear();
    walk_objects_<false>();
    if (!impl_->fired_actions.empty()) apply_actions(impl_->fired_actions.data(), impl_->fired_actions.size());
    process_removals();
}

// ---- Game::tick ----
void Game::tick()
{
    ProfileBlock tick_block("Game::tick()");
    float        dt = tick_length_;
    if (pause_counter_ > 0) {
        dt = 0.0f;
    } else if (dt > 0.0f) {
        ++tick_counter_;
    }
    impl_->fired_actions.clear();
    if (SharedPtr<Mission> mission = mission_; mission && !mission->is_stopped()) mission->update(dt);
    if (dt > 0.0f) {
        ProfileBlock physic_block("Game::tick().physic");
        world_.step(dt * 0.5f);
        world_.step(dt * 0.5f);
    }
    ProfileBlock update_block("Game::tick().update");
    walk_objects_<true>();
}

// ---- Game::walk_objects_ ----
// Nodes are unlinked only here, by the outermost walk, so appending and removing during the
// walk never invalidates it. The tick's walk reads each node's successor before the object
// runs: an object appended while the last one runs waits for the next tick. The start's walk
// reaches every object appended during it. A dead object is released at once: nothing of it
// runs any more.
template <bool remove_dead>
void Game::walk_objects_()
{
    WalkScope_                 walk(*impl_);
    std::list<SharedPtr<Obj>>& objects = impl_->objects;
    for (auto node = objects.begin(); node != objects.end();) {
        auto next = std::next(node);
        if (Obj* object = node->get()) {
            if (remove_dead && object->is_dead()) {
                SharedPtr<Obj> handle = std::move(*node);
                object->detach();
            } else {
                object->update_once();
            }
        }
        if (!remove_dead) next = std::next(node);
        if (!*node && impl_->walk_depth == 1) objects.erase(node);
        node = next;
    }
}

// ---- Game::add_object ----
// The object is bound before it is linked: one that is in a game already is refused unlinked.
SharedPtr<Obj> Game::add_object(const SharedPtr<Obj>& object)
{
    if (!object) return object;
    object->set_game(this);
    impl_->objects.push_back(object);
    object->on_add();
    impl_->events.push_back(GameEvent{SharedPtr<GameEventData>(new GameEventNewObj(object.get())),
                                      game_event_new_object_id});
    return object;
}

// ---- Game::remove_object ----
// The node is emptied before on_remove runs, so the object is not found a second time.
void Game::remove_object(Obj* object)
{
    if (!object) return;
    std::list<SharedPtr<Obj>>& objects = impl_->objects;
    for (auto node = objects.begin(); node != objects.end(); ++node) {
        if (node->get() != object) continue;
        SharedPtr<Obj> handle = std::move(*node);
        object->detach();
        if (impl_->walk_depth > 0) {
            // The node may be under the walk: it stays, empty, and the object lives until the
            // walk ends (it may be running its own update).
            impl_->doomed.push_back(std::move(handle));
        } else {
            objects.erase(node);
        }
        return;
    }
}

SharedPtr<Obj> Game::object_handle(Obj* object) const
{
    for (const SharedPtr<Obj>& handle : impl_->objects) {
        if (object && handle.get() == object) return handle;
    }
    return {};
}

std::vector<Obj*> Game::objects() const
{
    std::vector<Obj*> list;
    for (const SharedPtr<Obj>& handle : impl_->objects) {
        if (handle) list.push_back(handle.get());
    }
    return list;
}

// ---- named objects ----
void Game::set_named_object(const std::string& name, void* object)
{
    impl_->named_objects[name] = object;
}

void* Game::named_object(const std::string& name) const
{
    auto found = impl_->named_objects.find(name);
    return found == impl_->named_objects.end() ? nullptr : found->second;
}

// Singletons register themselves (their most derived object, or their Obj part).
void Game::forget_names_of(Obj* object)
{
    if (!object || impl_->named_objects.empty()) return;
    void* whole = dynamic_cast<void*>(object);
    for (auto& [name, pointer] : impl_->named_objects) {
        if (pointer == object || pointer == whole) pointer = nullptr;
    }
}

// ---- client events ----
size_t Game::event_count() const
{
    return impl_->events.size();
}

bool Game::pop_event(GameEvent& event)
{
    if (impl_->events.empty()) return false;
    event = std::move(impl_->events.front());
    impl_->events.pop_front();
    return true;
}

// ---- pause ----
void Game::user_pause()
{
    if (user_pause_) return;
    user_pause_ = true;
    ++pause_counter_;
}

void Game::user_resume()
{
    if (!user_pause_) return;
    user_pause_ = false;
    --pause_counter_;
}

// ---- Game::set_mission ----
void Game::set_mission(const SharedPtr<Mission>& mission)
{
    if (mission.get() != mission_.get()) mission_ = mission;
    if (mission_) mission_->set_game(this);
}

}  // namespace orvel::ek

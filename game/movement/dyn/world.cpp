// The physics world.
#include "game/movement/dyn/world.h"

#include <algorithm>
#include <limits>

#include "foundation/core/log_channel.h"
#include "game/movement/dyn/colliders.h"
#include "game/movement/dyn/event.h"

namespace orvel::ek::dyn {

namespace {
// Moves bodies through state sets and finds the pairs that may collide. A step drains the moved
// set, re-indexing each body that has a geometry and pairing it against the levels, then sorts the
// waiting bodies into active or inactive, then steps the active ones. The sets are stretches of
// one linked ring between separators, so a change of set is one relink. The collide-group matrix
// and the two dispatchers decide which pairs reach a collider.
LogChannel& world_log()
{
    static LogChannel channel("dyn", log_warning_bit);
    return channel;
}
}  // namespace

World::World()
    : object_dispatcher_(std::make_unique<StdObjectColliderDispatcher>()),
      geometry_dispatcher_(std::make_unique<StdGeometryColliderDispatcher>())
{
    // Each separator goes in just before number 0, which puts 0 to 5 in order round the ring; set
    // k is whatever lies between separators k and k + 1.
    for (int k = 1; k < 6; ++k) separators_[k].insert_before(separators_[0]);
    std::fill(std::begin(matrix_), std::end(matrix_), ~0u);
    // A level without a size limit takes the bodies too large for the others, so reindex_ finds a
    // place for any finite bounds.
    add_level(std::numeric_limits<float>::infinity());
}

World::~World()
{
    for (;;) {
        // The search starts from the front each time, as the deleted body's node has left the
        // ring; nodes without an owner are separators.
        ListNode* node = separators_[0].next;
        while (node != &separators_[0] && !node->owner) node = node->next;
        if (node == &separators_[0]) break;
        delete static_cast<Object*>(node->owner);
    }
    // Bodies hold iterators into the levels, so the levels go last.
    levels_.clear();
}

void World::add_level(float cell_size)
{
    levels_.try_emplace(cell_size, cell_size);
}

void World::reset_cell_map(float cell_size)
{
    add_level(cell_size);
}

std::vector<float> World::level_sizes() const
{
    std::vector<float> sizes;
    for (const auto& [size, level] : levels_) sizes.push_back(size);
    return sizes;
}

void World::add(Object& body)
{
    body.detach_();
    body.world_ = this;
    relink_(body, set_moved);
    body.in_world_ = true;
    body.moved_ = true;
    body.woken_ = false;
    body.make_binds_pending();
}

Object* World::first_of_(Set set) const
{
    ListNode* node = separators_[set].next;
    return node == &separators_[set + 1] ? nullptr : static_cast<Object*>(node->owner);
}

std::vector<Object*> World::bodies_in(Set set) const
{
    std::vector<Object*> bodies;
    for (ListNode* node = separators_[set].next; node != &separators_[set + 1]; node = node->next)
        bodies.push_back(static_cast<Object*>(node->owner));
    return bodies;
}

void World::post_event(Event* event)
{
    events_.emplace_back(event);
}

void World::step(float dt)
{
    if (cleared_) return;
    ++step_count_;
    events_.clear();
    while (Object* body = first_of_(set_moved)) {
        relink_(*body, set_classify);
        body->moved_ = false;
        body->woken_ = true;
        if (body->geometry()) reindex_(*body);
    }
    while (Object* body = first_of_(set_classify)) {
        relink_(*body, body->inactive_ ? set_inactive : set_active);
        body->woken_ = false;
        body->run_pending_binds_(dt);
    }
    // Moving this separator to the end empties the stepped set and hands the last step's bodies
    // back to the active set: A | B C | becomes A B C | |.
    separators_[set_stepped].insert_before(separators_[set_stepped + 1]);
    while (Object* body = first_of_(set_active)) {
        relink_(*body, set_stepped);
        body->step(dt);
    }
}

// A body whose bounds are not finite numbers is neither entered nor paired.
void World::reindex_(Object& body)
{
    // The old entry goes before the queries, and the new one is made only after its level was
    // queried, so the body does not meet itself.
    body.leave_level_();
    Geometry& geometry = *body.geometry();
    geometry.set_pose(body.position(), body.z_, body.heading_, body.pitch_);
    body.on_reindexed();
    Bounds bounds = geometry.bounds();
    if (!bounds.finite()) {
        static bool told = false;
        if (!told) world_log().entry() << "A body whose bounds are not finite is not indexed";
        told = true;
        return;
    }
    Rect  rect{bounds.min_x(), bounds.min_y(), bounds.max_x(), bounds.max_y()};
    float size = std::max(rect.max_x - rect.min_x, rect.max_y - rect.min_y);
    for (auto& [cell_size, level] : levels_) {
        level.query(rect, [&](const Ranger::Entry& entry) {
            pair_(body, *entry.body);
            return false;
        });
        // Levels run by ascending size, so the first that fits is the smallest: with 4, 16 and
        // infinity, a body 10 wide enters 16. The larger levels are still queried.
        if (!body.level_ && size <= cell_size) {
            body.level_entry_ = level.enter(&body, rect);
            body.level_ = &level;
        }
    }
}

void World::pair_(Object& a, Object& b)
{
    if (!b.geometry() || !can_collide(a.collide_group_, b.collide_group_)) return;
    Bounds  ab = a.geometry()->bounds(), bb = b.geometry()->bounds();
    // Mode 3 when the height ranges overlap or touch, else 2: 0 to 2 against 2 to 5 gives 3,
    // against 2.5 to 5 gives 2. In mode 2 the object collider still receives the pair, but the
    // geometries are not collided.
    int32_t mode = bb.min_z() <= ab.max_z() && bb.max_z() >= ab.min_z() ? 3 : 2;
    Object* first = &a;
    Object* second = &b;
    ObjectCollider* object_collider = object_dispatcher_->lookup(a.kind(), b.kind());
    if (!object_collider) {
        object_collider = object_dispatcher_->lookup(b.kind(), a.kind());
        if (!object_collider) return;
        std::swap(first, second);
    }
    ++pair_count_;
    object_collider->set_bodies(first, second);
    object_collider->pair(*first, *second, mode, *geometry_dispatcher_);
    Geometry* g1 = first->geometry();
    Geometry* g2 = second->geometry();
    GeometryCollider* geometry_collider = geometry_dispatcher_->lookup(g1->kind(), g2->kind());
    if (!geometry_collider) {
        geometry_collider = geometry_dispatcher_->lookup(g2->kind(), g1->kind());
        if (!geometry_collider) return;
        std::swap(g1, g2);
    }
    geometry_collider->set_pair(first->geometry(), object_collider);
    if (mode == 3) geometry_collider->collide(*g1, *g2);
}

void World::clear()
{
    for (;;) {
        ListNode* node = separators_[0].next;
        while (node != &separators_[0] && !node->owner) node = node->next;
        if (node == &separators_[0]) break;
        static_cast<Object*>(node->owner)->remove_from_world();
    }
    for (auto& [size, level] : levels_) level.clear();
    levels_.clear();
    events_.clear();
    object_dispatcher_.reset();
    geometry_dispatcher_.reset();
    // The dispatchers are gone, and step must not reach pair_ without them.
    cleared_ = true;
}

StaticObject* World::add_static_cylinder(float x, float y, float radius, float bottom, float top)
{
    auto* shape = new GeometryCls2Layer;
    shape->add_circle(cls2::Circle{0, 0, radius});
    shape->set_height(top - bottom);
    auto* body = new StaticObject;
    body->set_geometry(shape);
    body->set_position({x, y}, bottom, 0, 0);
    add(*body);
    return body;
}

void World::set_can_collide(int32_t a, int32_t b, bool value)
{
    // Group numbers wrap into 0 to 31, so 32 means group 0. Both directions are written to keep
    // the matrix symmetric.
    a &= 31;
    b &= 31;
    if (value) {
        matrix_[a] |= 1u << b;
        matrix_[b] |= 1u << a;
    } else {
        matrix_[a] &= ~(1u << b);
        matrix_[b] &= ~(1u << a);
    }
}

void World::set_can_collide_group(int32_t group, bool value)
{
    for (int32_t i = 0; i < 32; ++i) set_can_collide(i, group, value);
}

void World::copy_collide_group(int32_t from, int32_t to)
{
    from &= 31;
    to &= 31;
    matrix_[to] = matrix_[from];
    // After the row, the column bit is copied in each row, `to` itself included: if `from`
    // collides with itself, so does `to`.
    for (int32_t i = 0; i < 32; ++i) {
        bool value = (matrix_[i] >> from) & 1u;
        matrix_[i] = value ? matrix_[i] | (1u << to) : matrix_[i] & ~(1u << to);
    }
}

}  // namespace orvel::ek::dyn

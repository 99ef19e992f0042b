// Way requests: a path asked for across a board, with the way points found for it.
#include "game/movement/way2/way.h"

#include <algorithm>

#include "game/movement/way2/obstacle.h"
#include "game/movement/way2/way_records.h"

namespace orvel::ek::way2 {

namespace {

// A linear search keeps each list free of null and of repeats, in the order of adding.
// clear_blockers calls through its entries without a check, so a null must not get in.
bool add_once(std::vector<Obstacle*>& list, Obstacle* obstacle)
{
    if (!obstacle || std::find(list.begin(), list.end(), obstacle) != list.end()) return false;
    list.push_back(obstacle);
    return true;
}

// Equal in all three coordinates (a coordinate that is no number is never equal).
bool same_point(const Vector3& a, const Vector3& b)
{
    // Infinity equals infinity, so a point at the no-destination value matches a request that has
    // none, and set_to does not queue it.
    return a.x == b.x && a.y == b.y && a.z == b.z;
}

}  // namespace

// ---- Way::Way ----
Way::Way(int32_t value) : record_(std::make_unique<Record>())
{
    record_->owner = this;
    record_->value = value;
}

Way::~Way()
{
    // Must come while record_ still exists: the queue holds a plain pointer to this request, and
    // the record says which queue that is.
    dequeue();
}

// ---- Way: destination and queueing ----
void Way::set_from(Map* board, const Vector3& point)
{
    // Only the start is replaced; points and queue state stay, so moving the requester does not by
    // itself ask for a search.
    if (board == record_->board && same_point(point, record_->from)) return;
    record_->board = board;
    record_->from = point;
}

bool Way::set_to(const Vector3& point, Queue* queue, float priority)
{
    Record& r = *record_;
    r.no_way = false;
    if (!same_point(point, r.to)) {
        r.to = point;
        enqueue(queue, priority);
        return true;
    }
    if (r.queue) return true;
    // Same destination and no longer queued: no new search is started, and an empty list of points
    // is taken to mean that there is no way.
    r.no_way = r.points.empty();
    return false;
}

void Way::enqueue(Queue* queue, float priority)
{
    record_->no_way = false;
    if (queue) queue->enqueue(*this, priority);
}

void Way::cancel()
{
    record_->no_way = false;
    // Going back to infinity makes a later set_to with the same finite point count as new, so that
    // it is queued again.
    if (!record_->queue) record_->to = {INFINITY, INFINITY, INFINITY};
}

void Way::dequeue()
{
    if (record_->queue) record_->queue->dequeue(*this);
}

void Way::set_limits(float distance, float radius)
{
    record_->limit_distance = distance;
    record_->limit_radius = radius;
}

void Way::set_threshold(float value)
{
    record_->threshold = value;
}

void Way::set_failed()
{
    // set_to, enqueue and cancel each clear this again.
    record_->no_way = true;
}

// ---- Way: obstacles of the request ----
bool Way::add_blocker(Obstacle* obstacle)
{
    return add_once(record_->blockers, obstacle);
}

bool Way::add_local_obstacle(Obstacle* obstacle)
{
    return add_once(record_->local_obstacles, obstacle);
}

bool Way::add_own_obstacle(Obstacle* obstacle)
{
    return add_once(record_->own_obstacles, obstacle);
}

void Way::clear_blockers()
{
    for (Obstacle* obstacle : record_->blockers) obstacle->detach();
    record_->blockers.clear();
}

// ---- Way: accessors ----
const std::vector<Vector3>& Way::points() const { return record_->points; }
size_t  Way::cursor() const { return record_->cursor; }
void    Way::set_cursor(size_t cursor) { record_->cursor = cursor; }
Vector3 Way::last_point() const { return record_->last; }
Vector3 Way::current_aim() const
{
    return record_->points.empty() ? record_->from : record_->last;
}
// last, cursor and the lengths keep their old values, which is why current_aim tests points before
// using last.
void    Way::clear_points() { record_->points.clear(); }
bool    Way::no_way() const { return record_->no_way; }
bool    Way::queued() const { return record_->queue != nullptr; }
Queue*  Way::queue() const { return record_->queue; }
Map*    Way::board() const { return record_->board; }
Vector3 Way::from() const { return record_->from; }
Vector3 Way::to() const { return record_->to; }
Vector3 Way::from_used() const { return record_->from_used; }
float   Way::threshold() const { return record_->threshold; }
int32_t Way::value() const { return record_->value; }
int32_t Way::finished_searches() const { return record_->finished_searches; }
float   Way::way_length() const { return record_->way_length; }
float   Way::reach() const { return record_->reach; }

}  // namespace orvel::ek::way2

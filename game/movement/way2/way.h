// Way requests: a path asked for across a board, with the way points found for it.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "foundation/math/vector.h"

namespace orvel::ek::way2 {

class Map;
class Obstacle;
class Queue;
class Searcher;

// A handle owning one request record. Points are in travel order from the requester's
// position (the from point) toward the destination (the to point, +infinity when none).
// A request is idle, queued, or being searched (then first in its queue).
class Way {
public:
    explicit Way(int32_t value = -1);
    virtual ~Way();  // leaves the queue (cancelling its search)
    Way(const Way&) = delete;
    Way& operator=(const Way&) = delete;

    void set_from(Map* board, const Vector3& point);
    // A new destination is stored and queued (true). The same destination: true while queued;
    // otherwise false, and no way is set when the request has no points.
    bool set_to(const Vector3& point, Queue* queue, float priority);
    void enqueue(Queue* queue, float priority);
    void cancel();   // forgets the destination unless queued
    void dequeue();  // leaves the queue, cancelling the search in progress
    void set_limits(float distance, float radius);  // the radius limit of short searches
    void set_threshold(float value);  // a cell whose cost exceeds it ends the way
    void set_failed();

    // Obstacles for this request's searches only: blockers and local obstacles are attached
    // to the board while it is searched, own obstacles taken off. False for none or a repeat.
    bool add_blocker(Obstacle* obstacle);
    bool add_local_obstacle(Obstacle* obstacle);
    bool add_own_obstacle(Obstacle* obstacle);
    void clear_blockers();  // detaches every blocker and empties the list

    const std::vector<Vector3>& points() const;
    size_t                      cursor() const;
    void                        set_cursor(size_t cursor);
    Vector3                     last_point() const;   // the last way point
    Vector3                     current_aim() const;  // the from point when there are no points
    void                        clear_points();

    bool    no_way() const;
    bool    queued() const;
    Queue*  queue() const;
    Map*    board() const;
    Vector3 from() const;
    Vector3 to() const;
    Vector3 from_used() const;  // the from point of the last finished search
    float   threshold() const;
    int32_t value() const;
    int32_t finished_searches() const;
    float   way_length() const;  // summed length of the way from the from point
    float   reach() const;       // straight distance from the from point used to the last point

    struct Record;

private:
    friend class Queue;
    friend class Searcher;
    std::unique_ptr<Record> record_;
};

}  // namespace orvel::ek::way2

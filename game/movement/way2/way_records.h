// The records behind way requests and queues, shared by the request, queue and search code.
#pragma once

#include <cmath>
#include <map>
#include <vector>

#include "game/movement/way2/queue.h"
#include "game/movement/way2/way.h"

namespace orvel::ek::way2 {

using Requests = std::multimap<float, Way*>;  // by priority; equal ones in queueing order

struct Way::Record {
    Way*                   owner;
    std::vector<Vector3>   points;
    int32_t                value;
    float                  threshold = INFINITY;
    Map*                   board = nullptr;
    Queue*                 queue = nullptr;
    Vector3                from;
    Vector3                last;
    Vector3                to{INFINITY, INFINITY, INFINITY};
    Vector3                from_used;
    size_t                 cursor = 0;
    Requests::iterator     position;  // valid while queued
    std::vector<Obstacle*> blockers;
    std::vector<Obstacle*> local_obstacles;
    std::vector<Obstacle*> own_obstacles;
    bool                   no_way = false;
    float                  limit_distance = 0;
    float                  limit_radius = 0;
    int32_t                finished_searches = 0;
    float                  way_length = 0;
    float                  reach = 0;
};

struct Queue::Record {
    Queue*   owner;
    Requests requests;
    Searcher searcher;
};

}  // namespace orvel::ek::way2

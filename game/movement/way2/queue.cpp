// The queue of way requests, served one at a time under a budget of cell expansions.
#include "game/movement/way2/queue.h"

#include <cmath>

#include "game/movement/way2/way_records.h"

namespace orvel::ek::way2 {

// ---- Queue::Queue ----
Queue::Queue() : record_(std::make_unique<Record>())
{
    record_->owner = this;
}

Queue::~Queue()
{
    clear();
}

// ---- Queue::enqueue ----
// A priority that is no number would break the order of the queue: it waits last.
void Queue::enqueue(Way& request, float priority)
{
    Way::Record& r = *request.record_;
    if (r.queue == this) return;
    if (r.queue) r.queue->dequeue(request);
    if (std::isnan(priority)) priority = INFINITY;
    r.position = record_->requests.emplace(priority, &request);  // after equal priorities
    r.queue = this;
}

// ---- Queue::dequeue ----
void Queue::dequeue(Way& request)
{
    Way::Record& r = *request.record_;
    if (r.queue != this) return;
    if (record_->searcher.current_request() == &request) record_->searcher.cancel();
    record_->requests.erase(r.position);
    r.queue = nullptr;
}

// ---- Queue::run ----
int32_t Queue::run(int32_t budget)
{
    int32_t   finished = 0;
    Requests& requests = record_->requests;
    while (!requests.empty() && budget > 0) {
        Way& request = *requests.begin()->second;
        budget = record_->searcher.serve(request, budget);
        if (record_->searcher.current_request() == &request) break;  // paused, stays first
        requests.erase(requests.begin());
        request.record_->queue = nullptr;
        ++finished;
    }
    return finished;
}

// ---- Queue::clear ----
void Queue::clear()
{
    record_->searcher.cancel();
    for (auto& [priority, request] : record_->requests) request->record_->queue = nullptr;
    record_->requests.clear();
}

// ---- Queue: accessors ----
bool Queue::empty() const { return record_->requests.empty(); }
size_t Queue::size() const { return record_->requests.size(); }
Way* Queue::first() const
{
    return record_->requests.empty() ? nullptr : record_->requests.begin()->second;
}
Searcher& Queue::searcher() { return record_->searcher; }

}  // namespace orvel::ek::way2

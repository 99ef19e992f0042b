// The queue of way requests, served one at a time under a budget of cell expansions.
#pragma once

#include <cstdint>
#include <memory>

#include "game/movement/way2/searcher.h"

namespace orvel::ek::way2 {

class Way;

// Requests wait ordered by priority (ascending; equal priorities in queueing order) and are
// searched by one searcher. A search that uses up the budget pauses and stays first; the next
// run goes on with it.
class Queue {
public:
    Queue();
    virtual ~Queue();  // cancels the search and empties the queue
    Queue(const Queue&) = delete;
    Queue& operator=(const Queue&) = delete;

    void    enqueue(Way& request, float priority);
    void    dequeue(Way& request);
    // Serves requests until the queue is empty or the budget of expansions is used up (a
    // budget of 0 or less starts nothing); returns the number of requests finished.
    int32_t run(int32_t budget);
    void    clear();

    bool      empty() const;
    size_t    size() const;
    Way*      first() const;  // none when empty
    Searcher& searcher();

    struct Record;

private:
    std::unique_ptr<Record> record_;
};

}  // namespace orvel::ek::way2

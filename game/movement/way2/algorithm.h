// The node store of a best-first search that may pause under a budget and go on later.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

namespace orvel::ek::waylib {

// One node: 8 bytes. The stamp tells the node's state in the current search: equal to the
// generation while it is open, generation + 1 once closed, anything lower when not yet seen.
struct NodeRecord {
    int32_t parent;
    uint16_t stamp;
    uint8_t  goal;
    uint8_t  spare;
};
static_assert(sizeof(NodeRecord) == 8);

namespace impl {

// Node records and the open set. The generation rises by 2 per search, so no record needs
// clearing between searches; only when it wraps are all records zeroed.
//
// The open set is a binary heap ordered by (key, entry number): equal keys leave in the order
// they entered. Entries of nodes pushed again, or closed since, stay in the heap and are passed
// over when they come out (their stamp no longer equals the generation). Each entry carries the
// pair as one 64-bit integer: the key's bits mapped so that integer order is float order (-0
// counts as 0, keys that are no number come last), then the entry number.
template <class Owner>
class AlgorithmBase {
public:
    virtual ~AlgorithmBase() = default;

    // Records for `capacity` nodes, zeroed; no current node, an empty open set, generation 2.
    void resize(int32_t capacity)
    {
        nodes_.assign(size_t(capacity), NodeRecord{0, 0, 0, 0});
        current_ = -1;
        clear_open();
        generation_ = 2;
    }
    int32_t capacity() const { return int32_t(nodes_.size()); }

    // Makes the node open in this search with the current node as its parent.
    void push(int32_t node, float key)
    {
        NodeRecord& record = nodes_[size_t(node)];
        record.parent = current_;
        if (record.stamp < generation_) {
            record.stamp = generation_;
            record.goal = 0;
        }
        heap_.push_back({uint64_t(ordered_(key)) << 32 | entries_++, node});
        sift_up_(heap_.size() - 1);
    }

    NodeRecord& node(int32_t k) { return nodes_[size_t(k)]; }
    bool        seen(int32_t k) const { return nodes_[size_t(k)].stamp == generation_; }
    bool        closed(int32_t k) const { return nodes_[size_t(k)].stamp > generation_; }
    int32_t     current() const { return current_; }
    bool        open_empty() const { return heap_.empty(); }
    size_t      open_size() const { return heap_.size(); }
    uint16_t    generation() const { return generation_; }
    void        clear_open()
    {
        heap_.clear();
        entries_ = 0;
    }

    // Ends the search in progress: the next one starts a new generation.
    void end_search()
    {
        clear_open();
        current_ = -1;
        generation_ = uint16_t(generation_ + 2);
        if (generation_ == 0) {
            std::memset(nodes_.data(), 0, nodes_.size() * sizeof(NodeRecord));
            generation_ = 2;
        }
    }

protected:
    struct Entry {
        uint64_t order;  // key, entry number
        int32_t  node;
    };
    static bool     before_(const Entry& a, const Entry& b) { return a.order < b.order; }
    static uint32_t ordered_(float key)
    {
        uint32_t bits;
        std::memcpy(&bits, &key, sizeof bits);
        if ((bits & 0x7FFFFFFFu) == 0) bits = 0;                         // -0 is 0
        if ((bits & 0x7FFFFFFFu) > 0x7F800000u) return 0xFFFFFFFFu;      // no number: last
        return bits & 0x80000000u ? ~bits : bits | 0x80000000u;
    }
    Entry pop_()
    {
        Entry top = heap_.front();
        heap_.front() = heap_.back();
        heap_.pop_back();
        if (!heap_.empty()) sift_down_(0);
        return top;
    }
    void sift_up_(size_t i)
    {
        Entry moving = heap_[i];
        while (i > 0) {
            size_t parent = (i - 1) / 2;
            if (!before_(moving, heap_[parent])) break;
            heap_[i] = heap_[parent];
            i = parent;
        }
        heap_[i] = moving;
    }
    void sift_down_(size_t i)
    {
        Entry  moving = heap_[i];
        size_t n = heap_.size();
        for (;;) {
            size_t child = 2 * i + 1;
            if (child >= n) break;
            if (child + 1 < n && before_(heap_[child + 1], heap_[child])) ++child;
            if (!before_(heap_[child], moving)) break;
            heap_[i] = heap_[child];
            i = child;
        }
        heap_[i] = moving;
    }

    std::vector<NodeRecord> nodes_;
    std::vector<Entry>      heap_;
    uint32_t                entries_ = 0;
    int32_t                 current_ = -1;
    uint16_t                generation_ = 2;
};

}  // namespace impl

// The search loop over the store. The owner supplies `expand_(node)` (open the node's
// neighbours) and `rebuild_(goal)` (read the result back along the parents).
template <class Owner>
class Algorithm : public impl::AlgorithmBase<Owner> {
public:
    // Takes nodes out in key order until a goal node comes out or the open set is empty, or the
    // budget of expansions is used up (a budget of 0 or less is used up at once). Returns the
    // budget left; a paused search keeps its open set and generation for the next call.
    int32_t run(Owner& owner, int32_t budget)
    {
        while (!this->heap_.empty()) {
            if (budget <= 0) {
                this->current_ = -1;
                return 0;
            }
            auto        entry = this->pop_();
            NodeRecord& record = this->nodes_[size_t(entry.node)];
            if (record.stamp != this->generation_) continue;  // stale: no cost
            record.stamp = uint16_t(this->generation_ + 1);
            this->current_ = entry.node;
            if (record.goal) {
                owner.rebuild_(entry.node);
                break;
            }
            owner.expand_(entry.node);
            --budget;
        }
        this->end_search();
        return budget;
    }
};

}  // namespace orvel::ek::waylib

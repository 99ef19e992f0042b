// One level of the world's spatial index.
#pragma once

#include <cstdint>
#include <cstddef>
#include <map>
#include <utility>
#include <vector>

namespace orvel::ek::dyn {

class Object;

// A body's plan rectangle.
struct Rect {
    float min_x = 0, min_y = 0, max_x = 0, max_y = 0;
};

// Entries keyed by (row, min x), row = min y / cell size truncated toward zero. The largest
// width and depth ever entered bound how far before a query an overlapping entry may start.
// Only finite rectangles are entered.
class Ranger {
public:
    struct Entry {
        Object* body;
        Rect    rect;
    };
    using Key = std::pair<int32_t, float>;
    using Map = std::multimap<Key, Entry>;
    using Iterator = Map::iterator;

    explicit Ranger(float cell_size) : cell_size_(cell_size) {}
    float cell_size() const { return cell_size_; }

    Iterator enter(Object* body, const Rect& rect);
    void     erase(Iterator entry) { entries_.erase(entry); }
    void     clear() { entries_.clear(); }
    size_t   size() const { return entries_.size(); }
    // The entries overlapping the rectangle with positive area, in key order.
    template <class Visit>
    bool query(const Rect& q, Visit&& visit) const;  // stops when visit answers true

private:
    int32_t row_of_(float y) const;

    float cell_size_;
    float largest_width_ = 0, largest_depth_ = 0;
    Map   entries_;
};

template <class Visit>
bool Ranger::query(const Rect& q, Visit&& visit) const
{
    float   left = q.min_x - largest_width_;
    int32_t last_row = row_of_(q.max_y);
    auto    it = entries_.lower_bound({row_of_(q.min_y - largest_depth_), left});
    while (it != entries_.end() && it->first.first <= last_row) {
        const Rect& r = it->second.rect;
        if (r.min_x < left) {
            it = entries_.lower_bound({it->first.first, left});
        } else if (r.min_x >= q.max_x) {
            if (it->first.first == last_row) break;
            it = entries_.lower_bound({it->first.first + 1, left});
        } else {
            if (r.max_x > q.min_x && r.max_y > q.min_y && r.min_y < q.max_y)
                if (visit(it->second)) return true;
            ++it;
        }
    }
    return false;
}

}  // namespace orvel::ek::dyn

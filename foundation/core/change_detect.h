// Change detectors: a counter raised on every change, and a watcher of a pair of integers.
#pragma once

#include <cstdint>

namespace orvel {

// Raised by one on every change of a container's contents; observers compare it with a value
// they remembered. Stored as two 32-bit words, low first.
class ChangeCounter {
public:
    void     raise() { if (++low_ == 0) ++high_; }
    uint64_t value() const { return (uint64_t(high_) << 32) | low_; }
    bool operator==(const ChangeCounter&) const = default;

private:
    uint32_t low_ = 0;
    uint32_t high_ = 0;
};

// Watches a pair of signed integers (a position or a size) through a pointer.
// Invariant: has_value_ is set only while seen_ is the pointer whose pair is remembered.
class PairWatcher {
public:
    void watch(const int32_t* pair) { watched_ = pair; }
    void reset();
    // True when the watched pointer changed since the last poll, or when it is set and its pair
    // is new or differs from the remembered one; a set pointer's pair is then remembered.
    bool poll();

private:
    bool           has_value_ = false;
    int32_t        pair_[2] = {0, 0};
    const int32_t* seen_ = nullptr;
    const int32_t* watched_ = nullptr;
};

}  // namespace orvel

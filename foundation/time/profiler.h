// Profiler: nested labelled regions timed into a tree, reported to "profile.log".
#pragma once

#include <cstdint>
#include <map>

#include "foundation/time/stopwatch.h"

namespace orvel {

class ProfileBlock;
struct ProfileSite;
struct ProfilerState_;

// One node of the label tree: the time spent in regions of its label at its position in the
// tree, the number of entries, and what the profiler itself spent on it.
// Children are keyed by the address of the label text, not its contents: two equal texts at
// different addresses are different children. Map nodes never move, so entry pointers held by
// open regions stay valid; nodes are never removed.
struct ProfileEntry {
    std::map<const char*, ProfileEntry> children;
    uint64_t      total = 0;                // ticks inside regions of this node
    uint64_t      cumulative_overhead = 0;  // filled by the report: own plus descendants'
    uint64_t      own_overhead = 0;         // ticks the profiler spent on this node
    double        percent = 0;              // filled by the report: share of the root's total
    int32_t       count = 0;                // entries into regions of this node
    bool          forced = false;           // always reported
    bool          forced_below = false;     // the report descends into it whatever its share
    ProfileBlock* active_block = nullptr;   // the region currently open on this node
};

// A region, created on the stack; a node's active_block is set exactly while a region is open
// on it. The label must stay valid for the rest of the process (a
// string constant): the tree keeps the pointer. Regions close in the reverse order of opening.
// Entry and exit are inline: regions sit in per-object updates.
class ProfileBlock {
public:
    // at_root attaches the region's node directly under the root whatever encloses it.
    explicit ProfileBlock(const char* label, bool forced = false, bool at_root = false);
    // A region of a site that remembers its node (see ProfileSite), neither forced nor at_root.
    ProfileBlock(ProfileSite& site, const char* label);
    ~ProfileBlock() { stop(); }
    ProfileBlock(const ProfileBlock&) = delete;
    ProfileBlock& operator=(const ProfileBlock&) = delete;

    void stop();
    // Books the time of this open region and of its open descendants so far and restarts their
    // timing.
    void flush();

private:
    friend void profile_reset();
    void enter_rare_(uint64_t own_start, bool time_stamp, bool forced, bool at_root);
    // The fast entry, once the state exists and the clock is the time-stamp counter.
    ProfileEntry& push_(ProfilerState_& s, bool at_root);
    void          open_(ProfilerState_& s, ProfileEntry& e, uint64_t own_start);
    template <bool time_stamp>
    void stop_();
    void stop_other_clock_();

    // All set on entry.
    ProfileEntry* entry;
    ProfileBlock* next;   // the enclosing region when this one was entered
    uint64_t      start;  // clock reading at which the region's current timing began
    const char*   label;
    bool          active;
};

// The profiler's state, here only so that entries and exits inline; nothing else touches it.
// The nodes last resolved, by parent and label address: regions entered over and over under the
// same parent skip the map search. Nodes never move nor go, so a slot stays valid once filled.
struct ProfileChildSlot_ {
    const ProfileEntry* parent = nullptr;
    const char*         label = nullptr;
    ProfileEntry*       child = nullptr;
};
struct ProfilerState_ {
    static constexpr size_t slot_count = 256;

    ProfileEntry      root;
    ProfileBlock*     innermost = nullptr;
    uint64_t          one_overhead = 0;  // calibrated cost of an entry and exit the clock readings miss
    bool              calibrated = false;
    ProfileChildSlot_ slots[slot_count];
};
// Null until the first entry has calibrated the profiler (zero before any static initialiser
// runs); never destroyed, as regions may close during static destruction.
extern ProfilerState_* profiler_state_;
ProfileEntry& profile_resolve_child_(ProfileChildSlot_& slot, ProfileEntry& parent, const char* label);

// The place of one region in the code, a static of the function that opens it (with the same
// label every time): the node its region resolved last and the parent it was under. A region
// entered over and over under the same parent, such as one in a per-object update, then finds
// its node with one comparison. Nodes never move nor go, so the memory stays valid.
struct ProfileSite {
    const ProfileEntry* parent = nullptr;
    ProfileEntry*       child = nullptr;
};
ProfileEntry& profile_resolve_site_(ProfileSite& site, ProfilerState_& s, ProfileEntry& parent, const char* label);

// The parent's child for label, created zeroed when missing.
inline ProfileEntry& profile_child_(ProfilerState_& s, ProfileEntry& parent, const char* label) {
    const uintptr_t    key = reinterpret_cast<uintptr_t>(&parent) ^ reinterpret_cast<uintptr_t>(label);
    ProfileChildSlot_& slot = s.slots[(key ^ key >> 8) % ProfilerState_::slot_count];
    if (slot.parent == &parent && slot.label == label) [[likely]]
        return *slot.child;
    return profile_resolve_child_(slot, parent, label);
}

// Each entry and exit reads the clock twice: where the profiler's own time ends the region's
// time starts (and the reverse on exit), so one reading serves both. The profiler's own time is
// booked as minus its first reading, then plus its last (64-bit, wrapping: the sum is exact),
// so that no reading is kept aside in registers the region's arithmetic needs. The first entry
// ever, forced entries and clocks other than the time-stamp counter take the rare path.
inline ProfileEntry& ProfileBlock::push_(ProfilerState_& s, bool at_root) {
    next = s.innermost;
    s.innermost = this;
    return (!next || at_root) ? s.root : *next->entry;
}

inline void ProfileBlock::open_(ProfilerState_& s, ProfileEntry& e, uint64_t own_start) {
    entry = &e;
    e.active_block = this;
    e.count += 1;
    active = true;
    e.own_overhead += s.one_overhead - own_start;
    const uint64_t now = timer_ticks(true);
    e.own_overhead += now;
    start = now;
}

inline ProfileBlock::ProfileBlock(const char* label_, bool forced, bool at_root) : label(label_) {
    const bool      time_stamp = timer_reads_time_stamp();
    const uint64_t  own_start = timer_ticks(time_stamp);
    ProfilerState_* s = profiler_state_;
    if (!time_stamp || !s || forced) [[unlikely]] {
        enter_rare_(own_start, time_stamp, forced, at_root);
        return;
    }
    open_(*s, profile_child_(*s, push_(*s, at_root), label), own_start);
}

inline ProfileBlock::ProfileBlock(ProfileSite& site, const char* label_) : label(label_) {
    const bool      time_stamp = timer_reads_time_stamp();
    const uint64_t  own_start = timer_ticks(time_stamp);
    ProfilerState_* s = profiler_state_;
    if (!time_stamp || !s) [[unlikely]] {
        enter_rare_(own_start, time_stamp, false, false);
        return;
    }
    ProfileEntry& parent = push_(*s, false);
    open_(*s, site.parent == &parent ? *site.child : profile_resolve_site_(site, *s, parent, label), own_start);
}

// The closing path ends with its own last reading rather than joining the other one.
template <bool time_stamp>
inline void ProfileBlock::stop_() {
    const uint64_t own_start = timer_ticks(time_stamp);
    ProfileEntry&  e = *entry;
    e.own_overhead -= own_start;
    if (active) [[likely]] {
        e.total += own_start - start;
        e.active_block = nullptr;
        profiler_state_->innermost = next;
        active = false;
        e.own_overhead += timer_ticks(time_stamp);
        return;
    }
    e.own_overhead += timer_ticks(time_stamp);
}

inline void ProfileBlock::stop() {
    if (timer_reads_time_stamp()) [[likely]]
        stop_<true>();
    else
        stop_other_clock_();
}

// The root of the tree, reported as "all"; it has no region of its own.
ProfileEntry& profile_root();
// Writes the tree to "profile.log" in the working folder, leaving out nodes below threshold
// per cent that are neither forced nor lead to a forced node. False when the file cannot be
// written.
bool          profile_report(float threshold);
// Zeroes the numbers of the whole tree; an open region's node counts that one entry.
void          profile_reset();

}  // namespace orvel

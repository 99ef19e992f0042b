// Profiler: nested labelled regions timed into a tree, reported to "profile.log".
#pragma once

#include <cstdint>
#include <map>

#include "foundation/time/stopwatch.h"

namespace orvel {

class ProfileBlock;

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
class ProfileBlock {
public:
    // at_root attaches the region's node directly under the root whatever encloses it.
    explicit ProfileBlock(const char* label, bool forced = false, bool at_root = false);
    ~ProfileBlock() { stop(); }
    ProfileBlock(const ProfileBlock&) = delete;
    ProfileBlock& operator=(const ProfileBlock&) = delete;

    void stop();
    // Books the time of this open region and of its open descendants so far and restarts their
    // timing.
    void flush();

private:
    friend void profile_reset();
    void enter_rare_(bool forced);

    // All set on entry.
    ProfileEntry* entry;
    ProfileBlock* next;   // the enclosing region when this one was entered
    uint64_t      start;  // clock reading at which the region's current timing began
    const char*   label;
    bool          active;
};

// The root of the tree, reported as "all"; it has no region of its own.
ProfileEntry& profile_root();
// Writes the tree to "profile.log" in the working folder, leaving out nodes below threshold
// per cent that are neither forced nor lead to a forced node. False when the file cannot be
// written.
bool          profile_report(float threshold);
// Zeroes the numbers of the whole tree; an open region's node counts that one entry.
void          profile_reset();

}  // namespace orvel

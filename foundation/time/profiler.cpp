// Profiler: nested labelled regions timed into a tree, reported to "profile.log".
#include "foundation/time/profiler.h"

#include <fstream>
#include <ostream>
#include <string>

namespace orvel {

namespace {

// The nodes last resolved, by parent and label address: regions entered over and over under the
// same parent skip the map search. Nodes never move nor go, so a slot stays valid once filled.
struct ChildSlot_ {
    const ProfileEntry* parent = nullptr;
    const char*         label = nullptr;
    ProfileEntry*       child = nullptr;
};
constexpr size_t child_slots_ = 256;

struct ProfilerState_ {
    ProfileEntry  root;
    ProfileBlock* innermost = nullptr;
    uint64_t      one_overhead = 0;  // calibrated cost of an entry and exit the stopwatches miss
    bool          calibrated = false;
    ChildSlot_    slots[child_slots_];
};

// Never destroyed: regions may close during static destruction. A plain pointer, zero before any
// static initialiser runs, rather than a guarded local: every entry and exit reaches it.
ProfilerState_* state_pointer_ = nullptr;

[[gnu::noinline]] ProfilerState_& make_state_() {
    state_pointer_ = new ProfilerState_;
    return *state_pointer_;
}

inline ProfilerState_& state_() {
    if (!state_pointer_) [[unlikely]]
        return make_state_();
    return *state_pointer_;
}

const char calibration_label_[] = "one_profile_time_measure";

// timer_ticks with the clock source looked up once for the two readings of an entry or exit:
// the source is fixed once chosen, and the chosen path reads the same clock.
inline bool reads_time_stamp_() {
    return clock_source_.load(std::memory_order_relaxed) == ClockSource_::time_stamp;
}
inline uint64_t ticks_(bool time_stamp) {
    return time_stamp ? platform::read_time_stamp() : timer_ticks_chosen_();
}

[[gnu::noinline]] ProfileEntry& resolve_child_(ChildSlot_& slot, ProfileEntry& parent, const char* label) {
    ProfileEntry& child = parent.children[label];
    slot = ChildSlot_{&parent, label, &child};
    return child;
}

// The parent's child for label, created zeroed when missing.
inline ProfileEntry& child_(ProfilerState_& s, ProfileEntry& parent, const char* label) {
    const uintptr_t key = reinterpret_cast<uintptr_t>(&parent) ^ reinterpret_cast<uintptr_t>(label);
    ChildSlot_& slot = s.slots[(key ^ key >> 8) % child_slots_];
    if (slot.parent == &parent && slot.label == label) [[likely]]
        return *slot.child;
    return resolve_child_(slot, parent, label);
}

// The cost of an entry and exit that the stopwatches miss, measured under the region's node.
[[gnu::noinline]] void calibrate_(ProfilerState_& s, ProfileEntry& entry) {
    s.calibrated = true;
    s.one_overhead = 0;
    Stopwatch c;
    c.restart();
    for (int i = 0; i < 100; ++i) ProfileBlock probe(calibration_label_);
    s.one_overhead = (c.elapsed() - entry.children[calibration_label_].own_overhead) / 100;
}

// Whole milliseconds, as seconds.
double seconds_(uint64_t ticks) {
    return double(ticks * 1000 / timer_frequency()) * 0.001;
}

void subtract_nested_overhead_(ProfileEntry& node) {
    uint64_t nested = 0;
    for (auto& [label, child] : node.children) {
        subtract_nested_overhead_(child);
        nested += child.cumulative_overhead;
    }
    node.cumulative_overhead = node.own_overhead + nested;
    node.total -= nested;
}

void compute_shares_(ProfileEntry& node, int64_t root_total) {
    node.percent = double(static_cast<long double>(int64_t(node.total)) * 100 /
                          static_cast<long double>(root_total));
    for (auto& [label, child] : node.children) compute_shares_(child, root_total);
}

void write_node_(std::ostream& out, const std::string& indent, const char* label,
                 const ProfileEntry& node, float threshold) {
    bool above = threshold <= node.percent;  // a NaN share counts as below
    if (node.forced || above) {
        double t = seconds_(node.total);
        out << indent << label << '\n';
        out << indent << "  %: " << node.percent << ". time: " << t << ". count: " << node.count
            << " average: " << t * 1000 / node.count << '\n';
    }
    if (!node.forced_below && !above) return;
    for (const auto& [child_label, child] : node.children)
        write_node_(out, indent + "  ", child_label, child, threshold);
}

}  // namespace

// ---- ProfileBlock ----

// Each entry and exit reads the clock twice: where the profiler's own time ends the region's
// time starts (and the reverse on exit), so one reading serves both. The first entry ever and
// the first forced entry of a node take the rare path.
ProfileBlock::ProfileBlock(const char* label_, bool forced, bool at_root) : label(label_) {
    const bool      tsc = reads_time_stamp_();
    const uint64_t  own_start = ticks_(tsc);
    ProfilerState_& s = state_();

    next = s.innermost;
    s.innermost = this;
    ProfileEntry& parent = (!next || at_root) ? s.root : *next->entry;
    ProfileEntry& e = child_(s, parent, label);
    entry = &e;
    e.active_block = this;

    if (!s.calibrated || (forced && !e.forced)) [[unlikely]]
        enter_rare_(forced);

    e.count += 1;
    active = true;
    const uint64_t now = ticks_(tsc);
    e.own_overhead += s.one_overhead + (now - own_start);
    start = now;
}

void ProfileBlock::enter_rare_(bool forced) {
    ProfilerState_& s = state_();
    if (!s.calibrated) calibrate_(s, *entry);
    if (forced && !entry->forced) {
        entry->forced = true;
        for (ProfileBlock* b = next; b && !b->entry->forced_below; b = b->next)
            b->entry->forced_below = true;
    }
}

void ProfileBlock::stop() {
    const bool     tsc = reads_time_stamp_();
    const uint64_t own_start = ticks_(tsc);
    ProfileEntry&  e = *entry;
    if (active) {
        e.total += own_start - start;
        e.active_block = nullptr;
        state_pointer_->innermost = next;
        active = false;
    }
    e.own_overhead += ticks_(tsc) - own_start;
}

void ProfileBlock::flush() {
    const uint64_t own_start = timer_ticks();
    if (active) {
        entry->total += own_start - start;
        for (auto& [child_label, child] : entry->children)
            if (child.active_block) child.active_block->flush();
        const uint64_t now = timer_ticks();
        start = now;
        entry->own_overhead += now - own_start;
        return;
    }
    entry->own_overhead += timer_ticks() - own_start;
}

// ---- report ----

ProfileEntry& profile_root() { return state_().root; }

bool profile_report(float threshold) {
    ProfileEntry& root = state_().root;
    for (auto& [label, child] : root.children)
        if (child.active_block) child.active_block->flush();
    for (auto& [label, child] : root.children) root.total += child.total;
    subtract_nested_overhead_(root);
    compute_shares_(root, int64_t(root.total));

    std::ofstream out("profile.log", std::ios::out | std::ios::trunc);
    if (!out) return false;
    out << "Time lost on profile: " << seconds_(root.cumulative_overhead) << '\n';
    write_node_(out, "", "all", root, threshold);
    out.close();
    return bool(out);
}

void profile_reset() {
    // An open region's node counts its current entry, and the region times from now.
    auto reset = [](auto& self, ProfileEntry& node) -> void {
        node.percent = 0;
        node.total = node.cumulative_overhead = node.own_overhead = 0;
        node.count = 0;
        if (node.active_block) {
            node.count = 1;
            node.active_block->start = timer_ticks();
        }
        for (auto& [label, child] : node.children) self(self, child);
    };
    reset(reset, state_().root);
}

}  // namespace orvel

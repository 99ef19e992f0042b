// Profiler: nested labelled regions timed into a tree, reported to "profile.log".
#include "foundation/time/profiler.h"

#include <fstream>
#include <ostream>
#include <string>

namespace orvel {

// A plain pointer rather than a guarded local: every entry and exit reaches it.
ProfilerState_* profiler_state_ = nullptr;

// The parent's child for label, created zeroed when missing; the slot remembers it.
ProfileEntry& profile_resolve_child_(ProfileChildSlot_& slot, ProfileEntry& parent, const char* label) {
    ProfileEntry& child = parent.children[label];
    slot = ProfileChildSlot_{&parent, label, &child};
    return child;
}

ProfileEntry& profile_resolve_site_(ProfileSite& site, ProfilerState_& s, ProfileEntry& parent, const char* label) {
    ProfileEntry& child = profile_child_(s, parent, label);
    site = ProfileSite{&parent, &child};
    return child;
}

namespace {

ProfilerState_* made_state_ = nullptr;  // made at first use; published once calibrated

ProfilerState_& state_() {
    if (!made_state_) made_state_ = new ProfilerState_;
    return *made_state_;
}

const char calibration_label_[] = "one_profile_time_measure";

// The cost of an entry and exit that the stopwatches miss, measured under the region's node.
[[gnu::noinline]] void calibrate_(ProfilerState_& s, ProfileEntry& entry) {
    s.calibrated = true;
    profiler_state_ = &s;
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

// The first entry ever (it makes the state and calibrates) and forced entries.
void ProfileBlock::enter_rare_(uint64_t own_start, bool time_stamp, bool forced, bool at_root) {
    ProfilerState_& s = state_();
    next = s.innermost;
    s.innermost = this;
    entry = &profile_child_(s, (!next || at_root) ? s.root : *next->entry, label);
    entry->active_block = this;

    if (!s.calibrated) calibrate_(s, *entry);

    if (forced && !entry->forced) {
        entry->forced = true;
        for (ProfileBlock* b = next; b && !b->entry->forced_below; b = b->next)
            b->entry->forced_below = true;
    }

    entry->count += 1;
    active = true;
    const uint64_t now = timer_ticks(time_stamp);
    entry->own_overhead += s.one_overhead + (now - own_start);
    start = now;
}

void ProfileBlock::stop_other_clock_() { stop_<false>(); }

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

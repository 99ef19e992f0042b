#include "foundation/time/profiler.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace orvel {
namespace {

void busy_ms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// Runs each test in a fresh temporary working folder, where the report is written.
class Profiler : public ::testing::Test {
protected:
    void SetUp() override {
        old_ = std::filesystem::current_path();
        char templ[] = "/tmp/orvel_profiler_XXXXXX";
        ASSERT_NE(mkdtemp(templ), nullptr);
        dir_ = templ;
        std::filesystem::current_path(dir_);
        profile_reset();
    }
    void TearDown() override {
        std::filesystem::current_path(old_);
        std::filesystem::remove_all(dir_);
    }

    std::vector<std::string> report(float threshold = 1.0f) {
        EXPECT_TRUE(profile_report(threshold));
        std::vector<std::string> lines;
        std::ifstream in(dir_ / "profile.log");
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }

    static int find(const std::vector<std::string>& lines, const std::string& text) {
        for (size_t i = 0; i < lines.size(); ++i)
            if (lines[i] == text) return int(i);
        return -1;
    }

    std::filesystem::path old_, dir_;
};

ProfileEntry& node(ProfileEntry& parent, const char* label) {
    auto it = parent.children.find(label);
    EXPECT_NE(it, parent.children.end());
    return it->second;
}

const char main_[] = "Main";
const char tick_[] = "Game::tick()";
const char render_[] = "Renderer::render";
const char tiny_[] = "App::tiny";

TEST_F(Profiler, ReportLayoutWithNestedAndRepeatedRegions) {
    {
        ProfileBlock outer(main_);
        for (int i = 0; i < 3; ++i) {
            ProfileBlock tick(tick_);
            busy_ms(20);
            ProfileBlock render(render_);
            busy_ms(10);
        }
        ProfileBlock tiny(tiny_);
    }
    ProfileEntry& m = node(profile_root(), main_);
    EXPECT_EQ(m.count, 1);
    EXPECT_EQ(node(m, tick_).count, 3);
    EXPECT_EQ(node(node(m, tick_), render_).count, 3);
    EXPECT_EQ(node(m, tiny_).count, 1);

    std::vector<std::string> lines = report();
    ASSERT_GE(lines.size(), 9u);
    EXPECT_EQ(lines[0].rfind("Time lost on profile: ", 0), 0u);
    EXPECT_EQ(lines[1], "all");
    EXPECT_EQ(lines[2].rfind("  %: 100. time: ", 0), 0u) << lines[2];
    EXPECT_NE(lines[2].find(". count: 0 average: inf"), std::string::npos) << lines[2];

    int at = find(lines, "  Main");
    ASSERT_GE(at, 0);
    EXPECT_EQ(lines[at + 1].rfind("    %: ", 0), 0u);
    EXPECT_NE(lines[at + 1].find(". count: 1 average: "), std::string::npos);
    int t = find(lines, "    Game::tick()");
    ASSERT_GT(t, at);
    EXPECT_NE(lines[t + 1].find(". count: 3 average: "), std::string::npos) << lines[t + 1];
    EXPECT_EQ(lines[t + 1].rfind("      %: ", 0), 0u);
    EXPECT_GT(find(lines, "      Renderer::render"), t);
    EXPECT_EQ(find(lines, "    App::tiny"), -1);  // below one per cent

    // The tick node's share and time: about 90 ms of the run, in seconds with whole ms. The
    // overhead booked on Main (the calibration included) comes off the root's time, not off
    // Main's, so a node below may show a little above 100.
    double percent = std::atof(lines[t + 1].c_str() + 9);
    EXPECT_GT(percent, 50.0);
    EXPECT_LT(percent, 120.0);
    size_t time_at = lines[t + 1].find("time: ");
    double seconds = std::atof(lines[t + 1].c_str() + time_at + 6);
    EXPECT_GT(seconds, 0.08);
    EXPECT_LT(seconds, 2.0);
}

const char a_[] = "A";
const char b_[] = "B";
const char shared_[] = "Shared";

TEST_F(Profiler, SameLabelUnderTwoParentsGivesTwoNodes) {
    {
        ProfileBlock a(a_);
        ProfileBlock s(shared_);
    }
    {
        ProfileBlock b(b_);
        ProfileBlock s(shared_);
    }
    EXPECT_EQ(node(node(profile_root(), a_), shared_).count, 1);
    EXPECT_EQ(node(node(profile_root(), b_), shared_).count, 1);
    // Keyed by address: an equal text elsewhere is another node.
    static const char other_copy[] = "Shared";
    {
        ProfileBlock a(a_);
        ProfileBlock s(other_copy);
    }
    EXPECT_EQ(node(node(profile_root(), a_), shared_).count, 1);
    EXPECT_EQ(node(node(profile_root(), a_), other_copy).count, 1);
}

// More label and parent pairs than the profiler remembers at once, the same labels under many
// parents, entered in orders that make them displace one another: each entry still lands on its
// own node.
TEST_F(Profiler, ManyLabelsUnderManyParentsKeepTheirOwnNodes) {
    static char parents[300][8], labels[4][8];
    for (int i = 0; i < 300; ++i) std::snprintf(parents[i], sizeof parents[i], "P%d", i);
    for (int i = 0; i < 4; ++i) std::snprintf(labels[i], sizeof labels[i], "L%d", i);
    { ProfileBlock first(a_); }  // the first region of a process calibrates under its own node
    std::map<std::pair<const char*, const char*>, int> expected;
    for (int round = 0; round < 3; ++round)
        for (int l = 0; l < 4; ++l)
            for (int p = 0; p < 300; ++p) {
                const char* parent_label = parents[(p * 7 + round) % 300];
                const char* label = labels[(l + p * round) % 4];
                ProfileBlock parent(parent_label);
                ProfileBlock child(label);
                ++expected[{parent_label, label}];
            }
    std::map<std::pair<const char*, const char*>, int> found;
    for (const char* parent_label : parents) {
        ProfileEntry& parent = node(profile_root(), parent_label);
        EXPECT_EQ(parent.count, 12);
        for (auto& [label, child] : parent.children) found[{parent_label, label}] = child.count;
    }
    EXPECT_EQ(found, expected);
}

// One region of a site that remembers its node, as in a per-object update.
void site_region() {
    static ProfileSite site;
    ProfileBlock       region(site, shared_);
}

// The site's region reached under changing parents, at the root, and off the time-stamp path
// (pretended, as below) lands each time on the node under its current parent: the node a plain
// region of its label finds there.
TEST_F(Profiler, SiteRegionFollowsItsParent) {
    { ProfileBlock first(a_); }  // the first region of a process calibrates under its own node
    timer_ticks();
    const ClockSource_ chosen = clock_source_.load();
    for (int pass = 0; pass < 2; ++pass) {
        if (pass == 1) clock_source_.store(ClockSource_::system_counter);
        for (const char* parent : {a_, a_, b_, a_, static_cast<const char*>(nullptr), b_}) {
            if (!parent) {
                site_region();
                continue;
            }
            ProfileBlock enclosing(parent);
            site_region();
        }
    }
    clock_source_.store(chosen);
    {
        ProfileBlock a(a_);
        ProfileBlock plain(shared_);
    }
    { ProfileBlock after(tiny_); }  // under the root: every region closed and unlinked

    ProfileEntry& under_a = node(node(profile_root(), a_), shared_);
    EXPECT_EQ(under_a.count, 7);
    EXPECT_EQ(node(node(profile_root(), b_), shared_).count, 4);
    EXPECT_EQ(node(profile_root(), shared_).count, 2);
    EXPECT_EQ(node(profile_root(), tiny_).count, 1);
    EXPECT_EQ(under_a.active_block, nullptr);
    EXPECT_GT(under_a.own_overhead, 0u);
}

const char big_[] = "Big";
const char small_[] = "Small";
const char forced_[] = "Forced";
const char at_root_[] = "Animated::distance";

TEST_F(Profiler, ForcedNodeIsReportedThroughASmallParent) {
    {
        ProfileBlock big(big_);
        busy_ms(200);  // keeps Small far below one per cent
        ProfileBlock small(small_);
        ProfileBlock forced(forced_, true);
    }
    ProfileEntry& big = node(profile_root(), big_);
    EXPECT_TRUE(big.forced_below);
    EXPECT_TRUE(node(big, small_).forced_below);
    EXPECT_TRUE(node(node(big, small_), forced_).forced);
    EXPECT_FALSE(profile_root().forced_below);

    std::vector<std::string> lines = report();
    EXPECT_GE(find(lines, "  Big"), 0);
    EXPECT_EQ(find(lines, "    Small"), -1);  // below the threshold, but descended into
    EXPECT_GE(find(lines, "      Forced"), 0);
}

TEST_F(Profiler, AtRootAttachesUnderTheRoot) {
    {
        ProfileBlock big(big_);
        ProfileBlock distance(at_root_, false, true);
    }
    EXPECT_EQ(node(profile_root(), at_root_).count, 1);
    EXPECT_EQ(node(profile_root(), big_).children.count(at_root_), 0u);
}

// Regions entered and left off the inline path (a clock other than the time-stamp counter, here
// only pretended: the chosen path still reads the counter) book the same tree and unlink.
TEST_F(Profiler, RegionsOffTheTimeStampPathBookTheSameTree) {
    timer_ticks();  // chosen from here on
    const ClockSource_ chosen = clock_source_.load();
    clock_source_.store(ClockSource_::system_counter);
    {
        ProfileBlock outer(main_);
        for (int i = 0; i < 3; ++i) {
            ProfileBlock tick(tick_);
            ProfileBlock render(render_);
            busy_ms(2);
        }
    }
    clock_source_.store(chosen);
    { ProfileBlock after(tiny_); }  // under the root: the others are closed

    ProfileEntry& m = node(profile_root(), main_);
    ProfileEntry& t = node(m, tick_);
    ProfileEntry& r = node(t, render_);
    EXPECT_EQ(m.count, 1);
    EXPECT_EQ(t.count, 3);
    EXPECT_EQ(r.count, 3);
    EXPECT_GE(r.total, timer_frequency() * 6 / 1000);
    EXPECT_GT(t.own_overhead, 0u);
    EXPECT_EQ(node(profile_root(), tiny_).count, 1);
    for (ProfileEntry* e : {&m, &t, &r}) EXPECT_EQ(e->active_block, nullptr);
}

const char open_[] = "Open";

TEST_F(Profiler, ReportWhileOpenThenReset) {
    ProfileBlock open(open_);
    busy_ms(250);
    std::vector<std::string> lines = report();
    int at = find(lines, "  Open");
    ASSERT_GE(at, 0);
    size_t time_at = lines[at + 1].find("time: ");
    EXPECT_GE(std::atof(lines[at + 1].c_str() + time_at + 6), 0.24);  // time so far counted

    profile_reset();
    ProfileEntry& n = node(profile_root(), open_);
    EXPECT_EQ(n.count, 1);
    EXPECT_EQ(n.total, 0u);
    open.stop();
    EXPECT_LT(n.total, timer_frequency() / 10);  // timed again from the reset
    EXPECT_EQ(n.active_block, nullptr);
}

TEST_F(Profiler, NothingMeasuredGivesOnlyTheFirstLine) {
    std::vector<std::string> lines = report();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].rfind("Time lost on profile: ", 0), 0u);
}

}  // namespace
}  // namespace orvel

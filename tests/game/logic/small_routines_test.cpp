/*
 * Exercises small game routines directly, without a running game: the stream form of ValueHolder,
 * pausing and resuming the bars minigame, the alarm torch queries and find_or_copy_object. Exact
 * byte strings, frozen stopwatches and a log of calls make the outcomes exact. The last test
 * copies a small cyclic graph of objects with and without a LoadContext, to show when copies are
 * shared; its classes are registered with factories so that they can be made by name.
 */
#include <cstring>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/io/factory.h"
#include "foundation/io/object_stream.h"
#include "game/logic/alarm_torch_queries.h"
#include "game/logic/bars_minigame_i.h"
#include "game/logic/find_or_copy_object.h"
#include "game/logic/value_holder.h"

namespace small_routines_test {

using namespace orvel;
using namespace orvel::ek;

// Returns the exact bytes written, zero bytes included, for comparison with a literal.
std::string saved(const ValueHolder& holder)
{
    std::stringbuf buffer(std::ios_base::out | std::ios_base::binary);
    io::OStream    out(&buffer);
    holder.save(out);
    return buffer.str();
}

// Reads into an existing holder, so a test can check what earlier contents become; a stream
// failure passes on to the caller.
void load(ValueHolder& holder, const std::string& bytes)
{
    std::stringbuf buffer(bytes, std::ios_base::in | std::ios_base::binary);
    io::IStream    in(&buffer);
    holder.load(in);
}

// The form is a zero byte, a 4-byte little-endian count, then each name as a 4-byte length and its
// characters, in sorted order. For "b" and "a" that is 1 + 4 + 5 + 5 = 15 bytes with "a" first.
// The lengths are given explicitly because the literals contain zero bytes. In the last case 0xE0
// (224) sorts after "z" (122); as a signed char it would come first.
TEST(SmallRoutines, ValueHolderStreamForm)
{
    struct Case {
        std::vector<std::string> names;
        std::string              bytes;
    };
    const Case cases[] = {
        {{}, std::string(5, '\0')},
        {{"b", "a"}, std::string("\0\2\0\0\0\1\0\0\0a\1\0\0\0b", 15)},
        {{"ab", "a"}, std::string("\0\2\0\0\0\1\0\0\0a\2\0\0\0ab", 16)},
        {{"\xE0", "z"}, std::string("\0\2\0\0\0\1\0\0\0z\1\0\0\0\xE0", 15)},   // unsigned bytes
    };
    for (const Case& c : cases) {
        ValueHolder holder;
        for (const std::string& name : c.names) holder.set(name);
        EXPECT_EQ(saved(holder), c.bytes);
        ValueHolder read;
        // Loading replaces the contents: this name must be gone afterwards.
        read.set("stale");
        load(read, c.bytes);
        EXPECT_EQ(read.names(), holder.names());
    }

    ValueHolder holder;
    holder.set("a");
    holder.set("b");
    holder.reset("a");
    EXPECT_FALSE(holder.have("a"));
    EXPECT_TRUE(holder.have("b"));

    // Damage: the names read before it stay; a count past the end reads none.
    ValueHolder read;
    // The count says 2, but the data ends 3 bytes into the second name's 4-byte length, so just
    // "a" is complete.
    EXPECT_THROW(load(read, std::string("\0\2\0\0\0\1\0\0\0a\1\0\0", 13)), io::Failure);
    EXPECT_EQ(read.names(), (std::set<std::string>{"a"}));
    // The count is 0x7FFFFFFF with 5 bytes left. The one whole name that follows is not read, and
    // the "a" from the previous load is cleared too.
    EXPECT_THROW(load(read, std::string("\0\xFF\xFF\xFF\x7F\1\0\0\0a", 10)), io::Failure);
    EXPECT_TRUE(read.names().empty());
}

// A minigame whose stopwatches are frozen, so that their values are exact.
class FakeMinigame : public BarsMinigameI {
public:
    // Both watches are paused first, so the values set here and in the test do not advance with
    // real time.
    FakeMinigame()
    {
        phase.pause();
        game.pause();
        phase.set_elapsed(100);
        game.set_elapsed(1000);
    }
    int32_t    state() const override { return state_; }
    Stopwatch& phase_watch() override { return phase; }
    Stopwatch& game_watch() override { return game; }
    void       hide_go() override { calls.push_back("hide"); }
    void       show_go() override { calls.push_back("show"); }
    void       load_go_model() override { calls.push_back("load"); }

    int32_t                  state_ = 2;
    Stopwatch                phase, game;
    std::vector<std::string> calls;
};

// The first pause stores 100 and 1000; the second must neither overwrite them with 150 and 1500
// nor hide again, so the resume puts back 100 and 1000. A resume uses up the pause, which is why
// the next one leaves 300 alone.
TEST(SmallRoutines, BarsMinigamePauseAndResume)
{
    FakeMinigame      minigame;
    BarsMinigamePause pause;
    bars_minigame_resume(minigame, pause);   // without a pause: nothing
    EXPECT_TRUE(minigame.calls.empty());

    bars_minigame_pause(minigame, pause);
    minigame.phase.set_elapsed(150);
    minigame.game.set_elapsed(1500);
    bars_minigame_pause(minigame, pause);   // the second pause keeps the first one's ticks
    bars_minigame_resume(minigame, pause);
    EXPECT_EQ(minigame.phase.elapsed(), 100u);
    EXPECT_EQ(minigame.game.elapsed(), 1000u);
    EXPECT_EQ(minigame.calls, (std::vector<std::string>{"hide"}));

    minigame.phase.set_elapsed(300);
    bars_minigame_resume(minigame, pause);   // not paused any more
    EXPECT_EQ(minigame.phase.elapsed(), 300u);

    // In state 1 the resume shows and loads the go model and sets the phase watch to 0 instead of
    // its stored 300, while the game watch still returns from 2000 to its stored 1000.
    minigame.state_ = 1;   // the start phase begins again
    bars_minigame_pause(minigame, pause);
    minigame.game.set_elapsed(2000);
    bars_minigame_resume(minigame, pause);
    EXPECT_EQ(minigame.calls, (std::vector<std::string>{"hide", "hide", "show", "load"}));
    EXPECT_EQ(minigame.phase.elapsed(), 0u);
    EXPECT_EQ(minigame.game.elapsed(), 1000u);
}

// Any nonzero byte must give the full mask; 0x80 would fail a test of the lowest bit alone. The
// angle is compared by its bits, so a difference in the last place also fails.
TEST(SmallRoutines, AlarmTorchQueries)
{
    EXPECT_EQ(alarm_torch_is_alarmed(0), 0u);
    for (uint8_t alarmed : {1, 0x80, 0xFF}) EXPECT_EQ(alarm_torch_is_alarmed(alarmed), 0xFFFFFFFFu);
    EXPECT_EQ(alarm_torch_action_x(10.0f), 8.0f);
    float    angle = alarm_torch_action_orientation();
    uint32_t bits;
    std::memcpy(&bits, &angle, 4);
    EXPECT_EQ(bits, 0x3F490FDBu);
}

// A key track and its interpolator, which points back at the track; their copy constructors
// copy what they point at through find_or_copy_object.
class TestTrack;
// Its raw track pointer owns nothing, so deleting an interpolator leaves the track alone;
// delete_all frees the graph.
class TestInterpolator : public io::Object {
    ORVEL_STORED_TYPE("class orvel::ek::test::TestInterpolator")
    TestInterpolator() = default;
    TestInterpolator(const TestInterpolator& other);
    void       save(io::OStream&) override {}
    void       load(io::IStream&) override {}
    TestTrack* track = nullptr;
};

class TestTrack : public io::Object {
    ORVEL_STORED_TYPE("class orvel::ek::test::TestTrack")
    TestTrack() = default;
    TestTrack(const TestTrack& other);
    void              save(io::OStream&) override {}
    void              load(io::IStream&) override {}
    TestInterpolator* interpolator = nullptr;
};

// The void pointer returned is that of the io::Object part, so it goes back through io::Object
// before T; a direct cast from void would not adjust the address. Null stays null without a
// lookup.
template <class T>
T* copy_of_(T* source, CopyTypeName name)
{
    if (!source) return nullptr;
    void* copy = find_or_copy_object(static_cast<io::Object*>(source), name);
    return static_cast<T*>(static_cast<io::Object*>(copy));
}
const char* track_name_(const void*) { return "class orvel::ek::test::TestTrack"; }
// Given none, the interpolator class of the key type.
const char* interpolator_name_(const void*) { return "class orvel::ek::test::TestInterpolator"; }

// The two copy constructors call each other through find_or_copy_object. The recursion stops
// because a copy still under construction is already found for its source.
TestInterpolator::TestInterpolator(const TestInterpolator& other)
    : io::Object(other), track(copy_of_(other.track, track_name_)) {}
TestTrack::TestTrack(const TestTrack& other)
    : io::Object(other), interpolator(copy_of_(other.interpolator, interpolator_name_)) {}

// Copies are created through the factory of the name returned, so both classes need one; an
// unregistered name throws FactoryExc.
Factory<TestTrack>        track_factory;
Factory<TestInterpolator> interpolator_factory;

// Deletes every object reachable from the tracks once.
void delete_all(std::initializer_list<TestTrack*> tracks)
{
    // The graph has cycles and shared interpolators, so it is walked fully into sets before
    // anything is deleted; no freed object is read and none is deleted twice.
    std::set<TestTrack*>        seen_tracks;
    std::set<TestInterpolator*> seen_interpolators;
    std::vector<TestTrack*>     todo(tracks);
    while (!todo.empty()) {
        TestTrack* track = todo.back();
        todo.pop_back();
        if (!track || !seen_tracks.insert(track).second) continue;
        if (track->interpolator && seen_interpolators.insert(track->interpolator).second)
            todo.push_back(track->interpolator->track);
    }
    for (TestTrack* track : seen_tracks) delete track;
    for (TestInterpolator* interpolator : seen_interpolators) delete interpolator;
}

// Two tracks share one interpolator, which points back at the first. Inside a context the sharing
// survives: both copies point at the same new interpolator.
TEST(SmallRoutines, FindOrCopyObjectSharesCopiesWithinAContext)
{
    auto* track = new TestTrack;
    auto* other = new TestTrack;
    auto* interpolator = new TestInterpolator;
    track->interpolator = other->interpolator = interpolator;
    interpolator->track = track;

    TestTrack *copy, *other_copy;
    {
        LoadContext context;
        copy = copy_of_(track, track_name_);
        other_copy = copy_of_(other, track_name_);
        EXPECT_EQ(copy_of_(track, track_name_), copy);   // found, not copied again
    }
    EXPECT_NE(copy, track);
    ASSERT_NE(copy->interpolator, interpolator);
    EXPECT_EQ(copy->interpolator->track, copy);   // the copy under construction
    EXPECT_EQ(other_copy->interpolator, copy->interpolator);

    // Without an outer context each call shares copies within itself alone, so the two results
    // have separate interpolators, and no context is left behind.
    TestTrack* alone = copy_of_(track, track_name_);
    TestTrack* other_alone = copy_of_(other, track_name_);
    EXPECT_EQ(LoadContext::current(), nullptr);
    EXPECT_EQ(alone->interpolator->track, alone);
    EXPECT_NE(other_alone->interpolator, alone->interpolator);
    EXPECT_NE(other_alone->interpolator, interpolator);

    EXPECT_THROW(find_or_copy_object(track, [](const void*) { return "class orvel::ek::test::Unknown"; }), FactoryExc);
    // Copying other alone also copied track, because the interpolator points at it. That extra
    // copy is reachable just through other_alone's interpolator, and the walk finds it there.
    delete_all({track, other, copy, other_copy, alone, other_alone});
}

}  // namespace small_routines_test

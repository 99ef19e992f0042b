/*
 * Drives the music producer through time by hand and checks which tracks play, how they fade into
 * each other and when playback stops. The clock is paused, and each test sets it and then calls
 * tick, so state changes only at chosen moments. Tracks take their lengths from a play list cache
 * and not from their short WAV files, which lets a 60 s track be tested at once. The expected
 * times rest on a fade of 4000 ms: a 60 s track starts its successor at 56 s and gives way at 60
 * s.
 */
#include "sound/music/music_producer.h"

#include <sstream>

#include "foundation/core/log_channel.h"
#include "foundation/io/object_stream_file.h"
#include "foundation/math/random.h"
#include "foundation/time/stopwatch.h"
#include "sound/library/sound_library.h"
#include "sound/music/music_play_list.h"
#include "tests/sound/sound_testing.h"

namespace orvel::sound_tests {
namespace {

using music::MusicRef;

void set_clock_ms(int64_t ms)
{
    Stopwatch& clock = global_timer();
    clock.pause();
    // Rounds the tick count up, so that truncating back to milliseconds gives ms again and not ms
    // - 1. With 32768 ticks per second, 1 ms is 32.768 ticks: 33 reads back as 1 ms, but 32 would
    // read back as 0.
    clock.set_elapsed((uint64_t(ms) * timer_frequency() + 999) / 1000);
}

// Two measured tracks of 60 s and 90 s (short WAV files; the lengths come from the cache) on
// the capture device, the clock paused at 0.
class MusicProducer : public sound::testing::SoundFixture {
protected:
    void open_() override
    {
        sound::sound_init(nullptr);
        set_clock_ms(0);
        for (const char* n : {"first.wav", "second.wav"})
            sound::testing::write_file(path(n), sound::testing::wav_bytes(1, 22050, 16,
                                                                          std::vector<uint8_t>(4410, 1)));
        // Writes the cache through the stream class: version 0, two entries of name, write time
        // and length, then the closing 1. The list loads it in its constructor, so the file has to
        // be closed first.
        io::OFStream out;
        out.open(path("tracks.dat").c_str());
        out.write_int32(0);
        out.write_int32(2);
        for (auto [n, ms] : {std::pair{"first.wav", 60000}, std::pair{"second.wav", 90000}}) {
            out.write_string(path(n));
            out.write_int64(1);
            out.write_int32(ms);
        }
        out.write_int32(1);
        out.close();
        list = std::make_unique<music::MusicPlayList>(path("tracks.dat"));
        producer = std::make_unique<music::MusicProducer>(100);
        producer->set_track_list(list.get());
    }
    void close_() override
    {
        // The producer holds a plain pointer to the list and goes first, and the sound library is
        // freed after both. The clock is shared by the whole program, so it is set running again
        // for later users.
        producer.reset();
        list.reset();
        sound::sound_free_all();
        global_timer().resume();
    }

    void tick_at(int64_t ms)
    {
        set_clock_ms(ms);
        producer->tick();
    }
    // A new producer on the list, stepped once at 0 ms; its current track.
    MusicRef restart_()
    {
        producer.reset();
        set_clock_ms(0);
        producer = std::make_unique<music::MusicProducer>(100);
        producer->set_track_list(list.get());
        tick_at(0);
        return producer->current();
    }
    int32_t device_volume(const MusicRef& track)
    {
        // Reads what the capture device recorded for the track's channel, which is on another
        // scale than the sound's own volume: 90 there is -300 here.
        return sound::sound_channel_record(track->sound()->channel).volume;
    }

    static size_t log_size_(const std::string& file)
    {
        // Lines still in the stream's buffer would be missing from the file, so they are flushed
        // before its size is taken.
        default_log_stream()->flush();
        return sound::testing::read_file(file).size();
    }

    std::unique_ptr<music::MusicPlayList> list;
    std::unique_ptr<music::MusicProducer> producer;
};

TEST_F(MusicProducer, CrossFadesIntoTheNextTrack)
{
    tick_at(0);
    MusicRef first = producer->current();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->index(), 0);
    EXPECT_TRUE(first->is_playing());
    // One millisecond before the fade begins, 60000 - 4000 = 56000, there is still no next track.
    tick_at(55999);
    EXPECT_FALSE(producer->next());
    tick_at(56000);
    MusicRef second = producer->next();
    ASSERT_TRUE(second);
    EXPECT_EQ(second->index(), 1);
    EXPECT_EQ(second->position_ms(), 0);
    tick_at(58000);
    // Fade counts how far a track is turned down, from 0 at full volume to 100. Halfway through
    // the 4000 ms the falling and the rising track meet at 50.
    EXPECT_EQ(first->fade(), 50);
    EXPECT_EQ(second->fade(), 50);
    for (const MusicRef& t : {first, second}) {
        EXPECT_EQ(t->sound()->volume, 90);
        EXPECT_EQ(device_volume(t), -300);
    }
    tick_at(60000);
    // The switch moves the same track object from next to current, and the old one is closed and
    // loses its sound even though the test still holds a reference.
    EXPECT_EQ(producer->current(), second);
    EXPECT_FALSE(producer->next());
    EXPECT_FALSE(first->is_playing());
    EXPECT_EQ(first->sound(), nullptr);
}

// A track shorter than the fade length has no fade window: the next track starts only at the
// switch, when the track's length has passed; one as long as the fade fades from its start.
TEST_F(MusicProducer, TrackShorterThanTheFadeSwitchesAtItsEnd)
{
    struct Case { uint32_t length; int64_t at; bool next; int32_t current; int32_t fade; };
    for (Case c : {Case{3000, 0, false, 0, 0}, Case{3000, 2999, false, 0, 0},
                   Case{3000, 3000, false, 1, 0}, Case{4000, 0, true, 0, 0},
                   Case{4000, 2000, true, 0, 50}, Case{4000, 4000, false, 1, 0}}) {
        // restart_ makes a new producer, so the changed length applies from the first step.
        list->entries()[0].length = c.length;
        MusicRef first = restart_();
        ASSERT_TRUE(first);
        // An extra step halfway gives the 4000 ms track a step inside its fade before the switch.
        // A 3000 ms track must show no next track there.
        if (c.at >= 2000) tick_at(c.at / 2);
        tick_at(c.at);
        EXPECT_EQ(bool(producer->next()), c.next) << c.length << " at " << c.at;
        ASSERT_TRUE(producer->current());
        EXPECT_EQ(producer->current()->index(), c.current) << c.length << " at " << c.at;
        // In the 4000 ms track, 2000 ms gives 2000 / 4000, or 50. Once the switch is done the old
        // track reads 0 again.
        EXPECT_EQ(first->fade(), c.fade) << c.length << " at " << c.at;
    }
}

TEST_F(MusicProducer, HoldFadesTheOldTrackOut)
{
    tick_at(0);
    MusicRef first = producer->current();
    // The clock is set without a step, so hold takes 20000 as its starting time while the track is
    // far from its own fade.
    set_clock_ms(20000);
    producer->hold();
    EXPECT_TRUE(producer->held());
    tick_at(21000);
    ASSERT_TRUE(producer->next());
    tick_at(22000);
    // The fade runs from the moment of the hold: 2000 of 4000 ms have passed. At 24000 it is
    // complete, which releases the hold and leaves another track current.
    EXPECT_EQ(first->fade(), 50);
    tick_at(24000);
    EXPECT_FALSE(producer->held());
    EXPECT_NE(producer->current(), first);
    EXPECT_FALSE(first->is_playing());
}

TEST_F(MusicProducer, VolumeZeroStopsAndFiftyRestarts)
{
    tick_at(0);
    producer->set_volume(0);
    tick_at(1000);
    EXPECT_FALSE(producer->current());
    // Volume 0 ends the track but leaves the stopped flag clear, so raising the volume is enough
    // for the next step to start a track without a call to start.
    EXPECT_FALSE(producer->stopped());
    producer->set_volume(50);
    tick_at(2000);
    ASSERT_TRUE(producer->current());
    // The value is sound_volume(50, 0), the producer's volume with no fade.
    EXPECT_EQ(producer->current()->sound()->volume, 84);
}

// Each play, stop and close of a track is one line of the "Music" channel: the track's address,
// then what happened.
TEST_F(MusicProducer, TrackLogLines)
{
    std::string log_path = message_log().log_file_path();
    ASSERT_FALSE(log_path.empty());
    // The log may already hold lines from earlier work, so only bytes written after this point are
    // examined.
    size_t before = log_size_(log_path);
    music::Music track(path("first.wav"), 60000, 100, 0);
    track.play();
    track.stop();
    track.play();
    // The track is playing when it is closed, yet the expected lines hold just the close and no
    // separate stop.
    track.close();
    default_log_stream()->flush();
    std::vector<uint8_t> bytes = sound::testing::read_file(log_path);
    std::istringstream text(std::string(bytes.begin() + std::ptrdiff_t(before), bytes.end()));
    std::vector<std::string> lines;
    for (std::string line; std::getline(text, line);) {
        // getline leaves the carriage return of a CRLF line ending in place, which would spoil the
        // comparison.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.rfind("[Music] ", 0) == 0) lines.push_back(line);
    }
    std::ostringstream id;
    // The log shows the track's address, so the test prints the pointer through a stream in the
    // same form.
    id << static_cast<const void*>(&track);
    std::vector<std::string> expected = {
        "[Music] " + id.str() + " play " + path("first.wav"),
        "[Music] " + id.str() + " stop",
        "[Music] " + id.str() + " play " + path("first.wav"),
        "[Music] " + id.str() + "Music::close()",
    };
    EXPECT_EQ(lines, expected);
}

TEST_F(MusicProducer, TrackVolumeFormula)
{
    struct Case { int32_t volume, fade, sound; };
    // For volumes of 1 and more the expected results stay within 70 to 99, and only volume 0 drops
    // to 1. A full fade therefore turns a track down without silencing it: 99 becomes 81 at volume
    // 100, and at volume 1 it changes nothing.
    for (Case c : {Case{100, 0, 99}, Case{100, 50, 90}, Case{100, 100, 81}, Case{90, 0, 96},
                   Case{75, 0, 92}, Case{50, 0, 84}, Case{50, 100, 75}, Case{25, 0, 77},
                   Case{10, 0, 72}, Case{1, 0, 70}, Case{1, 100, 70}, Case{0, 0, 1}, Case{0, 100, 1}})
        EXPECT_EQ(music::Music::sound_volume(c.volume, c.fade), c.sound) << c.volume << " " << c.fade;
}

// Out of order, each choice is trunc(r x (count - 1) + 0.5) with r from random_unit, seeded with the
// clock when the producer is made, drawn again while it repeats the previous index.
TEST_F(MusicProducer, RandomOrderFollowsTheSeededGenerator)
{
    for (const char* n : {"third.wav", "fourth.wav"}) {
        sound::testing::write_file(path(n), sound::testing::wav_bytes(1, 22050, 16, std::vector<uint8_t>(4410, 1)));
        list->entries().push_back(music::PlayListEntry{path(n), 1, 60000, {}});
    }
    // All four tracks now last 60 s, so the playing loop can advance by the same amount whichever
    // is chosen.
    list->entries()[1].length = 60000;
    list->set_order_flag(0);
    // The old producer is removed and the clock set before the new one is made, because the new
    // one seeds the generator from the clock.
    producer.reset();
    int64_t at = 12345;
    set_clock_ms(at);
    producer = std::make_unique<music::MusicProducer>(100);
    producer->set_track_list(list.get());
    std::vector<int32_t> expected;
    math::random_seed(uint32_t(at));
    // A previous index of -1 matches no track, so the first draw is accepted as it is.
    for (int32_t previous = -1; expected.size() < 5; previous = expected.back()) {
        int32_t i = 0;
        for (int tries = 0; tries < 100; ++tries) {
            // With four tracks the factor is 3. A draw of 0.4 gives 1.7 and so index 1. Index 0
            // needs a draw below 1/6, so the first and last tracks come up about half as often as
            // the middle ones.
            i = int32_t(math::random_unit() * 3.0f + 0.5f);
            if (i != previous) break;
        }
        expected.push_back(i);
    }
    // Working out the expected order used up numbers from the generator that the producer shares,
    // so it is set back to the same seed before the first step.
    math::random_seed(uint32_t(at));
    std::vector<int32_t> played;
    tick_at(at);
    // Each round notes the current index, then steps at 56 and 60 s so that the next choice can be
    // made and take over.
    for (int k = 0; k < 5; ++k, at += 60000) {
        ASSERT_TRUE(producer->current()) << k;
        played.push_back(producer->current()->index());
        tick_at(at + 56000);
        tick_at(at + 60000);
    }
    EXPECT_EQ(played, expected);
}

// A track whose sound cannot be made is closed by the next step, which plays the next choice; a
// start plays the track at the index and clears the stopped flag, unless the producer is held.
TEST_F(MusicProducer, TrackWithoutSoundIsClosedAndStartResumes)
{
    list->entries()[0].name = path("missing.mp3");
    producer->set_track_list(list.get());
    tick_at(0);
    ASSERT_TRUE(producer->current());
    EXPECT_EQ(producer->current()->index(), 0);
    // The track becomes current even though no sound could be made for it, so callers must expect
    // a null sound. Its position then reads 0.
    EXPECT_EQ(producer->current()->sound(), nullptr);
    EXPECT_EQ(producer->current()->position_ms(), 0);
    tick_at(100);
    ASSERT_TRUE(producer->current());
    EXPECT_EQ(producer->current()->index(), 1);
    EXPECT_TRUE(producer->current()->is_playing());
    producer->stop();
    // The flag is set by stop itself, and the current track is gone by the next step.
    EXPECT_TRUE(producer->stopped());
    tick_at(200);
    EXPECT_FALSE(producer->current());
    producer->start();
    // start works at once, without a step, and returns to index 1 instead of beginning the list
    // again.
    ASSERT_TRUE(producer->current());
    EXPECT_EQ(producer->current()->index(), 1);
    EXPECT_FALSE(producer->stopped());
    MusicRef playing = producer->current();
    set_clock_ms(300);
    producer->hold();
    // Starting during a hold must not replace the track that is fading out, so the same object
    // stays current and keeps playing.
    producer->start();
    EXPECT_EQ(producer->current(), playing);
    EXPECT_TRUE(playing->is_playing());
}

TEST_F(MusicProducer, UnmeasuredListStopsTheProducer)
{
    // A length of 0 marks a track that has not been measured, and such a track cannot be chosen.
    // With no other choice the producer stops instead of searching on.
    list->entries()[0].length = 0;
    list->entries()[1].length = 0;
    producer->set_track_list(list.get());
    tick_at(0);
    EXPECT_TRUE(producer->stopped());
    EXPECT_FALSE(producer->current());
}

// The switch of a held or ended track may find only unmeasured tracks in the list attached since:
// that choice stops the producer together with its current track, and the switch ends there.
TEST_F(MusicProducer, SwitchIntoAnUnmeasuredListStopsTheProducer)
{
    struct Case { bool held; int64_t at; };
    // Both times lie past the switch: a hold at 20000 ends at 24000, and the track itself ends at
    // 60000. No step falls within either fade, so the next track has to be chosen at the switch
    // itself.
    for (Case c : {Case{true, 25000}, Case{false, 61000}}) {
        MusicRef old = restart_();
        ASSERT_TRUE(old);
        music::MusicPlayList unmeasured("");
        unmeasured.entries().push_back(music::PlayListEntry{path("second.wav"), 1, 0, {}});
        set_clock_ms(20000);
        if (c.held) producer->hold();
        producer->set_track_list(&unmeasured);
        if (c.held) producer->start();
        // Neither attaching another list nor calling start during a hold disturbs the playing
        // track. The new list matters only when the next choice is made.
        EXPECT_EQ(producer->current(), old) << c.held;
        tick_at(c.at);
        EXPECT_TRUE(producer->stopped()) << c.held;
        EXPECT_FALSE(producer->current()) << c.held;
        EXPECT_FALSE(producer->next()) << c.held;
        EXPECT_FALSE(old->is_playing()) << c.held;
        // The list is local to this loop body and about to be destroyed, while the producer lives
        // on with a plain pointer to it.
        producer->set_track_list(nullptr);
    }
}

TEST_F(MusicProducer, OnlyTrackIsNotFadedIntoItself)
{
    list->entries().pop_back();
    producer->set_track_list(list.get());
    tick_at(0);
    MusicRef only = producer->current();
    ASSERT_TRUE(only);
    tick_at(57000);
    // 57000 is inside the fade window, but the only candidate is the playing track itself, so no
    // next track appears.
    EXPECT_FALSE(producer->next());
    tick_at(60000);
    // The end leaves a gap of one step with nothing current. The following step starts the only
    // track again, and the reference equals the one taken at the beginning.
    EXPECT_FALSE(producer->current());
    tick_at(60100);
    EXPECT_EQ(producer->current(), only);
}

}  // namespace
}  // namespace orvel::sound_tests

/*
 * Checks the library that sits above the channels: how it turns volume, position and priority into
 * channel settings, shares loaded sources between sounds, picks variants, measures file lengths
 * and moves groups. Many tests follow a Sound down to its channel record and compare what arrived
 * there. The tests share a global library state, so one that takes the library down brings it up
 * again before it ends. The error tests switch the report handler: with the recording one a report
 * returns to the code that made it, without a handler it unwinds to an error frame.
 */
#include "sound/library/sound_library.h"

#include <functional>

#include "foundation/math/random.h"
#include "sound/mpeg/mpeg_decoder.h"
#include "tests/sound/sound_testing.h"

namespace orvel::sound {
namespace {

using testing::reports;

// The fixture's hooks bring up the whole library and take it down again. A test that calls
// sound_free_all itself must call sound_init afterwards, so that close_ finds the library up.
class SoundLibrary : public testing::SoundFixture {
protected:
    void open_() override { sound_init(nullptr); }
    void close_() override { sound_free_all(); }

    // Writes mono 16-bit noise at 22050 Hz. The sample count is cut to a whole number before it is
    // doubled to bytes: 0.1 s gives 2205 samples and 4410 bytes.
    std::string wav_(const char* name, double seconds = 0.5)
    {
        std::string file = path(name);
        testing::write_file(file, testing::wav_bytes(1, 22050, 16,
                                                     testing::noise(size_t(seconds * 22050) * 2)));
        return file;
    }
};

TEST_F(SoundLibrary, VolumeToDecibels)
{
    // The results are hundredths of a decibel in whole-decibel steps, so 99 and 100 both give
    // -100. A volume below 0 answers like 0, but one above 100 is not capped: 150 gives +8 dB.
    struct Case { int32_t volume, db; };
    for (Case c : {Case{0, -10000}, Case{1, -8500}, Case{2, -7700}, Case{5, -6200}, Case{10, -4900},
                   Case{20, -3500}, Case{25, -3000}, Case{50, -1500}, Case{75, -700}, Case{90, -300},
                   Case{95, -200}, Case{99, -100}, Case{100, -100}, Case{-5, -10000}, Case{150, 800}})
        EXPECT_EQ(sound_volume_to_db(c.volume), c.db) << c.volume;
}

TEST_F(SoundLibrary, DistanceVolumePanAndPriority)
{
    std::string file = wav_("a.wav");
    Sound* s = sound_create_at(file.c_str(), 0, 0, 0);
    ASSERT_NE(s, nullptr);
    // Volume falls from 100 at the listener to 0 at a distance of 8000, with the distance share
    // cut to a whole number: 3000 is 37.5 percent, counted as 37, which leaves 63. Pan follows x
    // alone and stops at 100 either way. Priority reaches 0 before the volume does, as at 7938,
    // where the volume is still 1.
    struct Case { int32_t x, y, volume, pan, priority; };
    for (Case c : {Case{0, 0, 100, 0, 255}, Case{7999, 0, 1, 99, 0}, Case{8000, 0, 0, 100, 0},
                   Case{50000, 0, 0, 100, 0}, Case{4000, 0, 50, 50, 127}, Case{-10000, 0, 0, -100, 0},
                   Case{0, 7938, 1, 0, 0}, Case{0, -3000, 63, 0, 159},
                   Case{60000, 60000, 0, 100, 0}}) {  // squares past 32 bits
        sound_set_position(s, c.x, c.y);
        EXPECT_EQ(sound_distance_volume(s), c.volume) << c.x << "," << c.y;
        EXPECT_EQ(sound_pan(s), c.pan) << c.x << "," << c.y;
        EXPECT_EQ(sound_priority(s), c.priority) << c.x << "," << c.y;
    }
    // The pan is scaled by the volume of the sound's kind: at x 4000 it is 50 under full volume,
    // 25 under volume 50 and 0 under volume 0.
    sound_set_sound_volume(0);
    sound_set_position(s, 4000, 0);
    EXPECT_EQ(sound_pan(s), 0);
    sound_set_sound_volume(50);
    EXPECT_EQ(sound_pan(s), 25);
    sound_free(s);
}

// A priority outside 0..255 is computed from the distance; sound_start_with maps the volume to
// decibels and the pan to hundredths; music is unpositioned and scaled by the music volume; a
// sound's own volume is stored as given.
TEST_F(SoundLibrary, StartArgumentsReachTheChannel)
{
    std::string file = wav_("a.wav");
    Sound* s = sound_create_at(file.c_str(), 3000, 0, 0);
    ASSERT_NE(s, nullptr);
    struct Case { const char* what; std::function<void()> start; int32_t volume, pan, priority; };
    // The cases share one sound and must run in this order: sound_play_music makes it music, and
    // the cases after it change the volume of the channel it then holds. For the positioned play,
    // x 3000 gives volume 63, which the curve turns into -1000, and pan 37, stored as 3700.
    const Case cases[] = {
        {"priority 300", [&] { sound_start(s, -700, 300, 0, 300); }, -700, 300, 159},
        {"priority -1", [&] { sound_start(s, -700, 300, 0, -1); }, -700, 300, 159},
        {"priority 7", [&] { sound_start(s, -700, 300, 0, 7); }, -700, 300, 7},
        {"start with", [&] { sound_start_with(s, 50, 10); }, -1500, 1000, 159},
        {"start looping with", [&] { sound_start_looping_with(s, 25, -3); }, -3000, -300, 159},
        {"positioned", [&] { sound_play(s); }, -1000, 3700, 159},
        {"music at 50", [&] { sound_set_music_volume(50); sound_play_music(s); }, -1500, 0, 255},
        {"music at 100", [&] { sound_set_music_volume(100); }, -100, 0, 255},
        // Above 100 the curve goes past 0 dB: the device refuses it, the channel keeps it.
        {"volume 150", [&] { sound_set_volume(s, 150); }, 800, 0, 255},
        {"volume 20", [&] { sound_set_volume(s, 20); }, -3500, 0, 255},
    };
    for (const Case& c : cases) {
        c.start();
        ASSERT_GE(s->channel, 0) << c.what;
        const SoundChannel& ch = sound_channel_record(s->channel);
        EXPECT_EQ(ch.volume, c.volume) << c.what;
        EXPECT_EQ(ch.pan, c.pan) << c.what;
        EXPECT_EQ(ch.priority, c.priority) << c.what;
    }
    EXPECT_EQ(s->kind, sound_kind_music);
    EXPECT_EQ(s->volume, 20);
    sound_free(s);
}

TEST_F(SoundLibrary, KindVolumesClampDisableAndStop)
{
    std::string file = wav_("loop.wav");
    Sound* s = sound_create(file.c_str(), 0);
    ASSERT_EQ(sound_play_looping(s), 0);
    ASSERT_GE(s->channel, 0);
    EXPECT_EQ(sound_is_playing(s), 1);
    // A negative volume is clamped to 0, and 0 disables the kind: the looping sound is stopped at
    // once and gives up its channel.
    sound_set_sound_volume(-5);
    EXPECT_EQ(sound_sound_volume(), 0);
    EXPECT_EQ(sound_is_playing(s), 0);
    EXPECT_EQ(s->channel, -1);
    sound_play(s);  // a disabled kind does nothing
    EXPECT_EQ(s->channel, -1);
    // Clamped to 100, the kind is enabled again, and the same Sound can be played without being
    // created anew.
    sound_set_sound_volume(150);
    EXPECT_EQ(sound_sound_volume(), 100);
    sound_play(s);
    EXPECT_EQ(sound_is_playing(s), 1);
    sound_free(s);
}

// An MP3's length counts every frame whose header is found, a last frame cut short too, and gives
// up after more than 1000 searches in a row find no frame.
TEST_F(SoundLibrary, Mp3LengthCountsFramesUntilTooManyMisses)
{
    std::vector<uint8_t> mp3 = testing::read_file(ORVEL_SOUND_DATA "/tone44k.mp3");
    struct Frame { uint32_t start, length; };
    std::vector<Frame> frames;  // 1152 samples at 44.1 kHz each: 39 frames make 1.02 s
    for (uint32_t at = 0; at < mp3.size() && frames.size() < 60;) {
        MpegHeader header;
        int bitrate = 0, skipped = 0;
        int length = mpeg_find_frame(mp3.data() + at, int(mp3.size() - at), header, bitrate, skipped);
        ASSERT_GT(length, 0);
        // The braces evaluate from left to right, so the position first moves past the skipped
        // bytes and the entry records where the header begins.
        frames.push_back({at += uint32_t(skipped), uint32_t(length)});
        at += uint32_t(length);
    }
    ASSERT_EQ(frames.size(), 60u);
    // False syncs (FF E0: a header of no layer) right after an unpadded frame past the 39th.
    size_t k = 40;
    while (k < 59 && frames[k].start != frames[k - 1].start + frames[k - 1].length) ++k;
    // A k below 59 means that a frame was found which starts exactly where the one before it ends,
    // so the false syncs go in with no stray byte ahead of them.
    ASSERT_LT(k, 59u);
    // The n pairs stand for n searches in a row that find no frame. The 40 to 58 frames ahead of
    // them last between 1.04 and 1.52 s, so giving up there answers 1 second instead of 3.
    auto false_syncs = [&](size_t n) {
        std::vector<uint8_t> v(mp3.begin(), mp3.begin() + frames[k].start);
        for (size_t i = 0; i < n; ++i) v.insert(v.end(), {0xFF, 0xE0});
        v.insert(v.end(), mp3.begin() + frames[k].start, mp3.end());
        return v;
    };
    // 38 frames last 0.99 s and 39 last 1.02 s, so the whole seconds show whether the 39th was
    // counted. Ten bytes of it include the four-byte header, three bytes do not.
    struct Case { const char* what; std::vector<uint8_t> bytes; uint32_t seconds; };
    const Case cases[] = {
        {"whole", mp3, 3},
        {"39th frame cut after its header", {mp3.begin(), mp3.begin() + frames[38].start + 10}, 1},
        {"39th frame's header cut", {mp3.begin(), mp3.begin() + frames[38].start + 3}, 0},
        {"1000 misses in a row", false_syncs(1000), 3},
        {"1001 misses in a row", false_syncs(1001), 1},
    };
    for (const Case& c : cases) {
        testing::write_file(path("m.mp3"), c.bytes);
        EXPECT_EQ(sound_mp3_length_seconds(path("m.mp3").c_str()), c.seconds) << c.what;
    }
}

TEST_F(SoundLibrary, VariantsFollowRand)
{
    // The numbering ends at the first gap: w2.wav does not exist, so w3.wav is never a candidate
    // and w.wav has two variants, not three.
    for (const char* n : {"v.wav", "v1.wav", "v2.wav", "w.wav", "w1.wav", "w3.wav"}) wav_(n);
    struct Case { const char* name; int k; const char* files[3]; };
    for (Case c : {Case{"v.wav", 3, {"v.wav", "v1.wav", "v2.wav"}},
                   Case{"w.wav", 2, {"w.wav", "w1.wav", nullptr}}}) {
        for (uint32_t seed : {1u, 2u, 3u, 17u, 99u}) {
            // The test draws first and then seeds again with the same value, so the library's draw
            // gives the same number. This holds while the pick takes one draw and reduces it
            // modulo the variant count.
            math::srand(seed);
            int expected = math::rand() % c.k;
            math::srand(seed);
            EXPECT_EQ(sound_pick_variant(path(c.name).c_str()), path(c.files[expected]))
                << c.name << " " << seed;
        }
    }
    reports().clear();
    EXPECT_EQ(sound_pick_variant(path("none.wav").c_str()), "");
    EXPECT_EQ(reports().size(), 1u);  // played once: the missing file is reported
}

TEST_F(SoundLibrary, SamplesAreSharedAndReleased)
{
    std::string file = wav_("s.wav");
    Sound* a = sound_create(file.c_str(), 0);
    Sound* b = sound_create(file.c_str(), 0);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->source, b->source);
    sound_free(a);
    // Freeing the first sound must leave the source open for the second, so a third sound still
    // finds the same one.
    Sound* c = sound_create(file.c_str(), 0);
    EXPECT_EQ(c->source, b->source);
    sound_free(b);
    sound_free(c);
    reports().clear();
    EXPECT_EQ(sound_create(path("x.xyz").c_str(), 0), nullptr);
    EXPECT_EQ(sound_create(path("x.xyz").c_str(), 0), nullptr);
    // The recording handler returns from the report, so the name stays cached without a source.
    EXPECT_EQ(reports().size(), 1u);
}

TEST_F(SoundLibrary, OneShotIsFreedWhenItsChannelIsTaken)
{
    std::string file = wav_("click.wav", 0.1);
    sound_play_once(file.c_str());
    // The test does not own this Sound and reaches it as the holder of channel 0, the first in the
    // range.
    Sound* holder = sound_channel_holder(0);
    ASSERT_NE(holder, nullptr);
    EXPECT_EQ(holder->free_when_done, 1);
    stream_until_free(0, 20);
    EXPECT_EQ(sound_is_playing(holder), 0);
    EXPECT_EQ(holder->channel, 0);  // still names its old channel
    // From here on holder points to a freed record, so the check asks the channel for its holder
    // again.
    sound_play_once(file.c_str());  // takes channel 0 again, freeing the finished one
    EXPECT_NE(sound_channel_holder(0), nullptr);
}

TEST_F(SoundLibrary, FreeAllStopsChannelsBeforeClosingSources)
{
    std::string file = wav_("long.wav", 3.0);
    // Three seconds are longer than the two-second stream buffer, and the sound loops, so its
    // channel would go on reading the source until it is stopped.
    Sound* s = sound_create(file.c_str(), 0);
    sound_play_looping_unpositioned(s);
    ASSERT_TRUE(sound_channel_started(s->channel));
    sound_free_all();
    EXPECT_FALSE(sound_is_up());
    for (int i = 0; i < sound_channel_count; ++i) EXPECT_FALSE(sound_channel_started(i));
    delete s;  // the caller's record; the library is down
    sound_init(nullptr);
}

TEST_F(SoundLibrary, GroupsMoveAndRemoveTheirSounds)
{
    std::string file = wav_("g.wav");
    // A new group takes the listener's position, which is why its x is 100 below.
    sound_set_listener(100, 0);
    SoundGroup* g = sound_group_create();
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->x, 100);
    SoundGroupEntry* a = sound_group_play(g, file.c_str());
    SoundGroupEntry* b = sound_group_add(g, file.c_str());
    ASSERT_TRUE(a && b);
    EXPECT_EQ(sound_group_index_of(g, b), 1);
    // The move reaches the group's sounds and the channel already playing: 4100 is 4000 from the
    // listener, half of the 8000 range, so the pan is 50, or 5000 in hundredths.
    sound_group_set_position(g, 4100, 0);
    EXPECT_EQ(a->sound->x, 4100);
    EXPECT_EQ(sound_channel_record(a->sound->channel).pan, 5000);
    EXPECT_EQ(sound_group_remove(g, a), 0);
    // Removing the first entry closes the gap, so an index is not a lasting name for an entry.
    EXPECT_EQ(sound_group_index_of(g, b), 0);
    EXPECT_EQ(sound_group_play(g, path("missing.xyz").c_str()), nullptr);
    // The second entry is still in the group, so the destroy also covers a group that is not
    // empty.
    sound_group_destroy(g);
}

TEST_F(SoundLibrary, DownLibraryDoesNothing)
{
    sound_free_all();
    EXPECT_EQ(sound_create(wav_("d.wav").c_str(), 0), nullptr);
    // A null sound gets the same answer as a real one, so the state of the library must be tested
    // before the sound is read.
    EXPECT_EQ(sound_play(nullptr), -1);
    EXPECT_EQ(sound_volume_to_db(50), 0);
    EXPECT_EQ(sound_group_create(), nullptr);
    sound_init(nullptr);
}

// While the library is down every operation answers its neutral value and changes nothing.
TEST_F(SoundLibrary, EveryOperationIsNeutralWhileDown)
{
    std::string file = wav_("n.wav");
    Sound* s = sound_create_at(file.c_str(), 10, 20, 0);
    ASSERT_NE(s, nullptr);
    SoundGroup* g = sound_group_create();
    ASSERT_NE(g, nullptr);
    // The sound and the group outlive the library's shutdown as records, so the calls below get
    // real objects, and their neutral answers come from the library being down.
    sound_free_all();
    // Results are widened to one integer type so that pointers, sizes and status codes fit one
    // table; pointers are first reduced to whether they are null.
    struct Case { const char* what; std::function<int64_t()> call; int64_t neutral; };
    const Case cases[] = {
        {"create_at", [&] { return int64_t(sound_create_at(file.c_str(), 0, 0, 0) != nullptr); }, 0},
        {"create_variant", [&] { return int64_t(sound_create_variant(file.c_str(), 0) != nullptr); }, 0},
        {"group_create", [] { return int64_t(sound_group_create() != nullptr); }, 0},
        {"pick_variant", [&] { return int64_t(sound_pick_variant(file.c_str()).size()); }, 0},
        {"play", [&] { return int64_t(sound_play(s)); }, -1},
        {"play_unpositioned", [&] { return int64_t(sound_play_unpositioned(s)); }, -1},
        {"play_music", [&] { return int64_t(sound_play_music(s)); }, -1},
        {"play_looping", [&] { return int64_t(sound_play_looping(s)); }, -1},
        {"play_looping_unpositioned", [&] { return int64_t(sound_play_looping_unpositioned(s)); }, -1},
        {"start_with", [&] { return int64_t(sound_start_with(s, 50, 0)); }, -1},
        {"start_looping_with", [&] { return int64_t(sound_start_looping_with(s, 50, 0)); }, -1},
        {"distance_volume", [&] { return int64_t(sound_distance_volume(s)); }, 0},
        {"pan", [&] { return int64_t(sound_pan(s)); }, 0},
        {"priority", [&] { return int64_t(sound_priority(s)); }, 0},
        {"is_playing", [&] { return int64_t(sound_is_playing(s)); }, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(c.call(), c.neutral) << c.what;
    // These calls are judged by the fields they would have changed: an unchanged kind and
    // unpositioned flag also show that the earlier sound_play_music did nothing.
    sound_set_position(s, 100, 100);
    sound_set_volume(s, 7);
    sound_set_sound_volume(30);
    sound_set_music_volume(30);
    sound_play_once(file.c_str());
    sound_play_random_variant(file.c_str());
    sound_group_set_position(g, 300, 400);
    EXPECT_EQ(g->x, 0);
    EXPECT_EQ(g->y, 0);
    EXPECT_EQ(s->x, 10);
    EXPECT_EQ(s->volume, 100);
    EXPECT_EQ(s->kind, sound_kind_effect);
    EXPECT_EQ(s->unpositioned, 0);
    EXPECT_EQ(s->channel, -1);
    delete s;  // the caller's record; the library is down
    sound_init(nullptr);
    sound_group_destroy(g);
    // The new start begins with both volumes at 100; the 30 set while the library was down left no
    // trace.
    EXPECT_EQ(sound_sound_volume(), 100);
    EXPECT_EQ(sound_music_volume(), 100);
}

// A loading that an error unwinds caches nothing, so the name is tried (and reported) again; a
// WAV file that cannot be mapped leaves its placeholder and a name cached without a source.
TEST_F(SoundLibrary, UnwoundLoadingCachesNothing)
{
    rx_context()->handler = nullptr;  // reports unwind to the library's error frame
    std::string mp3 = path("late.mp3");
    EXPECT_EQ(sound_create(mp3.c_str(), 0), nullptr);
    // The same name now succeeds once the file exists, which it could not do if the first failure
    // had been cached.
    testing::write_file(mp3, testing::read_file(ORVEL_SOUND_DATA "/tone22k.mp3"));
    Sound* s = sound_create(mp3.c_str(), 0);
    EXPECT_NE(s, nullptr);
    sound_free(s);
    std::string wav = path("late.wav");
    EXPECT_EQ(sound_create(wav.c_str(), 0), nullptr);
    // The failed WAV open has itself created this 50-byte file. Unlike the MP3 above, the name
    // stays cached, so even a proper WAV written over the placeholder is not picked up.
    EXPECT_EQ(testing::read_file(wav).size(), 50u);
    testing::write_file(wav, testing::wav_bytes(1, 22050, 16, testing::noise(4000)));
    EXPECT_EQ(sound_create(wav.c_str(), 0), nullptr);  // not opened again
    // Under a null handler the unknown extension unwinds before its name is cached, so the later
    // call reports it again. With a handler that returns, as in SamplesAreSharedAndReleased, the
    // name would have been cached and the second call silent.
    std::string other = path("late.xyz");
    EXPECT_EQ(sound_create(other.c_str(), 0), nullptr);
    rx_context()->handler = testing::record_report;
    reports().clear();
    EXPECT_EQ(sound_create(other.c_str(), 0), nullptr);
    EXPECT_EQ(reports().size(), 1u);
}

// A name too long to split is reported inside the loading's own error frame: the creation
// answers null instead of unwinding into the caller's frame.
TEST_F(SoundLibrary, OverlongNameIsRefusedInsideTheLoading)
{
    rx_context()->handler = nullptr;
    std::string name = path((std::string(300, 'x') + ".wav").c_str());
    RxContext* ctx = rx_context();
    RxErrorFrame outer;
    // Both variables are volatile so that their values hold if an error jumps back to RX_TRY after
    // they were changed.
    volatile bool unwound = false;
    // A start value other than null shows that the null checked below was really returned by the
    // creation.
    Sound* volatile s = reinterpret_cast<Sound*>(1);
    // The condition is true when an error has unwound to this frame, so the first branch is the
    // failure and the call under test runs in the else branch.
    if (RX_TRY(ctx, outer)) {
        rx_catch(ctx, &outer);
        unwound = true;
    } else {
        s = sound_create(name.c_str(), 0);
        // The frame is a local variable, so the normal path must take it off the context before it
        // goes out of scope.
        rx_frame_pop(ctx, &outer);
    }
    EXPECT_FALSE(unwound);
    EXPECT_EQ(s, nullptr);
    rx_context()->handler = testing::record_report;
    reports().clear();
    EXPECT_EQ(sound_create(name.c_str(), 0), nullptr);
    EXPECT_EQ(reports().size(), 1u);  // not cached: reported again
}

// Every measure answers 0 while the library is down, without opening the file: a missing WAV gets
// no placeholder and an unknown extension no report.
TEST_F(SoundLibrary, MeasuresAnswerZeroWhileDown)
{
    std::string wav = wav_("m.wav", 2.5);
    std::string missing = path("missing.wav");
    struct Case { const char* what; std::function<double()> measure; double up; };
    const Case cases[] = {
        {"curve", [] { return sound_volume_curve(100); }, 99.9999984},
        {"wav ms", [&] { return double(sound_wav_length_ms(wav.c_str())); }, 2500},
        {"wav s", [&] { return double(sound_length_seconds(wav.c_str())); }, 2},
        {"mp3", [] { return double(sound_mp3_length_seconds(ORVEL_SOUND_DATA "/tone44k.mp3")); }, 3},
        {"ogg", [] { return double(sound_ogg_length_seconds(ORVEL_SOUND_DATA "/million.ogg")); }, 45},
    };
    // Measuring while the library is up comes first, so the zeros below cannot come from
    // unreadable files. The tolerance is narrow enough to tell the curve's 99.9999984 from 100.
    for (const Case& c : cases) EXPECT_NEAR(c.measure(), c.up, 1e-6) << c.what;
    sound_free_all();
    for (const Case& c : cases) EXPECT_EQ(c.measure(), 0) << c.what;
    EXPECT_EQ(sound_wav_length_ms(missing.c_str()), 0u);
    EXPECT_EQ(sound_length_seconds(path("m.xyz").c_str()), 0u);
    // With the library up, a missing WAV leaves a placeholder file, as in
    // UnwoundLoadingCachesNothing, so its absence shows that the name was never opened.
    EXPECT_FALSE(std::filesystem::exists(missing));
    EXPECT_TRUE(reports().empty());
    sound_init(nullptr);
}

}  // namespace
}  // namespace orvel::sound

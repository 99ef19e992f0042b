/*
 * Runs the sound device with its streaming thread alive, so channel calls made by the tests race
 * with the passes of that thread. The tests open the device through open_, which turns test mode
 * off, and TearDown closes it again and puts back the pace and the test mode. One test drives the
 * channels from four threads at once, one checks that a play is noticed while the thread goes
 * idle, and one closes the device with the thread idle or busy.
 */
#include "sound/device/sound_device.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "tests/sound/sound_testing.h"

namespace orvel::sound {
namespace {

// The device with its streaming thread running: on SDL's dummy driver, or on the capture back end
// where the test moves the cursors itself.
class SoundThreads : public ::testing::Test {
protected:
    // The close comes first, so the pace and the mode change after the thread has been joined. A
    // test that has closed the device already gets a second close here.
    void TearDown() override
    {
        sound_device_close();
        sound_device_set_pace_ms(50);
        sound_device_set_test_mode(true);
    }
    // Driver, back end, mode and pace are set before the open, which starts the thread under them.
    void open_(platform::audio::Backend backend, uint32_t pace_ms)
    {
        ::setenv("SDL_AUDIODRIVER", "dummy", 1);
        platform::audio::select_backend(backend);
        sound_device_set_test_mode(false);
        sound_device_set_pace_ms(pace_ms);
        sound_device_open(nullptr);
        ASSERT_TRUE(sound_device_is_open());
    }
    static bool wait_until_(const std::function<bool()>& done)
    {
        // 20000 sleeps of at least 250 microseconds: a wait that fails takes five seconds or more.
        for (int i = 0; i < 20000; ++i) {
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::microseconds(250));
        }
        return false;
    }
};

TEST_F(SoundThreads, FourThreadsPlayStopAndSetOnSdlDummy)
{
    open_(platform::audio::Backend::sdl, 5);
    std::vector<uint8_t> data(2000, 0x90);
    WavRecord records[4];
    // The records hold 500, 1000, 1500 and 2000 bytes of one block, the last reaching exactly to
    // its end.
    for (int i = 0; i < 4; ++i) records[i] = WavRecord{1, 1, 22050, 22050, 1, 8, 0, uint32_t(500 + i * 500), data.data()};
    const int rounds = 10000;
    std::atomic<int> played{0};
    std::vector<std::thread> threads;
    threads.emplace_back([&] {
        for (int i = 0; i < rounds; ++i)
            if (sound_channel_play_pcm(&records[i % 4], i % 256, i % 3 == 0 ? play_loop : 0, 0, 0, 0, 9) >= 0)
                ++played;
    });
    threads.emplace_back([&] {
        for (int i = 0; i < rounds; ++i) sound_channel_stop(i % 10);
    });
    threads.emplace_back([&] {
        for (int i = 0; i < rounds; ++i) sound_channel_set_volume(i % 10, -(i % 10001));
    });
    threads.emplace_back([&] {
        for (int i = 0; i < rounds; ++i) sound_channel_set_pan(i % 10, (i % 20001) - 10000);
    });
    for (auto& t : threads) t.join();
    // How many plays find a channel depends on how the threads interleave, so no exact count is
    // expected.
    EXPECT_GT(played.load(), 0);
    for (int i = 0; i < sound_channel_count; ++i) sound_channel_stop(i);
    EXPECT_EQ(sound_device_close(), 0);  // joins the thread
    EXPECT_FALSE(sound_device_is_open());
}

// Each sound ends at once; the next play lands while the thread, having freed the channel, goes
// to sleep. A lost wake-up would leave the next sound's channel active for ever.
TEST_F(SoundThreads, PlaysLandingAsTheThreadSleepsAreServed)
{
    open_(platform::audio::Backend::capture, 1);
    std::vector<uint8_t> data(64, 0x90);
    WavRecord r{1, 1, 22050, 22050, 1, 8, 0, 64, data.data()};
    for (int i = 0; i < 1000; ++i) {
        int channel = sound_channel_play_pcm(&r, 10, 0, 0, 0, 0, 9);
        ASSERT_GE(channel, 0) << i;
        // 64 bytes of 8-bit mono are 64 frames, so one render takes the cursor over the whole
        // sound.
        sound_audio_device()->render(64);
        ASSERT_TRUE(wait_until_([&] { return !sound_channel_started(channel); })) << i;
    }
}

TEST_F(SoundThreads, CloseJoinsASleepingOrPacingThread)
{
    for (int round = 0; round < 20; ++round) {
        open_(platform::audio::Backend::capture, round % 2 ? 1 : 50);
        std::vector<uint8_t> data(64, 0x90);
        WavRecord r{1, 1, 22050, 22050, 1, 8, 0, 64, data.data()};
        // Rounds 0, 3, 6 and so on play nothing. In the others the sound loops, so it is still
        // playing when the close comes, and its data must outlive that close.
        if (round % 3) sound_channel_play_pcm(&r, 10, play_loop, 0, 0, 0, 9);
        EXPECT_EQ(sound_device_close(), 0);
    }
}

}  // namespace
}  // namespace orvel::sound

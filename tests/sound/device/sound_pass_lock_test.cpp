// A refill decoding outside the channel lock: the main thread's channel calls go on meanwhile, a
// stopped or replaced channel drops the block, and a second fill of the same source waits.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "sound/device/sound_device.h"
#include "tests/sound/sound_testing.h"

namespace orvel::sound {
namespace {

using testing::SoundFixture;

// PCM in memory behind a fill routine that, once armed, holds the next fill until released and
// counts fills of this source running at once.
struct GatedSource {
    WavRecord               record{};
    std::mutex              lock;
    std::condition_variable changed;
    bool                    armed = false, held = false, released = false, timed_out = false;
    std::atomic<int>        running{0};
    std::atomic<int>        most_running{0};

    static uint32_t fill(void* context, void* destination, uint32_t position, uint32_t count,
                         int channel)
    {
        auto& g = *static_cast<GatedSource*>(context);
        int now = ++g.running;
        if (now > g.most_running) g.most_running = now;
        {
            std::unique_lock<std::mutex> lock(g.lock);
            if (g.armed) {
                g.armed = false;
                g.held = true;
                g.changed.notify_all();
                // Bounded so that a fault shows as a failure, not a hang.
                if (!g.changed.wait_for(lock, std::chrono::seconds(30), [&] { return g.released; }))
                    g.timed_out = true;
            }
        }
        uint32_t result = sound_pcm_copy(&g.record, destination, position, count, channel);
        --g.running;
        return result;
    }
    void arm()
    {
        std::lock_guard<std::mutex> guard(lock);
        armed = true;
        held = released = false;
    }
    bool wait_held()
    {
        std::unique_lock<std::mutex> guard(lock);
        return changed.wait_for(guard, std::chrono::seconds(30), [&] { return held; });
    }
    void release()
    {
        std::lock_guard<std::mutex> guard(lock);
        released = true;
        changed.notify_all();
    }
};

class SoundStreamingLock : public SoundFixture {
protected:
    // Five seconds of 22050 Hz stereo: a streamed play with a two-second buffer.
    int play_gated_(GatedSource& g, const std::vector<uint8_t>& pcm)
    {
        g.record = WavRecord{1, 2, 22050, 88200, 4, 16, 0, uint32_t(pcm.size()), pcm.data()};
        SoundFormat f{2, 22050, 16, uint32_t(pcm.size()), 176400};
        return sound_channel_play(&f, 10, 0, 0, 0, 0, 9, GatedSource::fill, &g);
    }
    // Renders until the cursor is in the buffer's second half: the next pass refills the first.
    void render_past_half_()
    {
        for (int i = 0; i < 22; ++i) device().render(1024);
    }
};

// While the pass holds a refill's decode, the main thread sets the volume, and in one case
// stops the channel and plays another sound on it: the held block lands only on the sound it
// was decoded for.
TEST_F(SoundStreamingLock, RefillDecodesOutsideTheChannelLock)
{
    const std::vector<uint8_t> pcm = testing::noise(5 * 88200, 3);
    const std::vector<uint8_t> other = testing::noise(20000, 4);  // static: fits its buffer
    WavRecord other_record{1, 2, 22050, 88200, 4, 16, 0, uint32_t(other.size()), other.data()};
    for (bool replace : {false, true}) {
        GatedSource g;
        int channel = play_gated_(g, pcm);
        ASSERT_GE(channel, 0);
        render_past_half_();
        g.arm();
        std::thread pass([] { sound_stream_pass(); });
        ASSERT_TRUE(g.wait_held());
        EXPECT_EQ(sound_channel_set_volume(channel, -500), 0);
        if (replace) {
            sound_channel_stop(channel);
            EXPECT_EQ(sound_channel_play_pcm(&other_record, 10, 0, 0, 0, channel, channel), channel);
        }
        g.release();
        pass.join();
        EXPECT_FALSE(g.timed_out) << replace;

        const SoundChannel& c = sound_channel_record(channel);
        void* p1 = nullptr;
        uint32_t n1 = 0;
        ASSERT_EQ(c.buffer->lock(0, 0, &p1, &n1, nullptr, nullptr), 0);
        auto* bytes = static_cast<const uint8_t*>(p1);
        if (replace) {
            EXPECT_EQ(c.fill_context, &other_record);
            ASSERT_EQ(n1, other.size());
            EXPECT_EQ(std::memcmp(bytes, other.data(), n1), 0);
        } else {
            // The first half now holds the sound's third second, the second half its second.
            EXPECT_EQ(c.position, 3 * 88200u);
            EXPECT_EQ(c.state & channel_second_half_next, channel_second_half_next);
            ASSERT_EQ(n1, 176400u);
            EXPECT_EQ(std::memcmp(bytes, pcm.data() + 176400, 88200), 0);
            EXPECT_EQ(std::memcmp(bytes + 88200, pcm.data() + 88200, 88200), 0);
        }
        EXPECT_EQ(c.volume, replace ? 0 : -500);
        sound_channel_stop(channel);
    }
}

// A play of the source being decoded, and a close's wait, come after that fill: two fills of one
// source never overlap.
TEST_F(SoundStreamingLock, FillsOfOneSourceNeverOverlap)
{
    const std::vector<uint8_t> pcm = testing::noise(5 * 88200, 5);
    GatedSource g;
    int first = play_gated_(g, pcm);
    ASSERT_GE(first, 0);
    render_past_half_();
    g.arm();
    std::thread pass([] { sound_stream_pass(); });
    ASSERT_TRUE(g.wait_held());
    int second = -1;
    std::atomic<bool> waited{false};
    std::thread player([&] {
        second = play_gated_(g, pcm);
        sound_fill_wait(&g);
        waited = true;
    });
    // Gives the player time to reach the play; the result does not depend on it.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    g.release();
    pass.join();
    player.join();
    EXPECT_TRUE(waited);
    EXPECT_FALSE(g.timed_out);
    EXPECT_EQ(g.most_running, 1);
    EXPECT_GE(second, 0);
    EXPECT_NE(second, first);
    EXPECT_EQ(sound_channel_record(first).position, 3 * 88200u);
    EXPECT_EQ(sound_channel_record(second).position, 2 * 88200u);
    sound_channel_stop(first);
    sound_channel_stop(second);
}

}  // namespace
}  // namespace orvel::sound

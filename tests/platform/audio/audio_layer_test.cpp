/*
 * Plays small PCM buffers through the capture backend and compares the recorded samples, integer
 * for integer, with the expected ones. The fixture selects that backend before it creates the
 * device. A test then fills a buffer, sets volume and pan, calls play, and calls render to move
 * time on by a number of output frames. Output is interleaved 16-bit stereo, and each render adds
 * to the recording, so tests with several cases clear it in between. Expected values are listed by
 * hand, computed from the gain formula, or produced by reference_mix_, a plain model that takes
 * one output frame at a time.
 */
#include "platform/audio/audio_device.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace orvel::platform::audio {
namespace {

WaveFormat format_(uint16_t channels, uint32_t rate, uint16_t bits)
{
    WaveFormat f;
    f.channels = channels;
    f.rate = rate;
    f.bits = bits;
    // Bytes in one frame across the channels: 2 channels of 16 bits give 4, and at 22050 Hz that
    // makes 88200 bytes per second.
    f.block_align = uint16_t(channels * bits / 8);
    f.bytes_per_second = f.block_align * rate;
    return f;
}

class AudioLayer : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The backend has to be chosen before the device is created, or recording() would not hold
        // what these tests render.
        select_backend(Backend::capture);
        int32_t result = -1;
        device = AudioDevice::create(&result);
        ASSERT_EQ(result, 0);
    }
    void TearDown() override { device->release(); }

    // Creates a buffer with volume and pan control and fills it through lock and unlock. The lock
    // starts at 0 and spans the whole buffer, so it does not wrap and the first region takes the
    // data.
    AudioBuffer* buffer_(const WaveFormat& f, const void* bytes, uint32_t size)
    {
        AudioBuffer* b = nullptr;
        EXPECT_EQ(device->create_buffer(buffer_static | buffer_ctrl_volume | buffer_ctrl_pan, size, &f, &b), 0);
        void* p1;
        void* p2;
        uint32_t n1, n2;
        EXPECT_EQ(b->lock(0, size, &p1, &n1, &p2, &n2), 0);
        std::memcpy(p1, bytes, n1);
        EXPECT_EQ(b->unlock(p1, n1, p2, n2), 0);
        return b;
    }

    AudioDevice* device = nullptr;
};

std::vector<int16_t> ramp_(size_t frames)
{
    std::vector<int16_t> v(frames * 2);
    // 7919 is odd, so no value repeats within 65536 samples and a shifted or swapped sample shows
    // up. The subtraction wraps in size_t, and the cast brings it into range: the values start
    // -32768, -24849, -16930.
    for (size_t i = 0; i < v.size(); ++i) v[i] = int16_t((i * 7919) % 65536 - 32768);
    return v;
}

TEST_F(AudioLayer, StereoAtFullVolumeIsBitExact)
{
    auto pcm = ramp_(1000);
    // 1000 frames of 4 bytes.
    AudioBuffer* b = buffer_(format_(2, 22050, 16), pcm.data(), 4000);
    b->play(0);
    device->render(1000);
    EXPECT_EQ(device->recording(), pcm);
    EXPECT_EQ(b->volume(), 0);
}

TEST_F(AudioLayer, VolumeAndPanFollowTheRule)
{
    auto pcm = ramp_(500);
    AudioBuffer* b = buffer_(format_(2, 22050, 16), pcm.data(), 2000);
    ASSERT_EQ(b->set_volume(-600), 0);
    ASSERT_EQ(b->set_pan(300), 0);
    b->play(0);
    device->render(500);
    // Levels are hundredths of a decibel. A positive pan lowers the left side only, so left is
    // -600 - 300 = -900, a factor of 23253 / 65536, and right stays at -600, a factor of 32846 /
    // 65536.
    int64_t left = std::lround(std::pow(10.0, -900 / 2000.0) * 65536);
    int64_t right = std::lround(std::pow(10.0, -600 / 2000.0) * 65536);
    EXPECT_EQ(gain_q16(-900), left);
    EXPECT_EQ(gain_q16(0), 65536);
    // The bottom of the scale is exact silence, not the formula's result: 10^-5 * 65536 is about
    // 0.66, which would round to 1.
    EXPECT_EQ(gain_q16(-10000), 0);
    const auto& out = device->recording();
    for (size_t i = 0; i < 500; ++i) {
        // Adding half of 65536 before the shift rounds to nearest, with halves going up: the first
        // sample, -32768, scales to -11626.5 and becomes -11626.
        ASSERT_EQ(out[2 * i], int16_t((pcm[2 * i] * left + 32768) >> 16)) << i;
        ASSERT_EQ(out[2 * i + 1], int16_t((pcm[2 * i + 1] * right + 32768) >> 16)) << i;
    }
}

TEST_F(AudioLayer, SilenceAtTheLimits)
{
    auto pcm = ramp_(100);
    struct Case { int32_t volume, pan; bool left, right; };
    // Full pan to one side mutes the other completely: 10000 leaves only the right, -10000 only
    // the left.
    for (Case c : {Case{-10000, 0, false, false}, Case{0, 10000, false, true},
                   Case{0, -10000, true, false}}) {
        // The checks below index from frame 0, so the previous case's output has to go first.
        device->clear_recording();
        AudioBuffer* b = buffer_(format_(2, 22050, 16), pcm.data(), 400);
        b->set_volume(c.volume);
        b->set_pan(c.pan);
        b->play(0);
        device->render(100);
        bool any_left = false, any_right = false;
        for (size_t i = 0; i < 100; ++i) {
            any_left |= device->recording()[2 * i] != 0;
            any_right |= device->recording()[2 * i + 1] != 0;
        }
        EXPECT_EQ(any_left, c.left) << c.volume << " " << c.pan;
        EXPECT_EQ(any_right, c.right) << c.volume << " " << c.pan;
        b->release();
    }
}

TEST_F(AudioLayer, TwoBuffersAddAndClip)
{
    // Two stereo frames each. The sums 40000 and -40000 pass the 16-bit range and are held at its
    // ends, while 3000 and -500 go through unchanged.
    std::vector<int16_t> a = {30000, -30000, 1000, -1000}, b = {10000, -10000, 2000, 500};
    buffer_(format_(2, 22050, 16), a.data(), 8)->play(0);
    buffer_(format_(2, 22050, 16), b.data(), 8)->play(0);
    device->render(2);
    EXPECT_EQ(device->recording(), (std::vector<int16_t>{32767, -32768, 3000, -500}));
}

TEST_F(AudioLayer, MonoAndEightBitExpand)
{
    // 8-bit samples are unsigned around 128 and expand as (v - 128) * 256, so 255 gives 127 * 256
    // = 32512, not 32767. Each mono sample lands on both sides.
    uint8_t bytes8[] = {0, 128, 255};
    int16_t mono16[] = {-5, 7, 32767};
    buffer_(format_(1, 22050, 8), bytes8, 3)->play(0);
    device->render(3);
    EXPECT_EQ(device->recording(), (std::vector<int16_t>{-32768, -32768, 0, 0, 32512, 32512}));
    device->clear_recording();
    buffer_(format_(1, 22050, 16), mono16, 6)->play(0);
    device->render(3);
    EXPECT_EQ(device->recording(), (std::vector<int16_t>{-5, -5, 7, 7, 32767, 32767}));
}

TEST_F(AudioLayer, HalfRateIsInterpolated)
{
    // At half the output rate every second output frame falls midway between two inputs: 500 lies
    // between 0 and 1000, 2000 between 1000 and 3000. The last frame has no successor and is
    // repeated.
    int16_t mono[] = {0, 1000, 3000};
    buffer_(format_(1, 11025, 16), mono, 6)->play(0);
    device->render(6);
    EXPECT_EQ(device->recording(),
              (std::vector<int16_t>{0, 0, 500, 500, 1000, 1000, 2000, 2000, 3000, 3000, 3000, 3000}));
}

// The rule of the header, one output frame at a time: what the mixer's loops must match.
std::vector<int16_t> reference_mix_(const std::vector<uint8_t>& data, const WaveFormat& f, bool looping,
                                    int32_t gl, int32_t gr, uint32_t frames)
{
    const uint32_t count = uint32_t(data.size()) / f.block_align;
    auto sample = [&](uint32_t frame, int channel) -> int32_t {
        // Mono data has one sample per frame, so both channels read the same index.
        uint32_t at = frame * f.channels + (f.channels == 2 ? channel : 0);
        if (f.bits == 8) return (int32_t(data[at]) - 128) * 256;
        // 16-bit samples are stored low byte first; the cast restores the sign.
        return int16_t(uint16_t(data[2 * at] | data[2 * at + 1] << 8));
    };
    auto scale = [](int64_t v, int64_t g) { return int32_t((v * g + 0x8000) >> 16); };
    std::vector<int16_t> out(size_t(frames) * 2, 0);
    // Positions are 32.32 fixed point: the whole frame in the high half, the fraction in the low
    // half. 44100 Hz steps by exactly 2 frames, 11025 Hz by one half.
    const uint64_t step = (uint64_t(f.rate) << 32) / 22050, end = uint64_t(count) << 32;
    uint64_t pos = 0;
    for (uint32_t i = 0; i < frames; ++i) {
        uint32_t frame = uint32_t(pos >> 32);
        // Only the top 16 bits of the fraction weigh the interpolation, so halfway is 32768.
        int64_t t = uint32_t(pos) >> 16;
        // The last frame blends into the first when looping and into itself otherwise.
        uint32_t next = frame + 1 < count ? frame + 1 : looping ? 0 : frame;
        int32_t side[2];
        for (int c = 0; c < 2; ++c) {
            int32_t a = sample(frame, c), b = sample(next, c);
            side[c] = a + int32_t(((b - a) * t + 0x8000) >> 16);
        }
        out[2 * i] = int16_t(std::clamp(scale(side[0], gl), -32768, 32767));
        out[2 * i + 1] = int16_t(std::clamp(scale(side[1], gr), -32768, 32767));
        pos += step;
        if (pos >= end) {
            // The rest of the output keeps the zeros it was created with.
            if (!looping) break;
            // The remainder carries the overshoot into the next pass, so looping does not drift:
            // with 7 frames at 100000 Hz the step is about 4.54, and the second one reaches 9.07,
            // which wraps to 2.07.
            pos %= end;
        }
    }
    return out;
}

// Every format at rates above, below and at the output's, looping or not, rendered in uneven
// pieces: the output matches the rule frame for frame, across buffer ends.
TEST_F(AudioLayer, ResamplingFollowsTheRuleAtEveryRate)
{
    struct Case {
        uint16_t channels, bits;
        uint32_t rate, frames;
    };
    const Case cases[] = {{2, 16, 44100, 997}, {2, 16, 11025, 301}, {1, 16, 44100, 500},
                          {1, 8, 11025, 257},  {2, 8, 32000, 640},  {2, 16, 22050, 333},
                          {1, 16, 22051, 1000}, {2, 16, 100000, 7},  {1, 8, 100, 3}};
    for (const Case& c : cases) {
        for (bool looping : {false, true}) {
            SCOPED_TRACE(::testing::Message() << c.channels << "x" << c.bits << " " << c.rate << " Hz "
                                              << (looping ? "looping" : "once"));
            const WaveFormat f = format_(c.channels, c.rate, c.bits);
            std::vector<uint8_t> data(size_t(c.frames) * f.block_align);
            uint32_t seed = c.rate + c.frames;
            // A fixed generator seeded from the case, so a failure repeats with the same data.
            for (auto& b : data) b = uint8_t((seed = seed * 1103515245 + 12345) >> 16);
            device->clear_recording();
            AudioBuffer* b = buffer_(f, data.data(), uint32_t(data.size()));
            ASSERT_EQ(b->set_volume(-300), 0);
            // A negative pan lowers the right side only: left stays at -300 and right becomes
            // -550, the two gains given to the reference.
            ASSERT_EQ(b->set_pan(-250), 0);
            b->play(looping ? uint32_t(play_looping) : 0u);
            uint32_t total = 0;
            // 4287 frames in pieces from 1 to 2048, so the fractional position has to survive from
            // one call to the next.
            for (uint32_t piece : {1u, 700u, 33u, 2048u, 5u, 1500u}) device->render(piece), total += piece;
            EXPECT_EQ(device->recording(), reference_mix_(data, f, looping, gain_q16(-300), gain_q16(-550), total));
            b->release();
        }
    }
}

TEST_F(AudioLayer, PlayOnceOnALoopingBufferRunsToItsEndAndStops)
{
    auto pcm = ramp_(100);
    AudioBuffer* b = buffer_(format_(2, 22050, 16), pcm.data(), 400);
    b->play(play_looping);
    device->render(150);
    uint32_t cursor = 0, status = 0;
    b->get_current_position(&cursor, nullptr);
    // 150 frames through a 100-frame buffer leave the cursor at frame 50; the cursor counts bytes.
    EXPECT_EQ(cursor, 50u * 4);
    b->get_status(&status);
    EXPECT_EQ(status, status_playing | status_looping);
    // Playing again without the loop flag keeps the position and only ends the looping, so 50
    // frames remain. Rendering exactly those is enough to clear the status.
    b->play(0);
    device->render(50);
    b->get_status(&status);
    EXPECT_EQ(status, 0u);
    device->render(50);
    const auto& out = device->recording();
    // 150 looped frames, the last 50 of the buffer, then silence.
    for (size_t i = 0; i < 50; ++i) EXPECT_EQ(out[(150 + i) * 2], pcm[(50 + i) * 2]);
    EXPECT_EQ(out.size(), 500u);
    for (size_t i = 400; i < 500; ++i) EXPECT_EQ(out[i], 0) << i;
}

TEST_F(AudioLayer, BadFormatsAndRegionsAreRefused)
{
    AudioBuffer* b = nullptr;
    // Too many channels, rates just outside 100 to 100000 Hz, and an unsupported sample size.
    for (WaveFormat f : {format_(3, 22050, 16), format_(1, 99, 16), format_(1, 100001, 16),
                         format_(2, 22050, 12)})
        EXPECT_NE(device->create_buffer(0, 1024, &f, &b), 0);
    WaveFormat f = format_(2, 22050, 16);
    ASSERT_EQ(device->create_buffer(0, 1024, &f, &b), 0);
    void *p1, *p2;
    uint32_t n1, n2;
    // An offset equal to the size is already outside the buffer.
    EXPECT_NE(b->lock(1024, 4, &p1, &n1, &p2, &n2), 0);
    // The region runs past the end and wraps: 24 bytes up to 1024, then 24 from the start.
    ASSERT_EQ(b->lock(1000, 48, &p1, &n1, &p2, &n2), 0);
    EXPECT_EQ(n1, 24u);
    EXPECT_EQ(n2, 24u);
    EXPECT_NE(b->set_volume(1), 0);
    EXPECT_NE(b->set_pan(10001), 0);
}

}  // namespace
}  // namespace orvel::platform::audio

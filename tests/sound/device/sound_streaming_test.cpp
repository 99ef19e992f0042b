#include "sound/device/sound_device.h"

#include "tests/sound/sound_testing.h"

namespace orvel::sound {
namespace {

using testing::SoundFixture;

class SoundStreaming : public SoundFixture {};

// A stereo 16-bit 22050 Hz WAV of the given seconds through its two-second buffer: the capture
// holds the file, then silence, and the channel ends free.
TEST_F(SoundStreaming, LongWavPlaysWholeThenSilence)
{
    for (double seconds : {5.0, 2.5, 3.2}) {
        device().clear_recording();
        uint32_t bytes = uint32_t(seconds * 22050) * 4;
        std::vector<uint8_t> pcm = testing::noise(bytes, uint32_t(seconds * 10));
        WavRecord r{1, 2, 22050, 88200, 4, 16, 0, bytes, pcm.data()};
        int channel = sound_channel_play_pcm(&r, 10, 0, 0, 0, 0, 9);
        ASSERT_GE(channel, 0);
        EXPECT_EQ(sound_channel_record(channel).buffer->flags(), 0x100E8u);
        stream_until_free(channel);
        EXPECT_EQ(sound_channel_record(channel).state, 0) << seconds;
        const auto& out = device().recording();
        ASSERT_GE(out.size() * 2, bytes) << seconds;
        EXPECT_EQ(std::memcmp(out.data(), pcm.data(), bytes), 0) << seconds;
        for (size_t i = bytes / 2; i < out.size(); ++i) ASSERT_EQ(out[i], 0) << seconds << " " << i;
    }
}

TEST_F(SoundStreaming, LoopingWavRepeatsWithoutGap)
{
    uint32_t bytes = uint32_t(2.6 * 22050) * 4;
    std::vector<uint8_t> pcm = testing::noise(bytes, 7);
    WavRecord r{1, 2, 22050, 88200, 4, 16, 0, bytes, pcm.data()};
    int channel = sound_channel_play_pcm(&r, 10, play_loop, 0, 0, 0, 9);
    for (int i = 0; i < 200; ++i) {
        device().render(1024);
        sound_stream_pass();
    }
    EXPECT_NE(sound_channel_record(channel).state, 0);
    const auto& out = device().recording();
    auto* bytes_out = reinterpret_cast<const uint8_t*>(out.data());
    size_t total = out.size() * 2;
    for (size_t at = 0; at < total; ++at) ASSERT_EQ(bytes_out[at], pcm[at % bytes]) << at;
}

}  // namespace
}  // namespace orvel::sound

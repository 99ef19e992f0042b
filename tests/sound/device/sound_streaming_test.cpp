#include "sound/device/sound_device.h"

#include <cstring>
#include <functional>

#include "sound/sources/mp3_source.h"
#include "sound/sources/ogg_source.h"
#include "tests/sound/ogg_writer.h"
#include "tests/sound/sound_testing.h"

namespace orvel::sound {
namespace {

using testing::SoundFixture;

class SoundStreaming : public SoundFixture {};

// A stereo 16-bit 22050 Hz WAV of the given seconds through its two-second buffer: the capture
// holds the file, then silence, and the channel ends free. The data ends inside a half (2.5 s,
// 3.2 s), exactly at the end of the first half (5 s) or at the buffer's end (4 s, 6 s).
TEST_F(SoundStreaming, LongWavPlaysWholeThenSilence)
{
    for (double seconds : {5.0, 2.5, 3.2, 4.0, 6.0}) {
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

// An 8-bit stream is silenced with 0x80 where its data ends (0 once expanded to 16 bits).
TEST_F(SoundStreaming, EightBitStreamEndsInMidpointSilence)
{
    for (uint32_t bytes : {55125u, 70000u}) {  // ending in the first half, in the second
        device().clear_recording();
        std::vector<uint8_t> pcm = testing::noise(bytes, bytes);
        for (auto& b : pcm) b |= 1;  // never the midpoint itself
        WavRecord r{1, 1, 22050, 22050, 1, 8, 0, bytes, pcm.data()};
        int channel = sound_channel_play_pcm(&r, 10, 0, 0, 0, 0, 9);
        ASSERT_GE(channel, 0);
        EXPECT_EQ(sound_channel_record(channel).buffer->flags(), 0x100E8u);
        stream_until_free(channel);
        EXPECT_EQ(sound_channel_record(channel).state, 0) << bytes;
        const auto& out = device().recording();
        ASSERT_GE(out.size() / 2, bytes);
        for (size_t i = 0; i < bytes; ++i) ASSERT_EQ(out[2 * i], (int(pcm[i]) - 128) * 256) << bytes << " " << i;
        for (size_t i = 2 * size_t(bytes); i < out.size(); ++i) ASSERT_EQ(out[i], 0) << bytes << " " << i;
    }
}

// Also when the data ends exactly where a refilled region ends (3 s: a half, 4 s: the buffer):
// the next region starts the loop again.
TEST_F(SoundStreaming, LoopingWavRepeatsWithoutGap)
{
    for (double seconds : {2.6, 3.0, 4.0}) {
        device().clear_recording();
        uint32_t bytes = uint32_t(seconds * 22050) * 4;
        std::vector<uint8_t> pcm = testing::noise(bytes, 7);
        WavRecord r{1, 2, 22050, 88200, 4, 16, 0, bytes, pcm.data()};
        int channel = sound_channel_play_pcm(&r, 10, play_loop, 0, 0, 0, 9);
        for (int i = 0; i < 200; ++i) {
            device().render(1024);
            sound_stream_pass();
        }
        EXPECT_NE(sound_channel_record(channel).state, 0) << seconds;
        const auto& out = device().recording();
        auto* bytes_out = reinterpret_cast<const uint8_t*>(out.data());
        size_t total = out.size() * 2;
        ASSERT_GT(total, 2 * size_t(bytes)) << seconds;
        for (size_t at = 0; at < total; ++at) ASSERT_EQ(bytes_out[at], pcm[at % bytes]) << seconds << " " << at;
        sound_channel_stop(channel);
    }
}

TEST_F(SoundStreaming, LoopingOggRepeatsItsSamplesWithoutGap)
{
    std::string file = path("loop.ogg");
    ASSERT_TRUE(testing::write_ogg(file, 30000));
    std::vector<uint8_t> samples = testing::ogg_samples(file);
    ASSERT_EQ(samples.size(), 30000u * 4);
    OggSource* s = ogg_source_open(file.c_str());
    ASSERT_NE(s, nullptr);
    int channel = ogg_source_start(s, 10, play_loop, 0, 0, 0, 9);
    ASSERT_GE(channel, 0);
    for (int i = 0; i < 100; ++i) {  // about three and a half loops
        device().render(1024);
        sound_stream_pass();
    }
    const auto& out = device().recording();
    auto* bytes = reinterpret_cast<const uint8_t*>(out.data());
    for (size_t at = 0; at < out.size() * 2; ++at)
        ASSERT_EQ(bytes[at], samples[at % samples.size()]) << at;
    sound_channel_stop(channel);
    ogg_source_close(s);
}

// Every frame of the file decoded in order, passes times by one decoder: what a channel must play.
std::vector<int16_t> decoded_(const Mp3Source& s, int passes = 1)
{
    MpegDecoder decoder;
    mpeg_decoder_reset(decoder, true);
    mpeg_decoder_init(decoder, s.first_header, s.first_frame_bytes, 0, 0, 0, 24000);
    std::vector<int16_t> out;
    int16_t pcm[mp3_frame_pcm_max / 2];
    for (int pass = 0; pass < passes; ++pass)
    for (uint32_t offset = 0; offset < s.file_size;) {
        MpegHeader header;
        int bitrate = 0, skipped = 0;
        if (!mpeg_find_frame(s.data + offset, int(s.file_size - offset), header, bitrate, skipped)) break;
        offset += uint32_t(skipped);
        MpegDecodeResult r = mpeg_decode_frame(decoder, s.data + offset,
                                               reinterpret_cast<uint8_t*>(pcm), int(s.file_size - offset));
        if (!r.consumed) break;
        offset += uint32_t(r.consumed);
        out.insert(out.end(), pcm, pcm + r.written / 2);
    }
    mpeg_decoder_free(decoder);
    return out;
}

TEST_F(SoundStreaming, Mp3GivesTheDecodersOutput)
{
    Mp3Source* s = mp3_source_open(ORVEL_SOUND_DATA "/tone22k.mp3");
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(s->format.channels, 2);
    std::vector<int16_t> expected = decoded_(*s);
    ASSERT_GT(expected.size(), 22050u * 2);
    int channel = mp3_source_start(s, 10, 0, 0, 0, 0, 9);
    ASSERT_GE(channel, 0);
    stream_until_free(channel);
    EXPECT_EQ(sound_channel_record(channel).state, 0);
    const auto& out = device().recording();
    ASSERT_GE(out.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) ASSERT_EQ(out[i], expected[i]) << i;
    for (size_t i = expected.size(); i < out.size(); ++i) ASSERT_EQ(out[i], 0) << i;
    mp3_source_close(s);
}

// A looping MP3 goes on with the first frame of the file, decoded by the same decoder: the capture
// is the file decoded over and over without a reset or a gap.
TEST_F(SoundStreaming, LoopingMp3GoesOnWithTheFirstFrame)
{
    Mp3Source* s = mp3_source_open(ORVEL_SOUND_DATA "/tone22k.mp3");
    ASSERT_NE(s, nullptr);
    std::vector<int16_t> expected = decoded_(*s, 6);
    int channel = mp3_source_start(s, 10, play_loop, 0, 0, 0, 9);
    ASSERT_GE(channel, 0);
    for (int i = 0; i < 200; ++i) {  // about five and a half passes over the file
        device().render(1024);
        sound_stream_pass();
    }
    EXPECT_NE(sound_channel_record(channel).state, 0);
    const auto& out = device().recording();
    ASSERT_LE(out.size(), expected.size());
    for (size_t i = 0; i < out.size(); ++i) ASSERT_EQ(out[i], expected[i]) << i;
    sound_channel_stop(channel);
    mp3_source_close(s);
}

// One source on two channels, one heard on the left only, the other on the right only and
// started 1 s later: each side is the decoder's output from its own start.
TEST_F(SoundStreaming, Mp3OnTwoChannelsKeepsTwoPositions)
{
    Mp3Source* s = mp3_source_open(ORVEL_SOUND_DATA "/tone22k.mp3");
    ASSERT_NE(s, nullptr);
    std::vector<int16_t> expected = decoded_(*s);
    int left = mp3_source_start(s, 10, 0, 0, -10000, 0, 9);
    const uint32_t delay = 22 * 1024;  // about a second of passes
    for (uint32_t i = 0; i < delay / 1024; ++i) {
        device().render(1024);
        sound_stream_pass();
    }
    int right = mp3_source_start(s, 10, 0, 0, 10000, 0, 9);
    ASSERT_NE(left, right);
    stream_until_free(right);
    const auto& out = device().recording();
    size_t frames = expected.size() / 2;
    ASSERT_GE(out.size() / 2, delay + frames);
    for (size_t i = 0; i < frames; ++i) {
        ASSERT_EQ(out[2 * i], expected[2 * i]) << i;
        ASSERT_EQ(out[2 * (delay + i) + 1], expected[2 * i + 1]) << i;
    }
    for (size_t i = 0; i < delay; ++i) ASSERT_EQ(out[2 * i + 1], 0) << i;
    mp3_source_close(s);
}

// A stream whose cursor stands still for ten passes while it plays is restarted under its start
// rule: a one-shot whose whole sound came with the first fill still plays once and ends, and a
// stream being refilled loops on until its data has played.
TEST_F(SoundStreaming, StalledStreamRestartsUnderItsStartRule)
{
    std::vector<uint8_t> mp3 = testing::read_file(ORVEL_SOUND_DATA "/tone22k.mp3");
    mp3.resize(3000);  // a few frames, less than one buffer of sound
    testing::write_file(path("short.mp3"), mp3);
    Mp3Source* s = mp3_source_open(path("short.mp3").c_str());
    ASSERT_NE(s, nullptr);
    std::vector<int16_t> decoded = decoded_(*s);
    ASSERT_LT(decoded.size() * 2, s->format.buffer_size);
    uint32_t bytes = uint32_t(3.2 * 22050) * 4;
    std::vector<uint8_t> pcm = testing::noise(bytes, 5);
    WavRecord r{1, 2, 22050, 88200, 4, 16, 0, bytes, pcm.data()};
    struct Case { const char* what; std::function<int()> start; const void* data; size_t size; };
    const Case cases[] = {
        {"short mp3", [&] { return mp3_source_start(s, 10, 0, 0, 0, 0, 9); }, decoded.data(),
         decoded.size() * 2},
        {"long wav", [&] { return sound_channel_play_pcm(&r, 10, 0, 0, 0, 0, 9); }, pcm.data(), bytes},
    };
    for (const Case& c : cases) {
        device().clear_recording();
        int channel = c.start();
        ASSERT_GE(channel, 0) << c.what;
        device().render(512);
        for (int i = 0; i < 12; ++i) sound_stream_pass();  // the cursor stands still
        stream_until_free(channel, 400);
        EXPECT_EQ(sound_channel_record(channel).state, 0) << c.what;
        const auto& out = device().recording();
        ASSERT_GE(out.size() * 2, c.size) << c.what;
        EXPECT_EQ(std::memcmp(out.data(), c.data, c.size), 0) << c.what;
        for (size_t i = c.size / 2; i < out.size(); ++i) ASSERT_EQ(out[i], 0) << c.what << " " << i;
    }
    mp3_source_close(s);
}

}  // namespace
}  // namespace orvel::sound

/*
 * Checks how sounds are given channels, how their buffers are set up and what the device finally
 * plays. A play call takes a record, a priority and a range of channels, and returns the channel
 * index or a negative code. It picks a free channel in the range or replaces a sound of lower
 * priority, and limits the copies of one sample at the same priority. Channels keep the address of
 * the record, so records must stay in place while they play.
 */
#include "sound/device/sound_device.h"

#include "tests/sound/sound_testing.h"

namespace orvel::sound {
namespace {

using testing::SoundFixture;

class SoundDevice : public SoundFixture {
protected:
    // An 8-bit mono 22050 Hz record of n bytes (data behind nothing: the pointer is set).
    WavRecord record_(uint32_t bytes)
    {
        // Growing the outer vector moves the inner ones but not their bytes, so data pointers in
        // earlier records stay valid.
        data_.push_back(std::vector<uint8_t>(bytes, 0x90));
        return WavRecord{1, 1, 22050, 22050, 1, 8, 0, bytes, data_.back().data()};
    }
    std::vector<std::vector<uint8_t>> data_;
};

TEST_F(SoundDevice, BufferFitsOrStreams)
{
    struct Case { uint32_t bytes; uint32_t flags; uint32_t size; };
    // At 22050 bytes a second, 44100 bytes are two seconds and still fit whole. One byte more
    // keeps the buffer at 44100 and changes the flags; 100 bytes get a buffer of just that size.
    for (Case c : {Case{44100, 0xEA, 44100}, Case{44101, 0x100E8, 44100}, Case{100, 0xEA, 100}}) {
        WavRecord r = record_(c.bytes);
        int channel = sound_channel_play_pcm(&r, 10, 0, 0, 0, 0, 9);
        ASSERT_GE(channel, 0);
        const SoundChannel& ch = sound_channel_record(channel);
        EXPECT_EQ(ch.buffer->flags(), c.flags) << c.bytes;
        EXPECT_EQ(ch.buffer_size, c.size) << c.bytes;
        EXPECT_EQ(ch.state & channel_active, channel_active);
        EXPECT_TRUE(sound_channel_started(channel));
        sound_channel_stop(channel);
        // ch is a reference to the channel's record, so it shows the state after the stop.
        EXPECT_EQ(ch.state, 0);
    }
}

TEST_F(SoundDevice, SeventhCopyAtOnePriorityIsRefused)
{
    WavRecord r = record_(1000);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(sound_channel_play_pcm(&r, 50, 0, 0, 0, 0, 9), i);
    EXPECT_EQ(sound_channel_play_pcm(&r, 50, 0, 0, 0, 0, 9), -1);
    EXPECT_EQ(sound_channel_play_pcm(&r, 51, 0, 0, 0, 0, 9), 6);  // another priority is a new count
}

TEST_F(SoundDevice, BusyChannelsGoToHigherPriorities)
{
    std::vector<WavRecord> records;
    // Every record is made before the first play, as a later push_back could move records that
    // channels point to. Separate records also keep the copy limit out of this test.
    for (int i = 0; i < 12; ++i) records.push_back(record_(1000 + i));
    for (int i = 0; i < 10; ++i)
        ASSERT_EQ(sound_channel_play_pcm(&records[i], i == 4 ? 120 : 150 + i, 0, 0, 0, 0, 9), i);
    EXPECT_EQ(sound_channel_play_pcm(&records[10], 200, 0, 0, 0, 0, 9), 4);
    EXPECT_EQ(sound_channel_record(4).priority, 200);
    // Channel 4 now has 200, so the lowest priority left is 150 and a sound of 120 finds nothing
    // to replace.
    EXPECT_EQ(sound_channel_play_pcm(&records[11], 120, 0, 0, 0, 0, 9), sound_no_channel);
}

// The range is clamped (first below 0 to 0, last outside 0..9 to 9), and only the copies inside it
// count towards the six a sample may play at one priority.
TEST_F(SoundDevice, RangeIsClampedAndCopiesCountInsideIt)
{
    WavRecord r = record_(1000);
    EXPECT_EQ(sound_channel_play_pcm(&r, 50, 0, 0, 0, -5, 12), 0);
    // A last channel of -1 becomes 9, so the search covers 3 to 9 and takes 3.
    EXPECT_EQ(sound_channel_play_pcm(&r, 50, 0, 0, 0, 3, -1), 3);
    for (int expected : {1, 2, 4, 5}) EXPECT_EQ(sound_channel_play_pcm(&r, 50, 0, 0, 0, 0, 9), expected);
    EXPECT_EQ(sound_channel_play_pcm(&r, 50, 0, 0, 0, 0, 9), -1);  // six on 0..5
    EXPECT_EQ(sound_channel_play_pcm(&r, 50, 0, 0, 0, 6, 9), 6);   // none on 6..9
    EXPECT_EQ(sound_channel_play_pcm(&r, 50, 0, 0, 0, 5, 9), 7);   // two on 5..9
    // The start value -7 shows whether active was written: it stays for indexes outside 0 to 9.
    // Channel 9 is valid but idle, so its status succeeds while setting a priority does not.
    struct Case { int channel; int32_t status, active, priority; };
    for (Case c : {Case{6, 0, 1, 0}, Case{9, 0, 0, sound_no_channel}, Case{-1, sound_no_channel, -7, sound_no_channel},
                   Case{10, sound_no_channel, -7, sound_no_channel}}) {
        int32_t active = -7;
        EXPECT_EQ(sound_channel_status(c.channel, &active), c.status) << c.channel;
        EXPECT_EQ(active, c.active) << c.channel;
        EXPECT_EQ(sound_channel_set_priority(c.channel, 3), c.priority) << c.channel;
    }
}

// With every channel busy the lowest priority in the range goes, the lowest index among equals;
// a new sound of that same priority is refused.
TEST_F(SoundDevice, LowestPriorityTieGoesToTheLowestIndex)
{
    std::vector<WavRecord> records;
    for (int i = 0; i < 13; ++i) records.push_back(record_(1000 + i));
    for (int i = 0; i < 10; ++i)
        ASSERT_EQ(sound_channel_play_pcm(&records[i], i == 3 || i == 7 ? 100 : 150, 0, 0, 0, 0, 9), i);
    EXPECT_EQ(sound_channel_play_pcm(&records[10], 100, 0, 0, 0, 0, 9), sound_no_channel);
    EXPECT_EQ(sound_channel_play_pcm(&records[10], 101, 0, 0, 0, 0, 9), 3);
    // Channel 3 is at 101 by now, which leaves channel 7 as the only one at 100.
    EXPECT_EQ(sound_channel_play_pcm(&records[11], 101, 0, 0, 0, 0, 9), 7);
    EXPECT_EQ(sound_channel_play_pcm(&records[12], 102, 0, 0, 0, 4, 8), 7);  // 101 at 7 within 4..8
    EXPECT_EQ(sound_channel_record(3).fill_context, &records[10]);
    EXPECT_EQ(sound_channel_record(7).fill_context, &records[12]);
}

TEST_F(SoundDevice, VolumeIsSetNearbyFirst)
{
    WavRecord r = record_(1000);
    int channel = sound_channel_play_pcm(&r, 10, 0, -200, 0, 0, 9);
    struct Case { int32_t volume, nearby; };
    // The volume is set first to a neighbour one step lower, then to the wanted value. At -10000
    // the neighbour is one step higher, -9999.
    for (Case c : {Case{-1500, -1501}, Case{0, -1}, Case{-10000, -9999}}) {
        EXPECT_EQ(sound_channel_set_volume(channel, c.volume), 0);
        auto calls = sound_channel_record(channel).buffer->volume_calls();
        ASSERT_GE(calls.size(), 2u);
        EXPECT_EQ(calls[calls.size() - 2], c.nearby);
        EXPECT_EQ(calls.back(), c.volume);
        EXPECT_EQ(sound_channel_record(channel).volume, c.volume);
    }
    EXPECT_EQ(sound_channel_set_volume(9, 0), sound_no_channel);
    EXPECT_EQ(sound_channel_set_pan(9, 0), sound_no_channel);
}

TEST_F(SoundDevice, WithoutDeviceEveryOperationSaysSo)
{
    sound_device_close();
    WavRecord r = record_(100);
    int32_t active = 0;
    EXPECT_EQ(sound_channel_play_pcm(&r, 1, 0, 0, 0, 0, 9), sound_no_device);
    EXPECT_EQ(sound_channel_stop(0), sound_no_device);
    EXPECT_EQ(sound_channel_set_volume(0, 0), sound_no_device);
    EXPECT_EQ(sound_channel_status(0, &active), sound_no_device);
    // With a device open again, a bad index is answered with the channel error instead.
    sound_device_open(nullptr);
    EXPECT_EQ(sound_channel_status(10, &active), sound_no_channel);
}

TEST_F(SoundDevice, StaticSoundIsFreedWhenItStops)
{
    WavRecord r = record_(2048);
    int channel = sound_channel_play_pcm(&r, 10, 0, 0, 0, 0, 9);
    stream_until_free(channel, 10);
    EXPECT_EQ(sound_channel_record(channel).state, 0);
    EXPECT_FALSE(sound_channel_started(channel));
    device().render(100);
    // 2048 frames of 0x90 then silence.
    const auto& out = device().recording();
    // Unsigned 8-bit samples are centred on 128, so 0x90 becomes 16 * 256 = 4096.
    EXPECT_EQ(out[0], (0x90 - 128) * 256);
    EXPECT_EQ(out[2047 * 2], (0x90 - 128) * 256);
    // Each frame holds two output samples, hence the doubled indexes; the size is 2048 frames of
    // sound plus the 100 rendered after it.
    ASSERT_EQ(out.size(), 2148u * 2);
    EXPECT_EQ(out[2048 * 2], 0);
}

}  // namespace
}  // namespace orvel::sound

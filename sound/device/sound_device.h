// The sound device: ten channels of secondary buffers, filled by sources through fill routines,
// and the streaming thread that refills streamed buffers and frees finished channels.
//
// Every operation returns an int32 result: -63 no device, -4 no such active channel (or no
// channel to be had), -1 refused. The channel lock guards the channel table and is taken by every
// channel operation. A streaming pass holds it while it services a channel, but decodes a refill
// outside it, into a block of its own that it commits under the lock afterwards, and only while
// the channel still plays the same sound: a main-thread call never waits on a decode, except a
// play or a close of the very source being decoded, which waits for that fill to end.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/audio/audio_device.h"

namespace orvel::sound {

inline constexpr int sound_channel_count = 10;
inline constexpr int32_t sound_no_device = -63;
inline constexpr int32_t sound_no_channel = -4;
inline constexpr uint32_t sound_open_length = 2147483647;  // data length of a source whose end shows while decoding

struct SoundFormat {
    uint16_t channels;
    uint32_t rate;
    uint16_t bits;
    uint32_t data_length;  // bytes of PCM the source delivers
    uint32_t buffer_size;  // bytes of the streaming buffer wanted
};

// Writes count bytes of PCM from position to destination and returns the new position; a result
// at or past the data length means the source is exhausted. Called by a play under the channel
// lock and by the streaming pass outside it; two fills of one context never run at once.
using SoundFillRoutine = uint32_t (*)(void* context, void* destination, uint32_t position,
                                      uint32_t count, int channel);

enum : int32_t {
    channel_active = 0x01,
    channel_second_half_next = 0x04,
    channel_before_end_mark = 0x10,
};
enum : int32_t {
    play_loop = 0x01,
    play_static = 0x40,
    play_second_half_stale = 0x80,
};

struct SoundChannel {
    int32_t                   state;
    int32_t                   play_flags;
    platform::audio::AudioBuffer* buffer;
    uint32_t                  buffer_size;
    uint32_t                  end_mark;  // sound_open_length while not set
    void*                     source;
    uint32_t                  position;
    int32_t                   volume;
    int32_t                   pan;
    uint8_t                   priority;
    SoundFormat               format;
    SoundFillRoutine          fill;
    void*                     fill_context;
    int32_t                   last_play_cursor;
    int32_t                   stall_count;
    std::atomic<int32_t>      started;  // read without the lock by the library
};

// PCM held in memory (a WAV file's): the stored format fields, data size and pointer.
struct WavRecord {
    uint16_t       format_tag;
    uint16_t       channels;
    uint32_t       rate;
    uint32_t       bytes_per_second;
    uint16_t       block_align;
    uint16_t       bits;
    uint16_t       extra_size;
    uint32_t       data_size;
    const uint8_t* data;  // null: the data follows the record
};

int32_t sound_device_open(void* window);
// Stops the thread (requested, woken, joined outside the channel lock), then releases every
// buffer and the device.
int32_t sound_device_close();
bool    sound_device_is_open();

int32_t sound_channel_play(const SoundFormat* format, int priority, int32_t play_flags,
                           int32_t volume, int32_t pan, int first, int last, SoundFillRoutine fill,
                           void* context);
int32_t  sound_channel_play_pcm(const WavRecord* record, int priority, int32_t play_flags,
                                int32_t volume, int32_t pan, int first, int last);
uint32_t sound_pcm_copy(void* record, void* destination, uint32_t position, uint32_t count,
                        int channel);
int32_t sound_channel_stop(int channel);
int32_t sound_channel_set_volume(int channel, int32_t volume);
int32_t sound_channel_set_pan(int channel, int32_t pan);
int32_t sound_channel_set_priority(int channel, int priority);
int32_t sound_channel_status(int channel, int32_t* active);
// The started flag, read without the lock; false outside 0..9.
bool    sound_channel_started(int channel);
// Whether the channel's sound loops; for fill routines, about the channel they fill.
bool    sound_channel_loops(int channel);
// Returns once no streaming fill from this context is running; a source calls it before it
// closes (its channels stopped), so no decode outlives it.
void    sound_fill_wait(void* context);

// Streaming: one pass over the channels; true when any was active.
bool sound_stream_pass();

// Set before the first play. Test mode starts no thread (tests call sound_stream_pass); the pace
// is the wait between passes, 50 ms by default.
void sound_device_set_test_mode(bool on);
void sound_device_set_pace_ms(uint32_t ms);

// For tests and diagnostics: the channel record (read under no lock: callers hold still) and the
// device (null while closed).
const SoundChannel&       sound_channel_record(int channel);
platform::audio::AudioDevice* sound_audio_device();
// Runs f(argument) under the channel lock.
void sound_with_channel_lock(void (*f)(void*), void* argument);

}  // namespace orvel::sound

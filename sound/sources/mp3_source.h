// MP3 sources: a mapped file decoded frame by frame. Each channel that plays the source has its
// own decoding position (a cursor with its own decoder), so two channels sharing one file each
// hear it from their own start.
#pragma once

#include <cstdint>

#include "sound/device/sound_device.h"
#include "sound/mpeg/mpeg_decoder.h"

struct RxMappedFile;

namespace orvel::sound {

inline constexpr uint32_t mp3_frame_pcm_max = 4608;
inline constexpr uint32_t mp3_first_search = 4096;

// One channel's position in the stream.
struct Mp3Cursor {
    MpegDecoder decoder;
    bool        ready;          // the decoder is initialised
    bool        fresh;          // nothing decoded since the last reset
    uint32_t    decoded_total;  // output bytes decoded in this pass over the file
    uint32_t    file_offset;    // where the next frame search begins
    uint32_t    frame_length;   // of the last frame found
    uint8_t     rest[mp3_frame_pcm_max];  // the last decoded frame
    uint32_t    rest_start;     // its position in the output
    uint32_t    rest_length;    // 0: nothing kept
};

struct Mp3Source {
    int32_t        last_channel;
    RxMappedFile*  mapping;
    const uint8_t* data;
    uint32_t       file_size;
    SoundFormat    format;
    MpegHeader     first_header;
    int            first_frame_bytes;  // 0: no frame found
    bool           decoder_ok;         // the first frame initialised a decoder
    MpegDecoder    decoder;            // initialised from the first frame: the output format
    Mp3Cursor*     cursors[sound_channel_count];
};

// Null when the file cannot be mapped (reported with its path, and passed on to the caller's
// error frame). A decoder that refuses the first frame is reported ("MPEG decoder initialization
// failed !"); the source still opens and plays nothing.
Mp3Source* mp3_source_open(const char* file);
int32_t    mp3_source_start(Mp3Source* source, int priority, int32_t play_flags, int32_t volume,
                            int32_t pan, int first, int last);
void       mp3_source_close(Mp3Source* source);
uint32_t   mp3_fill_callback(void* source, void* destination, uint32_t position, uint32_t count,
                             int channel);
// Fills count bytes from position for a cursor; the new position (sound_open_length at the end).
uint32_t   mp3_fill(Mp3Source& source, Mp3Cursor& cursor, uint8_t* destination, uint32_t position,
                    uint32_t count, bool loop);

}  // namespace orvel::sound

// Ogg Vorbis sources: one logical stream decoded by vorbisfile into 16-bit little-endian PCM.
#pragma once

#include <cstdint>
#include <cstdio>

#include "sound/device/sound_device.h"

struct OggVorbis_File;

namespace orvel::sound {

struct OggSource {
    int32_t         last_channel;
    OggVorbis_File* stream;
    std::FILE*      file;
    SoundFormat     format;
    uint32_t        position;   // bytes delivered so far
    int             bitstream;  // written by ov_read
};

// Null, without a report, when the file cannot be opened, holds other than one logical stream or
// has no valid length.
OggSource* ogg_source_open(const char* file);
int32_t    ogg_source_start(OggSource* source, int priority, int32_t play_flags, int32_t volume,
                            int32_t pan, int first, int last);
void       ogg_source_close(OggSource* source);
// Seeks (in samples: bytes / (channels x 2)) when the position is not the source's own; a read
// error without progress ends the sound (the data length is returned).
uint32_t   ogg_fill_callback(void* source, void* destination, uint32_t position, uint32_t count,
                             int channel);

}  // namespace orvel::sound

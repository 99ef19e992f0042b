// WAV sources: a mapped file whose PCM the device copies out as stored.
#pragma once

#include <cstdint>

#include "sound/device/sound_device.h"

struct RxMappedFile;

namespace orvel::sound {

inline constexpr int32_t wav_invalid_data = -5;  // the RXLIB report code of a bad header

struct WavSource {
    int32_t       last_channel;  // -1 until started
    int32_t       flags;         // wav_mapped
    WavRecord     record;
    RxMappedFile* mapping;
};
enum : int32_t { wav_mapped = 0x8000 };

// Null for a missing file (reported; a 50-byte placeholder is written at its path so later
// openings stay silent), a header that fails the parse (reported -5; the file is kept), or a
// sound shorter than a millisecond (no report).
WavSource* wav_source_open(const char* file);
int32_t    wav_source_start(WavSource* source, int priority, int32_t play_flags, int32_t volume,
                            int32_t pan, int first, int last);
void       wav_source_close(WavSource* source);

// Walks the RIFF chunks within bytes[0..length): a "fmt " of 16 bytes or more and a "data" chunk
// (its size cut to the bytes present). Fills record (cleared first) or a new one; null on
// failure, after reporting -5 (a record allocated here is freed).
WavRecord* wav_parse_header(WavRecord* record, const uint8_t* bytes, uint32_t length);
// Writes the 50-byte silent WAV file; 0 or the failing RXLIB code.
int32_t    wav_write_placeholder(const char* file);
// Milliseconds of the record's PCM, truncated; 0 when block align or rate is 0.
uint64_t   wav_record_ms(const WavRecord& record);

}  // namespace orvel::sound

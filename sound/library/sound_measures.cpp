// Volumes, distances, pans, priorities and the lengths of sound files.
#include <algorithm>
#include <cmath>
#include <cstring>

#include <vorbis/vorbisfile.h>

#include "sound/library/library_state.h"
#include "sound/sources/mp3_source.h"
#include "sound/sources/source_errors.h"
#include "sound/sources/wav_source.h"
#include "vyn/support/rx_text.h"

namespace orvel::sound {

using detail::library;

namespace {

// Distance to the listener: 0 for an unpositioned sound; squares summed in 64 bits.
int64_t distance_(const Sound* s)
{
    if (s->unpositioned) return 0;
    // Widened before subtracting, so coordinates at opposite ends of the 32-bit range do not
    // overflow the difference.
    int64_t dx = int64_t(s->x) - library().listener_x;
    int64_t dy = int64_t(s->y) - library().listener_y;
    return int64_t(std::sqrt(double(dx * dx + dy * dy)));
}

}  // namespace

/*
==================
sound_volume_curve

100 x ln(1 + v) / ln(101), with a and k kept in single precision: curve(100) is 99.9999984.
==================
*/
double sound_volume_curve(int32_t volume)
{
    static const float a = 100.0f / 100.0f;
    // k is ln(101) / 100, which scales the logarithm so that volume 100 lands at about 100.
    static const float k = float(std::log((100.0 + a) / a) / 100.0);
    if (!library().up) return 0;
    float v = float(volume);
    return std::log(double(v / a + 1.0f)) / double(k);
}

int32_t sound_volume_to_db(int32_t volume)
{
    if (!library().up) return 0;
    // A negative volume has no logarithm: it is silence. Above 100 the curve goes on.
    volume = std::max(volume, 0);
    // The cast drops the fraction before scaling: volume 50 gives 85.19, then 85, then -1500.
    // Volume 0 gives -10000, and volume 100 gives 99 and so -100.
    return int32_t(sound_volume_curve(volume)) * 10000 / 100 - 10000;
}

// Combines the sound's volume with its kind's, then fades it in a straight line to 0 at distance
// 8000 (0.000125 is 1/8000). Sound volume 80 and kind volume 50 give 40; at distance 4010 the loss
// is 20, leaving 20.
int32_t sound_distance_volume(const Sound* s)
{
    auto& lib = library();
    if (!lib.up || !s) return 0;
    int64_t d = distance_(s);
    if (d >= 8000) return 0;
    int32_t kind_volume = s->kind == sound_kind_music ? lib.volumes[1] : lib.volumes[0];
    int32_t v = s->volume * kind_volume / 100;
    return v - int32_t(v * double(d) * 0.000125);
}

int32_t sound_pan(const Sound* s)
{
    auto& lib = library();
    if (!lib.up || !s) return 0;
    int64_t dx = s->unpositioned ? 0 : int64_t(s->x) - lib.listener_x;
    // The offset is scaled by the effects volume: at 100, a sound 2010 to the right gives 25.125,
    // cut to 25. Clamping while still a double keeps a huge offset from overflowing the cast.
    double pan = std::trunc(lib.volumes[0] * double(dx) * 0.000125);
    return int32_t(std::clamp(pan, -100.0, 100.0));
}

// Nearer sounds rank higher: 255 at the listener, 251 at distance 100 (255 - 3.2, cut), and 0 from
// 8000 on.
int32_t sound_priority(const Sound* s)
{
    if (!library().up || !s) return 0;
    int64_t d = distance_(s);
    if (d >= 8000) return 0;
    return std::max(0, int32_t(255 - double(d) * 0.032));
}

uint32_t sound_length_seconds(const char* file)
{
    if (!library().up) return 0;
    char folder[RX_PATH_MAX], name[RX_PATH_MAX], extension[RX_PATH_MAX];
    // Left empty for a null or overlong path, which then matches no extension and ends in the
    // report below.
    extension[0] = 0;
    if (file && std::strlen(file) < RX_PATH_MAX) {
        rx_path_split(file, folder, name, extension);
        rx_str_lower(extension);
    }
    if (!std::strcmp(extension, ".wav")) return uint32_t(sound_wav_length_ms(file) / 1000);
    if (!std::strcmp(extension, ".mp3")) return sound_mp3_length_seconds(file);
    if (!std::strcmp(extension, ".ogg")) return sound_ogg_length_seconds(file);
    source_report_text("Unknown sound format!");
    return 0;
}

uint64_t sound_wav_length_ms(const char* file)
{
    if (!library().up) return 0;
    WavSource* source = wav_source_open(file);
    if (!source) return 0;
    uint64_t ms = wav_record_ms(source->record);
    wav_source_close(source);
    return ms;
}

/*
==================
sound_mp3_length_seconds

Counts the frames of the whole file; more than 1000 misses in a row end the scan.
==================
*/
uint32_t sound_mp3_length_seconds(const char* file)
{
    if (!library().up) return 0;
    Mp3Source* s = mp3_source_open(file);
    if (!s) return 0;
    uint64_t bytes = 0;
    if (s->decoder_ok) {
        uint32_t offset = 0;
        int misses = 0;
        // Decoded bytes per frame: 2304 values of 16 bits make 4608.
        uint32_t per_frame = uint32_t(s->decoder.values_per_frame) * s->decoder.bits_per_sample / 8;
        while (offset < s->file_size && misses <= 1000) {
            MpegHeader header;
            int bitrate = 0, skipped = 0;
            int length = mpeg_find_frame(s->data + offset, int(s->file_size - offset), header,
                                         bitrate, skipped);
            if (length > 0 && uint32_t(length) <= s->file_size) {
                offset += uint32_t(skipped) + uint32_t(length);
                bytes += per_frame;
                misses = 0;
            } else {
                // Moves at least one byte past the failed spot, so the scan always advances.
                offset += uint32_t(skipped) + 1;
                ++misses;
            }
        }
    }
    uint64_t per_second = uint64_t(s->format.channels) * s->format.bits / 8 * s->format.rate;
    mp3_source_close(s);
    // Decoded bytes over bytes per second, rounded down. With 100 such frames at 2 channels, 16
    // bits and 44100 Hz, 460800 / 176400 gives 2. A zero rate gives 0 instead of dividing.
    return per_second ? uint32_t(bytes / per_second) : 0;
}

uint32_t sound_ogg_length_seconds(const char* file)
{
    if (!library().up) return 0;
    std::FILE* f = std::fopen(file, "rb");
    if (!f) return 0;
    OggVorbis_File stream;
    if (ov_open(f, &stream, nullptr, 0) != 0) {
        // A failed ov_open leaves the file to the caller; after a successful one, ov_clear closes
        // it.
        std::fclose(f);
        return 0;
    }
    // A file of several chained streams counts as length 0, and so does an error, which
    // ov_time_total returns as a negative number.
    double total = ov_streams(&stream) == 1 ? ov_time_total(&stream, -1) : 0;
    ov_clear(&stream);
    return total > 0 ? uint32_t(total) : 0;
}

}  // namespace orvel::sound

/*
 * Plays Ogg Vorbis files through vorbisfile, accepting one logical stream of one or two channels
 * with a known length. Opening computes the length in output bytes, and the device then pulls PCM
 * through ogg_fill_callback. The source has a single decoder and position for all channels, so
 * channels playing it together make it seek whenever their positions differ.
 */
#include "sound/sources/ogg_source.h"

#include <vorbis/vorbisfile.h>

namespace orvel::sound {

OggSource* ogg_source_open(const char* file)
{
    std::FILE* f = std::fopen(file, "rb");
    if (!f) return nullptr;
    auto* stream = new OggVorbis_File{};
    if (ov_open(f, stream, nullptr, 0) != 0) {
        // A failed ov_open leaves the file to the caller; after a successful one ov_clear closes
        // it.
        std::fclose(f);
        delete stream;
        return nullptr;
    }
    vorbis_info* info = ov_streams(stream) == 1 ? ov_info(stream, -1) : nullptr;
    ogg_int64_t total = info ? ov_pcm_total(stream, -1) : OV_EINVAL;
    // Samples times channels times 2 bytes, in 64 bits so that the limit is checked before
    // narrowing: 60 s of stereo at 44100 Hz are 2646000 samples, 10584000 bytes.
    uint64_t bytes = total >= 0 && info ? uint64_t(total) * info->channels * 2 : 0;
    if (!info || total < 0 || info->channels < 1 || info->channels > 2 || bytes >= sound_open_length) {
        ov_clear(stream);  // closes the file
        delete stream;
        return nullptr;
    }
    auto* s = new OggSource{};
    s->last_channel = -1;
    s->stream = stream;
    s->file = f;
    s->format = SoundFormat{uint16_t(info->channels), uint32_t(info->rate), 16, uint32_t(bytes),
                            32768};
    return s;
}

int32_t ogg_source_start(OggSource* s, int priority, int32_t play_flags, int32_t volume,
                         int32_t pan, int first, int last)
{
    s->last_channel = sound_channel_play(&s->format, priority, play_flags, volume, pan, first, last,
                                         ogg_fill_callback, s);
    return s->last_channel;
}

void ogg_source_close(OggSource* s)
{
    if (!s) return;
    if (s->last_channel >= 0) sound_channel_status(s->last_channel, nullptr);
    // Comes before the decoder is cleared, since a fill reads from it.
    sound_fill_wait(s);
    ov_clear(s->stream);  // closes the file it was opened on
    delete s->stream;
    delete s;
}

uint32_t ogg_fill_callback(void* source, void* destination, uint32_t position, uint32_t count, int)
{
    auto& s = *static_cast<OggSource*>(source);
    uint32_t frame = uint32_t(s.format.channels) * 2;
    if (position != s.position) {
        // Stereo has 4 bytes per sample frame, so byte 1000 is sample 250. A failed seek ends the
        // sound.
        if (ov_pcm_seek(s.stream, ogg_int64_t(position / frame)) != 0) {
            s.position = s.format.data_length;
            return s.position;
        }
        s.position = position;
    }
    auto* out = static_cast<char*>(destination);
    uint32_t delivered = 0;
    int failures = 0;
    while (delivered < count) {
        // ov_read may return less than asked for, hence the loop.
        long r = ov_read(s.stream, out + delivered, int(count - delivered), 0, 2, 1, &s.bitstream);
        if (r > 0) {
            delivered += uint32_t(r);
            // Only holes in a row count: the ninth without data between ends the sound.
            failures = 0;
            continue;
        }
        // The end, an error, or holes that keep coming without data end the sound.
        if (r == 0 || r != OV_HOLE || ++failures > 8) {
            s.position = s.format.data_length;
            return s.position;
        }
    }
    s.position = position + delivered;
    return s.position;
}

}  // namespace orvel::sound

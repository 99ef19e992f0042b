/*
 * Plays an MP3 file from a memory mapping, decoding a frame at a time as the sound device asks for
 * bytes. Opening finds the first frame and takes the output format from it; starting hands the
 * device mp3_fill_callback, which picks the channel's cursor and lets mp3_fill copy what is left
 * of the last frame before decoding more. Positions count output bytes, and a cursor can only go
 * forward from decoded_total, so a replay resets it. The cursors read the mapping directly, which
 * must therefore outlive them.
 */
#include "sound/sources/mp3_source.h"

#include <algorithm>
#include <cstring>

#include "sound/sources/source_errors.h"
#include "vyn/support/rx_context.h"
#include "vyn/support/rx_mapfile.h"

namespace orvel::sound {

namespace {

// False when no first frame was found or the decoder refuses it. The source's own decoder and
// those of the cursors are set up from the same header, so they agree on the output format.
bool init_decoder_(const Mp3Source& s, MpegDecoder& decoder)
{
    mpeg_decoder_reset(decoder, true);
    return s.first_frame_bytes &&
           mpeg_decoder_init(decoder, s.first_header, s.first_frame_bytes, 0, 0, 0, 24000) != 0;
}

void reset_cursor_(const Mp3Source& s, Mp3Cursor& c)
{
    // A new cursor comes in zeroed, with ready false, so no decoder is freed that was not
    // initialised.
    if (c.ready) mpeg_decoder_free(c.decoder);
    c.ready = init_decoder_(s, c.decoder);
    c.decoded_total = 0;
    c.file_offset = 0;
    c.frame_length = 0;
    c.rest_start = 0;
    c.rest_length = 0;
    c.fresh = true;
}

/*
==================
mp3_decode_next_frame

Decodes the next frame into the cursor's rest; the output bytes, or 0 at the end of a sound that
does not loop (position then becomes the open length). A frame is decoded with the bytes left
in the file, and a frame that ends exactly at the end of the file is delivered too.
==================
*/
uint32_t mp3_decode_next_frame(const Mp3Source& s, Mp3Cursor& c, uint32_t& position, bool loop)
{
    // The second attempt serves looping: when the data after the last frame yields no output, the
    // first attempt rewinds and the second decodes from the start. Two are enough, and the limit
    // keeps a file without a usable frame from looping forever.
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (c.file_offset >= s.file_size) {
            if (!loop) break;
            c.decoded_total = c.file_offset = 0;
            position = 0;
        }
        MpegHeader header;
        int bitrate = 0, skipped = 0;
        int remaining = int(s.file_size - c.file_offset);
        int length = mpeg_find_frame(s.data + c.file_offset, remaining, header, bitrate, skipped);
        MpegDecodeResult r{0, 0};
        if (length) {
            c.file_offset += uint32_t(skipped);
            c.frame_length = uint32_t(length);
            // Skipped bytes may reach the end of the file, leaving nothing to decode. Otherwise
            // the offset moves past both parts: from 1000, with 10 skipped and 417 consumed, to
            // 1427.
            if (c.file_offset < s.file_size)
                r = mpeg_decode_frame(c.decoder, s.data + c.file_offset, c.rest,
                                      int(s.file_size - c.file_offset));
            c.file_offset += uint32_t(r.consumed);
        }
        if (length && r.consumed && r.written > 0) return uint32_t(r.written);
        // Both go back to 0 together, because mp3_fill places the new frame at decoded_total and
        // compares that with position.
        c.decoded_total = c.file_offset = 0;
        position = 0;
        if (!loop) break;
    }
    position = sound_open_length;
    c.rest_length = 0;
    return 0;
}

// Copies what the kept frame holds at position; drops a frame the position has passed.
void take_rest_(Mp3Cursor& c, uint8_t*& out, uint32_t& position, uint32_t& wanted)
{
    if (!c.rest_length) return;
    if (position < c.rest_start) return;
    uint32_t offset = position - c.rest_start;
    if (offset >= c.rest_length) {
        c.rest_length = 0;
        return;
    }
    uint32_t n = std::min(wanted, c.rest_length - offset);
    std::memcpy(out, c.rest + offset, n);
    out += n;
    position += n;
    wanted -= n;
}

}  // namespace

// Say frames give 4608 bytes and 10000 are wanted from position 0. Two whole frames and 784 bytes
// of a third are copied; decoded_total is then 13824, and the next call at 10000 takes the
// remaining 3824 bytes from the rest before it decodes again.
uint32_t mp3_fill(Mp3Source& s, Mp3Cursor& c, uint8_t* out, uint32_t position, uint32_t count,
                  bool loop)
{
    if (!c.ready) return sound_open_length;
    uint32_t wanted = count;
    take_rest_(c, out, position, wanted);
    while (wanted) {
        if (position != c.decoded_total) break;  // below it and outside the rest: unfilled
        c.fresh = false;
        uint32_t produced = mp3_decode_next_frame(s, c, position, loop);
        // At the end position has become sound_open_length; bytes copied earlier in this call
        // remain in the buffer.
        if (!produced) return position;
        c.rest_start = c.decoded_total;
        c.rest_length = produced;
        c.decoded_total += produced;
        if (c.rest_start != position) break;
        take_rest_(c, out, position, wanted);
    }
    return position;
}

uint32_t mp3_fill_callback(void* source, void* destination, uint32_t position, uint32_t count,
                           int channel)
{
    auto& s = *static_cast<Mp3Source*>(source);
    if (channel < 0 || channel >= sound_channel_count) return sound_open_length;
    Mp3Cursor*& c = s.cursors[channel];
    // Cursors are made on a channel's first fill and kept until the source is closed. fresh spares
    // a cursor that has decoded nothing a second reset at position 0.
    if (!c) {
        c = new Mp3Cursor{};
        reset_cursor_(s, *c);
    } else if (position == 0 && !c->fresh) {
        reset_cursor_(s, *c);  // a new play on this channel
    }
    return mp3_fill(s, *c, static_cast<uint8_t*>(destination), position, count,
                    sound_channel_loops(channel));
}

Mp3Source* mp3_source_open(const char* file)
{
    RxContext* ctx = rx_context();
    RxErrorFrame frame;
    // Volatile, so that the pointer stored after RX_TRY can still be read when an error brings
    // control back to this branch. It is null if the error came before the source existed, which
    // mp3_source_close accepts.
    Mp3Source* volatile source = nullptr;
    if (int code = RX_TRY(ctx, frame)) {
        rx_catch(ctx, &frame);
        mp3_source_close(source);
        rx_rethrow(ctx, code);
        return nullptr;
    }
    RxMappedFile* mapping = rx_mapfile_open_checked(nullptr, file);
    if (!mapping) {
        // The error frame is a local, so each normal return has to pop it first.
        rx_frame_pop(ctx, &frame);
        return nullptr;
    }
    auto* s = new Mp3Source{};
    source = s;
    s->last_channel = -1;
    s->mapping = mapping;
    s->data = mapping->view;
    s->file_size = s->data ? mapping->used : 0;
    int bitrate = 0, offset = 0;
    // Only the first mp3_first_search bytes are searched; without a frame there the decoder is not
    // initialised and every fill ends at once.
    s->first_frame_bytes = mpeg_find_frame(s->data, int(std::min(s->file_size, mp3_first_search)),
                                           s->first_header, bitrate, offset);
    s->decoder_ok = init_decoder_(*s, s->decoder);
    if (!s->decoder_ok) source_report_text("MPEG decoder initialization failed !");
    if (s->decoder_ok) {
        MpegDecodeInfo info;
        mpeg_decoder_info(s->decoder, info);
        // The decoded length is not known without decoding the whole file, so it is left open and
        // the fill signals the end with the same value.
        s->format = SoundFormat{uint16_t(info.channels), uint32_t(info.rate), uint16_t(info.bits),
                                sound_open_length, 32768};
    }
    rx_frame_pop(ctx, &frame);
    return s;
}

int32_t mp3_source_start(Mp3Source* s, int priority, int32_t play_flags, int32_t volume,
                         int32_t pan, int first, int last)
{
    s->last_channel = sound_channel_play(&s->format, priority, play_flags, volume, pan, first, last,
                                         mp3_fill_callback, s);
    return s->last_channel;
}

void mp3_source_close(Mp3Source* s)
{
    if (!s) return;
    if (s->last_channel >= 0) sound_channel_status(s->last_channel, nullptr);
    // Has to come before anything is freed: a fill uses the cursors, their decoders and the mapped
    // bytes.
    sound_fill_wait(s);
    for (Mp3Cursor*& c : s->cursors) {
        if (c && c->ready) mpeg_decoder_free(c->decoder);
        delete c;
        c = nullptr;
    }
    mpeg_decoder_free(s->decoder);
    if (s->mapping) rx_mapfile_close(s->mapping, 0);
    delete s;
}

}  // namespace orvel::sound

/*
 * Plays WAV files straight from a memory mapping: the header is parsed in place and the record
 * points at the samples inside the mapped view, so the mapping has to stay open while a channel
 * plays. Opening maps, parses and then rejects a sound shorter than one millisecond; each failure
 * goes through open_failed_, which cleans up and, for a missing file, writes a tiny placeholder.
 * Starting gives the device the record itself, without a fill callback.
 */
#include "sound/sources/wav_source.h"

#include <cstring>

#include "platform/files.h"
#include "sound/sources/source_errors.h"
#include "vyn/support/rx_context.h"
#include "vyn/support/rx_mapfile.h"

namespace orvel::sound {

namespace {

// Read by bytes, so alignment does not matter. The top byte is made unsigned before the shift, as
// 0x80 or more would not fit an int.
uint32_t le32_(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24; }
uint16_t le16_(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

// Succeeds at the first data chunk. If no fmt chunk came before it the format fields stay 0, and
// wav_record_ms then gives 0, which makes wav_source_open refuse the file.
bool parse_(WavRecord& r, const uint8_t* bytes, uint32_t length)
{
    if (!bytes || length < 12 || std::memcmp(bytes, "RIFF", 4) || std::memcmp(bytes + 8, "WAVE", 4))
        return false;
    // The smaller of the RIFF size and the real length; 64 bits keep a size near 2^32 from
    // wrapping.
    uint64_t end = std::min<uint64_t>(uint64_t(le32_(bytes + 4)) + 8, length);
    uint64_t at = 12;
    while (at + 8 <= end) {
        const uint8_t* chunk = bytes + at;
        uint32_t size = le32_(chunk + 4);
        uint64_t payload = at + 8;
        if (!std::memcmp(chunk, "fmt ", 4)) {
            if (size < 16 || payload + 16 > length) return false;
            const uint8_t* f = bytes + payload;
            r.format_tag = le16_(f);
            r.channels = le16_(f + 2);
            r.rate = le32_(f + 4);
            r.bytes_per_second = le32_(f + 8);
            r.block_align = le16_(f + 12);
            r.bits = le16_(f + 14);
        } else if (!std::memcmp(chunk, "data", 4)) {
            r.data = bytes + payload;
            // A data chunk that claims more than the file holds is cut to what is there. The loop
            // condition keeps payload within length, so the difference cannot go below 0.
            r.data_size = uint32_t(std::min<uint64_t>(size, length - payload));
            return true;
        }
        // Chunks are padded to an even size: one of 5 bytes at 12 has its payload at 20 and the
        // next chunk at 26.
        at = payload + size + (size & 1);
    }
    return false;
}

void put16_(uint8_t* p, uint16_t v) { p[0] = uint8_t(v), p[1] = uint8_t(v >> 8); }
void put32_(uint8_t* p, uint32_t v) { put16_(p, uint16_t(v)), put16_(p + 2, uint16_t(v >> 16)); }

struct PlaceholderWork {
    const char* file;
};

void write_placeholder_(void* argument)
{
    wav_write_placeholder(static_cast<PlaceholderWork*>(argument)->file);
}

WavSource* open_failed_(WavSource* source, const char* file, bool missing)
{
    // An existing file that could not be mapped is not overwritten.
    if (missing && !platform::path_exists(file)) {
        // A missing file gets the placeholder; a failure writing it is dropped.
        PlaceholderWork work{file};
        source_run_guarded(write_placeholder_, &work);
    }
    if (source->flags & wav_mapped) rx_mapfile_close(source->mapping, 0);
    delete source;
    return nullptr;
}

}  // namespace

// Fills the caller's record, or a new one the caller then owns when record is null. After a
// failure a caller's record may be partly filled; a new one is deleted before the report, so it is
// not lost if the report unwinds.
WavRecord* wav_parse_header(WavRecord* record, const uint8_t* bytes, uint32_t length)
{
    WavRecord* r = record ? record : new WavRecord;
    *r = WavRecord{};
    if (parse_(*r, bytes, length)) return r;
    if (!record) delete r;
    source_report(wav_invalid_data);
    return nullptr;
}

// 88200 bytes at block align 2 and rate 44100 are 1000 ms. Anything under a millisecond gives 0,
// as does a zero rate or block align.
uint64_t wav_record_ms(const WavRecord& r)
{
    if (!r.block_align || !r.rate) return 0;
    // The product in 64 bits: a rate near 2^32 must not wrap to a tiny divisor.
    return uint64_t(float(r.data_size) / float(uint64_t(r.block_align) * r.rate) * 1000.0f);
}

WavSource* wav_source_open(const char* file)
{
    auto* source = new WavSource{};
    source->last_channel = -1;
    RxContext* ctx = rx_context();
    RxErrorFrame frame;
    // The flag tells where the error arose: without a mapping the file may be missing, with one
    // its contents were at fault. The error ends here and the caller just gets null.
    if (RX_TRY(ctx, frame)) {
        rx_catch(ctx, &frame);
        return open_failed_(source, file, !(source->flags & wav_mapped));
    }
    RxMappedFile* mapping = rx_mapfile_open_checked(nullptr, file);
    if (!mapping) {
        rx_frame_pop(ctx, &frame);
        return open_failed_(source, file, true);
    }
    source->mapping = mapping;
    // Set as soon as the mapping exists, so that an error during parsing still closes it.
    source->flags |= wav_mapped;
    bool parsed = wav_parse_header(&source->record, mapping->view, mapping->used) != nullptr;
    rx_frame_pop(ctx, &frame);
    if (!parsed) return open_failed_(source, file, false);
    if (wav_record_ms(source->record) == 0) return open_failed_(source, file, false);
    return source;
}

int32_t wav_source_start(WavSource* source, int priority, int32_t play_flags, int32_t volume,
                         int32_t pan, int first, int last)
{
    int32_t result = sound_channel_play_pcm(&source->record, priority, play_flags, volume, pan,
                                            first, last);
    // A failed start keeps the earlier channel, which closing still needs.
    if (result >= 0) source->last_channel = result;
    return result;
}

void wav_source_close(WavSource* source)
{
    if (!source) return;
    if (source->last_channel >= 0) sound_channel_status(source->last_channel, nullptr);
    // The record is the address the channel was started with, so the wait names it and not the
    // source.
    sound_fill_wait(&source->record);
    if (source->flags & wav_mapped) rx_mapfile_close(source->mapping, 0);
    delete source;
}

int32_t wav_write_placeholder(const char* file)
{
    // 12 bytes of RIFF header, a fmt chunk of 8 + 18 and a data chunk of 8 + 4 make 50: two silent
    // samples, mono, 16 bits, at 22050 Hz. That is about 0.09 ms, so wav_source_open turns the
    // placeholder down too.
    uint8_t bytes[50] = {};
    std::memcpy(bytes, "RIFF", 4);
    std::memcpy(bytes + 8, "WAVEfmt ", 8);
    put32_(bytes + 16, 18);
    put16_(bytes + 20, 1);
    put16_(bytes + 22, 1);
    put32_(bytes + 24, 22050);
    put32_(bytes + 28, 44100);
    put16_(bytes + 32, 2);
    put16_(bytes + 34, 16);
    std::memcpy(bytes + 38, "data", 4);
    put32_(bytes + 42, 4);
    RxMappedFile* f = rx_mapfile_create_checked(nullptr, file, sizeof bytes, 64, 0);
    if (!f) return RX_ERR_OPEN;
    // Each piece appended, the RIFF size last.
    int32_t result = 0;
    for (uint32_t at : {0u, 8u, 38u}) {
        // The pieces are 0 to 4, 8 to 38 and 38 to 50; the gap at 4 is the RIFF size. A failed
        // write is remembered, but the rest is still written and the file closed.
        uint32_t end = at == 0 ? 4 : at == 8 ? 38 : 50;
        if (rx_mapfile_write_checked(f, int32_t(at), bytes + at, end - at) < 0) result = RX_ERR_OPEN;
    }
    // The RIFF size leaves out its own 8-byte header: 50 - 8 = 42.
    put32_(bytes + 4, 42);
    if (rx_mapfile_write_checked(f, 4, bytes + 4, 4) < 0) result = RX_ERR_OPEN;
    rx_mapfile_close(f, 0);
    return result;
}

}  // namespace orvel::sound

/*
 * Reads TGA pictures into memory and writes images out as uncompressed TGA files. The decoder does
 * all its parsing in do_open, which leaves `block` holding unpadded rows, bottom row first, as
 * palette indices, 3-byte or 4-byte pixels; info and do_read then work from the members alone, and
 * do_close drops the block. The encoder picks a depth from the output format, takes a converted
 * copy of the wanted rectangle and writes header, colour map and rows in that order.
 */
#include "graphics/image/tga_codec.h"

#include <cstring>

#include "foundation/core/exception.h"
#include "foundation/io/object_stream_file.h"
#include "graphics/image/channel_tables.h"

namespace orvel::g {

namespace {

// Low byte first, whatever the machine's own byte order: bytes 0x40, 0x01 give 320.
std::uint32_t u16_(const std::uint8_t* p) { return p[0] | p[1] << 8; }

// The reported location names do_open, so this helper suits only code that runs under it; do_read
// builds its own location. Callers pass their own line so that reports with the same text can be
// told apart.
[[noreturn]] void raise_(const char* text, int line)
{
    report_and_throw(SourceLocation{"Lib/orvel/src/img/TgaDecoder", line, "orvel::g::TgaDecoder::do_open"},
                     Exception(text));
}

// A short read ends the whole decode, so callers may use the bytes without testing anything.
void read_or_invalid_(io::IStream& s, void* bytes, std::size_t n, int line)
{
    if (!s.read_raw_(bytes, n)) raise_("Invalid TGA file", line);
}

// A 5-5-5 colour-map entry widened to blue, green, red bytes.
void widen_555_(std::uint32_t v, std::uint8_t* out)
{
    out[0] = std::uint8_t(channel<5, 8>(v & 0x1F));
    out[1] = std::uint8_t(channel<5, 8>(v >> 5 & 0x1F));
    out[2] = std::uint8_t(channel<5, 8>(v >> 10 & 0x1F));
}

// A 16-bit pixel as blue, green, red bytes: each channel moved to the top of its byte, the low
// three bits clear; bit 15 is dropped.
void expand_pixel_555_(std::uint32_t v, std::uint8_t* out)
{
    // A full channel of 31 becomes 248, not 255. The encoder's shift right by 3 gets the same 31
    // back.
    out[0] = std::uint8_t((v & 0x1F) << 3);
    out[1] = std::uint8_t((v >> 5 & 0x1F) << 3);
    out[2] = std::uint8_t((v >> 10 & 0x1F) << 3);
}

}  // namespace

// ---- TgaDecoder ---------------------------------------------------------------------------------
TgaDecoder::~TgaDecoder() = default;

// Checks the header fields before the buffers that depend on them are allocated. The members are
// assigned only after the last format check, so a malformed file leaves the previous ones
// untouched.
void TgaDecoder::do_open(io::IStream& s)
{
    std::uint8_t h[18];
    read_or_invalid_(s, h, sizeof h, __LINE__);
    const std::uint32_t type = h[2], map_length = u16_(h + 5), entry_bits = h[7];
    const std::int32_t w = std::int32_t(u16_(h + 12)), ht = std::int32_t(u16_(h + 14));
    // 15-bit pixels also occupy two bytes, so they share the 16-bit path.
    std::uint32_t depth = h[16] == 15 ? 16 : h[16];
    const bool top_first = (h[17] & 0x20) != 0;
    // The type decides before the identification field is passed, so that a field running past
    // the end of the stream does not hide it.
    if (type != 1 && type != 2 && type != 3 && type != 9 && type != 10) raise_("Unknown TGA Image Type", __LINE__);
    // Steps over the identification field, whose length is the first header byte, to reach the
    // colour map.
    if (h[0] != 0 && s.seek(h[0], io::seek_current) < 0) raise_("Invalid TGA file", __LINE__);
    if (depth != 8 && depth != 16 && depth != 24 && depth != 32) raise_("Invalid TGA file", __LINE__);
    // 16-bit pictures get the 24-bit code, as their pixels are widened to three bytes further
    // down. An 8-bit picture is an index image whatever its type.
    const std::int32_t code = depth == 8 ? pel_p8 : depth == 32 ? pel_rgba8888 : pel_rgb888;
    // Header sizes can reach 65535 a side, so they are vetted before a buffer is sized from them.
    if (!picture_size_ok_(w, ht, code)) raise_("Invalid TGA file", __LINE__);

    // The colour map: entries of 15/16, 24 or 32 bits; taken for 8-bit pictures, else skipped.
    // An 8-bit picture's map of any other entry size is read as 3-byte entries.
    std::uint32_t entry_bytes = (entry_bits + 7) / 8;
    // Rounding up to bytes gives 2 for 15 and 16 bits, 3 for 24 and 4 for 32. For deeper pictures
    // the rounded size is kept as it is, since it only serves to skip the map.
    if (depth == 8 && entry_bits != 15 && entry_bits != 16 && entry_bits != 24 && entry_bits != 32) entry_bytes = 3;
    std::vector<std::uint32_t> argb;
    // An 8-bit picture reads its map whenever the length is not zero, even with the flag in h[1]
    // clear. For other depths the map is read just to bring the stream to the pixels.
    if (map_length != 0 && (h[1] != 0 || depth == 8)) {
        std::vector<std::uint8_t> map(std::size_t(map_length) * entry_bytes);
        read_or_invalid_(s, map.data(), map.size(), __LINE__);
        if (depth == 8) {
            for (std::uint32_t i = 0; i < map_length; ++i) {
                const std::uint8_t* e = &map[i * entry_bytes];
                // The size tests keep a 2-byte entry from being read past its end; its colour is
                // filled in by widen_555_ straight after.
                std::uint8_t bgr[3] = {e[0], entry_bytes > 2 ? e[1] : std::uint8_t(0), entry_bytes > 2 ? e[2] : std::uint8_t(0)};
                if (entry_bytes == 2) widen_555_(u16_(e), bgr);
                // Only 4-byte entries bring their own alpha; the rest become opaque.
                const std::uint32_t alpha = entry_bytes == 4 ? e[3] : 0xFF;
                argb.push_back(alpha << 24 | std::uint32_t(bgr[2]) << 16 | bgr[1] << 8 | bgr[0]);
            }
        }
    }
    // Without a map the indices stand for grey levels: index 128 becomes 0xFF808080. Greyscale
    // pictures get their colours this way.
    if (depth == 8 && argb.empty())
        for (std::uint32_t i = 0; i < 256; ++i) argb.push_back(0xFF000000 | i * 0x010101);

    // The pixel data must be able to fill the picture.
    const std::uint32_t in_bytes = depth / 8;
    // Counted in 64 bits, because 65535 x 65535 does not fit in 32.
    const std::int64_t pixels = std::int64_t(w) * ht;
    const std::int64_t left = s.remaining_();
    // A negative count skips this test, and a stream that is too short then fails in the reads
    // below. Otherwise a small file declaring a huge picture is turned away before the buffer is
    // allocated.
    if (left >= 0) {
        const bool rle = type >= 9;
        // The densest packet is a head byte and one pixel standing for 128 pixels. With 24-bit
        // pixels, 40 bytes left hold at most 10 such packets, so more than 1280 pixels cannot be
        // filled.
        if (rle ? pixels > 128 * (left / (1 + in_bytes)) : pixels * in_bytes > left) {
            s.setstate(io::state_eof | io::state_fail);   // as the short read would
            raise_("Invalid TGA file", __LINE__);
        }
    }

    std::vector<std::uint8_t> data(std::size_t(pixels) * in_bytes);
    if (type < 9) {
        read_or_invalid_(s, data.data(), data.size(), __LINE__);
    } else {
        // Packets run over the whole picture; a packet past its end is cut.
        std::size_t at = 0;
        std::uint8_t value[4];
        while (at < data.size()) {
            std::uint8_t head;
            read_or_invalid_(s, &head, 1, __LINE__);
            // Both kinds of packet hold 1 to 128 pixels: heads 0 to 127 give head + 1 literal
            // pixels, heads 128 to 255 give head - 127 repeats of one.
            const std::size_t count = head >= 128 ? head - 127u : head + 1u;
            // `at` moves by whole pixels, so room is at least 1 inside the loop.
            const std::size_t room = (data.size() - at) / in_bytes;
            if (head >= 128) {
                read_or_invalid_(s, value, in_bytes, __LINE__);
                for (std::size_t i = 0; i < count && i < room; ++i, at += in_bytes) std::memcpy(&data[at], value, in_bytes);
            } else {
                const std::size_t kept = count < room ? count : room;
                read_or_invalid_(s, &data[at], kept * in_bytes, __LINE__);
                at += kept * in_bytes;
                // Surplus literal pixels are still read, so a stream that breaks off inside the
                // last packet is rejected even though the picture is already full.
                for (std::size_t i = kept; i < count; ++i) read_or_invalid_(s, value, in_bytes, __LINE__);
            }
        }
    }
    // Has to happen before the rows are flipped, since row_bytes counts the widened 3-byte pixels.
    if (depth == 16) {
        std::vector<std::uint8_t> wide(std::size_t(pixels) * 3);
        for (std::int64_t i = 0; i < pixels; ++i) expand_pixel_555_(u16_(&data[std::size_t(i) * 2]), &wide[std::size_t(i) * 3]);
        data.swap(wide);
    }
    pel_bytes = pixel_size(code);
    row_bytes = w * pel_bytes;
    // Rows are exchanged in pairs up to the middle; with 5 rows, 0 and 4 swap, then 1 and 3, and
    // row 2 stays.
    if (top_first) {
        // Stored top first: the block keeps its rows bottom first.
        for (std::int32_t y = 0; y < ht / 2; ++y)
            std::swap_ranges(data.begin() + std::ptrdiff_t(y) * row_bytes, data.begin() + std::ptrdiff_t(y + 1) * row_bytes,
                             data.begin() + std::ptrdiff_t(ht - 1 - y) * row_bytes);
    }
    if (code == pel_p8) {
        Palette palette;
        palette.set_argb(argb.data(), std::uint32_t(argb.size()));
        fmt = PelFmt(code, &palette);
    } else {
        fmt = PelFmt(code);
    }
    width = w;
    height = ht;
    block.swap(data);
}

void TgaDecoder::do_close()
{
    // Swapping with a temporary releases the memory, which clear() would keep reserved. The empty
    // block makes a later do_read throw, while info still reports the last size and format.
    std::vector<std::uint8_t>().swap(block);
}

void TgaDecoder::info(Info& out)
{
    out.width = width;
    out.height = height;
    out.fmt = fmt;
}

void TgaDecoder::do_read(const Rect& src, Image& image, const Rect& dst, std::int32_t kind)
{
    // The rectangle must lie wholly inside the picture and not be empty; the row arithmetic below
    // has no checks of its own.
    if (block.empty() || src.left < 0 || src.top < 0 || src.right > width || src.bottom > height ||
        src.width() <= 0 || src.height() <= 0)
        report_and_throw(SourceLocation{"Lib/orvel/src/img/TgaDecoder", __LINE__, "orvel::g::TgaDecoder::do_read"},
                         Exception("Invalid image size"));
    // Picture row t is stored at block row height - 1 - t: with height 10 and src.top 2 the copy
    // starts at row 7 and steps backwards, so the rows come out top first.
    const std::uint8_t* top = block.data() + std::ptrdiff_t(height - 1 - src.top) * row_bytes + src.left * pel_bytes;
    const std::size_t bytes = std::size_t(src.width()) * std::size_t(pel_bytes);
    decode_into_(src, image, dst, kind, fmt, [&](std::uint8_t* bits, std::int32_t pitch) {
        for (std::int32_t t = 0; t < src.height(); ++t)
            std::memcpy(bits + std::ptrdiff_t(t) * pitch, top - std::ptrdiff_t(t) * row_bytes, bytes);
    });
}

// ---- TgaEncoder ---------------------------------------------------------------------------------
void TgaEncoder::operator()(const char* path, Image& image, const PelFmt* out)
{
    (*this)(path, image.bounds(), image, out);
}

// Without an output format the image's own is used.
void TgaEncoder::operator()(const char* path, const Rect& rect, Image& image, const PelFmt* out)
{
    io::OFStream file;
    file.set_flags(file.flags() | io::flag_headerless);
    file.open(path, io::mode_out | io::mode_trunc, io::state_bad | io::state_fail);
    const PelFmt& fmt = out ? *out : image.fmt;
    const std::int32_t code = fmt.palettised() ? pel_p8 : fmt.code;
    // Rgba4444 is written with 32 bits, as the 16-bit rows packed below have no place for its
    // alpha.
    const std::uint32_t depth = code == pel_p8 ? 8
                              : code == pel_rgba8888 || code == pel_rgba4444 ? 32
                              : code >= pel_rgb565 && code <= pel_rgbx4444 ? 16 : 24;
    const std::uint32_t map_length = depth == 8 ? (fmt.palette ? fmt.palette->count : 256) : 0;

    // Fields left at zero matter too: no identification field follows, and a clear bit 0x20 in
    // h[17] declares the rows bottom first, as the loop at the end writes them.
    std::uint8_t h[18] = {};
    h[1] = depth == 8 ? 1 : 0;
    h[2] = depth == 8 ? 1 : 2;
    h[5] = std::uint8_t(map_length), h[6] = std::uint8_t(map_length >> 8);
    h[7] = depth == 8 ? 24 : 0;
    h[12] = std::uint8_t(rect.width()), h[13] = std::uint8_t(rect.width() >> 8);
    h[14] = std::uint8_t(rect.height()), h[15] = std::uint8_t(rect.height() >> 8);
    h[16] = std::uint8_t(depth);
    file.write(h, sizeof h);

    // The copy's format: P8 keeps the output palette; 16-bit rows are packed from Rgb888.
    const PelFmt copy_fmt = depth == 8 ? fmt : PelFmt(depth == 32 ? pel_rgba8888 : pel_rgb888);
    ImageRow tmp;
    copy_for_writing_(tmp, image, rect, copy_fmt);
    if (depth == 8) {
        std::vector<std::uint8_t> map(std::size_t(map_length) * 3);
        for (std::uint32_t i = 0; i < map_length; ++i) {
            // Without a palette the map is a grey ramp, matching what the decoder assumes for a
            // missing map. Entries go out as blue, green, red, and alpha is dropped.
            const std::uint32_t word = fmt.palette ? fmt.palette->convert_entry(i, pel_rgba8888) : i * 0x010101;
            map[3 * i] = std::uint8_t(word), map[3 * i + 1] = std::uint8_t(word >> 8), map[3 * i + 2] = std::uint8_t(word >> 16);
        }
        file.write(map.data(), map.size());
    }
    const std::size_t w = std::size_t(rect.width());
    std::vector<std::uint8_t> row(w * depth / 8);
    // Runs from the last row up, to agree with the header's row order.
    for (std::int32_t y = tmp.height - 1; y >= 0; --y) {
        const std::uint8_t* p = tmp.pixels + std::ptrdiff_t(y) * tmp.row_pitch;
        if (depth == 16) {
            for (std::size_t x = 0; x < w; ++x, p += 3) {
                // Keeps the top five bits of each channel, with red highest and bit 15 clear: red
                // 248 alone gives 31 << 10, or 0x7C00. The sixth green bit of an Rgb565 source is
                // lost here.
                const std::uint32_t v = (p[2] >> 3) << 10 | (p[1] >> 3) << 5 | p[0] >> 3;
                row[2 * x] = std::uint8_t(v), row[2 * x + 1] = std::uint8_t(v >> 8);
            }
        } else {
            // row.size() covers the pixels alone, so padding in the copy's pitch never reaches the
            // file.
            std::memcpy(row.data(), p, row.size());
        }
        file.write(row.data(), row.size());
    }
    file.close();
}

}  // namespace orvel::g

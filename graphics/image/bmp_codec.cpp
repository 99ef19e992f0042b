/*
 * Reads and writes uncompressed Windows bitmap files. Opening parses the headers, settles the
 * pixel format, row stride and start of the rows, and loads a palette if there is one; reading
 * then seeks to each wanted row in the same stream, which must therefore stay alive until the last
 * read. The sign of the stored height is kept up to reading, where it decides the row order.
 * Writing builds the whole header in memory, converts the image, and only then creates the file
 * and writes the rows bottom first.
 */
#include "graphics/image/bmp_codec.h"

#include <cstdio>
#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "foundation/core/exception.h"
#include "platform/files.h"

namespace orvel::g {

namespace {

// Files are little-endian, and reading byte by byte works on any host and alignment. The top byte
// is widened to unsigned first, as shifting it as an int could reach the sign bit.
std::uint32_t u32_(const std::uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | std::uint32_t(p[3]) << 24; }
std::uint16_t u16_(const std::uint8_t* p) { return std::uint16_t(p[0] | p[1] << 8); }
void put32_(std::uint8_t* p, std::uint32_t v) { for (int i = 0; i < 4; ++i) p[i] = std::uint8_t(v >> 8 * i); }
void put16_(std::uint8_t* p, std::uint32_t v) { p[0] = std::uint8_t(v), p[1] = std::uint8_t(v >> 8); }

[[noreturn]] void raise_(const char* function, int line, const char* text)
{
    report_and_throw(SourceLocation{"Lib/orvel/src/img/DibDecoder", line, function}, Exception(text));
}

[[noreturn]] void invalid_(int line) { raise_("orvel::g::DibDecoder::do_open", line, "Invalid BMP file"); }
[[noreturn]] void unsupported_(int line) { raise_("orvel::g::DibDecoder::do_open", line, "Unsupported BMP Image Type"); }

// The format of a bit-field mask set, or 0.
std::int32_t format_of_masks_(std::uint32_t r, std::uint32_t g, std::uint32_t b, std::uint32_t a)
{
    // The colour masks must match exactly, and the alpha mask picks the variant with filler or
    // with alpha. A 0 is no error by itself: do_open then chooses by bits per pixel.
    if (r == 0x00FF0000 && g == 0x0000FF00 && b == 0x000000FF) return a == 0 ? pel_rgbx8888 : a == 0xFF000000 ? pel_rgba8888 : 0;
    if (r == 0xF800 && g == 0x07E0 && b == 0x001F) return pel_rgb565;
    if (r == 0x7C00 && g == 0x03E0 && b == 0x001F) return a == 0 ? pel_rgbx5551 : a == 0x8000 ? pel_rgba5551 : 0;
    if (r == 0x0F00 && g == 0x00F0 && b == 0x000F) return a == 0 ? pel_rgbx4444 : a == 0xF000 ? pel_rgba4444 : 0;
    return 0;
}

// Reads n bytes; a short read raises even when the stream's mask does not.
void read_or_invalid_(io::IStream& s, void* bytes, std::size_t n, int line)
{
    if (!s.read_raw_(bytes, n)) invalid_(line);
}

}  // namespace

// ---- DibDecoder ---------------------------------------------------------------------------------
DibDecoder::~DibDecoder() = default;

void DibDecoder::do_open(io::IStream& s)
{
    stream = &s;
    std::uint8_t h[54];
    read_or_invalid_(s, h, sizeof h, __LINE__);
    if (u16_(h) != 0x4D42) invalid_(__LINE__);
    const std::uint32_t offset = u32_(h + 10), header_size = u32_(h + 14);
    const std::int32_t w = std::int32_t(u32_(h + 18)), stored_h = std::int32_t(u32_(h + 22));
    const std::uint32_t bits = u16_(h + 28), compression = u32_(h + 30);
    std::uint32_t colours = u32_(h + 46);
    if (header_size < 40) invalid_(__LINE__);
    if (compression != 0 && compression != 3) unsupported_(__LINE__);
    if (bits == 8 && colours == 0) colours = 256;

    // The masks start at 54, inside a header of 52 bytes or more. After a shorter header an alpha
    // mask follows the other three unless the pixel data starts right after them.
    std::uint32_t mask_bytes = 0;
    // Masks end at 54 + 12 = 66 or 54 + 16 = 70. After a 40-byte header an offset of 66 leaves
    // room for three masks only, while 70 gives four; an offset below 66, which would fall inside
    // the masks, also gives four.
    if (compression == 3) mask_bytes = header_size >= 56 || offset < 66 || offset >= 70 ? 16 : 12;
    std::int32_t code = 0;
    if (compression == 3) {
        // Zeroed so that the alpha mask counts as 0 when just three masks are read.
        std::uint8_t m[16] = {};
        read_or_invalid_(s, m, mask_bytes, __LINE__);
        code = format_of_masks_(u32_(m), u32_(m + 4), u32_(m + 8), u32_(m + 12));
    }
    if (colours != 0) {
        if (bits != 8) unsupported_(__LINE__);
        code = pel_p8;
    } else if (!code) {
        code = bits == 16 ? pel_rgbx5551 : bits == 24 ? pel_rgb888 : bits == 32 ? pel_rgbx8888 : 0;
        if (!code) unsupported_(__LINE__);
    }
    if (colours > 256) invalid_(__LINE__);
    // Rows of a recognised mask set are still stored at the bits per pixel: other counts (0 among
    // them, which stores nothing) would have every row read from the same few bytes.
    if (bits != 8 && bits != 16 && bits != 24 && bits != 32) invalid_(__LINE__);
    // Widened before negating, since the lowest 32-bit height has no positive counterpart.
    const std::int64_t abs_h = stored_h < 0 ? -std::int64_t(stored_h) : stored_h;
    if (!picture_size_ok_(w, abs_h, code)) invalid_(__LINE__);
    // Rows are padded to 4 bytes: 5 pixels of 24 bits give (120 + 31) / 32 = 4 words, so 16 bytes.
    const std::int64_t row_bytes = 4 * ((std::int64_t(bits) * w + 31) / 32);

    // The palette follows the whole header and the masks.
    const std::int64_t palette_at = std::max<std::int64_t>(14 + std::int64_t(header_size), 54 + mask_bytes);
    if (code == pel_p8) {
        // seek takes an offset that leaves out the stream's own header length, but its result is
        // compared with that length added.
        if (s.seek(palette_at, io::seek_begin) != palette_at + s.header_length()) invalid_(__LINE__);
        std::vector<std::uint8_t> entries(std::size_t(colours) * 4);
        read_or_invalid_(s, entries.data(), entries.size(), __LINE__);
        std::vector<std::uint32_t> argb(colours);
        // The fourth byte of an entry is overridden, so palette colours come out opaque whatever
        // the file holds there.
        for (std::uint32_t i = 0; i < colours; ++i) argb[i] = u32_(&entries[4 * i]) | 0xFF000000;
        auto palette = std::make_unique<Palette>();
        palette->set_argb(argb.data(), colours);
        fmt = PelFmt(code, palette.get());   // copied: fmt owns its palette
    } else {
        fmt = PelFmt(code);
    }
    // The rows follow the palette, or start at the offset field where it points further on and
    // leaves room for them. They must lie in the file: a file cut short fails the stream as a
    // short read does.
    const std::int64_t here = s.seek(0, io::seek_current);
    const std::int64_t left = s.remaining_();
    // -1 means the size cannot be told. The length check is then skipped, and a file cut short
    // shows up only in do_read.
    const std::int64_t size = here >= 0 && left >= 0 ? here + left - s.header_length() : -1;
    const std::int64_t rows = row_bytes * abs_h;
    std::int64_t data_at = palette_at + (code == pel_p8 ? 4 * std::int64_t(colours) : 0);
    if (offset > data_at && (size < 0 || offset + rows <= size)) data_at = offset;
    if (size >= 0 && data_at + rows > size) {
        s.setstate(io::state_eof | io::state_fail);
        invalid_(__LINE__);
    }
    width = w;
    height = stored_h;
    stride = std::int32_t(row_bytes);
    data_pos = data_at;
}

void DibDecoder::do_close() {}

void DibDecoder::info(Info& out)
{
    out.width = width;
    out.height = height < 0 ? -height : height;
    out.fmt = fmt;
}

void DibDecoder::do_read(const Rect& src, Image& image, const Rect& dst, std::int32_t kind)
{
    const std::int32_t h = height < 0 ? -height : height;
    if (src.left < 0 || src.top < 0 || src.right > width || src.bottom > h || src.width() <= 0 || src.height() <= 0)
        report_and_throw(SourceLocation{"Lib/orvel/src/img/DibDecoder", __LINE__, "orvel::g::DibDecoder::do_read"},
                         Exception("Invalid image size"));
    const std::int32_t b = pixel_size(fmt.code);
    const std::size_t bytes = std::size_t(src.width()) * std::size_t(b);
    decode_into_(src, image, dst, kind, fmt, [&](std::uint8_t* bits, std::int32_t pitch) {
        for (std::int32_t t = 0; t < src.height(); ++t) {
            const std::int32_t y = src.top + t;
            // In a bottom-first file of height 4, row 0 is stored row 3; with a negative stored
            // height the file order is already top first.
            const std::int64_t stored = height < 0 ? y : h - 1 - y;
            const std::int64_t pos = data_pos + stored * stride + std::int64_t(src.left) * b;
            // One seek for each row, because src may be narrower than the stride and bottom-first
            // rows run backwards in the file.
            if (stream->seek(pos, io::seek_begin) != pos + stream->header_length() ||
                !stream->read_raw_(bits + std::ptrdiff_t(t) * pitch, bytes))
                raise_("orvel::g::DibDecoder::do_read", __LINE__, "Invalid BMP file");
        }
    });
}

// ---- DibEncoder ---------------------------------------------------------------------------------
void DibEncoder::operator()(const char* path, const Rect& rect, Image& image, const PelFmt* out)
{
    ImageRow tmp;
    copy_for_writing_(tmp, image, rect, image.fmt);
    (*this)(path, tmp, out);
}

void DibEncoder::operator()(const char* path, Image& image, const PelFmt* out)
{
    const PelFmt& fmt = out ? *out : image.fmt;
    const std::int32_t code = fmt.palettised() ? pel_p8 : fmt.code;
    const std::uint32_t bytes = std::uint32_t(pixel_size(code)), bits = 8 * bytes;
    // Without masks the decoder above takes 16-bit pixels as Rgbx5551, so 565 and the 4444 formats
    // have to carry them.
    const bool masks = code == pel_rgb565 || code == pel_rgbx8888 || code == pel_rgbx4444 || code == pel_rgba4444;
    const std::uint32_t compression = masks ? 3 : 0;
    const std::uint32_t colours = code == pel_p8 ? (fmt.palette ? fmt.palette->count : 256) : 0;
    const std::uint32_t stride = 4 * ((bits * std::uint32_t(image.width) + 31) / 32);
    const std::uint32_t pixel_bytes = stride * std::uint32_t(image.height);
    // compression doubles as the count of mask words: 54 + 4 * 3 = 66 with masks, and 54 + 4 * 256
    // = 1078 with a full palette.
    const std::uint32_t offset = 54 + 4 * (colours + compression);

    std::vector<std::uint8_t> head(offset, 0);
    put16_(&head[0], 0x4D42);
    put32_(&head[2], pixel_bytes + offset);
    put32_(&head[10], offset);
    put32_(&head[14], 40);
    put32_(&head[18], std::uint32_t(image.width));
    // A positive height announces rows stored bottom first, which the writing loop has to keep to.
    put32_(&head[22], std::uint32_t(image.height));
    put16_(&head[26], 1);
    put16_(&head[28], bits);
    put32_(&head[30], compression);
    put32_(&head[34], pixel_bytes);
    put32_(&head[46], colours);
    if (masks) {
        const std::uint32_t set[3][3] = {{0xF800, 0x07E0, 0x001F}, {0x00FF0000, 0x0000FF00, 0x000000FF}, {0x0F00, 0x00F0, 0x000F}};
        const std::uint32_t* m = set[code == pel_rgb565 ? 0 : code == pel_rgbx8888 ? 1 : 2];
        for (int i = 0; i < 3; ++i) put32_(&head[54 + 4 * i], m[i]);
    }
    for (std::uint32_t i = 0; i < colours; ++i) {
        // Without a palette the entries form a grey ramp: index 128 becomes 0x808080.
        const std::uint32_t word = fmt.palette ? fmt.palette->convert_entry(i, pel_rgba8888) : i * 0x010101;
        put32_(&head[54 + 4 * i], word);
    }

    ImageRow tmp;
    // Comes before fopen, which empties an existing file: if the conversion throws, that file is
    // untouched.
    copy_for_writing_(tmp, image, image.bounds(), fmt);

    struct Closer {
        void operator()(std::FILE* f) const { std::fclose(f); }
    };
    std::unique_ptr<std::FILE, Closer> file(std::fopen(platform::native_path(path).c_str(), "wb"));
    if (!file)
        report_and_throw(SourceLocation{"Lib/orvel/src/img/DibEncoder", __LINE__, "orvel::g::DibEncoder::operator()"},
                         Exception("Can't create BMP file"));
    bool ok = std::fwrite(head.data(), 1, head.size(), file.get()) == head.size();
    const std::size_t row_bytes = std::size_t(image.width) * bytes;
    std::vector<std::uint8_t> row(stride);
    for (std::int32_t y = image.height - 1; ok && y >= 0; --y) {
        std::memcpy(row.data(), tmp.pixels + std::ptrdiff_t(y) * tmp.row_pitch, row_bytes);
        // Padding repeats the row's own first bytes: 3 pixels of 24 bits take 9 bytes, and bytes 9
        // to 11 copy 0 to 2.
        for (std::size_t i = row_bytes; i < stride; ++i) row[i] = row[i - row_bytes];
        ok = std::fwrite(row.data(), 1, stride, file.get()) == stride;
    }
    // fclose flushes buffered data, so its result counts too; it stands left of && to run even
    // after a failed write. release keeps Closer from closing the file twice.
    ok = std::fclose(file.release()) == 0 && ok;
    if (!ok)
        report_and_throw(SourceLocation{"Lib/orvel/src/img/DibEncoder", __LINE__, "orvel::g::DibEncoder::operator()"},
                         io::Failure(""));
}

}  // namespace orvel::g

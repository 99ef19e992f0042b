/*
 * Feeds hand-built TGA files to the decoder from memory, and checks the encoder's files byte by
 * byte or by decoding them again. A file starts as a string of header, colour map and pixel bytes;
 * a stream with a chosen error mask carries it into an ImageRow, whose palette and pixel words are
 * compared. A refused file is judged by its exception's text. One ImageRow often serves several
 * loads, so a load must replace the size, format and palette left by the one before.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "codec_test_support.h"
#include "foundation/core/exception.h"
#include "graphics/image/tga_codec.h"
#include "image_test_support.h"

namespace orvel::g {
namespace {

using test::MemStream;
using test::pel_at;
using test::pels;

// Puts the map and the pixel data right behind an 18-byte header. Header bytes not set here stay
// zero, so there is no identification field and the map starts at entry 0. The map length counts
// entries, not bytes: two 24-bit entries are length 2 with six bytes of map.
std::string tga(std::uint8_t type, std::uint32_t w, std::uint32_t h, std::uint8_t depth, const std::string& data,
                std::uint8_t descriptor = 0, const std::string& map = "", std::uint32_t map_length = 0,
                std::uint8_t entry_bits = 0)
{
    std::string f(18, '\0');
    f[1] = char(map_length ? 1 : 0);
    f[2] = char(type);
    test::put_le(f, 5, map_length, 2);
    f[7] = char(entry_bits);
    test::put_le(f, 12, w, 2);
    test::put_le(f, 14, h, 2);
    f[16] = char(depth);
    f[17] = char(descriptor);
    return f + map + data;
}

// The mask picks the stream states that raise: with the default a short read surfaces as the
// stream's own exception, with 0 the decoder has to notice it.
void load_bytes(const std::string& bytes, ImageRow& image, std::uint32_t mask = io::state_bad | io::state_fail)
{
    MemStream in(bytes, mask);
    TgaDecoder().load(in.stream, image);
}

std::string load_error(const std::string& bytes, std::uint32_t mask = io::state_bad | io::state_fail)
{
    try {
        ImageRow image;
        load_bytes(bytes, image, mask);
    } catch (const Exception& e) {
        return e.what();
    }
    // A load that succeeds gives this text, which no caller expects, so a file accepted by mistake
    // fails the comparison.
    return "(none)";
}

TEST(ImageTga, ReaderTypesAndDepths)
{
    ImageRow image;
    load_bytes(tga(3, 2, 1, 8, std::string("\x07\xF0", 2)), image);
    ASSERT_TRUE(image.fmt.palettised());
    EXPECT_EQ(image.fmt.palette->count, 256u);
    EXPECT_EQ(image.fmt.palette->convert_entry(0x80, pel_rgba8888), 0xFF808080u);
    EXPECT_EQ(pels(image), (std::vector<std::uint32_t>{7, 0xF0}));
    EXPECT_EQ(load_error(tga(11, 1, 1, 8, std::string(1, '\0'))), "Unknown TGA Image Type");
    // Also when the identification field runs past the end of the file.
    std::string long_id = tga(11, 1, 1, 8, "");
    // The file is 18 bytes long but claims 200 more of identification. The type error has to win
    // under both masks, so a failed skip must not be reported first.
    long_id[0] = char(200);
    EXPECT_EQ(load_error(long_id), "Unknown TGA Image Type");
    EXPECT_EQ(load_error(long_id, 0), "Unknown TGA Image Type");

    // 16-bit pixels: each 5-bit channel moved up three bits, bit 15 dropped; raw and run-length.
    struct Word {
        std::uint32_t stored, rgb;
    };
    // The shift leaves the low three bits 0, so white is 0xF8F8F8, not 0xFFFFFF. 0x0E3D holds 3,
    // 17 and 29, which become 24, 136 and 232: 0x1888E8.
    const Word words[] = {{0x7FFF, 0xF8F8F8}, {0x8000, 0}, {0xFFFF, 0xF8F8F8}, {0x7C00, 0xF80000},
                          {0x03E0, 0x00F800}, {0x001F, 0x0000F8}, {0x0421, 0x080808}, {0x0E3D, 0x1888E8}};
    for (const Word& w : words) {
        const std::string px{char(w.stored), char(w.stored >> 8)};
        load_bytes(tga(2, 1, 1, 16, px), image);
        EXPECT_EQ(image.fmt.code, pel_rgb888);
        EXPECT_EQ(pels(image), std::vector<std::uint32_t>{w.rgb}) << std::hex << w.stored;
        load_bytes(tga(10, 2, 1, 16, "\x81" + px), image);
        EXPECT_EQ(pels(image), (std::vector<std::uint32_t>{w.rgb, w.rgb})) << std::hex << w.stored;
    }

    // A colour map of 16-bit entries, honoured for an 8-bit picture.
    load_bytes(tga(1, 1, 1, 8, std::string(1, '\x01'), 0, std::string("\0\0\x1F\0", 4), 2, 16), image);
    // Entry 1 is the word 0x001F. Here blue 31 becomes the full 0xFF, while the same word stored
    // as a pixel gave 0xF8 above.
    EXPECT_EQ(image.fmt.palette->convert_entry(1, pel_rgba8888), 0xFF0000FFu);
    // A map of an entry size that cannot be honoured: entries of 3 bytes (blue, green, red).
    for (std::uint8_t entry_bits : {0, 8, 12, 24}) {
        load_bytes(tga(1, 2, 1, 8, std::string("\x01\x00", 2), 0, std::string("\x01\x02\x03\x04\x05\x06", 6), 2,
                       entry_bits),
                   image);
        ASSERT_EQ(image.fmt.palette->count, 2u) << int(entry_bits);
        EXPECT_EQ(image.fmt.palette->convert_entry(0, pel_rgba8888), 0xFF030201u) << int(entry_bits);
        EXPECT_EQ(image.fmt.palette->convert_entry(1, pel_rgba8888), 0xFF060504u) << int(entry_bits);
        EXPECT_EQ(pels(image), (std::vector<std::uint32_t>{1, 0})) << int(entry_bits);
    }
    // A map longer than 256 entries is kept whole.
    std::string long_map;
    // The index's high byte goes into green, so entry 299 (0x12B) is blue 0x2B, green 0x01 and
    // cannot be mistaken for entry 43.
    for (std::uint32_t i = 0; i < 300; ++i) long_map += std::string{char(i), char(i >> 8), '\x07'};
    load_bytes(tga(1, 1, 1, 8, std::string(1, '\x05'), 0, long_map, 300, 24), image);
    ASSERT_EQ(image.fmt.palette->count, 300u);
    EXPECT_EQ(image.fmt.palette->convert_entry(5, pel_rgba8888), 0xFF070005u);
    EXPECT_EQ(image.fmt.palette->convert_entry(299, pel_rgba8888), 0xFF07012Bu);
    EXPECT_EQ(pels(image), std::vector<std::uint32_t>{5});
    // A map in a 24-bit file is skipped.
    load_bytes(tga(2, 1, 1, 24, std::string("\x01\x02\x03", 3), 0, std::string(6, 'x'), 2, 24), image);
    EXPECT_EQ(pels(image), std::vector<std::uint32_t>{0x030201});
}

TEST(ImageTga, RunLengthPackets)
{
    ImageRow image;
    // 0x80: once; 0xFF: 128 times; 0x7F: 128 raw values. 257 pixels as a 257 x 1 picture.
    std::string data = "\x80\x05\xFF\x06\x7F";
    for (int i = 0; i < 128; ++i) data += char(i);
    load_bytes(tga(9, 257, 1, 8, data), image);
    const std::vector<std::uint32_t> got = pels(image);
    EXPECT_EQ(got[0], 5u);
    EXPECT_EQ(std::count(got.begin() + 1, got.begin() + 129, 6u), 128);
    EXPECT_EQ(got[129], 0u);
    EXPECT_EQ(got[256], 127u);

    // A run crosses from the bottom row into the top row; a run past the end is cut.
    load_bytes(tga(10, 2, 2, 24, std::string("\x82\x01\x02\x03\x80\x09\x09\x09", 8)), image);
    EXPECT_EQ(pels(image), (std::vector<std::uint32_t>{0x030201, 0x090909, 0x030201, 0x030201}));
    load_bytes(tga(10, 2, 1, 24, std::string("\xFF\x01\x02\x03", 4)), image);
    EXPECT_EQ(pels(image), (std::vector<std::uint32_t>{0x030201, 0x030201}));

    // Top-left origin (descriptor bit 5): the first stored row is the top row.
    load_bytes(tga(2, 1, 2, 24, std::string("\x01\0\0\x02\0\0", 6), 0x20), image);
    EXPECT_EQ(pels(image), (std::vector<std::uint32_t>{1, 2}));
    load_bytes(tga(2, 1, 2, 24, std::string("\x01\0\0\x02\0\0", 6)), image);
    EXPECT_EQ(pels(image), (std::vector<std::uint32_t>{2, 1}));
}

TEST(ImageTga, WriterLayout)
{
    test::TempPath path("w.tga");
    ImageRow image;
    image.create(3, 2, pel_rgba8888);
    test::set_pel(image, 0, 1, 0x80112233);
    TgaEncoder()(path.path.c_str(), image, nullptr);
    std::string f = test::file_bytes(path.path);
    ASSERT_EQ(f.size(), 18u + 24u);
    EXPECT_EQ(f[2], 2);
    EXPECT_EQ(f[16], 32);
    EXPECT_EQ(f[17], 0);
    EXPECT_EQ(f.substr(18, 4), std::string("\x33\x22\x11\x80", 4));   // bottom row first

    ImageRow indexed;
    indexed.create(2, 2, pel_p8);
    TgaEncoder()(path.path.c_str(), indexed, nullptr);
    f = test::file_bytes(path.path);
    EXPECT_EQ(test::le16(f, 5), 256u);
    EXPECT_EQ(f[7], 24);
    EXPECT_EQ(f.size(), 18u + 768u + 4u);

    ImageRow big;
    big.create(20, 12, pel_rgb888);
    // The rectangle's right and bottom edges are exclusive: 3 to 13 is 10 columns and 4 to 9 is 5
    // rows, 150 bytes at 3 a pixel.
    TgaEncoder()(path.path.c_str(), Rect(3, 4, 13, 9), big, nullptr);
    f = test::file_bytes(path.path);
    EXPECT_EQ(test::le16(f, 12), 10u);
    EXPECT_EQ(test::le16(f, 14), 5u);
    EXPECT_EQ(f.size(), 18u + 150u);
}

TEST(ImageTga, RoundTripsAreIdentical)
{
    test::TempPath path("rt.tga");
    std::mt19937 random(3);
    Palette palette;
    std::uint32_t argb[256];
    // Alpha is fixed at 0xFF because the file's map has 3-byte entries, which cannot carry it;
    // random alpha would make the entry comparison below fail.
    for (auto& e : argb) e = 0xFF000000 | (random() & 0xFFFFFF);
    palette.set_argb(argb, 256);
    for (std::int32_t code : {pel_rgb888, pel_rgba8888, pel_p8}) {
        ImageRow image, back;
        if (code == pel_p8)
            image.create(7, 5, PelFmt(code, &palette));
        else
            image.create(7, 5, code);
        test::randomise(image, random);
        TgaEncoder()(path.path.c_str(), image, nullptr);
        TgaDecoder().load(path.path.c_str(), back);
        EXPECT_EQ(back.fmt.palettised() ? pel_p8 : back.fmt.code, code);
        EXPECT_EQ(pels(back), pels(image)) << code;
        if (code == pel_p8) {
            EXPECT_EQ(back.fmt.palette->entries, palette.entries);
        }
    }
}

TEST(ImageTga, BadFilesAreRefused)
{
    const std::string raw = tga(2, 2, 2, 24, std::string(12, '\x01'));
    // Pixel data cut short: the stream's failure under its mask, else the reader's own error.
    const std::string cut[] = {
        raw.substr(0, raw.size() - 1),
        raw.substr(0, 18),
        tga(1, 4, 4, 8, std::string(15, '\x01'), 0, std::string(6, '\0'), 2, 24),
        tga(10, 200, 1, 24, std::string("\xFF\x01\x02\x03", 4)),
        tga(10, 2, 1, 24, std::string("\x80\x01\x02\x03\x80\x01", 6)),
    };
    // The five files end one byte short, before the first pixel, at 15 of 16 indexes, after a run
    // giving 128 of 200 pixels, and inside a packet's colour.
    for (const std::string& file : cut) {
        EXPECT_EQ(load_error(file).rfind("i/o error", 0), 0u) << file.size() << ' ' << load_error(file);
        EXPECT_EQ(load_error(file, 0), "Invalid TGA file") << file.size();
    }
    // Only ten of the 18 header bytes are present, and with mask 0 the stream stays silent, so the
    // decoder must check its header read too.
    EXPECT_EQ(load_error(raw.substr(0, 10), 0), "Invalid TGA file");
    EXPECT_EQ(load_error(tga(2, 0, 2, 24, "")), "Invalid TGA file");
    EXPECT_EQ(load_error(tga(2, 2, 2, 7, std::string(12, '\0'))), "Invalid TGA file");
    // A run-length file too short to fill its picture.
    EXPECT_EQ(load_error(tga(10, 0xFFFF, 0xFFFF, 24, std::string("\xFF\x01\x02\x03", 4))), "Invalid TGA file");
}

}  // namespace
}  // namespace orvel::g

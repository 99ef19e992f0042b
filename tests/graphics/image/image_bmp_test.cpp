/*
 * Checks the BMP encoder and decoder byte by byte, against files assembled in memory, files
 * written to a temporary path and stored fixtures. For reading, bmp() joins headers, masks or
 * palette and rows into a string, which load_bytes() passes through a MemStream and a DibDecoder
 * into an ImageRow. load_error() wraps that path and turns an Exception into its text, so refusals
 * are compared as strings. For writing, DibEncoder writes a file whose bytes or reloaded pixels
 * are compared. The tests share no state, and where a test reuses its temporary path, each write
 * replaces the file before it.
 */
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "codec_test_support.h"
#include "foundation/core/exception.h"
#include "graphics/image/bmp_codec.h"
#include "graphics/image/scale.h"
#include "image_test_support.h"

namespace orvel::g {
namespace {

using test::le16;
using test::le32;
using test::MemStream;
using test::pel_at;
using test::pels;
using test::set_pel;

// A file: 14-byte header, information header of header_size bytes, `extra` (masks, palette),
// then the pixel rows; the offset field points at the rows.
std::string bmp(std::int32_t w, std::int32_t h, std::uint32_t bits, std::uint32_t compression, std::uint32_t colours,
                const std::string& extra, const std::string& rows, std::uint32_t header_size = 40)
{
    // At this point f holds just the headers, so f.size() + extra.size() is where the rows begin:
    // 14 + 40 + 0 = 54 without extras, 66 with three masks. Rows are appended as given, so the
    // caller must pad each to a multiple of four bytes. The fields written reach byte 50, so
    // header_size must be at least 36.
    std::string f(14 + header_size, '\0');
    f[0] = 'B', f[1] = 'M';
    test::put_le(f, 10, std::uint32_t(f.size() + extra.size()), 4);
    test::put_le(f, 14, header_size, 4);
    test::put_le(f, 18, std::uint32_t(w), 4);
    // The cast keeps the two's complement bits, so -3 is stored as 0xFFFFFFFD, which marks a
    // picture with its top row first.
    test::put_le(f, 22, std::uint32_t(h), 4);
    test::put_le(f, 26, 1, 2);
    test::put_le(f, 28, bits, 2);
    test::put_le(f, 30, compression, 4);
    test::put_le(f, 46, colours, 4);
    test::put_le(f, 2, std::uint32_t(f.size() + extra.size() + rows.size()), 4);
    return f + extra + rows;
}

// Four little-endian bytes for each value: 0x11223344 becomes 44 33 22 11. One 16-bit pixel passed
// here therefore comes out as a complete row, its two upper zero bytes serving as padding.
std::string words(std::initializer_list<std::uint32_t> values)
{
    std::string s;
    for (std::uint32_t v : values) s.append({char(v), char(v >> 8), char(v >> 16), char(v >> 24)});
    return s;
}

// The mask selects the stream states that throw. With the default a short read surfaces as the
// stream's own exception; with 0 the stream stays silent and the decoder has to notice the failure
// itself.
void load_bytes(const std::string& bytes, ImageRow& image, std::uint32_t mask = io::state_bad | io::state_fail)
{
    MemStream in(bytes, mask);
    DibDecoder decoder;
    decoder.load(in.stream, image);
}

// Gives "(none)" when the load succeeds, so an expected refusal that does not happen shows up as a
// readable mismatch. An exception of another type is not caught and fails the test.
std::string load_error(const std::string& bytes, std::uint32_t mask = io::state_bad | io::state_fail)
{
    try {
        ImageRow image;
        load_bytes(bytes, image, mask);
    } catch (const Exception& e) {
        return e.what();
    }
    return "(none)";
}

TEST(ImageBmp, WriterLayout)
{
    test::TempPath path("w.bmp");
    ImageRow image;
    image.create(3, 2, pel_rgb888);
    // Pixel i is 0x010203 * (i + 1), so each byte tells its place: pixel 3, the first of the lower
    // row, is 0x04080C and is stored blue first as 0C 08 04.
    for (std::uint32_t i = 0; i < 6; ++i) set_pel(image, std::int32_t(i % 3), std::int32_t(i / 3), 0x010203 * (i + 1));
    DibEncoder()(path.path.c_str(), image, nullptr);
    std::string f = test::file_bytes(path.path);
    // Three pixels of 3 bytes make 9, padded to 12, so two rows after 54 header bytes give 54 + 24
    // = 78.
    ASSERT_EQ(f.size(), 78u);
    EXPECT_EQ(le32(f, 10), 54u);
    EXPECT_EQ(le16(f, 28), 24u);
    // The padding is not zero: its three bytes repeat the first pixel of the same row, here 0C 08
    // 04.
    EXPECT_EQ(f.substr(54, 12), std::string("\x0C\x08\x04\x0F\x0A\x05\x12\x0C\x06\x0C\x08\x04", 12));  // bottom row, padded
    EXPECT_EQ(f.substr(66, 12), std::string("\x03\x02\x01\x06\x04\x02\x09\x06\x03\x03\x02\x01", 12));

    ImageRow wide;
    wide.create(2, 2, pel_rgb565);
    DibEncoder()(path.path.c_str(), wide, nullptr);
    f = test::file_bytes(path.path);
    // Compression 3 means that colour masks follow the header. Three masks of 4 bytes move the
    // pixels from 54 to 66.
    EXPECT_EQ(le32(f, 30), 3u);
    EXPECT_EQ(le32(f, 54), 0xF800u);
    EXPECT_EQ(le32(f, 58), 0x07E0u);
    EXPECT_EQ(le32(f, 62), 0x001Fu);
    EXPECT_EQ(le32(f, 10), 66u);

    ImageRow four;
    four.create(2, 2, pel_rgba4444);
    DibEncoder()(path.path.c_str(), four, nullptr);
    f = test::file_bytes(path.path);
    // Packing the four fields into strings compares them in one check: compression, then the red,
    // green and blue masks. The alpha bits 0xF000 get no mask here.
    EXPECT_EQ(words({le32(f, 30), le32(f, 54), le32(f, 58), le32(f, 62)}), words({3, 0x0F00, 0x00F0, 0x000F}));

    ImageRow indexed;
    // No palette is given, so the file must carry a full default one: 256 entries of 4 bytes put
    // the pixels at 54 + 1024 = 1078. Entry 200 (0xC8) is expected as the grey 0xC8C8C8 with a
    // zero fourth byte.
    indexed.create(2, 2, pel_p8);
    DibEncoder()(path.path.c_str(), indexed, nullptr);
    f = test::file_bytes(path.path);
    EXPECT_EQ(le32(f, 46), 256u);
    EXPECT_EQ(le32(f, 10), 1078u);
    EXPECT_EQ(le32(f, 54 + 4 * 200), 0x00C8C8C8u);

    // A rectangle gives a file of its size.
    ImageRow big;
    big.create(20, 12, pel_rgb888);
    // Right and bottom are exclusive: 13 - 3 = 10 columns and 9 - 4 = 5 rows.
    DibEncoder()(path.path.c_str(), Rect(3, 4, 13, 9), big, nullptr);
    f = test::file_bytes(path.path);
    EXPECT_EQ(le32(f, 18), 10u);
    EXPECT_EQ(le32(f, 22), 5u);

    try {
        DibEncoder()("/nonexistent-folder/x.bmp", image, nullptr);
        // Reached only if the encoder did not throw; without it a silent failure to create the
        // file would pass.
        ADD_FAILURE();
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "Can't create BMP file");
    }
}

TEST(ImageBmp, ReaderFormats)
{
    ImageRow image;
    // 8 bits, colours used 0: a 256-entry palette, fourth bytes made 255.
    std::string palette;
    // The mask matters for i = 255 alone, where the product is 0x010100FD and would spill into the
    // fourth byte, which has to be 0 in the file for the check below.
    for (std::uint32_t i = 0; i < 256; ++i) palette += words({i * 0x010203u & 0xFFFFFF});
    load_bytes(bmp(1, 1, 8, 0, 0, palette, std::string("\x05\0\0\0", 4)), image);
    ASSERT_TRUE(image.fmt.palettised());
    EXPECT_EQ(image.fmt.palette->count, 256u);
    EXPECT_EQ(image.fmt.palette->convert_entry(5, pel_rgba8888), 0xFF050A0Fu);
    EXPECT_EQ(pel_at(image, 0, 0), 5u);

    const std::string px16("\x34\x12\0\0", 4);
    load_bytes(bmp(1, 1, 16, 0, 0, "", px16), image);
    EXPECT_EQ(image.fmt.code, pel_rgbx5551);
    load_bytes(bmp(1, 1, 16, 3, 0, words({0xF800, 0x07E0, 0x001F}), px16), image);
    EXPECT_EQ(image.fmt.code, pel_rgb565);
    EXPECT_EQ(pel_at(image, 0, 0), 0x1234u);
    load_bytes(bmp(1, 1, 16, 3, 0, words({1, 2, 3}), px16), image);   // unknown masks: by bits
    EXPECT_EQ(image.fmt.code, pel_rgbx5551);
    load_bytes(bmp(1, 1, 32, 0, 0, "", words({0x11223344})), image);
    EXPECT_EQ(image.fmt.code, pel_rgbx8888);
    EXPECT_EQ(pel_at(image, 0, 0), 0x11223344u);
    // A recognised mask set decides the format whatever the bits per pixel say.
    load_bytes(bmp(1, 1, 32, 3, 0, words({0xF800, 0x07E0, 0x001F, 0}), words({0x11223344})), image);
    EXPECT_EQ(image.fmt.code, pel_rgb565);
    // The pixel is now two bytes wide, so only the first two of 44 33 22 11 are taken, giving
    // 0x3344.
    EXPECT_EQ(pel_at(image, 0, 0), 0x3344u);
    // The reverse case: the header says 16 bits but the masks ask for four-byte pixels. It can be
    // read because a 1-pixel row is padded to four bytes anyway.
    load_bytes(bmp(1, 1, 16, 3, 0, words({0xFF0000, 0xFF00, 0xFF, 0}), words({0x00223344})), image);
    EXPECT_EQ(image.fmt.code, pel_rgbx8888);
    EXPECT_EQ(pel_at(image, 0, 0), 0x223344u);
    // Rows of 16-bit pixels read as 32-bit ones run past the pixel data: refused, not read beyond.
    EXPECT_EQ(load_error(bmp(3, 2, 16, 3, 0, words({0xFF0000, 0xFF00, 0xFF, 0}), std::string(16, '\1')), 0),
              "Invalid BMP file");

    const std::string unsupported = "Unsupported BMP Image Type";
    // A 24-bit file that declares palette colours is refused, as are depths 1 and 4 and run-length
    // compression. These are well-formed files of a kind not read, hence a different message from
    // the one for a wrong signature.
    EXPECT_EQ(load_error(bmp(1, 1, 24, 0, 3, words({0, 0, 0}), words({0}))), unsupported);
    EXPECT_EQ(load_error(bmp(8, 1, 1, 0, 0, "", words({0}))), unsupported);
    EXPECT_EQ(load_error(bmp(8, 1, 4, 0, 0, "", words({0}))), unsupported);
    EXPECT_EQ(load_error(test::file_bytes(ORVEL_TEST_DATA "/image/im_rle8.bmp")), unsupported);
    std::string bn = bmp(1, 1, 24, 0, 0, "", words({0}));
    bn[1] = 'N';
    EXPECT_EQ(load_error(bn), "Invalid BMP file");
}

TEST(ImageBmp, FourMasksAfterAFortyByteHeader)
{
    // The masks follow the 40-byte header, alpha mask included; the pixels come after all four.
    struct Case {
        std::uint32_t bits;
        std::uint32_t r, g, b, a;
        std::int32_t  code;
    };
    // The alpha mask chooses between the formats with and without alpha, except in the last row:
    // for the 565 masks even an alpha mask of 0xFFFF changes nothing.
    const Case cases[] = {
        {32, 0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000, pel_rgba8888},
        {32, 0x00FF0000, 0x0000FF00, 0x000000FF, 0, pel_rgbx8888},
        {16, 0x7C00, 0x03E0, 0x001F, 0x8000, pel_rgba5551},
        {16, 0x7C00, 0x03E0, 0x001F, 0, pel_rgbx5551},
        {16, 0x0F00, 0x00F0, 0x000F, 0xF000, pel_rgba4444},
        {16, 0x0F00, 0x00F0, 0x000F, 0, pel_rgbx4444},
        {16, 0xF800, 0x07E0, 0x001F, 0xFFFF, pel_rgb565},
    };
    for (const Case& c : cases) {
        // The top bit is set in both values, so the pixel check also proves that bits outside the
        // colour masks arrive unchanged, even in formats without alpha.
        const std::uint32_t value = c.bits == 32 ? 0x80A1B2C3 : 0xB2C3;
        const std::string row = words({value});
        // 70 is 14 + 40 + 4 * 4. A reader that skipped only three masks would, with offset 0,
        // start at 66 and return the alpha mask as the pixel.
        for (std::uint32_t offset : {70u, 0u}) {   // 0: not usable, the reading order decides
            std::string file = bmp(1, 1, c.bits, 3, 0, words({c.r, c.g, c.b, c.a}), row);
            test::put_le(file, 10, offset, 4);
            ImageRow image;
            load_bytes(file, image);
            EXPECT_EQ(image.fmt.code, c.code) << c.r << ' ' << c.a << ' ' << offset;
            EXPECT_EQ(pel_at(image, 0, 0), c.bits == 32 ? value : value & 0xFFFF) << c.r << ' ' << offset;
        }
    }
}

TEST(ImageBmp, UnusablePixelOffsetsFallBackToTheReadingOrder)
{
    // An offset that points into the headers, masks or palette, or past the end of the file: the
    // rows follow what precedes them.
    std::string palette;
    for (std::uint32_t i = 0; i < 4; ++i) palette += words({0x000F0F0F * i});
    struct Case {
        std::string   file;
        std::int32_t  code;
        std::vector<std::uint32_t> pixels;
    };
    const Case cases[] = {
        {bmp(2, 1, 24, 0, 0, "", std::string("\x01\x02\x03\x04\x05\x06\0\0", 8)), pel_rgb888, {0x030201, 0x060504}},
        {bmp(3, 1, 8, 0, 4, palette, std::string("\x03\x01\x02\0", 4)), pel_p8, {3, 1, 2}},
        {bmp(1, 1, 16, 3, 0, words({0xF800, 0x07E0, 0x001F, 0}), std::string("\x34\x12\0\0", 4)), pel_rgb565, {0x1234}},
    };
    for (const Case& c : cases) {
        // 53 is the last header byte. 54 is the true start for the 24-bit file but falls on the
        // palette or masks of the other two, whose rows start at 70. The last two values are the
        // largest signed number and one that would be -1 if taken as signed.
        for (std::uint32_t offset : {0u, 14u, 53u, 54u, 0x7FFFFFFFu, 0xFFFFFFFFu}) {
            std::string file = c.file;
            test::put_le(file, 10, offset, 4);
            ImageRow image;
            load_bytes(file, image);
            EXPECT_EQ(image.fmt.code, c.code) << offset;
            EXPECT_EQ(pels(image), c.pixels) << c.code << ' ' << offset;
        }
    }
}

TEST(ImageBmp, EveryFormatReadsBackUnchanged)
{
    test::TempPath path("rt.bmp");
    std::mt19937 random(7);
    // Walks the format codes as consecutive integers, so a code placed between these two is tested
    // automatically and must be one the encoder can write.
    for (std::int32_t code = pel_rgb888; code <= pel_p8; ++code) {
        ImageRow image, back;
        // The odd width forces row padding in the narrow formats: 7, 14 and 21 bytes grow to 8, 16
        // and 24.
        image.create(7, 5, code);
        test::randomise(image, random);
        DibEncoder()(path.path.c_str(), image, nullptr);
        DibDecoder().load(path.path.c_str(), back);
        // Formats with alpha come back as their counterparts without it, yet the pixel comparison
        // below still covers the alpha bits: the label is lost, not the data.
        const std::int32_t want = code == pel_rgba8888 ? pel_rgbx8888 : code == pel_rgba5551 ? pel_rgbx5551
                                  : code == pel_rgba4444 ? pel_rgbx4444 : code;
        EXPECT_EQ(back.fmt.palettised() ? pel_p8 : back.fmt.code, want) << code;
        EXPECT_EQ(pels(back), pels(image)) << code;
    }
}

// The picture the ImageMagick fixtures were made from.
std::vector<std::uint32_t> fixture_picture()
{
    // Formatted extraction works only for the text form of PPM, where each sample is a decimal
    // number. The packed result has the layout of pel_rgb888 values.
    std::ifstream in(ORVEL_TEST_DATA "/image/picture.ppm");
    std::string magic;
    int w, h, max;
    in >> magic >> w >> h >> max;
    std::vector<std::uint32_t> rgb;
    for (int i = 0; i < w * h; ++i) {
        std::uint32_t r, g, b;
        in >> r >> g >> b;
        rgb.push_back(r << 16 | g << 8 | b);
    }
    return rgb;
}

TEST(ImageBmp, ImageMagickFilesReadToItsPixels)
{
    const std::vector<std::uint32_t> want = fixture_picture();
    ImageRow v3, v5;
    DibDecoder().load(ORVEL_TEST_DATA "/image/im_rgb24_v3.bmp", v3);
    EXPECT_EQ(v3.fmt.code, pel_rgb888);
    EXPECT_EQ(pels(v3), want);
    DibDecoder().load(ORVEL_TEST_DATA "/image/im_rgba32_v5.bmp", v5);
    EXPECT_EQ(v5.fmt.code, pel_rgba8888);
    std::vector<std::uint32_t> colours;
    // Colours are compared without the top byte, which the PPM picture lacks; that byte only has
    // to be the same in every pixel.
    for (std::uint32_t v : pels(v5)) {
        colours.push_back(v & 0xFFFFFF);
        EXPECT_EQ(v >> 24, pels(v5)[0] >> 24);
    }
    EXPECT_EQ(colours, want);
}

TEST(ImageBmp, TopDownFilesAndSourceRectangles)
{
    // 2 x 3, 24 bits, top row first; each row 8 bytes.
    std::string rows;
    // Pixels differ in their blue byte alone: row r holds r and r + 10, six bytes followed by two
    // of padding.
    for (std::uint32_t r = 0; r < 3; ++r) rows += std::string{char(r), 0, 0, char(r + 10), 0, 0, 0, 0};
    const std::string file = bmp(2, -3, 24, 0, 0, "", rows);
    MemStream in(file);
    DibDecoder decoder;
    // Uses the separate steps that load() otherwise combines: open, then info and reads, then
    // close. The stream has to outlive them all.
    decoder.open(in.stream);
    ImageDecoderI::Info info;
    decoder.info(info);
    // The header stores -3, but callers get the height as a positive count.
    EXPECT_EQ(info.height, 3);
    ImageRow all, part;
    all.create(2, 3, pel_rgb888);
    decoder.read(all, scale_kind_nearest);
    EXPECT_EQ(pels(all), (std::vector<std::uint32_t>{0, 10, 1, 11, 2, 12}));
    part.create(1, 2, pel_rgb888);
    // Column 1 of rows 1 and 2, the same 1 x 2 size as the destination, so nothing is scaled.
    // Reading it after the whole picture also shows that an open decoder can be read again.
    const Rect src(1, 1, 2, 3);
    decoder.read(&src, part, nullptr, scale_kind_nearest);
    EXPECT_EQ(pels(part), (std::vector<std::uint32_t>{11, 12}));
    decoder.close();
}

TEST(ImageBmp, BadHeadersAndTruncationAreRefused)
{
    const std::string good = bmp(2, 2, 24, 0, 0, "", std::string(16, '\x01'));
    // rfind with position 0 can match only at the start, which makes this a prefix test; the rest
    // of the stream's message is left open.
    EXPECT_EQ(load_error(good.substr(0, 30)).rfind("i/o error", 0), 0u);   // the stream's failure
    EXPECT_EQ(load_error(good.substr(0, 30), 0), "Invalid BMP file");
    // Rows cut short: the stream's failure under its mask, else the reader's own error.
    std::string palette(256 * 4, '\0');
    // The first cut removes two padding bytes and one pixel byte, the second all rows. The third
    // leaves one byte of the second row, the fourth drops the last byte of the final pixel.
    const std::string cut[] = {
        good.substr(0, good.size() - 3),
        good.substr(0, 54),
        bmp(4, 2, 8, 0, 0, palette, std::string(8, '\x01')).substr(0, 54 + 1024 + 5),
        bmp(2, 2, 16, 3, 0, words({0xF800, 0x07E0, 0x001F}), std::string(8, '\x01')).substr(0, 66 + 7),
    };
    for (const std::string& file : cut) {
        EXPECT_EQ(load_error(file).rfind("i/o error", 0), 0u) << file.size() << ' ' << load_error(file);
        EXPECT_EQ(load_error(file, 0), "Invalid BMP file") << file.size();
    }
    // Each value is tried as width and as height. -32768 is refused as a height too, although a
    // small negative one such as -3 is valid.
    for (std::int32_t side : {0, -32768, 32768, 0x7FFFFFFF}) {
        EXPECT_EQ(load_error(bmp(side, 2, 24, 0, 0, "", std::string(16, '\0'))), "Invalid BMP file") << side;
        EXPECT_EQ(load_error(bmp(2, side, 24, 0, 0, "", std::string(16, '\0'))), "Invalid BMP file") << side;
    }
    // All 257 entries are present in the file, so it is the count, above the 256 an 8-bit index
    // can reach, that is refused.
    EXPECT_EQ(load_error(bmp(1, 1, 8, 0, 257, std::string(257 * 4, '\0'), words({0}))), "Invalid BMP file");
    // A recognised mask set with bits per pixel other than 8, 16, 24 and 32: rows of 0 bits had
    // a 278-byte file give a 7 x 16389 picture, every row from the same bytes.
    const std::string zero_bits = test::from_hex(
        "424d16010000000000008a0000007c000000070000000540000001000000030000008c0000000000000000000000000000000000"
        "00000000ff0000ff0000ff000000000000ff42475273000000000000000000000000000000000000000000000008000000000000"
        "0000000000000000000000000000000000000400000000000000000000000000000007d42c807bd95180efde768063e39b80d7e8"
        "c0804bede582bff20a800797218056a44680b5a96b800cae908063b3a580bab8da8011bdff80076a1680416f3b807b746080b579"
        "8580ef7eaa802983cf806388f48007350b80243a3080413f55805e447a807b499f80984ec480b553e9800700008007052580070a"
        "4a80070f6f80071494800719b980071ede80");
    EXPECT_EQ(load_error(zero_bits), "Invalid BMP file");
    // The rows hold 64 * 64 * 4 bytes, enough for four-byte pixels, so at the depths below 32 a
    // shortage of data cannot explain the refusal. With masks, depths 1 and 4 are reported as
    // invalid; without compression they are unsupported.
    for (std::uint32_t bits : {0u, 1u, 4u, 12u, 64u})
        EXPECT_EQ(load_error(bmp(64, 64, bits, 3, 0, words({0xFF0000, 0xFF00, 0xFF, 0}), std::string(64 * 64 * 4, '\1'))),
                  "Invalid BMP file")
            << bits;
    std::string short_header = good;
    // Only the size field changes, to 12; the bytes after it still form a 40-byte header, so the
    // refusal rests on that field.
    test::put_le(short_header, 14, 12, 4);
    EXPECT_EQ(load_error(short_header), "Invalid BMP file");
    std::string rle = good;
    test::put_le(rle, 30, 1, 4);
    EXPECT_EQ(load_error(rle), "Unsupported BMP Image Type");
}

}  // namespace
}  // namespace orvel::g

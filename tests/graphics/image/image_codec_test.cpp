#include <gtest/gtest.h>

#include <malloc.h>

#include <cstring>
#include <functional>
#include <memory>
#include <random>

#include "codec_test_support.h"
#include "foundation/core/exception.h"
#include "foundation/io/arc_stream.h"
#include "graphics/image/bmp_codec.h"
#include "graphics/image/jpeg_codec.h"
#include "graphics/image/scale.h"
#include "graphics/image/tga_codec.h"
#include "image_test_support.h"

namespace orvel::g {
namespace {

using test::MemStream;
using test::pel_at;
using test::pels;

// A 4 x 2 P8 TGA picture with a four-entry colour map.
std::string indexed_tga()
{
    std::string f(18, '\0');
    f[1] = 1, f[2] = 1;
    test::put_le(f, 5, 4, 2);
    f[7] = 24;
    test::put_le(f, 12, 4, 2);
    test::put_le(f, 14, 2, 2);
    f[16] = 8;
    f += std::string("\0\0\0" "\xFF\xFF\xFF" "\0\0\xFF" "\0\xFF\0", 12);   // black, white, red, green
    f += std::string("\0\1\2\3" "\3\2\1\0", 8);                             // bottom row first
    return f;
}

TEST(ImageCodec, ReadsKeepConvertOrScale)
{
    const std::string file = indexed_tga();
    MemStream in(file);
    TgaDecoder decoder;
    decoder.open(in.stream);

    // The picture's size and code: indices copied, the image's own palette kept.
    Palette own;
    const std::uint32_t grey[] = {0xFF101010, 0xFF202020, 0xFF303030, 0xFF404040};
    own.set_argb(grey, 4);
    ImageRow same;
    same.create(4, 2, PelFmt(pel_p8, &own));
    decoder.read(same, scale_kind_average);
    EXPECT_EQ(pels(same), (std::vector<std::uint32_t>{3, 2, 1, 0, 0, 1, 2, 3}));
    EXPECT_EQ(same.fmt.palette->convert_entry(1, pel_rgba8888), 0xFF202020u);

    // Another format: converted through the picture's palette.
    ImageRow rgb;
    rgb.create(4, 2, pel_rgb565);
    decoder.read(rgb, scale_kind_average);
    EXPECT_EQ(pels(rgb), (std::vector<std::uint32_t>{0x07E0, 0xF800, 0xFFFF, 0, 0, 0xFFFF, 0xF800, 0x07E0}));

    // Another size: scaled with the kind (index pictures nearest).
    ImageRow half;
    half.create(2, 1, pel_rgb565);
    decoder.read(half, scale_kind_average);
    EXPECT_EQ(pels(half), (std::vector<std::uint32_t>{0xFFFF, 0x07E0}));   // row 1, columns 1 and 3
    decoder.close();
    EXPECT_FALSE(decoder.is_open);

    // An Rgb888 picture read into another size scales with the kind.
    ImageRow wide;
    wide.create(2, 1, pel_rgb888);
    test::set_pel(wide, 0, 0, 0);
    test::set_pel(wide, 1, 0, 0xFF);
    test::TempPath path("c.bmp");
    DibEncoder()(path.path.c_str(), wide, nullptr);
    ImageRow big;
    big.create(4, 1, pel_rgb888);
    DibDecoder bmp;
    io::IArcStream file_in;
    file_in.set_flags(file_in.flags() | io::flag_headerless);
    file_in.open(path.path.c_str());
    bmp.open(file_in);
    bmp.read(big, scale_kind_wrap_xy);
    EXPECT_EQ(pels(big), (std::vector<std::uint32_t>{0, 127, 255, 127}));
    bmp.close();
}

TEST(ImageCodec, LoadGivesThePicturesSizeFormatAndPalette)
{
    const std::string file = indexed_tga();
    MemStream in(file);
    ImageRow image;
    image.create(9, 9, pel_rgbx8888);
    TgaDecoder decoder;
    decoder.load(in.stream, image);
    EXPECT_FALSE(decoder.is_open);
    EXPECT_EQ(image.width, 4);
    EXPECT_EQ(image.height, 2);
    ASSERT_TRUE(image.fmt.palettised());
    EXPECT_EQ(image.fmt.palette->count, 4u);
    EXPECT_EQ(image.fmt.palette->convert_entry(2, pel_rgba8888), 0xFFFF0000u);
    EXPECT_EQ(pels(image), (std::vector<std::uint32_t>{3, 2, 1, 0, 0, 1, 2, 3}));
}

// Bits of the written pixels that the conversion leaves alone come out 0 whatever the heap held:
// the filler of Rgbx outputs, and every index of a palettised output that the copy from a
// direct-colour image does not write.
TEST(ImageCodec, WritersClearBitsTheConversionLeaves)
{
    test::TempPath path("filler");
    Palette palette;
    const std::uint32_t argb[] = {0xFF000000, 0xFFFFFFFF};
    palette.set_argb(argb, 2);
    using Write = std::function<void(const char*, Image&, const PelFmt*)>;
    struct Case {
        const char*  name;
        Write        write;
        PelFmt       out;
        std::size_t  first, size;   // the first pixel's offset in the file and pixel size
        std::uint32_t clear;        // bits that must be 0 in every pixel
    };
    const Write bmp = [](const char* p, Image& i, const PelFmt* o) { DibEncoder()(p, i, o); };
    const Write tga = [](const char* p, Image& i, const PelFmt* o) { TgaEncoder()(p, i, o); };
    const Case cases[] = {
        {"BMP Rgbx8888", bmp, PelFmt(pel_rgbx8888), 66, 4, 0xFF000000},
        {"BMP Rgbx5551", bmp, PelFmt(pel_rgbx5551), 54, 2, 0x8000},
        {"BMP Rgbx4444", bmp, PelFmt(pel_rgbx4444), 66, 2, 0xF000},
        {"BMP P8", bmp, PelFmt(pel_p8, &palette), 54 + 8, 1, 0xFF},
        {"TGA P8", tga, PelFmt(pel_p8, &palette), 18 + 6, 1, 0xFF},
    };
    constexpr std::int32_t side = 64;
    for (const Case& c : cases) {
        ImageRow image;
        image.create(side, side, pel_rgb888);
        image.fill(0x123456);
        // Blocks of the temporary's size, dirtied and freed, so that it is likely to reuse one.
        {
            std::vector<std::vector<std::uint8_t>> junk;
            for (int i = 0; i < 8; ++i) {
                junk.emplace_back(std::size_t(side * side) * c.size, 0xAB);
                asm volatile("" : : "r"(junk.back().data()) : "memory");
            }
        }
        c.write(path.path.c_str(), image, &c.out);
        const std::string f = test::file_bytes(path.path);
        ASSERT_EQ(f.size(), c.first + std::size_t(side * side) * c.size) << c.name;
        std::size_t dirty = 0;
        for (std::size_t at = c.first; at < f.size(); at += c.size) {
            std::uint32_t v = 0;
            std::memcpy(&v, f.data() + at, c.size);
            dirty += (v & c.clear) != 0;
        }
        EXPECT_EQ(dirty, 0u) << c.name;
    }
}

// A P8 image written with its palette: BMP stores each entry's ARGB word (blue, green, red,
// alpha), TGA its first three bytes; the pixels are the indices.
TEST(ImageCodec, WritersStoreThePaletteOfAnIndexImage)
{
    test::TempPath path("palette");
    Palette palette;
    const std::uint32_t argb[] = {0x80112233, 0xFF445566};
    palette.set_argb(argb, 2);
    ImageRow image;
    image.create(2, 1, PelFmt(pel_p8, &palette));
    image.pixels[0] = 1, image.pixels[1] = 0;

    DibEncoder()(path.path.c_str(), image, nullptr);
    std::string f = test::file_bytes(path.path);
    ASSERT_EQ(f.size(), 54u + 8u + 4u);
    EXPECT_EQ(test::le32(f, 10), 62u);
    EXPECT_EQ(test::le32(f, 46), 2u);
    EXPECT_EQ(f.substr(54), std::string("\x33\x22\x11\x80\x66\x55\x44\xFF" "\x01\x00\x01\x00", 12));

    TgaEncoder()(path.path.c_str(), image, nullptr);
    f = test::file_bytes(path.path);
    ASSERT_EQ(f.size(), 18u + 6u + 2u);
    EXPECT_EQ(f.substr(0, 8), std::string("\0\1\1\0\0\2\0\x18", 8));
    EXPECT_EQ(f[16], 8);
    EXPECT_EQ(f.substr(18), std::string("\x33\x22\x11\x66\x55\x44" "\x01\x00", 8));
}

std::size_t heap_in_use()
{
    return mallinfo2().uordblks;
}

TEST(ImageCodec, FailingLoadsLeaveTheHeap)
{
    const std::string jpeg = test::file_bytes(ORVEL_TEST_DATA "/image/j420.jpg");
    const std::string tga = indexed_tga();
    const std::string bmp = test::file_bytes(ORVEL_TEST_DATA "/image/im_rgb24_v3.bmp");
    struct Reader {
        std::function<std::unique_ptr<ImageDecoderI>()> make;
        std::string bad;
    };
    const Reader readers[] = {
        {[] { return std::make_unique<DibDecoder>(); }, bmp.substr(0, bmp.size() - 20)},
        {[] { return std::make_unique<TgaDecoder>(); }, tga.substr(0, tga.size() - 3)},
        {[] { return std::make_unique<JpgDecoder>(); }, jpeg.substr(0, jpeg.size() / 2)},
    };
    for (const Reader& reader : readers) {
        auto fail_once = [&](std::uint32_t mask) {
            MemStream in(reader.bad, mask);
            ImageRow image;
            EXPECT_THROW(reader.make()->load(in.stream, image), Exception);
        };
        fail_once(0);
        const std::size_t before = heap_in_use();
        for (int i = 0; i < 1000; ++i) fail_once(i % 2 ? 0 : io::state_bad | io::state_fail);
        const std::size_t after = heap_in_use();
        EXPECT_LE(after, before + 64 * 1024) << reader.bad.size();
    }
}

}  // namespace
}  // namespace orvel::g

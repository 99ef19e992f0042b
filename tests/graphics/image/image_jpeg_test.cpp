/*
 * Compares the JPEG decoder with reference PPM files and checks the texts of its errors. Decoded
 * rows are flattened without padding and set against the PPM of the same name, with red and blue
 * exchanged. Broken input comes from a memory stream, whose mask decides whether the stream's own
 * error or the decoder's message is seen.
 */
#include <gtest/gtest.h>

#include <string>

#include "codec_test_support.h"
#include "foundation/core/exception.h"
#include "graphics/image/jpeg_codec.h"
#include "graphics/image/scale.h"
#include "image_test_support.h"

namespace orvel::g {
namespace {

using test::MemStream;

const std::string data_dir = ORVEL_TEST_DATA "/image/";

// An image's rows as bytes.
std::string bytes_of(const ImageRow& image)
{
    std::string s;
    // Takes three bytes a pixel, so the image must be Rgb888; stepping by row_pitch keeps any
    // padding after a row out of the string.
    for (std::int32_t y = 0; y < image.height; ++y)
        s.append(reinterpret_cast<const char*>(image.pixels) + std::ptrdiff_t(y) * image.row_pitch,
                 std::size_t(image.width) * 3);
    return s;
}

// djpeg's RGB output with red and blue exchanged: the blue-first order of Rgb888.
std::string reference_bgr(const std::string& name)
{
    std::string ppm = test::file_bytes(data_dir + name + ".ppm");
    // The pixels are the last 64 * 64 * 3 = 12288 bytes, which skips the header without parsing it
    // but ties the helper to 64 x 64 pictures.
    std::string rgb = ppm.substr(ppm.size() - 64 * 64 * 3);
    for (std::size_t i = 0; i < rgb.size(); i += 3) std::swap(rgb[i], rgb[i + 2]);
    return rgb;
}

// Gives the text of the Exception a load raises, or "(none)" when it succeeds; exceptions of other
// types pass through to the test.
std::string load_error(const std::string& bytes, std::uint32_t mask)
{
    try {
        MemStream in(bytes, mask);
        ImageRow image;
        JpgDecoder().load(in.stream, image);
    } catch (const Exception& e) {
        return e.what();
    }
    return "(none)";
}

TEST(ImageJpeg, DecodesAsLibjpegDoes)
{
    for (const char* name : {"j420", "j422", "j444", "jgrey", "jprog"}) {
        ImageRow image;
        JpgDecoder().load((data_dir + name + ".jpg").c_str(), image);
        EXPECT_EQ(image.fmt.code, pel_rgb888);
        ASSERT_EQ(image.width, 64);
        EXPECT_EQ(bytes_of(image), reference_bgr(name)) << name;
    }
    // The exchange is checked on a pixel: red is the third byte.
    std::string rgb = test::file_bytes(data_dir + "j444.ppm");
    ImageRow image;
    JpgDecoder().load((data_dir + "j444.jpg").c_str(), image);
    EXPECT_EQ(std::uint8_t(rgb[rgb.size() - 64 * 64 * 3]), image.pixels[2]);
}

TEST(ImageJpeg, RectanglesAndRepeatedReads)
{
    const std::string whole = reference_bgr("j420");
    const std::string file = test::file_bytes(data_dir + "j420.jpg");
    MemStream in(file);
    JpgDecoder decoder;
    decoder.open(in.stream);
    ImageRow part;
    part.create(20, 20, pel_rgb888);
    // Right and bottom are exclusive: 20 x 20 pixels, the size of part, so nothing is scaled.
    const Rect src(10, 20, 30, 40);
    decoder.read(&src, part, nullptr, scale_kind_nearest);
    std::string want;
    // A reference row is 64 * 3 = 192 bytes; column 10 begins at byte 30 and 20 pixels take 60.
    for (int r = 20; r < 40; ++r) want += whole.substr(std::size_t(r) * 192 + 30, 60);
    EXPECT_EQ(bytes_of(part), want);
    ImageRow again;
    again.create(64, 64, pel_rgb888);
    decoder.read(again, scale_kind_nearest);   // starts over from the stream's start
    EXPECT_EQ(bytes_of(again), whole);
    decoder.close();
}

TEST(ImageJpeg, ErrorsAndTruncation)
{
    const std::uint32_t masked = io::state_bad | io::state_fail;
    EXPECT_EQ(load_error("BM\x10\x20 and more", masked), "Not a JPEG file: starts with 0x42 0x4d");
    EXPECT_EQ(load_error(test::file_bytes(data_dir + "jcmyk.jpg"), masked), "Unsupported color conversion request");
    EXPECT_EQ(load_error("", 0), "Empty input file");
    // rfind from position 0 can match only at the start, so just the prefix is tested.
    EXPECT_EQ(load_error("", masked).rfind("i/o error ('", 0), 0u);
    const std::string file = test::file_bytes(data_dir + "j444.jpg");
    const std::string half = file.substr(0, file.size() / 2);
    EXPECT_EQ(load_error(half, 0), "Premature end of JPEG file");
    EXPECT_EQ(load_error(half, masked).rfind("i/o error", 0), 0u);
}

}  // namespace
}  // namespace orvel::g

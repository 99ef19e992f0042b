/*
 * Writes small random images as BMP and TGA files, then reads each file both with ImageMagick, run
 * as a separate program, and with the decoders under test. Both readings become red-first bytes,
 * top row first, and must agree in the bits each channel has in the file. Without convert-im6.q16
 * on the path, magick_rgb returns an empty string and the size check fails.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>

#include "codec_test_support.h"
#include "graphics/image/bmp_codec.h"
#include "graphics/image/tga_codec.h"
#include "image_test_support.h"

namespace orvel::g {
namespace {

// ImageMagick's reading of a file as 8-bit RGB bytes, top row first ("" when it fails).
std::string magick_rgb(const std::filesystem::path& file)
{
    const std::string command = "convert-im6.q16 '" + file.string() + "' -auto-orient -depth 8 ppm:- 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return "";
    std::string out;
    char chunk[4096];
    for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0;) out.append(chunk, n);
    pclose(pipe);
    // P6, width, height, maximum, one blank: four fields.
    std::size_t at = 0;
    // Stepping over exactly four fields keeps the search out of the pixels, whose bytes may equal
    // a blank or newline. A 7 x 5 picture skips "P6\n7 5\n255\n", 11 bytes.
    for (int field = 0; field < 4 && at < out.size(); ++field) {
        at = out.find_first_of(" \n", at);
        if (at == std::string::npos) return "";
        ++at;
    }
    return out.substr(at);
}

// Our reading of the file as Rgb888 bytes (red first), top row first.
template <class Decoder>
std::string our_rgb(const std::filesystem::path& file)
{
    ImageRow picture, rgb;
    Decoder().load(file.c_str(), picture);
    rgb.create(picture.width, picture.height, pel_rgb888);
    // Converts whatever format the decoder chose, so index and 16-bit pictures are compared as
    // colours too.
    rgb.assign(0, 0, picture);
    std::string s;
    for (std::int32_t y = 0; y < rgb.height; ++y)
        for (std::int32_t x = 0; x < rgb.width; ++x) {
            const std::uint8_t* p = rgb.pixels + y * rgb.row_pitch + x * 3;
            s += {char(p[2]), char(p[1]), char(p[0])};
        }
    return s;
}

// Both readings agree once shifted to each channel's width in the file.
void expect_same(const std::string& magick, const std::string& ours, int r, int g, int b, const std::string& what)
{
    ASSERT_EQ(magick.size(), ours.size()) << what;
    const int widths[3] = {r, g, b};
    for (std::size_t i = 0; i < ours.size(); ++i) {
        // Readers may fill the bits below a channel's width differently, so these are shifted out:
        // a 5-bit channel loses 3.
        const int shift = 8 - widths[i % 3];
        ASSERT_EQ(std::uint8_t(magick[i]) >> shift, std::uint8_t(ours[i]) >> shift) << what << " byte " << i;
    }
}

TEST(ImageTga, ImageMagickReadsTheWritersFiles)
{
    std::mt19937 random(11);
    test::TempPath bmp("im.bmp"), tga("im.tga");
    // The loop and the range tests below depend on the numeric order of the codes.
    for (std::int32_t code = pel_rgb888; code <= pel_p8; ++code) {
        ImageRow image;
        image.create(7, 5, code);
        test::randomise(image, random);
        DibEncoder()(bmp.path.c_str(), image, nullptr);
        const int b5 = code >= pel_rgbx5551 && code <= pel_rgba5551 ? 5 : 8;
        const int b4 = code >= pel_rgbx4444 && code <= pel_rgba4444 ? 4 : b5;
        if (code == pel_rgb565)
            expect_same(magick_rgb(bmp.path), our_rgb<DibDecoder>(bmp.path), 5, 6, 5, "BMP 4");
        else
            expect_same(magick_rgb(bmp.path), our_rgb<DibDecoder>(bmp.path), b4, b4, b4, "BMP " + std::to_string(code));
        TgaEncoder()(tga.path.c_str(), image, nullptr);
        // Green is compared in 5 bits here even for Rgb565, while pel_rgba4444 lies past the range
        // and is compared in all 8.
        const int t = code >= pel_rgb565 && code <= pel_rgbx4444 ? 5 : 8;
        expect_same(magick_rgb(tga.path), our_rgb<TgaDecoder>(tga.path), t, t, t, "TGA " + std::to_string(code));
    }
}

}  // namespace
}  // namespace orvel::g

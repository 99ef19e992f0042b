// Mutated image files through every reader: load, and a read into a 13 x 7 Rgb565 image under
// kinds 0-4. Every refusal must be an orvel::Exception; anything else, or a sanitizer report,
// ends the run. Prints per format the loads, refusals and the largest picture block.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "codec_test_support.h"
#include "foundation/core/exception.h"
#include "graphics/image/bmp_codec.h"
#include "graphics/image/jpeg_codec.h"
#include "graphics/image/tga_codec.h"

using namespace orvel;
using namespace orvel::g;

namespace {

// One file format under test with its running totals. The largest_file field holds the size of the
// file that gave largest_block, not the largest file seen. A format with bounded unset has its
// block sizes reported but not limited.
struct Format {
    const char*              name;
    std::vector<std::string> seeds;
    std::unique_ptr<ImageDecoderI> (*make)();
    long                     loads = 0, refusals = 0;
    std::size_t              largest_block = 0, largest_file = 0;
    bool                     bounded;   // block <= 128 x file + 64 KiB required
};

// Makes a seed by encoding the image in the given pixel format to a temporary file and returning
// that file's bytes, so that mutations start from input the encoder really produces.
template <class Encoder>
std::string written(Image& image, std::int32_t code)
{
    test::TempPath path("fuzz_seed");
    PelFmt fmt(code);
    Encoder()(path.path.c_str(), image, &fmt);
    return test::file_bytes(path.path);
}

// Returns a damaged copy of seed, choosing one of four kinds with equal chance: flipped bits, a
// cut end, a splice with another seed, or an extreme number written near the start. The result may
// be empty.
std::string mutate(const std::string& seed, const std::vector<std::string>& others, std::mt19937& random)
{
    std::string f = seed;
    // Gives 0 for n = 0 instead of dividing by zero. Callers pass size + 1 where the end itself is
    // a valid position.
    auto pick = [&](std::size_t n) { return n ? std::size_t(random() % n) : 0; };
    switch (random() % 4) {
    case 0:
        for (int i = 0, n = 1 + int(random() % 8); i < n && !f.empty(); ++i) f[pick(f.size())] ^= char(1 << (random() % 8));
        break;
    case 1: f.resize(pick(f.size() + 1)); break;
    case 2: {
        const std::string& other = others[pick(others.size())];
        // Since from is at most other.size(), substr cannot throw, and either part of the splice
        // may be empty.
        const std::size_t at = pick(f.size() + 1), from = pick(other.size() + 1);
        f = f.substr(0, at) + other.substr(from, pick(other.size() - from + 1));
        break;
    }
    default: {
        static const std::uint32_t values[] = {0, 1, 0x7FFF, 0xFFFF, 0x7FFFFFFF, 0xFFFFFFFF};
        // Aims at the first 64 bytes, where header fields such as sizes and offsets usually sit.
        const std::size_t at = pick(f.size() < 64 ? f.size() : 64);
        const int width = random() % 2 ? 4 : 2;
        const std::uint32_t v = values[pick(6)];
        // Stored low byte first and stopped at the end of the file. With a width of 2, 0x7FFFFFFF
        // leaves FF FF.
        for (int i = 0; i < width && at + std::size_t(i) < f.size(); ++i) f[at + std::size_t(i)] = char(v >> 8 * i);
    }
    }
    return f;
}

}  // namespace

// Takes the number of cases and the random seed as optional arguments. It returns 1 at the first
// broken rule, after printing the case number, and 0 with the totals when all cases pass.
int main(int argc, char** argv)
{
    const long count = argc > 1 ? std::atol(argv[1]) : 100000;
    std::mt19937 random(argc > 2 ? unsigned(std::atol(argv[2])) : 55u);
    set_report_dialogs(false);

    ImageRow sample;
    sample.create(9, 6, pel_rgba8888);
    // Writes 9 x 6 x 4 = 216 bytes in one run, which relies on rows of 36 bytes without padding.
    for (std::size_t i = 0; i < 9 * 6 * 4; ++i) sample.pixels[i] = std::uint8_t(random());
    const std::string data = ORVEL_TEST_DATA "/image/";
    // The handmade TGA seed gives explicit lengths because its bytes include zeros, at which a
    // plain string literal would end.
    Format formats[] = {
        {"BMP", {test::file_bytes(data + "im_rgb24_v3.bmp"), test::file_bytes(data + "im_rgba32_v5.bmp"),
                 written<DibEncoder>(sample, pel_p8), written<DibEncoder>(sample, pel_rgb565),
                 written<DibEncoder>(sample, pel_rgbx8888), written<DibEncoder>(sample, pel_rgba4444)},
         [] { return std::unique_ptr<ImageDecoderI>(new DibDecoder); }, 0, 0, 0, 0, true},
        {"TGA", {written<TgaEncoder>(sample, pel_rgba8888), written<TgaEncoder>(sample, pel_p8),
                 written<TgaEncoder>(sample, pel_rgb565), written<TgaEncoder>(sample, pel_rgb888), std::string("\0\0\x0A\0\0\0\0\0\0\0\0\0\x09\0\x06\0\x18\0", 18) +
                 std::string("\xFF\1\2\3\xAC\4\5\6\x80\7\x08\x09", 12)},
         [] { return std::unique_ptr<ImageDecoderI>(new TgaDecoder); }, 0, 0, 0, 0, true},
        {"JPEG", {test::file_bytes(data + "j420.jpg"), test::file_bytes(data + "jprog.jpg"), test::file_bytes(data + "jgrey.jpg")},
         [] { return std::unique_ptr<ImageDecoderI>(new JpgDecoder); }, 0, 0, 0, 0, false},
    };
    // Splices draw from the seeds of all formats, so a BMP can end in JPEG data.
    std::vector<std::string> all;
    for (const Format& f : formats) all.insert(all.end(), f.seeds.begin(), f.seeds.end());

    for (long i = 0; i < count; ++i) {
        // The 3 must equal the number of entries in formats. It shares no factor with the 5 used
        // for the read kind, so 15 consecutive cases cover all combinations of format and kind.
        Format& format = formats[i % 3];
        const std::string file = mutate(format.seeds[random() % format.seeds.size()], all, random);
        // Half of the cases hand the stream this mask and half 0; a damaged file has to be refused
        // with an orvel::Exception under both.
        const std::uint32_t mask = random() % 2 ? io::state_bad | io::state_fail : 0;
        ++format.loads;
        try {
            test::MemStream in(file, mask);
            ImageRow image;
            format.make()->load(in.stream, image);
            const std::size_t block = std::size_t(image.row_pitch) * std::size_t(image.height);
            if (block > format.largest_block) format.largest_block = block, format.largest_file = file.size();
            // Keeps a tiny file from claiming a huge picture: 1000 bytes allow at most 128000 +
            // 65536 = 193536 bytes.
            if (format.bounded && block > 128 * file.size() + 65536) {
                std::printf("%s case %ld: block %zu for a file of %zu bytes\n", format.name, i, block, file.size());
                return 1;
            }
            // A new stream over the same bytes, because the load above has already read from the
            // first one.
            test::MemStream again(file, mask);
            auto decoder = format.make();
            decoder->open(again.stream);
            ImageRow small;
            small.create(13, 7, pel_rgb565);
            decoder->read(small, std::int32_t(i % 5));
            // A second read of a rectangle (which may lie partly outside the picture) into a
            // rectangle of a clipped image of another format (which may lie partly outside it).
            auto coordinate = [&](std::int32_t size) { return std::int32_t(random() % std::uint32_t(size + 3)) - 1; };
            const Rect from(coordinate(image.width), coordinate(image.height), coordinate(image.width) + 1,
                            coordinate(image.height) + 1);
            const Rect to(coordinate(11), coordinate(9), coordinate(11) + 1, coordinate(9) + 1);
            ImageRow other;
            other.create(11, 9, 1 + std::int32_t(random() % 8));
            other.clip_on = 1, other.clip = Rect(1, 1, 10, 8);
            // A refusal of this read is acceptable and is not counted. Catching it here lets the
            // decoder be closed and the rewrite below still run.
            try {
                decoder->read(&from, other, &to, std::int32_t(random() % 5));
            } catch (const Exception&) {
            }
            decoder->close();
            // The picture written again in a random format, and read back.
            const std::int32_t out = 1 + std::int32_t(random() % 9);
            test::TempPath path("fuzz_out");
            // Code 9 needs a palette, so it reuses the loaded image's own format, and the step is
            // skipped when that image has none.
            const PelFmt out_fmt = out == pel_p8 ? image.fmt : PelFmt(out);
            if (out != pel_p8 || image.fmt.palettised()) {
                ImageRow back;
                const bool bmp = random() % 2;
                try {
                    if (bmp) {
                        DibEncoder()(path.path.c_str(), image, &out_fmt);
                        DibDecoder().load(path.path.c_str(), back);
                    } else {
                        TgaEncoder()(path.path.c_str(), image, &out_fmt);
                        TgaDecoder().load(path.path.c_str(), back);
                    }
                } catch (const Exception& e) {
                    std::printf("%s case %ld: %d x %d code %d written as %s code %d: %s\n", format.name, i, image.width,
                                image.height, image.fmt.code, bmp ? "BMP" : "TGA", out, e.what());
                    return 1;
                }
                // Only the size is compared, since conversion to a narrower format may change the
                // pixels.
                if (back.width != image.width || back.height != image.height) {
                    std::printf("%s case %ld: written %d x %d, read back %d x %d\n", format.name, i, image.width,
                                image.height, back.width, back.height);
                    return 1;
                }
            }
        } catch (const Exception&) {
            ++format.refusals;
        } catch (const std::exception& e) {
            std::printf("%s case %ld: not an orvel::Exception: %s\n", format.name, i, e.what());
            return 1;
        }
    }
    for (const Format& f : formats)
        std::printf("%-4s loads %ld refusals %ld largest block %zu bytes (file %zu bytes)\n", f.name, f.loads, f.refusals,
                    f.largest_block, f.largest_file);
    return 0;
}

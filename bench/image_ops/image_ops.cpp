// Image operation benchmark: megapixels per second of the library's operations on 1024 x 1024
// images against plain C loops doing the same arithmetic on the same buffers (the same channel
// tables and formulas, no dispatch), and their ratio, in one run. Each figure is the best of
// several rounds; each C result is checked against the library's.
// Run: build/run-i386 build/bench/image_ops [rounds [word]]   (word: only the rows naming it)
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <utility>
#include <vector>

#include "graphics/image/channel_tables.h"
#include "graphics/image/image_context.h"
#include "graphics/image/image_row.h"

using namespace orvel::g;

int run_scale_rows(int rounds, const char* only);   // scale_rows.cpp

namespace {

constexpr std::int32_t side = 1024;
// 1024 * 1024 / 1e6 is 1.048576, so dividing it by the seconds of one pass gives megapixels per
// second.
constexpr double megapixels = side * side / 1e6;

// The best times of two runs over several rounds, taken in turn so that a change of load
// affects both alike; prepare() runs before each, untimed.
std::pair<double, double> best_seconds_(int rounds, const std::function<void()>& prepare,
                                        const std::function<void()>& first, const std::function<void()>& second)
{
    // Larger than any real time, so the first round always replaces it; at least one round is
    // needed, which main ensures.
    double best[2] = {1e30, 1e30};
    for (int i = 0; i < rounds; ++i)
        for (int which = 0; which < 2; ++which) {
            // Keyed copies and blends read or keep old destination pixels, so each run must start
            // from the same ones.
            prepare();
            auto start = std::chrono::steady_clock::now();
            (which == 0 ? first : second)();
            double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            best[which] = std::min(best[which], seconds);
        }
    return {best[0], best[1]};
}

// A fixed seed gives the same pixels on every run. Whole rows are filled, including any padding
// the pitch adds, and up to three bytes at the end stay as they were.
void randomise_(ImageRow& image, std::uint32_t seed)
{
    std::mt19937 random(seed);
    std::size_t bytes = std::size_t(image.row_pitch) * std::size_t(image.height);
    for (std::size_t i = 0; i + 4 <= bytes; i += 4) {
        std::uint32_t v = random();
        std::memcpy(image.pixels + i, &v, 4);
    }
}

// One line of the report. library and c_loop must leave identical destination bytes, as main
// compares the whole buffer; shape runs once, before any timing.
struct Row {
    const char*           name;
    std::int32_t          dst_code, src_code;
    std::function<void(ImageRow& dst, ImageRow& src)> library;
    std::function<void(ImageRow& dst, ImageRow& src)> c_loop;
    std::function<void(ImageRow& src)> shape = [](ImageRow&) {};   // adjusts the random source
};

// Callers build the op in the argument, so making and releasing it is part of each timed library
// call.
void apply_(ImageRow& dst, ImageRow& src, BOp* op)
{
    OwnedOp<BOp> owned(op, FreeOp{&image_context()});
    dst.apply(0, 0, src, nullptr, *owned);
}

// D and S are whole pixel types, possibly arrays such as uint8_t[4], so d[x] steps one pixel. The
// pitch is in bytes and is therefore applied before the cast.
template <class D, class S, class F>
void c_rows_(ImageRow& dst, ImageRow& src, F f)
{
    for (std::int32_t y = 0; y < side; ++y) {
        D* d = reinterpret_cast<D*>(dst.pixels + y * dst.row_pitch);
        const S* s = reinterpret_cast<const S*>(src.pixels + y * src.row_pitch);
        for (std::int32_t x = 0; x < side; ++x) f(d[x], s[x]);
    }
}

const std::uint8_t* const t5_8 = channel_table<5, 8>.data();
const std::uint8_t* const t6_8 = channel_table<6, 8>.data();
const std::uint8_t* const t8_5 = channel_table<8, 5>.data();
const std::uint8_t* const t8_6 = channel_table<8, 6>.data();
// Red 31, green 0, blue 31 in 5-6-5 bits.
constexpr std::uint32_t key565 = 0xF81F;

}  // namespace

int main(int argc, char** argv)
{
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    const Row rows[] = {
        {"copy Rgbx8888 to Rgbx8888", pel_rgbx8888, pel_rgbx8888,
         [](ImageRow& d, ImageRow& s) { d.assign(0, 0, s); },
         [](ImageRow& d, ImageRow& s) { c_rows_<std::uint32_t, std::uint32_t>(d, s, [](std::uint32_t& o, std::uint32_t i) { o = i; }); }},
        {"copy Rgb565 to Rgba8888", pel_rgba8888, pel_rgb565,
         [](ImageRow& d, ImageRow& s) { d.assign(0, 0, s); },
         [](ImageRow& d, ImageRow& s) {
             c_rows_<std::uint32_t, std::uint16_t>(d, s, [](std::uint32_t& o, std::uint16_t p) {
                 // Each field is cut to its table's range: 0xF800 gives indices 31, 0 and 0. The
                 // source has no alpha, so the top byte is set to 255.
                 o = 0xFF000000u | std::uint32_t(t5_8[p >> 11]) << 16 | std::uint32_t(t6_8[p >> 5 & 63]) << 8 | t5_8[p & 31];
             });
         }},
        {"copy Rgba8888 to Rgb565", pel_rgb565, pel_rgba8888,
         [](ImageRow& d, ImageRow& s) { d.assign(0, 0, s); },
         [](ImageRow& d, ImageRow& s) {
             c_rows_<std::uint16_t, std::uint32_t>(d, s, [](std::uint16_t& o, std::uint32_t p) {
                 o = std::uint16_t(t8_5[p >> 16 & 255] << 11 | t8_6[p >> 8 & 255] << 5 | t8_5[p & 255]);
             });
         }},
        {"copy Rgb565 keyed", pel_rgb565, pel_rgb565,
         [](ImageRow& d, ImageRow& s) { d.assign(0, 0, s); },
         [](ImageRow& d, ImageRow& s) {
             // A pixel equal to the key leaves the destination as it was.
             c_rows_<std::uint16_t, std::uint16_t>(d, s, [](std::uint16_t& o, std::uint16_t p) { if (p != key565) o = p; });
         },
         [](ImageRow& s) {
             // Random data would hit the key about once in 65536 pixels; planting it at every
             // third makes both branches run often. i counts pixels, so the byte offset is 2 * i,
             // and the first two bytes of the 32-bit key are its low half on little-endian i386.
             for (std::int32_t i = 0; i < side * side; i += 3) std::memcpy(s.pixels + 2 * i, &key565, 2);
             s.set_color_key(key565);
         }},
        {"draw Rgba8888 over Rgbx8888", pel_rgbx8888, pel_rgba8888,
         [](ImageRow& d, ImageRow& s) { apply_(d, s, image_context().make_draw()); },
         [](ImageRow& d, ImageRow& s) {
             c_rows_<std::uint8_t[4], std::uint8_t[4]>(d, s, [](std::uint8_t (&o)[4], const std::uint8_t (&p)[4]) {
                 const std::uint32_t a = p[3];
                 if (a == 0) return;
                 // Not just a shortcut: the formula below would turn 255 over 0 into 255 * 255 >>
                 // 8 = 254. This path also copies the fourth byte, which the blend leaves alone.
                 if (a == 255) { std::memcpy(o, p, 4); return; }
                 // Each product is shifted before the sum, and the order matters for matching
                 // results: with both values 1 and a = 128 this gives 0, while adding first would
                 // give 1. For 100 over 200 at 128 it gives 100 + 50 = 150.
                 for (int c = 0; c < 3; ++c) o[c] = std::uint8_t(((o[c] * (256 - a)) >> 8) + ((p[c] * a) >> 8));
             });
         }},
        {"alpha-k 128 Rgbx8888 to Rgbx8888", pel_rgbx8888, pel_rgbx8888,
         [](ImageRow& d, ImageRow& s) { apply_(d, s, image_context().make_alpha_k(128)); },
         [](ImageRow& d, ImageRow& s) {
             const std::uint32_t k = 128;
             c_rows_<std::uint8_t[4], std::uint8_t[4]>(d, s, [k](std::uint8_t (&o)[4], const std::uint8_t (&p)[4]) {
                 // Only three bytes are blended; the destination keeps its fourth, which the
                 // comparison in main also covers.
                 for (int c = 0; c < 3; ++c) o[c] = std::uint8_t(((p[c] * k) >> 8) + ((o[c] * (256 - k)) >> 8));
             });
         }},
        {"alpha-k 128 Rgb565 to Rgb565", pel_rgb565, pel_rgb565,
         [](ImageRow& d, ImageRow& s) { apply_(d, s, image_context().make_alpha_k(128)); },
         [](ImageRow& d, ImageRow& s) {
             // Signed, because the differences below can be negative and an unsigned factor would
             // wrap them.
             const std::int32_t k = 128;
             c_rows_<std::uint16_t, std::uint16_t>(d, s, [k](std::uint16_t& o, std::uint16_t p) {
                 std::int32_t r = o >> 11, g = o >> 5 & 63, b = o & 31;
                 // The shift rounds down, so the two directions differ: from 31 towards 0 the step
                 // is -3968 >> 8 = -16, leaving 15, while from 0 towards 31 it is 15.
                 r += ((p >> 11) - r) * k >> 8;
                 g += ((p >> 5 & 63) - g) * k >> 8;
                 b += ((p & 31) - b) * k >> 8;
                 o = std::uint16_t(r << 11 | g << 5 | b);
             });
         }},
        {"fill Rgb565", pel_rgb565, pel_rgb565,
         [](ImageRow& d, ImageRow&) { d.fill(0x1234); },
         [](ImageRow& d, ImageRow&) {
             for (std::int32_t y = 0; y < side; ++y) {
                 std::uint16_t* o = reinterpret_cast<std::uint16_t*>(d.pixels + y * d.row_pitch);
                 for (std::int32_t x = 0; x < side; ++x) o[x] = 0x1234;
             }
         }},
    };

    std::printf("%-34s %12s %12s %7s\n", "operation (1024 x 1024)", "library Mp/s", "C loop Mp/s", "ratio");
    int mismatches = 0;
    for (const Row& row : rows) {
        // A case-sensitive substring match: "alpha-k" keeps two of these rows.
        if (argc > 2 && !std::strstr(row.name, argv[2])) continue;
        ImageRow src, dst, start;
        src.create(side, side, row.src_code);
        randomise_(src, 1);
        // Comes after the random fill, which would otherwise overwrite the planted key pixels.
        row.shape(src);
        start.create(side, side, row.dst_code);
        randomise_(start, 2);
        dst.create(side, side, row.dst_code);
        const std::size_t bytes = std::size_t(dst.row_pitch) * side;
        auto reset = [&] { std::memcpy(dst.pixels, start.pixels, bytes); };
        // Both write the same destination buffer, so that buffer addresses play no part.
        std::vector<std::uint8_t> library_result(bytes);
        auto [library, c_loop] = best_seconds_(
            rounds, reset, [&] { row.library(dst, src); },
            [&] { row.c_loop(dst, src); });
        // The timed rounds only measure. The check makes one more pass of each side from the same
        // start pixels, since a blend's result depends on what the destination held.
        reset();
        row.library(dst, src);
        std::memcpy(library_result.data(), dst.pixels, bytes);
        reset();
        row.c_loop(dst, src);
        // Compares full rows by pitch; padding that neither side writes matches because reset
        // restored it.
        bool same = std::memcmp(dst.pixels, library_result.data(), bytes) == 0;
        mismatches += !same;
        // The ratio is C time over library time, so above 1 the library is faster: 1 ms against 2
        // ms prints 1048.6, 524.3 and 2.00.
        std::printf("%-34s %12.1f %12.1f %7.2f%s\n", row.name, megapixels / library, megapixels / c_loop,
                    c_loop / library, same ? "" : "  (results differ)");
    }
    // Gets the same word filter, or null for no filter, and its count joins this one, so a
    // mismatch in either set makes the exit code 1.
    mismatches += run_scale_rows(rounds, argc > 2 ? argv[2] : nullptr);
    return mismatches == 0 ? 0 : 1;
}

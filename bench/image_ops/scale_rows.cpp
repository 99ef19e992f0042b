// Scaling rows of the image benchmark: destination megapixels per second of Image::scale_from
// against a plain C loop of the same arithmetic (where one is written: nearest sampling and the
// whole-pixel box path) and against pixman (nearest; separable box for reductions, bilinear for
// enlargements), with both ratios. C results are checked against the library's.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>

#include <pixman.h>

#include "graphics/image/image_row.h"
#include "graphics/image/scale.h"

using namespace orvel::g;

namespace {

// Scales one random square image three ways for each pixel format, kind, size and keying, and
// prints a table row for each. The best_ timer keeps the shortest of its rounds, which drops
// one-off delays, and gives 1e30 when asked for no rounds. In run_scale_rows the library writes
// dst first, then the C loop writes ref, and the two are compared byte for byte. The pixman_ run
// draws into an image of its own, whose pixels are timed but not compared. The return value counts
// the rows where ref and dst differ.
double best_(int rounds, const std::function<void()>& f)
{
    double best = 1e30;
    for (int i = 0; i < rounds; ++i) {
        auto start = std::chrono::steady_clock::now();
        f();
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    return best;
}

template <class P>
void c_nearest_(ImageRow& d, const ImageRow& s)
{
    // Source steps per destination pixel in 16.16 fixed point: 1024 to 512 gives 131072, which is
    // 2.0. Positions run up to nearly the source size shifted left by 16, so sizes must stay below
    // 32768 to fit 32 bits.
    const std::int32_t sx = (s.width << 16) / d.width, sy = (s.height << 16) / d.height;
    // Starting half a step in samples at the centre of each destination pixel. Halving reads rows
    // 1, 3, 5; doubling starts at 16384 with step 32768 and reads rows 0, 0, 1, 1.
    for (std::int32_t i = 0, y = sy / 2; i < d.height; ++i, y += sy) {
        const P* row = reinterpret_cast<const P*>(s.pixels + (y >> 16) * s.row_pitch);
        P* o = reinterpret_cast<P*>(d.pixels + i * d.row_pitch);
        for (std::int32_t j = 0, x = sx / 2; j < d.width; ++j, x += sx) o[j] = row[x >> 16];
    }
}

// The 2 x 2 box average of the whole-pixel path, channels at their own widths, truncated.
void c_box_8888_(ImageRow& d, const ImageRow& s)
{
    for (std::int32_t i = 0; i < d.height; ++i) {
        // Destination row i covers source rows 2i and 2i + 1, so the source must be at least twice
        // the destination in both directions; the box condition in run_scale_rows ensures it.
        const std::uint8_t* a = s.pixels + 2 * i * s.row_pitch;
        const std::uint8_t* b = a + s.row_pitch;
        std::uint8_t* o = d.pixels + i * d.row_pitch;
        for (std::int32_t j = 0; j < d.width; ++j, a += 8, b += 8, o += 4) {
            for (int c = 0; c < 3; ++c) o[c] = std::uint8_t((a[c] + a[c + 4] + b[c] + b[c + 4]) >> 2);
            // The byte comparison with the library's image covers this byte too, so it needs a
            // fixed value.
            o[3] = 0;
        }
    }
}

void c_box_565_(ImageRow& d, const ImageRow& s)
{
    for (std::int32_t i = 0; i < d.height; ++i) {
        const std::uint16_t* a = reinterpret_cast<const std::uint16_t*>(s.pixels + 2 * i * s.row_pitch);
        const std::uint16_t* b = reinterpret_cast<const std::uint16_t*>(s.pixels + (2 * i + 1) * s.row_pitch);
        std::uint16_t* o = reinterpret_cast<std::uint16_t*>(d.pixels + i * d.row_pitch);
        for (std::int32_t j = 0; j < d.width; ++j) {
            const std::uint32_t p[4] = {a[2 * j], a[2 * j + 1], b[2 * j], b[2 * j + 1]};
            std::uint32_t r = 0, g = 0, bl = 0;
            // Each field is summed at its own width. Four greens reach at most 252, and 252 >> 2
            // is 63, so the averages fit their fields again and can be joined without masking.
            for (std::uint32_t v : p) r += v >> 11, g += v >> 5 & 63, bl += v & 31;
            o[j] = std::uint16_t((r >> 2) << 11 | (g >> 2) << 5 | bl >> 2);
        }
    }
}

double pixman_(int rounds, ImageRow& d, ImageRow& s, pixman_format_code_t fmt, bool nearest)
{
    // Both pixman images wrap the rows' own memory without copying, so the rows must outlive them.
    // The stride is in bytes and has to be a multiple of four.
    pixman_image_t* src = pixman_image_create_bits(fmt, s.width, s.height, reinterpret_cast<std::uint32_t*>(s.pixels), s.row_pitch);
    pixman_image_t* dst = pixman_image_create_bits(fmt, d.width, d.height, reinterpret_cast<std::uint32_t*>(d.pixels), d.row_pitch);
    const double fx = double(s.width) / d.width, fy = double(s.height) / d.height;
    pixman_transform_t t;
    // A pixman transform maps destination to source coordinates, so the factors are source over
    // destination: 2.0 for 1024 to 512.
    pixman_transform_init_scale(&t, pixman_double_to_fixed(fx), pixman_double_to_fixed(fy));
    pixman_image_set_transform(src, &t);
    if (nearest) {
        pixman_image_set_filter(src, PIXMAN_FILTER_NEAREST, nullptr, 0);
    } else if (fx > 1 || fy > 1) {
        int n = 0;
        pixman_fixed_t* params = pixman_filter_create_separable_convolution(
            &n, pixman_double_to_fixed(fx), pixman_double_to_fixed(fy), PIXMAN_KERNEL_BOX, PIXMAN_KERNEL_BOX,
            PIXMAN_KERNEL_BOX, PIXMAN_KERNEL_BOX, 1, 1);
        pixman_image_set_filter(src, PIXMAN_FILTER_SEPARABLE_CONVOLUTION, params, n);
        // pixman keeps its own copy of the filter parameters, so the allocated array can go at
        // once.
        free(params);
    } else {
        pixman_image_set_filter(src, PIXMAN_FILTER_BILINEAR, nullptr, 0);
    }
    // Only the composite is timed, not the image and filter setup. The SRC operator overwrites the
    // destination, so each round does the same work.
    const double seconds = best_(rounds, [&] {
        pixman_image_composite32(PIXMAN_OP_SRC, src, nullptr, dst, 0, 0, 0, 0, 0, 0, d.width, d.height);
    });
    pixman_image_unref(src);
    pixman_image_unref(dst);
    return seconds;
}

}  // namespace

int run_scale_rows(int rounds, const char* only)
{
    struct Size {
        std::int32_t from, to;
    };
    // An exact halving, a reduction by a fraction, and a doubling. Only the halving can take the
    // box loops.
    const Size sizes[] = {{1024, 512}, {1000, 700}, {512, 1024}};
    std::printf("\n%-40s %10s %10s %10s %7s %7s\n", "scale_from (destination Mpix/s)", "library", "C loop", "pixman",
                "of C", "of pix");
    int mismatches = 0;
    for (std::int32_t code : {pel_rgbx8888, pel_rgb565}) {
        for (std::int32_t kind : {0, 1, 4}) {
            for (const Size& size : sizes) {
                // Kind 0 is left with the ratios 2 and 1/2, whose 16.16 steps are exact; 1000 /
                // 700 would be cut from 93622.86 to 93622.
                if (kind == 0 && size.from == 1000) continue;
                for (bool keyed : {false, true}) {
                    char name[96];
                    std::snprintf(name, sizeof name, "%s kind %d %d^2 -> %d^2%s", code == pel_rgb565 ? "Rgb565" : "Rgbx8888",
                                  kind, size.from, size.to, keyed ? " keyed" : "");
                    if (only && !std::strstr(name, only)) continue;
                    ImageRow src, dst, ref;
                    src.create(size.from, size.from, code);
                    // Seeding anew for each row gives the keyed and plain runs of one size and
                    // format the same bytes.
                    std::mt19937 random(5);
                    for (std::int32_t i = 0; i < src.row_pitch * src.height; ++i) src.pixels[i] = std::uint8_t(random());
                    // Clears the fourth byte of each pixel: c_nearest_ copies whole 32-bit pixels,
                    // so noise left here would reach ref.
                    if (code == pel_rgbx8888)
                        for (std::int32_t i = 3; i < src.row_pitch * src.height; i += 4) src.pixels[i] = 0;
                    if (keyed) src.set_color_key(0);
                    const double mp = double(size.to) * size.to / 1e6;
                    const double lib = best_(rounds, [&] { dst.scale_from(src, size.to, size.to, kind); });
                    double c = 0;
                    // Keyed rows are excluded because the C box loops average all four pixels
                    // without looking at a key.
                    const bool box = kind != 0 && size.from == 2 * size.to && !keyed;
                    if (kind == 0 || box) {
                        ref.create(size.to, size.to, code);
                        auto run = [&] {
                            if (kind == 0)
                                code == pel_rgb565 ? c_nearest_<std::uint16_t>(ref, src) : c_nearest_<std::uint32_t>(ref, src);
                            else
                                code == pel_rgb565 ? c_box_565_(ref, src) : c_box_8888_(ref, src);
                        };
                        c = best_(rounds, run);
                        if (std::memcmp(ref.pixels, dst.pixels, std::size_t(ref.row_pitch) * ref.height) != 0) {
                            ++mismatches;
                            std::printf("  (C result differs)\n");
                        }
                    }
                    double pix = 0;
                    if (!keyed) {
                        ImageRow out;
                        out.create(size.to, size.to, code);
                        pix = pixman_(rounds, out, src, code == pel_rgb565 ? PIXMAN_r5g6b5 : PIXMAN_x8r8g8b8, kind == 0);
                    }
                    // A contender that was not run keeps time 0 and prints as 0.0. The ratios
                    // divide the other's time by the library's, so 0.004 s against 0.002 s prints
                    // 2.00 and above 1 means the library is faster.
                    auto rate = [mp](double s) { return s > 0 ? mp / s : 0.0; };
                    std::printf("%-40s %10.1f %10.1f %10.1f %7.2f %7.2f\n", name, rate(lib), rate(c), rate(pix),
                                c > 0 ? c / lib : 0.0, pix > 0 ? pix / lib : 0.0);
                }
            }
        }
    }
    return mismatches;
}

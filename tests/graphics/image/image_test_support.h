// Test images and a per-pixel reference of the conversions, written from the format layouts.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "graphics/image/image_row.h"

namespace orvel::g::test {

// Where each channel of a format lies in its value form: position and width in bits.
struct Layout {
    std::int32_t code;
    const char*  name;
    int          bytes;
    int          r_pos, r_bits, g_pos, g_bits, b_pos, b_bits;
    int          fourth_pos, fourth_bits;   // alpha or filler; 0 bits: none
    bool         alpha;
};

inline const Layout layouts[] = {
    {1, "Rgb888", 3, 16, 8, 8, 8, 0, 8, 0, 0, false},
    {2, "Rgbx8888", 4, 16, 8, 8, 8, 0, 8, 24, 8, false},
    {3, "Rgba8888", 4, 16, 8, 8, 8, 0, 8, 24, 8, true},
    {4, "Rgb565", 2, 11, 5, 5, 6, 0, 5, 0, 0, false},
    {5, "Rgbx5551", 2, 10, 5, 5, 5, 0, 5, 15, 1, false},
    {6, "Rgba5551", 2, 10, 5, 5, 5, 0, 5, 15, 1, true},
    {7, "Rgbx4444", 2, 8, 4, 4, 4, 0, 4, 12, 4, false},
    {8, "Rgba4444", 2, 8, 4, 4, 4, 0, 4, 12, 4, true},
};

inline const Layout& layout(std::int32_t code) { return layouts[code - 1]; }

inline std::uint32_t field(std::uint32_t v, int pos, int bits) { return v >> pos & ((1u << bits) - 1); }
inline std::uint32_t put_field(std::uint32_t v, int pos, int bits, std::uint32_t f)
{
    std::uint32_t mask = ((1u << bits) - 1) << pos;
    return (v & ~mask) | (f << pos & mask);
}

// round(v * (2^m - 1) / (2^n - 1)).
inline std::uint32_t scale(std::uint32_t v, int n, int m)
{
    return std::uint32_t(std::lround(double(v) * ((1 << m) - 1) / ((1 << n) - 1)));
}

struct Rgb {
    std::uint32_t r, g, b;
};

// The colour channels of a source pixel at the widths of the destination format.
inline Rgb colour_as(const Layout& d, const Layout& s, std::uint32_t sv)
{
    return {scale(field(sv, s.r_pos, s.r_bits), s.r_bits, d.r_bits),
            scale(field(sv, s.g_pos, s.g_bits), s.g_bits, d.g_bits),
            scale(field(sv, s.b_pos, s.b_bits), s.b_bits, d.b_bits)};
}

inline std::uint32_t with_colour(const Layout& d, std::uint32_t dv, Rgb c)
{
    dv = put_field(dv, d.r_pos, d.r_bits, c.r);
    dv = put_field(dv, d.g_pos, d.g_bits, c.g);
    return put_field(dv, d.b_pos, d.b_bits, c.b);
}

// Pixel assignment d = s on stored words: the same format copies the pixel; Rgba8888 into
// Rgbx8888 copies all four bytes; otherwise channels by the rounding rule, alpha converted (all
// ones from a source without), filler bits of d kept.
inline std::uint32_t assign_ref(std::int32_t dc, std::int32_t sc, std::uint32_t dv, std::uint32_t sv)
{
    if (dc == sc || (dc == 2 && sc == 3)) return sv;
    const Layout& d = layout(dc);
    const Layout& s = layout(sc);
    dv = with_colour(d, dv, colour_as(d, s, sv));
    if (d.alpha) {
        std::uint32_t a = s.alpha ? scale(field(sv, s.fourth_pos, s.fourth_bits), s.fourth_bits, d.fourth_bits)
                                  : (1u << d.fourth_bits) - 1;
        dv = put_field(dv, d.fourth_pos, d.fourth_bits, a);
    }
    return dv;
}

// A pixel converted to a code's value form from a zero destination (what a palette entry
// converted to that code holds).
inline std::uint32_t convert_ref(std::int32_t dc, std::int32_t sc, std::uint32_t sv)
{
    std::uint32_t v = assign_ref(dc, sc, 0, sv);
    return dc == 2 ? v & 0xFFFFFF : v;
}

// Bits of a stored pixel that its colour key compares.
inline std::uint32_t key_bits(std::int32_t code)
{
    switch (code) {
    case 1: case 2: return 0xFFFFFF;
    case 3: return 0xFFFFFFFF;
    case 5: return 0x7FFF;
    case 7: return 0x0FFF;
    default: return 0xFFFF;
    }
}

// An ImageRow that counts locks and unlocks and can fail its next lock.
class CountingImage : public ImageRow {
public:
    void lock(Lock& lock, const Rect* rect, std::int32_t mode) override
    {
        if (fail_locks) throw std::runtime_error("lock failed");
        ImageRow::lock(lock, rect, mode);
        ++locks;
    }
    void unlock(Lock& lock) override
    {
        ++unlocks;
        ImageRow::unlock(lock);
    }

    int  locks = 0;
    int  unlocks = 0;
    bool fail_locks = false;
};

// Stored pixel words of an image, row by row.
inline std::uint32_t pel_at(const ImageRow& image, std::int32_t x, std::int32_t y)
{
    std::uint32_t v = 0;
    int size = pixel_size(image.fmt.palettised() ? pel_p8 : image.fmt.code);
    std::memcpy(&v, image.pixels + y * image.row_pitch + x * size, std::size_t(size));
    return v;
}

inline void set_pel(ImageRow& image, std::int32_t x, std::int32_t y, std::uint32_t v)
{
    int size = pixel_size(image.fmt.palettised() ? pel_p8 : image.fmt.code);
    std::memcpy(image.pixels + y * image.row_pitch + x * size, &v, std::size_t(size));
}

inline std::vector<std::uint32_t> pels(const ImageRow& image)
{
    std::vector<std::uint32_t> all;
    for (std::int32_t y = 0; y < image.height; ++y)
        for (std::int32_t x = 0; x < image.width; ++x) all.push_back(pel_at(image, x, y));
    return all;
}

// Fills every byte of the image's storage with random values.
inline void randomise(ImageRow& image, std::mt19937& random)
{
    std::size_t bytes = std::size_t(image.row_pitch) * std::size_t(image.height);
    for (std::size_t i = 0; i < bytes; ++i) image.pixels[i] = std::uint8_t(random());
}

inline std::string pair_name(std::int32_t dc, std::int32_t sc)
{
    return std::string(layout(dc).name) + " <- " + (sc == 9 ? "palettised" : layout(sc).name);
}

}  // namespace orvel::g::test

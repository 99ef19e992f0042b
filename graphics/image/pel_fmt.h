// Pixel-format descriptor: a format code with an optional palette.
#pragma once

#include <cstdint>

#include "graphics/image/palette.h"
#include "graphics/image/pixel_format_codes.h"

namespace orvel::g {

// A descriptor with a palette is palettised whatever its code. It owns its palette after an
// assignment from a palettised descriptor (and deletes it), and borrows the one handed to the
// two-argument constructor.
class PelFmt {
public:
    PelFmt() = default;
    explicit PelFmt(std::int32_t code) : code(code) {}
    PelFmt(std::int32_t code, Palette* palette) : code(code), palette(palette) {}  // borrowed
    PelFmt(const PelFmt& other) { *this = other; }
    PelFmt& operator=(const PelFmt& other);  // deep-copies a palette
    virtual ~PelFmt();

    bool          palettised() const { return palette != nullptr; }
    std::uint32_t convert(std::uint32_t value, std::int32_t code) const;  // a pixel value to code
    std::uint32_t pack_color(std::uint32_t argb) const;   // an ARGB colour as a pixel value

    std::int32_t code = pel_none;
    Palette*     palette = nullptr;
    std::int32_t owns_palette = 0;
};

}  // namespace orvel::g

/*
 * Copies pixel-format descriptors and converts values by one of two routes: through the palette
 * when there is one, whatever the code says, or else through the pixel structure of the code.
 */
#include "graphics/image/pel_fmt.h"

#include <memory>

#include "graphics/image/pixels.h"

namespace orvel::g {

// ---- PelFmt::operator= --------------------------------------------------------------------------
PelFmt& PelFmt::operator=(const PelFmt& other)
{
    if (this == &other) return *this;
    // The copy is made before the own palette goes: other may borrow it.
    std::unique_ptr<Palette> copy = other.palette ? std::make_unique<Palette>(*other.palette) : nullptr;
    // Nothing has been modified up to here, so a failed palette copy leaves the descriptor as it
    // was.
    code = other.code;
    if (owns_palette) delete palette;
    palette = copy.release();
    // Copying a borrowed palette still makes this descriptor an owner, since it holds its own
    // duplicate.
    owns_palette = palette != nullptr;
    return *this;
}

// ---- PelFmt::~PelFmt ----------------------------------------------------------------------------
PelFmt::~PelFmt()
{
    if (owns_palette) delete palette;
}

// ---- PelFmt::convert ----------------------------------------------------------------------------
std::uint32_t PelFmt::convert(std::uint32_t value, std::int32_t target) const
{
    // Here the value is a palette index, and one past the last entry gives 0.
    if (palette) return palette->convert_entry(value, target);
    return with_structure(code, std::uint32_t(0), [value, target](auto p) {
        p.set_raw(value);
        return convert_pel(&p, target);
    });
}

// ---- PelFmt::pack_color -------------------------------------------------------------------------
std::uint32_t PelFmt::pack_color(std::uint32_t argb) const
{
    if (palette) return palette->nearest(argb);
    Rgba8888 colour{};
    colour.set_raw(argb);
    return convert_pel(&colour, code);
}

}  // namespace orvel::g

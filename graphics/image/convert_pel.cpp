/*
 * Converts one pixel to the format given by a code and returns its value as an integer. The
 * overloads differ only in the structure of the source; they share one template, so a change to
 * the conversion is made there once.
 */
#include "graphics/image/pixels.h"

namespace orvel::g {

namespace {

template <class S>
std::uint32_t convert_(const S* p, std::int32_t code)
{
    // The lambda is generic because the destination structure is known only at run time; assign
    // fills d before its value is taken.
    return with_structure(code, std::uint32_t(0), [p](auto d) {
        assign(d, *p);
        return d.value();
    });
}

}  // namespace

// ---- convert_pel --------------------------------------------------------------------------------
std::uint32_t convert_pel(const Rgb888* p, std::int32_t code) { return convert_(p, code); }
std::uint32_t convert_pel(const Rgbx8888* p, std::int32_t code) { return convert_(p, code); }
std::uint32_t convert_pel(const Rgba8888* p, std::int32_t code) { return convert_(p, code); }
std::uint32_t convert_pel(const Rgb565* p, std::int32_t code) { return convert_(p, code); }
std::uint32_t convert_pel(const Rgbx5551* p, std::int32_t code) { return convert_(p, code); }
std::uint32_t convert_pel(const Rgba5551* p, std::int32_t code) { return convert_(p, code); }
std::uint32_t convert_pel(const Rgbx4444* p, std::int32_t code) { return convert_(p, code); }
std::uint32_t convert_pel(const Rgba4444* p, std::int32_t code) { return convert_(p, code); }

}  // namespace orvel::g

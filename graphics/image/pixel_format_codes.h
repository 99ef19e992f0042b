// Pixel format codes and their pixel sizes.
#pragma once

#include <cstdint>

namespace orvel::g {

// Format codes, as every record that carries one stores them (signed 32-bit). The direct-colour
// layouts are those of the Direct3D 9 surface formats of the same names.
enum PelCode : std::int32_t {
    pel_none = 0,      // format not set
    pel_rgb888 = 1,
    pel_rgbx8888 = 2,
    pel_rgba8888 = 3,
    pel_rgb565 = 4,
    pel_rgbx5551 = 5,
    pel_rgba5551 = 6,
    pel_rgbx4444 = 7,
    pel_rgba4444 = 8,
    pel_p8 = 9,        // eight-bit palette index
    pel_raw16 = 10,    // raw pixels without conversions
    pel_raw32 = 11,
};

// Bytes per pixel of codes 0..11.
inline constexpr std::int32_t bytes_per_pixel[12] = {4, 3, 4, 4, 2, 2, 2, 2, 2, 1, 2, 4};

// Bytes per pixel of any code; codes outside 0..11 are sized as code 0.
constexpr std::int32_t pixel_size(std::int32_t code)
{
    return code >= 0 && code < 12 ? bytes_per_pixel[code] : bytes_per_pixel[pel_none];
}

}  // namespace orvel::g

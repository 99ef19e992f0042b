// Colour as four floats.
#pragma once

namespace orvel::g {

// Layout: r, g, b, a packed (16 bytes), as streams and light records store it.
struct RgbaF {
    float r = 0, g = 0, b = 0, a = 0;

    RgbaF() = default;
    RgbaF(float r_, float g_, float b_, float a_ = 1.0f) : r(r_), g(g_), b(b_), a(a_) {}
    bool operator==(const RgbaF&) const = default;
};

}  // namespace orvel::g

// Pre-transformed screen-space vertex with a colour and one texture coordinate pair.
#pragma once

#include <cstdint>

#include "foundation/math/vector.h"

namespace orvel::g::d3d {

// Flexible vertex format 0x144 (position with rhw, diffuse colour, one texture pair), packed
// with a stride of 28 bytes:
//   offset 0 x, 4 y, 8 z, 12 rhw (floats), 16 colour (ARGB, alpha in the high byte), 20 u, 24 v.
struct VertexLitTrans {
    static constexpr uint32_t fvf = 0x144;

    float    x, y, z;
    float    rhw;
    uint32_t colour;
    float    u, v;

    VertexLitTrans() = default;
    VertexLitTrans(const math::Vector3<float>& position, float rhw_, uint32_t colour_,
                   const math::Vector2<float>& texture)
        : x(position.x), y(position.y), z(position.z), rhw(rhw_), colour(colour_),
          u(texture.x), v(texture.y) {}
};

static_assert(sizeof(VertexLitTrans) == 28, "vertex buffers use a stride of 28 bytes");

}  // namespace orvel::g::d3d

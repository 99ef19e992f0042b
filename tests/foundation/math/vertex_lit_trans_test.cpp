/*
 * Pins the memory layout of a vertex of 28 bytes. One test checks the offset of each field and the
 * format code. The other constructs a vertex in raw storage and reads it back as plain bytes, so a
 * change in field order or padding shows up.
 */
#include "foundation/math/vertex_lit_trans.h"

#include <cstddef>
#include <cstring>

#include <gtest/gtest.h>

namespace orvel::g::d3d {
namespace {

TEST(VertexLitTrans, PackedFieldOffsets) {
    static_assert(sizeof(VertexLitTrans) == 28);
    EXPECT_EQ(offsetof(VertexLitTrans, x), 0u);
    EXPECT_EQ(offsetof(VertexLitTrans, y), 4u);
    EXPECT_EQ(offsetof(VertexLitTrans, z), 8u);
    EXPECT_EQ(offsetof(VertexLitTrans, rhw), 12u);
    EXPECT_EQ(offsetof(VertexLitTrans, colour), 16u);
    EXPECT_EQ(offsetof(VertexLitTrans, u), 20u);
    EXPECT_EQ(offsetof(VertexLitTrans, v), 24u);
    EXPECT_EQ(VertexLitTrans::fvf, 0x144u);
}

TEST(VertexLitTrans, ConstructedInPlaceHoldsTheValuesInOrder) {
    // Room for two vertices: only the second is constructed, and the filled first one reveals a
    // write that lands too low.
    alignas(4) unsigned char buffer[2 * sizeof(VertexLitTrans)];
    std::memset(buffer, 0xCD, sizeof buffer);
    new (buffer + sizeof(VertexLitTrans))
        VertexLitTrans(math::Vector3<float>(1, 2, 0.5f), 1.0f, 0xFF00FF00u, {0, 0.25f});

    float f[7];
    // Copying the bytes avoids reading the buffer through a pointer of another type. f[4] overlays
    // the colour's bits, so it is not compared as a float.
    std::memcpy(f, buffer + sizeof(VertexLitTrans), sizeof f);
    uint32_t colour;
    std::memcpy(&colour, buffer + sizeof(VertexLitTrans) + 16, 4);
    EXPECT_EQ(f[0], 1.0f);
    EXPECT_EQ(f[1], 2.0f);
    EXPECT_EQ(f[2], 0.5f);
    EXPECT_EQ(f[3], 1.0f);
    EXPECT_EQ(colour, 0xFF00FF00u);  // alpha 255, red 0, green 255, blue 0
    EXPECT_EQ(f[5], 0.0f);
    EXPECT_EQ(f[6], 0.25f);
    EXPECT_EQ(buffer[0], 0xCD);      // the neighbouring slot is untouched
}

}  // namespace
}  // namespace orvel::g::d3d

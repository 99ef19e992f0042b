/*
 * Turns an image's runtime format into one virtual call on an operation; both dispatch levels come
 * through here, the second from inside the slot that the first one called.
 */
#include "graphics/image/op.h"

#include "foundation/core/exception.h"

namespace orvel::g {

// ---- Op::~Op ------------------------------------------------------------------------------------
Op::~Op() = default;

// ---- select_slot_ -------------------------------------------------------------------------------
void select_slot_(const Image& image, Op& op)
{
    // Must precede the switch: an image with a palette object may also carry pel_p8, and would
    // otherwise land in apply_p8, which some families make raise.
    if (image.fmt.palettised()) return op.apply_palettised();
    switch (image.fmt.code) {
    case pel_rgb888: return op.apply_rgb888();
    case pel_rgbx8888: return op.apply_rgbx8888();
    case pel_rgba8888: return op.apply_rgba8888();
    case pel_rgb565: return op.apply_rgb565();
    case pel_rgbx5551: return op.apply_rgbx5551();
    case pel_rgba5551: return op.apply_rgba5551();
    case pel_rgbx4444: return op.apply_rgbx4444();
    case pel_rgba4444: return op.apply_rgba4444();
    case pel_p8: return op.apply_p8();
    case pel_raw16: return op.apply_code10();
    case pel_raw32: return op.apply_code11();
    default: return;
    }
}

// ---- not_implemented_ ---------------------------------------------------------------------------
void not_implemented_()
{
    throw_exception("NOT IMPLEMENTED");
}

}  // namespace orvel::g

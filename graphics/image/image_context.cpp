/*
 * Makes the drawing operations that images run, all from one constant object reached through
 * image_context. Each make call allocates a new operation with its parameters set, and the caller
 * returns it through free_op, usually by holding it in an OwnedOp.
 */
#include "graphics/image/image_context.h"

#include "graphics/image/op_alpha_k.h"
#include "graphics/image/op_assign.h"
#include "graphics/image/op_draw.h"
#include "graphics/image/op_fill.h"

namespace orvel::g {

namespace {
// constinit has the object initialised at compile time, so code that runs during static
// initialisation can already use it.
constinit const ImageContext the_context_;
}

// ---- image_context ------------------------------------------------------------------------------
const ImageContext& image_context()
{
    return the_context_;
}

// ---- ImageContext::make_ ------------------------------------------------------------------------
UOp* ImageContext::make_fill(std::uint32_t color) const
{
    return new UOpFillStd(color);
}

UOp* ImageContext::make_h_line(std::uint32_t color, Point start, std::int32_t length, std::uint32_t pattern) const
{
    return new UOpHLineStd(color, start, length, pattern);
}

UOp* ImageContext::make_v_line(std::uint32_t color, Point start, std::int32_t length, std::uint32_t pattern) const
{
    return new UOpVLineStd(color, start, length, pattern);
}

UOp* ImageContext::make_line(std::uint32_t color, const LineEnds& ends, std::uint32_t pattern) const
{
    return new UOpLineStd(color, ends, pattern);
}

BOp* ImageContext::make_assign() const
{
    return new OpAssignStd();
}

BOp* ImageContext::make_draw() const
{
    return new OpDrawStd();
}

BOp* ImageContext::make_alpha_k(std::int32_t k) const
{
    return new BOpAlphaK(k);
}

// ---- ImageContext::free_op ----------------------------------------------------------------------
void ImageContext::free_op(Op* op) const
{
    // Pairs with the plain new of the make calls; a derived context that allocates in another way
    // has to override this as well.
    delete op;
}

}  // namespace orvel::g

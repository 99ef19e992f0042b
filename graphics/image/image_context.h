// The program-wide factory of drawing operations.
#pragma once

#include <cstdint>
#include <memory>

#include "graphics/image/op_lines.h"

namespace orvel::g {

// A constant object without state. Each make_ operation returns a new operation on the heap with
// its own fields set; `Op::dst` and `Op::rect` (and the source fields) are set by the caller and
// `Image::apply`. The caller owns it and gives it back with free_op.
class ImageContext {
public:
    constexpr ImageContext() = default;
    virtual ~ImageContext() = default;

    virtual UOp* make_fill(std::uint32_t color) const;
    virtual UOp* make_h_line(std::uint32_t color, Point start, std::int32_t length, std::uint32_t pattern) const;
    virtual UOp* make_v_line(std::uint32_t color, Point start, std::int32_t length, std::uint32_t pattern) const;
    virtual UOp* make_line(std::uint32_t color, const LineEnds& ends, std::uint32_t pattern) const;
    virtual BOp* make_assign() const;
    virtual BOp* make_draw() const;
    virtual BOp* make_alpha_k(std::int32_t k) const;
    virtual void free_op(Op* op) const;   // ignores null
};

// The one context (`Image::context`).
const ImageContext& image_context();

// An operation owned until it goes out of scope, then given back to its context.
struct FreeOp {
    const ImageContext* context;
    void operator()(Op* op) const { context->free_op(op); }
};
template <class T>
using OwnedOp = std::unique_ptr<T, FreeOp>;

}  // namespace orvel::g

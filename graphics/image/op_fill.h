// The fill operation: one pixel value written over a rectangle.
#pragma once

#include <cstdint>

#include "graphics/image/op.h"

namespace orvel::g {

// Every pixel of the operation's rectangle (as `Image::apply` cuts it) takes `color`, a value of
// the image's format (filler and alpha bits as given; the colour key plays no part). Index and
// raw-format images raise "NOT IMPLEMENTED".
class UOpFillStd : public FormatSlots_<IndexedSlotsRaise_<UOp>, UOpFillStd> {
public:
    explicit UOpFillStd(std::uint32_t color);

    template <class F>
    void apply_format_();

    std::uint32_t color;
};

// Runs the routine of the pixel size of the image's structure.
template <class F>
class UOpFillStdImplementation : public FormatSlots_<UOpFillStd, UOpFillStdImplementation<F>> {
public:
    explicit UOpFillStdImplementation(const UOpFillStd& op);

    template <class P>
    void apply_format_();
};

}  // namespace orvel::g

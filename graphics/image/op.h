// Drawing operations: the common base, its slots per pixel format, and their selection.
#pragma once

#include <cstdint>

#include "graphics/image/image.h"
#include "graphics/image/pixels.h"

namespace orvel::g {

// An operation is dispatched twice: the family's slot is selected by the destination's format
// (the first level), which builds the family's implementation for that destination structure on
// its stack and selects the implementation's slot by the source's format (two-image families) or
// by the destination's again (one-image families); that slot runs the pixel loop of the pair.
// `rect` and `src_rect` point into frames of the apply operations and live only during the call;
// once `Image::apply` selects a slot, `rect` lies inside the destination and `src_rect` (of the
// same size) inside the source.
class Op {
public:
    Op() = default;
    Op(const Op&) = default;
    Op& operator=(const Op&) = default;
    virtual ~Op();

    virtual void apply_palettised() {}   // a palette object, whatever the code
    virtual void apply_p8() {}           // code 9 without a palette object
    virtual void apply_code10() {}
    virtual void apply_code11() {}
    virtual void apply_rgbx4444() {}
    virtual void apply_rgba4444() {}
    virtual void apply_rgbx5551() {}
    virtual void apply_rgba5551() {}
    virtual void apply_rgb565() {}
    virtual void apply_rgb888() {}
    virtual void apply_rgba8888() {}
    virtual void apply_rgbx8888() {}

    const Rect* rect = nullptr;   // destination area; null: the whole destination
    Image*      dst = nullptr;
};

// Operations with a source image.
class BOp : public Op {
public:
    Image*      src = nullptr;
    const Rect* src_rect = nullptr;   // its size is the size of the area transferred
};

// Operations on the destination alone.
class UOp : public Op {};

// Calls the slot of op that the image's format selects: a palette object first, then the code
// (nothing for code 0 or an unknown code). Clips nothing.
void select_slot_(const Image& image, Op& op);

// Raises "NOT IMPLEMENTED".
[[noreturn]] void not_implemented_();

// The eight direct-format slots of Base forwarded to Derived::apply_format_<P>() for the pixel
// structure P that the slot stands for. Constructor arguments go to Base.
template <class Base, class Derived>
class FormatSlots_ : public Base {
public:
    template <class... A>
    explicit FormatSlots_(const A&... a) : Base(a...) {}

    void apply_rgbx4444() override { self_().template apply_format_<Rgbx4444>(); }
    void apply_rgba4444() override { self_().template apply_format_<Rgba4444>(); }
    void apply_rgbx5551() override { self_().template apply_format_<Rgbx5551>(); }
    void apply_rgba5551() override { self_().template apply_format_<Rgba5551>(); }
    void apply_rgb565() override { self_().template apply_format_<Rgb565>(); }
    void apply_rgb888() override { self_().template apply_format_<Rgb888>(); }
    void apply_rgba8888() override { self_().template apply_format_<Rgba8888>(); }
    void apply_rgbx8888() override { self_().template apply_format_<Rgbx8888>(); }

private:
    Derived& self_() { return static_cast<Derived&>(*this); }
};

// Base with the P8 and raw-format slots raising "NOT IMPLEMENTED".
template <class Base>
class RawSlotsRaise_ : public Base {
public:
    template <class... A>
    explicit RawSlotsRaise_(const A&... a) : Base(a...) {}

    void apply_p8() override { not_implemented_(); }
    void apply_code10() override { not_implemented_(); }
    void apply_code11() override { not_implemented_(); }
};

// Base with the palettised slot raising as well.
template <class Base>
class IndexedSlotsRaise_ : public RawSlotsRaise_<Base> {
public:
    template <class... A>
    explicit IndexedSlotsRaise_(const A&... a) : RawSlotsRaise_<Base>(a...) {}

    void apply_palettised() override { not_implemented_(); }
};

// First level: builds Impl<P> on the stack from a copy of op's fields and selects its slot by
// the format of `on`.
template <template <class> class Impl, class P, class Family>
void run_implementation_(Family& op, const Image& on)
{
    Impl<P> impl(op);
    select_slot_(on, impl);
}

}  // namespace orvel::g

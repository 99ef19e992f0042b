// Line operations: horizontal and vertical lines with an on/off pattern, and general lines.
#pragma once

#include <cstdint>

#include "graphics/image/op.h"

namespace orvel::g {

// End points of a general line, in pixel coordinates.
struct LineEnds {
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

// The line operations write `color` (a value of the image's format) into the pixels they cover,
// clipped to the operation's rectangle as `Image::apply` cuts it; the colour key plays no part.
// Index and raw-format images raise "NOT IMPLEMENTED".
//
// Horizontal line from `start` to (x + `length`, y), both ends included. The pixel in column X
// takes the colour when bit ((X - x) mod 32) of `pattern` is set, whatever is clipped.
class UOpHLineStd : public FormatSlots_<IndexedSlotsRaise_<UOp>, UOpHLineStd> {
public:
    UOpHLineStd(std::uint32_t color, Point start, std::int32_t length, std::uint32_t pattern);

    template <class F>
    void apply_format_();

    std::uint32_t color;
    Point         start;
    std::int32_t  length;
    std::uint32_t pattern;
};

// Vertical line from `start` to (x, y + `length`), both ends included. Counting g from the topmost
// pixel drawn and s the row of the clipped start, pixel g takes bit ((g + s - y) mod 32) of
// `pattern` (for lengths of 0 or more: bit ((Y - y) mod 32) of row Y).
class UOpVLineStd : public FormatSlots_<IndexedSlotsRaise_<UOp>, UOpVLineStd> {
public:
    UOpVLineStd(std::uint32_t color, Point start, std::int32_t length, std::uint32_t pattern);

    template <class F>
    void apply_format_();

    std::uint32_t color;
    Point         start;
    std::int32_t  length;
    std::uint32_t pattern;
};

// General line between float end points, one pixel per step along the major axis, always solid
// (`pattern` is carried, not read).
class UOpLineStd : public FormatSlots_<IndexedSlotsRaise_<UOp>, UOpLineStd> {
public:
    UOpLineStd(std::uint32_t color, const LineEnds& ends, std::uint32_t pattern);

    template <class F>
    void apply_format_();

    std::uint32_t color;
    LineEnds      ends;
    std::uint32_t pattern;
};

// The implementations for image structure F run the routine of F's pixel size.
template <class F>
class UOpHLineStdImplementation : public FormatSlots_<UOpHLineStd, UOpHLineStdImplementation<F>> {
public:
    explicit UOpHLineStdImplementation(const UOpHLineStd& op);

    template <class P>
    void apply_format_();
};

template <class F>
class UOpVLineStdImplementation : public FormatSlots_<UOpVLineStd, UOpVLineStdImplementation<F>> {
public:
    explicit UOpVLineStdImplementation(const UOpVLineStd& op);

    template <class P>
    void apply_format_();
};

template <class F>
class UOpLineStdImplementation : public FormatSlots_<UOpLineStd, UOpLineStdImplementation<F>> {
public:
    explicit UOpLineStdImplementation(const UOpLineStd& op);

    template <class P>
    void apply_format_();
};

}  // namespace orvel::g

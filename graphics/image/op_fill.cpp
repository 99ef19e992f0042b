#include "graphics/image/op_fill.h"

#include <cstring>

namespace orvel::g {

// ---- fill_area ----------------------------------------------------------------------------------
// The colour's low N bytes into every pixel of r. Rows are written in blocks of whole pixels from
// a pattern of the colour repeated, so that the stores are wide whatever the pixel size.
template <int N>
void fill_area(Image& image, const Rect& r, std::uint32_t colour)
{
    constexpr int block = N == 3 ? 48 : 64;
    std::uint8_t pattern[block];
    for (int i = 0; i < block; i += N) std::memcpy(pattern + i, &colour, N);
    Image::Lock lock(image, lock_read_write);
    image.lock(lock, &r, lock_read_write);
    const std::int32_t w = r.width(), h = r.height();
    const std::size_t bytes = w > 0 ? std::size_t(w) * N : 0;
    std::uint8_t* row = lock.bits;
    for (std::int32_t y = 0; y < h; ++y, row += lock.pitch) {
        std::size_t at = 0;
        for (; at + block <= bytes; at += block) std::memcpy(row + at, pattern, block);
        std::memcpy(row + at, pattern, bytes - at);
    }
}

// ---- UOpFillStd ---------------------------------------------------------------------------------
UOpFillStd::UOpFillStd(std::uint32_t color) : color(color) {}

template <class F>
void UOpFillStd::apply_format_()
{
    run_implementation_<UOpFillStdImplementation, F>(*this, *dst);
}

// ---- UOpFillStdImplementation -------------------------------------------------------------------
template <class F>
UOpFillStdImplementation<F>::UOpFillStdImplementation(const UOpFillStd& op)
    : FormatSlots_<UOpFillStd, UOpFillStdImplementation<F>>(op)
{
}

template <class F>
template <class P>
void UOpFillStdImplementation<F>::apply_format_()
{
    fill_area<int(sizeof(P))>(*this->dst, *this->rect, this->color);
}

}  // namespace orvel::g

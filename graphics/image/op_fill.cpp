#include "graphics/image/op_fill.h"

#include <cstring>

namespace orvel::g {

// ---- fill_area ----------------------------------------------------------------------------------
// The colour's low N bytes into every pixel of r; 16-bit rows go two pixels per 32-bit store.
template <int N>
void fill_area(Image& image, const Rect& r, std::uint32_t colour)
{
    Image::Lock lock(image, lock_read_write);
    image.lock(lock, &r, lock_read_write);
    const std::int32_t w = r.width(), h = r.height();
    std::uint8_t* row = lock.bits;
    for (std::int32_t y = 0; y < h; ++y, row += lock.pitch) {
        if constexpr (N == 2) {
            const std::uint32_t pair = (colour & 0xFFFF) * 0x10001;
            for (std::int32_t i = 0; i < w / 2; ++i) std::memcpy(row + 4 * i, &pair, 4);
            if (w & 1) std::memcpy(row + 4 * (w / 2), &pair, 2);
        } else {
            for (std::int32_t i = 0; i < w; ++i) std::memcpy(row + N * i, &colour, N);
        }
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

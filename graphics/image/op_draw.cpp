#include "graphics/image/op_draw.h"

#include "graphics/image/copy_loops.h"

namespace orvel::g {

// ---- draw_pel -----------------------------------------------------------------------------------
// One source pixel with alpha a (0..255) drawn into d: 0 leaves d, 255 assigns it (alpha
// included), between mixes each colour channel at D's width as
// ((c * (256 - a)) >> 8) + ((t * a) >> 8), leaving d's fourth part as it was.
template <class D, class S>
inline void draw_pel(D& d, const S& s)
{
    const std::uint32_t a = channel<S::alpha_bits, 8>(s.alpha());
    if (a == 0) return;
    if (a == 255) return assign(d, s);
    const std::uint32_t ia = 256 - a;
    d.set_colour(((d.red() * ia) >> 8) + ((red_as<D>(s) * a) >> 8),
                 ((d.green() * ia) >> 8) + ((green_as<D>(s) * a) >> 8),
                 ((d.blue() * ia) >> 8) + ((blue_as<D>(s) * a) >> 8));
}

// ---- draw_rect ----------------------------------------------------------------------------------
template <class D, class S>
void draw_rect(Image& dst, std::int32_t x, std::int32_t y, Image& src, const Rect& src_rect)
{
    for_each_pair_<D, S>(dst, x, y, src, src_rect, [](D& d, const S& s) { draw_pel(d, s); });
}

// ---- draw_rect_keyed ----------------------------------------------------------------------------
// Source pixels equal to the key in every bit, alpha included, are left out.
template <class D, class S>
void draw_rect_keyed(Image& dst, std::int32_t x, std::int32_t y, Image& src, const Rect& src_rect)
{
    const std::uint32_t key = src.key;
    for_each_pair_<D, S>(dst, x, y, src, src_rect, [key](D& d, const S& s) {
        if (!matches_key(s, key)) draw_pel(d, s);
    });
}

// ---- OpDrawStd ----------------------------------------------------------------------------------
OpDrawStd::OpDrawStd() = default;

void OpDrawStd::apply_palettised() { copy_indices_op(*this); }
void OpDrawStd::apply_p8() { copy_indices_op(*this); }

template <class D>
void OpDrawStd::apply_format_()
{
    run_implementation_<OpDrawStdImplementation, D>(*this, *src);
}

// ---- OpDrawStdImplementation --------------------------------------------------------------------
template <class D>
OpDrawStdImplementation<D>::OpDrawStdImplementation(const OpDrawStd& op)
    : FormatSlots_<RawSlotsRaise_<OpDrawStd>, OpDrawStdImplementation<D>>(op)
{
}

template <class D>
void OpDrawStdImplementation<D>::apply_palettised()
{
    copy_pair<D, PalettisedPel>(*this->dst, this->rect->left, this->rect->top, *this->src, *this->src_rect);
}

template <class D>
template <class S>
void OpDrawStdImplementation<D>::apply_format_()
{
    Image& dst = *this->dst;
    Image& src = *this->src;
    const std::int32_t x = this->rect->left, y = this->rect->top;
    if constexpr (S::alpha_bits == 0)
        copy_pair<D, S>(dst, x, y, src, *this->src_rect);
    else if (src.key_on)
        draw_rect_keyed<D, S>(dst, x, y, src, *this->src_rect);
    else
        draw_rect<D, S>(dst, x, y, src, *this->src_rect);
}

}  // namespace orvel::g

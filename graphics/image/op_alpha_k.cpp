#include "graphics/image/op_alpha_k.h"

#include <algorithm>
#include <type_traits>

#include "graphics/image/copy_loops.h"

namespace orvel::g {

namespace {

// The pixel rule of a pair. A: k = 0 leaves d, k = 255 assigns s (alpha included), between mixes
// the colour channels and leaves d's fourth part. B: mixes at every k, never writing byte 3.
// C: each field becomes c + (((s - c) * k) >> 8), shifted with the sign. Rgbx8888 from itself
// and Rgb565 from itself follow B and C; a palettised source counts as D's own structure, its
// entries being converted to D.
enum class KRule { a, b, c };

template <class D, class P>
constexpr KRule k_rule_ = !std::is_same_v<D, P>        ? KRule::a
                          : std::is_same_v<D, Rgbx8888> ? KRule::b
                          : std::is_same_v<D, Rgb565>   ? KRule::c
                                                        : KRule::a;

// ((s * k) >> 8) + ((c * (256 - k)) >> 8) on each colour channel at D's width.
template <class D, class P>
inline void alpha_k_mix_(D& d, const P& s, std::uint32_t k)
{
    const std::uint32_t ik = 256 - k;
    d.set_colour(((red_as<D>(s) * k) >> 8) + ((d.red() * ik) >> 8),
                 ((green_as<D>(s) * k) >> 8) + ((d.green() * ik) >> 8),
                 ((blue_as<D>(s) * k) >> 8) + ((d.blue() * ik) >> 8));
}

inline void alpha_k_difference_(Rgb565& d, const Rgb565& s, std::int32_t k)
{
    auto field = [k](std::int32_t c, std::int32_t t) { return std::uint32_t(c + (((t - c) * k) >> 8)); };
    d.set_colour(field(std::int32_t(d.red()), std::int32_t(s.red())),
                 field(std::int32_t(d.green()), std::int32_t(s.green())),
                 field(std::int32_t(d.blue()), std::int32_t(s.blue())));
}

// The rectangle loop of the pair (D, S) with the pixel routine pel(d, p), p of structure P (D's
// own for a palettised source); keyed: source pixels matching the source's key are left out.
template <class D, class S, bool Keyed, class Pel>
void alpha_k_loop_(Image& dst, std::int32_t x, std::int32_t y, Image& src, const Rect& src_rect, Pel pel)
{
    const std::uint32_t key = src.key;
    if constexpr (std::is_same_v<S, PalettisedPel>) {
        const D* table = palette_in_<D>(src);
        for_each_pair_<D, S>(dst, x, y, src, src_rect, [=](D& d, const S& s) {
            if (!Keyed || !matches_key(s, key)) pel(d, table[s.index]);
        });
    } else {
        for_each_pair_<D, S>(dst, x, y, src, src_rect, [=](D& d, const S& s) {
            if (!Keyed || !matches_key(s, key)) pel(d, s);
        });
    }
}

// Picks the pixel routine once per rectangle; k lies in 0..255.
template <class D, class S, bool Keyed>
void alpha_k_rect_(Image& dst, std::int32_t x, std::int32_t y, Image& src, const Rect& src_rect, std::int32_t k)
{
    using P = std::conditional_t<std::is_same_v<S, PalettisedPel>, D, S>;
    constexpr KRule rule = k_rule_<D, P>;
    const std::uint32_t uk = std::uint32_t(k);
    if constexpr (rule == KRule::b) {
        alpha_k_loop_<D, S, Keyed>(dst, x, y, src, src_rect, [uk](D& d, const P& s) { alpha_k_mix_(d, s, uk); });
    } else if constexpr (rule == KRule::c) {
        alpha_k_loop_<D, S, Keyed>(dst, x, y, src, src_rect, [k](D& d, const P& s) { alpha_k_difference_(d, s, k); });
    } else if (k == 0) {
        alpha_k_loop_<D, S, Keyed>(dst, x, y, src, src_rect, [](D&, const P&) {});
    } else if (k == 255) {
        alpha_k_loop_<D, S, Keyed>(dst, x, y, src, src_rect, [](D& d, const P& s) { assign(d, s); });
    } else {
        alpha_k_loop_<D, S, Keyed>(dst, x, y, src, src_rect, [uk](D& d, const P& s) { alpha_k_mix_(d, s, uk); });
    }
}

}  // namespace

// ---- alpha_k_rect -------------------------------------------------------------------------------
template <class D, class S>
void alpha_k_rect(Image& dst, std::int32_t x, std::int32_t y, Image& src, const Rect& src_rect, std::int32_t k)
{
    alpha_k_rect_<D, S, false>(dst, x, y, src, src_rect, k);
}

// ---- alpha_k_rect_keyed -------------------------------------------------------------------------
template <class D, class S>
void alpha_k_rect_keyed(Image& dst, std::int32_t x, std::int32_t y, Image& src, const Rect& src_rect, std::int32_t k)
{
    alpha_k_rect_<D, S, true>(dst, x, y, src, src_rect, k);
}

// ---- BOpAlphaK ----------------------------------------------------------------------------------
BOpAlphaK::BOpAlphaK(std::int32_t k) : k(k) {}

template <class D>
void BOpAlphaK::apply_format_()
{
    run_implementation_<BOpAlphaKImplementation, D>(*this, *src);
}

// ---- BOpAlphaKImplementation --------------------------------------------------------------------
template <class D>
BOpAlphaKImplementation<D>::BOpAlphaKImplementation(const BOpAlphaK& op)
    : FormatSlots_<RawSlotsRaise_<BOpAlphaK>, BOpAlphaKImplementation<D>>(op)
{
    this->k = std::clamp(this->k, 0, 255);
}

template <class D>
void BOpAlphaKImplementation<D>::apply_palettised()
{
    apply_format_<PalettisedPel>();
}

template <class D>
template <class S>
void BOpAlphaKImplementation<D>::apply_format_()
{
    Image& src = *this->src;
    if (src.key_on)
        alpha_k_rect_keyed<D, S>(*this->dst, this->rect->left, this->rect->top, src, *this->src_rect, this->k);
    else
        alpha_k_rect<D, S>(*this->dst, this->rect->left, this->rect->top, src, *this->src_rect, this->k);
}

}  // namespace orvel::g

/*
 * Copies pixels between images in two ways. An index destination is settled at the first level by
 * copying index bytes, while a direct one goes on to a second dispatch by the source's format,
 * which ends in copy_pair for that pair of structures. The fields set on the first object travel
 * along because the implementation is built as a copy of it.
 */
#include "graphics/image/op_assign.h"

#include "graphics/image/copy_loops.h"

namespace orvel::g {

// ---- copy_indices -------------------------------------------------------------------------------
void copy_indices(Image& dst, std::int32_t x, std::int32_t y, Image& src, const Rect& src_rect)
{
    for_each_row_(dst, x, y, src, src_rect, [](std::uint8_t* d, const std::uint8_t* s, std::int32_t w) {
        copy_row_(d, s, w, 1);
    });
}

void copy_indices_keyed(Image& dst, std::int32_t x, std::int32_t y, Image& src, const Rect& src_rect)
{
    // Indices are single bytes, so only the key's low byte counts: a key of 0x105 leaves out index
    // 5.
    const std::uint8_t key = std::uint8_t(src.key);
    for_each_pair_<std::uint8_t, std::uint8_t>(dst, x, y, src, src_rect, [key](std::uint8_t& d, std::uint8_t s) {
        if (s != key) d = s;
    });
}

// ---- copy_indices_op ----------------------------------------------------------------------------
void copy_indices_op(BOp& op)
{
    // Only the code is tested, so a palette object on the source changes nothing; indices are
    // never remapped between palettes.
    if (op.src->fmt.code != pel_p8) return;
    if (op.src->key_on)
        copy_indices_keyed(*op.dst, op.rect->left, op.rect->top, *op.src, *op.src_rect);
    else
        copy_indices(*op.dst, op.rect->left, op.rect->top, *op.src, *op.src_rect);
}

// ---- OpAssignStd --------------------------------------------------------------------------------
OpAssignStd::OpAssignStd() = default;

void OpAssignStd::apply_palettised() { copy_indices_op(*this); }
void OpAssignStd::apply_p8() { copy_indices_op(*this); }

template <class D>
void OpAssignStd::apply_format_()
{
    run_implementation_<OpAssignStdImplementation, D>(*this, *src);
}

// ---- OpAssignStdImplementation ------------------------------------------------------------------
template <class D>
OpAssignStdImplementation<D>::OpAssignStdImplementation(const OpAssignStd& op)
    : FormatSlots_<RawSlotsRaise_<OpAssignStd>, OpAssignStdImplementation<D>>(op)
{
}

// Replaces the inherited copy_indices_op, which would write index bytes into a direct-format
// destination.
template <class D>
void OpAssignStdImplementation<D>::apply_palettised()
{
    copy_pair<D, PalettisedPel>(*this->dst, this->rect->left, this->rect->top, *this->src, *this->src_rect);
}

template <class D>
template <class S>
void OpAssignStdImplementation<D>::apply_format_()
{
    // key_on is not tested here; copy_pair receives the source image and with it the key.
    copy_pair<D, S>(*this->dst, this->rect->left, this->rect->top, *this->src, *this->src_rect);
}

}  // namespace orvel::g

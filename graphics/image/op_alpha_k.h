// The constant-alpha blend: a source rectangle mixed into the destination with one factor k.
#pragma once

#include <cstdint>

#include "graphics/image/op.h"

namespace orvel::g {

// First level, by the destination's format: index and raw destinations raise "NOT IMPLEMENTED";
// a direct format runs BOpAlphaKImplementation of its structure.
class BOpAlphaK : public FormatSlots_<IndexedSlotsRaise_<BOp>, BOpAlphaK> {
public:
    explicit BOpAlphaK(std::int32_t k);

    template <class D>
    void apply_format_();

    std::int32_t k;   // 0: no change, 255: the source; taken as 0..255 (clamped)
};

// Second level, by the source's format, for destination structure D: a palettised or direct
// source is blended by the rule of the pair; P8 without a palette and codes 10, 11 raise
// "NOT IMPLEMENTED". Holds the factor clamped to 0..255.
template <class D>
class BOpAlphaKImplementation : public FormatSlots_<RawSlotsRaise_<BOpAlphaK>, BOpAlphaKImplementation<D>> {
public:
    explicit BOpAlphaKImplementation(const BOpAlphaK& op);

    void apply_palettised() override;

    template <class S>
    void apply_format_();
};

}  // namespace orvel::g

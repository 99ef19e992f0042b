// The copy operation: a source rectangle converted into the destination's format, leaving out
// source pixels that match the source's colour key while it is on.
#pragma once

#include "graphics/image/op.h"

namespace orvel::g {

// First level, by the destination's format: an index destination takes the indices of a code-9
// source (any other source: nothing); codes 10 and 11: nothing; a direct format runs
// OpAssignStdImplementation of its structure.
class OpAssignStd : public FormatSlots_<BOp, OpAssignStd> {
public:
    OpAssignStd();

    void apply_palettised() override;
    void apply_p8() override;

    template <class D>
    void apply_format_();
};

// Second level, by the source's format, for destination structure D: a palettised source writes
// its converted entries; P8 without a palette and codes 10, 11 raise "NOT IMPLEMENTED"; a direct
// format runs the copy loop of the pair.
template <class D>
class OpAssignStdImplementation : public FormatSlots_<RawSlotsRaise_<OpAssignStd>, OpAssignStdImplementation<D>> {
public:
    explicit OpAssignStdImplementation(const OpAssignStd& op);

    void apply_palettised() override;

    template <class S>
    void apply_format_();
};

}  // namespace orvel::g

// The draw operation: a source rectangle laid over the destination by the source's own alpha.
#pragma once

#include "graphics/image/op.h"

namespace orvel::g {

// First level, by the destination's format: as the copy operation's (index destinations take the
// indices of a code-9 source; codes 10 and 11: nothing); a direct format runs
// OpDrawStdImplementation of its structure.
class OpDrawStd : public FormatSlots_<BOp, OpDrawStd> {
public:
    OpDrawStd();

    void apply_palettised() override;
    void apply_p8() override;

    template <class D>
    void apply_format_();
};

// Second level, by the source's format, for destination structure D: sources with alpha
// (Rgba8888, Rgba5551, Rgba4444) are mixed in by it; every other direct source and a palettised
// source are copied as by the copy operation; P8 without a palette and codes 10, 11 raise
// "NOT IMPLEMENTED".
template <class D>
class OpDrawStdImplementation : public FormatSlots_<RawSlotsRaise_<OpDrawStd>, OpDrawStdImplementation<D>> {
public:
    explicit OpDrawStdImplementation(const OpDrawStd& op);

    void apply_palettised() override;

    template <class S>
    void apply_format_();
};

}  // namespace orvel::g

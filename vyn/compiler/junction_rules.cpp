#include "vyn/compiler/emission_state.h"
#include "vyn/compiler/peephole.h"
#include "vyn/compiler/primitive_index.h"
#include "vyn/runtime/code_space.h"

namespace vyn {

namespace {

const std::uint8_t* at_(std::uint32_t address) { return reinterpret_cast<const std::uint8_t*>(address); }

// The n bytes before here equal the pattern's code, and lie inside the last inlined copy.
bool before_here_(const EmissionState& s, EmitterPrimitive which)
{
    const PrimitiveDescriptor& pattern = emitter_primitive(which);
    std::uint32_t n = pattern.size;
    std::uint32_t h = here();
    if (h < s.last_start + n) return false;
    const std::uint8_t* p = at_(h - n);
    const std::uint8_t* q = at_(pattern.code);
    for (std::uint32_t i = 0; i < n; ++i)
        if (p[i] != q[i]) return false;
    return true;
}

// Float or double: store of ST(0) then reload of the same slot.
std::uint32_t float_rule_(EmissionState& s, std::uint32_t flags, bool contiguous, EmitterPrimitive store,
                          EmitterPrimitive load)
{
    if (!contiguous || (flags & PD_READS_TOP) || !(flags & PD_CONSUMES) || !before_here_(s, store)) return 0;
    here_set(here() - emitter_primitive(store).size);
    return emitter_primitive(load).size;
}

}  // namespace

std::uint32_t junction_apply(const PrimitiveDescriptor* d, std::uint32_t flags)
{
    EmissionState& s = emission();
    std::uint32_t optimize = std::uint32_t(back_end_pragmas().optimize);
    if (!optimize) return 0;
    const PrimitiveDescriptor* last = s.last;
    bool contiguous = last && s.last_end && here() == s.last_end;
    std::uint32_t last_flags = last ? last->flags : 0;

    if (s.acc == 1 && (flags & PD_LD_AX_START)) {
        if ((optimize & OPT_ACC) && (last_flags & PD_ST_AX_END) && contiguous && !(flags & PD_READS_TOP) &&
            (flags & PD_CONSUMES) && before_here_(s, EP_ST_AX)) {
            here_set(here() - emitter_primitive(EP_ST_AX).size);
        }
        std::uint32_t skip = emitter_primitive(EP_LD_AX).size;
        std::uint32_t add = emitter_primitive(EP_ADD_SP).size;
        // A push then a pop: both vanish, the value stays in EAX. Only at a contiguous junction,
        // with the sub inside the last inlined copy (after a call those bytes may be its rel32).
        if (contiguous && (flags & PD_ADD_SP_START) && d->size >= skip + add && before_here_(s, EP_SUB_SP)) {
            here_set(here() - emitter_primitive(EP_SUB_SP).size);
            skip += add;
        }
        return skip;
    }
    if (!(optimize & OPT_FLOAT)) return 0;
    if (s.flt == 2 && (flags & PD_F_LD_START) && (last_flags & PD_F_ST_END))
        return float_rule_(s, flags, contiguous, EP_F_ST, EP_F_LD);
    if (s.flt == 3 && (flags & PD_D_LD_START) && (last_flags & PD_D_ST_END))
        return float_rule_(s, flags, contiguous, EP_D_ST, EP_D_LD);
    return 0;
}

}  // namespace vyn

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

std::uint8_t compare_branch_fuse()
{
    EmissionState& s = emission();
    if (!(std::uint32_t(back_end_pragmas().optimize) & OPT_ACC)) return 0;
    // The tail of every integer compare: SETcc AL; MOVZX EAX, AL; NEG EAX; MOV [EBX], EAX.
    static const std::uint8_t tail[] = {0x0F, 0x90, 0xC0, 0x0F, 0xB6, 0xC0, 0xF7, 0xD8, 0x89, 0x03};
    constexpr std::uint32_t n = sizeof tail;
    std::uint32_t h = here();
    if (!s.last || !s.last_end || h != s.last_end || h < s.last_start + n || s.label_at == h) return 0;
    const std::uint8_t* p = at_(h - n);
    for (std::uint32_t i = 0; i < n; ++i)
        if (i != 1 ? p[i] != tail[i] : (p[i] & 0xF0) != 0x90) return 0;
    std::uint8_t jump_if_false = std::uint8_t(0x70 | ((p[1] & 0x0F) ^ 1));
    here_set(h - n);
    static const std::uint8_t pop[] = {0x8D, 0x5B, 0x04};   // LEA EBX, [EBX+4]
    code_emit_bytes(pop, sizeof pop);
    s.last = nullptr;
    s.last_end = 0;
    reg_state_reset();
    return jump_if_false;
}

}  // namespace vyn

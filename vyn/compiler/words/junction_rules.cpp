#include <cstring>

#include "vyn/compiler/words/emission_state.h"
#include "vyn/compiler/words/peephole.h"
#include "vyn/compiler/words/primitive_index.h"
#include "vyn/runtime/code_space.h"
#include "vyn/runtime/machine/task_engine.h"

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

// [from, to) is exactly a load of ESI with a slot (mov esi,imm32, or xor esi,esi then up to two
// inc/dec esi): it touches neither EAX nor the data stack.
bool esi_load_(std::uint32_t from, std::uint32_t to)
{
    const std::uint8_t* p = at_(from);
    std::uint32_t n = to - from;
    if (to < from || n == 0) return false;
    if (p[0] == 0xBE) return n == 5;
    if (n < 2 || n > 4 || p[0] != 0x33 || p[1] != 0xF6) return false;
    for (std::uint32_t i = 2; i < n; ++i)
        if (p[i] != p[2] || (p[i] != 0x46 && p[i] != 0x4E)) return false;
    return true;
}

// The load of EAX that compile_number wrote for the last number, still intact and ending at end.
bool number_load_(const EmissionState& s, std::uint32_t end)
{
    if (end < s.literal_start) return false;
    std::uint32_t n = end - s.literal_start;
    std::uint32_t v = s.literal_value;
    const std::uint8_t* p = at_(s.literal_start);
    bool wide = n == 5 && p[0] == 0xB8 && std::memcmp(p + 1, &v, 4) == 0;
    bool small = n >= 2 && p[0] == 0x33 && p[1] == 0xC0 && std::int32_t(v) >= -2 && std::int32_t(v) <= 2 &&
                 n == 2 + std::uint32_t(std::int32_t(v) < 0 ? -std::int32_t(v) : std::int32_t(v));
    for (std::uint32_t i = 2; small && i < n; ++i) small = p[i] == (std::int32_t(v) > 0 ? 0x40 : 0x48);
    return wide || small;
}

// The push of the last inlined copy, then only a slot load of ESI, then a primitive that pops
// into EAX: the push goes, the slot load moves back in its place. Gives whether it applied.
bool push_around_slot_load_(const EmissionState& s)
{
    std::uint32_t end = s.last_end;
    std::uint32_t h = here();
    if (!end || end < s.last_start + 5 || !push_ends_at(end) || !esi_load_(end, h) || s.label_at > end - 5) return false;
    std::uint8_t load[8];
    std::uint32_t n = h - end;
    std::memcpy(load, at_(end), n);
    here_set(end - 5);
    code_emit_bytes(load, n);
    return true;
}

// Before here: a number pushed, a local loaded into EAX (its slot load between), "cmp eax,[ebx]":
// the number becomes the compare's immediate and is never pushed, so no pop follows. Gives
// whether it applied.
bool literal_compare_()
{
    static const std::uint8_t cmp_top[] = {0x3B, 0x03};   // cmp eax,[ebx]
    std::uint32_t h = here();
    std::uint32_t value = 0;
    if (h < 2 || std::memcmp(at_(h - 2), cmp_top, 2) != 0 || !number_under_local_load(h - 2, &value)) return false;
    code_emit_byte(0x3D);   // cmp eax,imm32
    code_emit_u32(value);
    return true;
}

}  // namespace

bool push_ends_at(std::uint32_t end)
{
    static const std::uint8_t push[] = {0x83, 0xEB, 0x04, 0x89, 0x03};
    return end >= sizeof push && std::memcmp(at_(end - sizeof push), push, sizeof push) == 0;
}

std::uint32_t call_operand_in_eax(const PrimitiveDescriptor* d)
{
    if (d->code != reinterpret_cast<std::uint32_t>(&_vy_EXEC_TSK)) return 0;
    const EmissionState& s = emission();
    std::uint32_t h = here();
    if (!(std::uint32_t(back_end_pragmas().optimize) & OPT_ACC)) return 0;
    if (!s.last || s.last_end != h || h < s.last_start + 5 || s.label_at > s.last_start || !push_ends_at(h)) return 0;
    here_set(h - 5);
    return reinterpret_cast<std::uint32_t>(&_vy_EXEC_TSK_EAX);
}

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
        } else if ((optimize & OPT_ACC) && !contiguous && last && (last_flags & PD_ST_AX_END) &&
                   (flags & PD_ADD_SP_START) && d->size >= skip + add && push_around_slot_load_(s)) {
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

bool number_into_local_update(std::uint32_t copy_start)
{
    EmissionState& s = emission();
    std::uint32_t h = here();
    const std::uint8_t* q = at_(copy_start);
    std::uint32_t n = h - copy_start;
    if (!s.literal_end || s.literal_end - 5 != copy_start || s.label_at > s.literal_start || !number_load_(s, copy_start))
        return false;
    // add or sub [ebp+d8], [ebp+d32] or [ebp+d8] through a SIB without index, eax
    bool slot = (n == 3 && q[1] == 0x45) || (n == 6 && q[1] == 0x85) || (n == 4 && q[1] == 0x44 && q[2] == 0x25);
    if ((q[0] != 0x01 && q[0] != 0x29) || !slot) return false;
    std::uint8_t ext = q[0] == 0x01 ? 0 : 5;
    std::uint8_t update[12];
    std::uint32_t m = 0;
    std::int32_t v = std::int32_t(s.literal_value);
    bool short_imm = v >= -128 && v <= 127;
    update[m++] = short_imm ? 0x83 : 0x81;
    update[m++] = std::uint8_t((q[1] & 0xC7) | ext << 3);
    std::memcpy(update + m, q + 2, n - 2);
    m += n - 2;
    if (short_imm) {
        update[m++] = std::uint8_t(v);
    } else {
        std::memcpy(update + m, &v, 4);
        m += 4;
    }
    here_set(s.literal_start);
    s.last_start = here();
    code_emit_bytes(update, m);
    s.last_end = here();
    s.literal_end = 0;
    return true;
}

bool number_under_local_load(std::uint32_t end, std::uint32_t* value)
{
    static const std::uint8_t local_load[] = {0x8B, 0x44, 0xB5, 0x00};   // mov eax,[ebp+esi*4]
    const EmissionState& s = emission();
    std::uint32_t pushed = s.literal_end;
    if (!pushed || end > here() || pushed > end || end - pushed > 9 || s.label_at > s.literal_start || !push_ends_at(pushed))
        return false;
    // The load: through ESI (its slot load before it), or [ebp+d8] or [ebp+d32] alone.
    const std::uint8_t* q = at_(pushed);
    std::uint32_t n_load = end - pushed;
    bool direct = (n_load == 3 && q[0] == 0x8B && q[1] == 0x45) || (n_load == 6 && q[0] == 0x8B && q[1] == 0x85) ||
                  (n_load == 4 && q[0] == 0x8B && q[1] == 0x44 && q[2] == 0x25);
    if (!direct) {
        std::uint32_t local = end - sizeof local_load;
        if (n_load < sizeof local_load || std::memcmp(at_(local), local_load, sizeof local_load) != 0) return false;
        if (pushed != local && !esi_load_(pushed, local)) return false;
    }
    if (!number_load_(s, pushed - 5)) return false;
    std::uint32_t v = s.literal_value;
    std::uint8_t load[16];
    std::uint32_t m = end - pushed;
    std::memcpy(load, at_(pushed), m);
    here_set(s.literal_start);
    code_emit_bytes(load, m);
    emission().literal_end = 0;
    *value = v;
    return true;
}

std::uint8_t compare_branch_fuse()
{
    EmissionState& s = emission();
    if (!(std::uint32_t(back_end_pragmas().optimize) & OPT_ACC)) return 0;
    if (std::uint8_t jump_if_false = fused_compare_branch()) {
        s.last = nullptr;
        s.last_end = 0;
        reg_state_reset();
        return jump_if_false;
    }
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
    // The compare's other operand an element fetch pushed before straight code: in EDX instead.
    static const std::uint8_t cmp_top[] = {0x3B, 0x03};   // cmp eax,[ebx]
    bool in_edx = h - n >= s.last_start + 2 && std::memcmp(at_(h - n - 2), cmp_top, 2) == 0;
    if (in_edx) {
        here_set(h - n - 2);
        in_edx = pushed_to_edx(n);
        if (in_edx) {
            static const std::uint8_t cmp_edx[] = {0x3B, 0xC2};   // cmp eax,edx
            code_emit_bytes(cmp_edx, sizeof cmp_edx);
        } else {
            here_set(h - n);
        }
    }
    if (!in_edx && !literal_compare_()) {
        static const std::uint8_t pop[] = {0x8D, 0x5B, 0x04};   // LEA EBX, [EBX+4]
        code_emit_bytes(pop, sizeof pop);
    }
    s.last = nullptr;
    s.last_end = 0;
    reg_state_reset();
    return jump_if_false;
}

}  // namespace vyn

// Direct slot addressing: a local-variable primitive copied inline right after the load of its
// slot into ESI addresses the slot as [ebp+disp] instead, and the load goes. ESI then keeps what
// it held before the load. Only straight code whose every use of ESI is the slot operand
// [ebp+esi*4+d8] is rewritten; anything else is left as it was.
#include <cstring>

#include "vyn/compiler/emission_state.h"
#include "vyn/compiler/peephole.h"
#include "vyn/runtime/code_space.h"
#include "vyn/runtime/machine/code_emitters.h"
#include "vyn/runtime/word_maker.h"

namespace vyn {

namespace {

// The register's number in ModRM and SIB fields. In byte instructions 6 names DH instead; refusing
// that as well merely loses a rewrite.
constexpr std::uint8_t kEsi = 6;
// In bits 10 110 101: scale 4, index 6 (ESI), base 5 (EBP).
constexpr std::uint8_t kSlotSib = 0xB5;   // [ebp+esi*4]

// Decodes one instruction at a time and writes the result to its own buffer, never to the source,
// so a refusal halfway leaves the emitted code intact. An object serves one run, and its output
// counts only when run gave true.
class Rewriter {
public:
    Rewriter(const std::uint8_t* code, std::uint32_t size, std::int32_t slot) : p_(code), end_(code + size), slot_(slot) {}

    // The rewritten copy in out; false when the code is not of the accepted form.
    bool run()
    {
        while (p_ < end_)
            if (!instruction_()) return false;
        // Code without a single slot operand is refused too, since it gives no use of the load to
        // replace.
        return rewrites_ > 0 && p_ == end_;
    }
    const std::uint8_t* out() const { return out_; }
    std::uint32_t       size() const { return n_; }

private:
    bool put_(std::uint8_t b)
    {
        // Output can outgrow the input, as a one-byte displacement may become four bytes. A full
        // buffer refuses the rewrite; slot_addressing_apply copies into an array of the same 96
        // bytes, so the two sizes must change together.
        if (n_ >= sizeof out_) return false;
        out_[n_++] = b;
        return true;
    }
    bool copy_(std::uint32_t count)
    {
        if (p_ + count > end_) return false;
        for (std::uint32_t i = 0; i < count; ++i)
            if (!put_(*p_++)) return false;
        return true;
    }

    // ModRM (with SIB and displacement); extension: the reg field is an opcode extension.
    bool modrm_(bool extension)
    {
        if (p_ >= end_) return false;
        std::uint8_t m = *p_++;
        std::uint8_t mod = m >> 6, reg = (m >> 3) & 7, rm = m & 7;
        // With an opcode extension, 6 is no register: in 83 F0 05 (xor eax, 5) it selects XOR.
        if (!extension && reg == kEsi) return false;
        if (mod == 3) return rm != kEsi && put_(m);
        if (rm == kEsi) return false;
        if (rm == 4) {
            if (p_ >= end_) return false;
            std::uint8_t sib = *p_++;
            if (sib == kSlotSib && mod == 1) {
                if (p_ >= end_) return false;
                // Slot 3 with d8 = 8 gives 12 + 8 = 20, so 8B 44 B5 08 becomes 8B 45 14. Slot 40
                // gives 168, beyond a signed byte, and takes the four-byte form 8B 85 A8 00 00 00.
                std::int32_t disp = slot_ * 4 + std::int8_t(*p_++);
                ++rewrites_;
                if (disp >= -128 && disp <= 127) return put_(std::uint8_t(0x40 | reg << 3 | 5)) && put_(std::uint8_t(disp));
                std::uint32_t d = std::uint32_t(disp);
                return put_(std::uint8_t(0x80 | reg << 3 | 5)) && put_(std::uint8_t(d)) && put_(std::uint8_t(d >> 8)) &&
                       put_(std::uint8_t(d >> 16)) && put_(std::uint8_t(d >> 24));
            }
            // ESI in any other address form needs the loaded value, so the load could not go.
            if (((sib >> 3) & 7) == kEsi || (sib & 7) == kEsi) return false;
            if (!put_(m) || !put_(sib)) return false;
            // With mod 0, base 5 means no base register but a 32-bit displacement.
            if (mod == 0 && (sib & 7) == 5) return copy_(4);
        } else {
            if (!put_(m)) return false;
            if (mod == 0 && rm == 5) return copy_(4);
        }
        return copy_(mod == 1 ? 1 : mod == 2 ? 4 : 0);
    }

    bool instruction_()
    {
        bool wide16 = false;
        // The operand-size prefix shortens a full immediate from four bytes to two; a wrong length
        // would put the decoder out of step with the instructions.
        if (*p_ == 0x66) {
            wide16 = true;
            if (!copy_(1) || p_ >= end_) return false;
        }
        std::uint8_t op = *p_;
        std::uint32_t imm_full = wide16 ? 2 : 4;
        // The one-byte forms from 0x40 to 0x5F (inc, dec, push, pop) hold the register in their
        // low three bits, so 0x56, push esi, is refused.
        if ((op >= 0x40 && op <= 0x5F) || op == 0x90 || op == 0x98 || op == 0x99)
            return (op & 7) != kEsi && copy_(1);
        switch (op) {
        case 0x01: case 0x03: case 0x09: case 0x0B: case 0x11: case 0x13: case 0x19: case 0x1B:
        case 0x21: case 0x23: case 0x29: case 0x2B: case 0x31: case 0x33: case 0x39: case 0x3B:
        case 0x85: case 0x87: case 0x88: case 0x89: case 0x8A: case 0x8B: case 0x8D:
            return copy_(1) && modrm_(false);
        case 0x80: case 0x83: case 0xC0: case 0xC1: case 0xC6:
            return copy_(1) && modrm_(true) && copy_(1);
        case 0x6B:
            return copy_(1) && modrm_(false) && copy_(1);
        case 0x69:
            return copy_(1) && modrm_(false) && copy_(imm_full);
        case 0x81: case 0xC7:
            return copy_(1) && modrm_(true) && copy_(imm_full);
        case 0xD1: case 0xD3:
            return copy_(1) && modrm_(true);
        case 0xF6: case 0xF7: {
            if (p_ + 1 >= end_) return false;
            // Extension 0 is TEST, which carries an immediate; F7 D8 (neg eax) has extension 3 and
            // none.
            bool test = ((p_[1] >> 3) & 7) == 0;
            return copy_(1) && modrm_(true) && copy_(test ? (op == 0xF6 ? 1 : imm_full) : 0);
        }
        case 0x0F: {
            if (p_ + 1 >= end_) return false;
            std::uint8_t op2 = p_[1];
            bool known = op2 == 0xB6 || op2 == 0xB7 || op2 == 0xBE || op2 == 0xBF || op2 == 0xAF ||
                         (op2 >= 0x40 && op2 <= 0x4F) || (op2 >= 0x90 && op2 <= 0x9F);
            return known && copy_(2) && modrm_(op2 >= 0x90 && op2 <= 0x9F);
        }
        // Relative jumps and calls end here, as their distances would be wrong once the code
        // moves, and so do string instructions, which use ESI without naming it.
        default: return false;
        }
    }

    const std::uint8_t* p_;
    const std::uint8_t* end_;
    std::int32_t        slot_;
    std::uint8_t        out_[96];
    std::uint32_t       n_ = 0;
    int                 rewrites_ = 0;
};

enum StoreWidth { STORE_NONE = 0, STORE_8 = 1, STORE_16 = 2, STORE_32 = 4 };

// The width of a store word (plain or checked), none for other primitives.
StoreWidth store_width_(const PrimitiveDescriptor* d)
{
    static const struct {
        const char* name;
        StoreWidth  width;
    } stores[] = {{"_vy_W32_AS", STORE_32}, {"_vyChk_W32_AS", STORE_32}, {"_vy_W08_AS", STORE_8},
                  {"_vyChk_W08_AS", STORE_8}, {"_vy_W16_AS", STORE_16}, {"_vyChk_W16_AS", STORE_16}};
    static const PrimitiveDescriptor* found[6] = {};
    for (int i = 0; i < 6; ++i) {
        if (!found[i]) found[i] = primitive_find(stores[i].name);
        if (found[i] == d) return stores[i].width;
    }
    return STORE_NONE;
}

}  // namespace

// Replaces a local's pushed address and the store through it by one direct mov to [ebp+d]. The
// address primitive must be the last inlined copy, end at here and have no label past its start.
// Here moves only after every test has passed, so false leaves the code unchanged.
bool local_store_fuse(const PrimitiveDescriptor* store)
{
    static const PrimitiveDescriptor* address = nullptr;
    if (!address) address = primitive_find("_vynRtLocP");
    EmissionState& s = emission();
    std::uint32_t h = here();
    if (!address || s.last != address || s.last_end != h || s.label_at > s.last_start) return false;
    StoreWidth width = store_width_(store);
    if (!width) return false;
    // lea eax,[ebp+d8] or [ebp+d32], then the push of EAX: nothing else.
    const std::uint8_t* p = reinterpret_cast<const std::uint8_t*>(s.last_start);
    // The push takes 5 bytes and the lea 3 or 6, hence 8 or 11.
    std::uint32_t n = h - s.last_start;
    bool short_form = n == 8 && p[0] == 0x8D && p[1] == 0x45;
    bool long_form = n == 11 && p[0] == 0x8D && p[1] == 0x85;
    if ((!short_form && !long_form) || !push_ends_at(h)) return false;
    std::uint8_t disp[4];
    std::uint32_t d = short_form ? 1 : 4;
    std::memcpy(disp, p + 2, d);
    // The value pushed right before the address is still in EAX: neither push nor pop is needed.
    if (s.push_before_last && s.push_before_last + 5 == s.last_start) {
        // Takes back three pieces at once: the value's push, the lea and the address's push.
        here_set(s.push_before_last);
    } else {
        here_set(s.last_start);
        static const std::uint8_t pop[] = {0x8B, 0x03, 0x83, 0xC3, 0x04};   // mov eax,[ebx]; add ebx,4
        code_emit_bytes(pop, sizeof pop);
    }
    if (width == STORE_16) code_emit_byte(0x66);
    code_emit_byte(width == STORE_8 ? 0x88 : 0x89);   // mov [ebp+d],al / ax / eax
    code_emit_byte(short_form ? 0x45 : 0x85);
    code_emit_bytes(disp, d);
    // The mov is no inlined primitive, so junction_apply must not match against it or assume a
    // known accumulator.
    s.last = nullptr;
    s.last_end = 0;
    s.acc = 0;
    s.flt = 0;
    return true;
}

// Rewrites the primitive copied at copy_start, which must begin exactly where the slot load ended.
// A label past the load's start refuses, because a jump to it would land in bytes that move. The
// caller's esi_before is written only on success.
bool slot_addressing_apply(std::uint32_t copy_start, std::uint32_t* esi_before)
{
    EmissionState& s = emission();
    SlotLoad& load = last_slot_load();
    std::uint32_t h = here();
    if (!(std::uint32_t(back_end_pragmas().optimize) & OPT_LOC) || !load.end || load.end != copy_start ||
        load.at >= load.end || h <= copy_start || s.label_at > load.at)
        return false;
    Rewriter r(reinterpret_cast<const std::uint8_t*>(copy_start), h - copy_start, std::int32_t(load.slot));
    if (!r.run()) return false;
    std::uint8_t copy[96];
    std::memcpy(copy, r.out(), r.size());
    here_set(load.at);
    code_emit_bytes(copy, r.size());
    // The copy now begins where the load stood, and the bounds must follow it for later junction
    // tests.
    s.last_start = load.at;
    s.last_end = here();
    // Marks the load as used up; the test at the top then refuses it.
    load.end = 0;
    *esi_before = load.before;
    return true;
}

}  // namespace vyn

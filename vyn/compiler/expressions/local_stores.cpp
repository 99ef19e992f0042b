// Stores into and fetches from locals addressed directly: the store or fetch word after the inline
// push of a local's [ebp+disp] address becomes a store into or a load from the frame slot.
#include <cstddef>
#include <cstring>

#include "vyn/compiler/words/emission_state.h"
#include "vyn/compiler/words/emitter.h"
#include "vyn/compiler/words/peephole.h"
#include "vyn/runtime/code_space.h"
#include "vyn/runtime/word_maker.h"

namespace vyn {

namespace {

enum StoreWidth { STORE_NONE = 0, STORE_8 = 1, STORE_16 = 2, STORE_32 = 4 };

struct WidthWord {
    const char*                name;
    StoreWidth                 width;
    const PrimitiveDescriptor* found;   // looked up at first use
};

// The width a table of words gives the primitive d, none for other primitives.
template <std::size_t N>
StoreWidth width_in_(WidthWord (&words)[N], const PrimitiveDescriptor* d)
{
    for (WidthWord& w : words) {
        if (!w.found) w.found = primitive_find(w.name);
        if (w.found == d) return w.width;
    }
    return STORE_NONE;
}

// The width of a store word (plain or checked), none for other primitives.
StoreWidth store_width_(const PrimitiveDescriptor* d)
{
    static WidthWord stores[] = {{"_vy_W32_AS", STORE_32, nullptr}, {"_vyChk_W32_AS", STORE_32, nullptr},
                                 {"_vy_W08_AS", STORE_8, nullptr},  {"_vyChk_W08_AS", STORE_8, nullptr},
                                 {"_vy_W16_AS", STORE_16, nullptr}, {"_vyChk_W16_AS", STORE_16, nullptr}};
    return width_in_(stores, d);
}

// The 64-bit store word.
bool store_64_(const PrimitiveDescriptor* d)
{
    static WidthWord stores[] = {{"_vy_W64_AS", STORE_32, nullptr}};
    return width_in_(stores, d) != STORE_NONE;
}

// The inline push of a local's directly addressed address ends at here (lea eax,[ebp+d8], [ebp+d32]
// or [ebp+d8] through a SIB without index, then the push of EAX, nothing else, no label after its
// start): the lea's operand (ModRM, SIB, displacement) and its length.
bool local_address_pushed_(std::uint8_t* operand, std::uint32_t* length)
{
    static const PrimitiveDescriptor* address = nullptr;
    if (!address) address = primitive_find("_vynRtLocP");
    const EmissionState& s = emission();
    std::uint32_t h = here();
    if (!address || s.last != address || s.last_end != h || s.label_at > s.last_start) return false;
    const std::uint8_t* p = reinterpret_cast<const std::uint8_t*>(s.last_start);
    std::uint32_t n = h - s.last_start;
    bool short_form = n == 8 && p[0] == 0x8D && p[1] == 0x45;
    bool long_form = n == 11 && p[0] == 0x8D && p[1] == 0x85;
    bool sib_form = n == 9 && p[0] == 0x8D && p[1] == 0x44 && p[2] == 0x25;
    if ((!short_form && !long_form && !sib_form) || !push_ends_at(h)) return false;
    *length = n - 6;
    std::memcpy(operand, p + 1, *length);
    return true;
}

// The width of a fetch word (plain or checked), none for other primitives.
StoreWidth fetch_width_(const PrimitiveDescriptor* d)
{
    static WidthWord fetches[] = {{"_vy_I_DEREF", STORE_32, nullptr}, {"_vyChk_I_DEREF", STORE_32, nullptr},
                                  {"_vy_C_DEREF", STORE_8, nullptr},  {"_vyChk_C_DEREF", STORE_8, nullptr},
                                  {"_vy_H_DEREF", STORE_16, nullptr}, {"_vyChk_H_DEREF", STORE_16, nullptr}};
    return width_in_(fetches, d);
}

}  // namespace

bool local_rule_word(const PrimitiveDescriptor* d) { return store_width_(d) || store_64_(d) || fetch_width_(d); }

bool local_store_fuse(const PrimitiveDescriptor* store)
{
    EmissionState& s = emission();
    // The operand of the lea (ModRM, SIB, displacement) serves the store.
    std::uint8_t operand[6];
    std::uint32_t d = 0;
    if (!local_address_pushed_(operand, &d)) return false;
    if (store_64_(store) && (std::uint32_t(back_end_pragmas().optimize) & OPT_FLOAT) && double_computed_to_st0(s.last_start)) {
        code_reserve(16);
        code_emit_byte(0xDD);   // fstp qword [ebp+d]
        code_emit_byte(std::uint8_t(operand[0] | 3 << 3));
        code_emit_bytes(operand + 1, d - 1);
        s.last = nullptr;
        s.last_end = 0;
        s.acc = 0;
        s.flt = 0;
        return true;
    }
    StoreWidth width = store_width_(store);
    if (!width) return false;
    // The value pushed right before the address is still in EAX: neither push nor pop is needed.
    if (s.push_before_last && s.push_before_last + 5 == s.last_start) {
        here_set(s.push_before_last);
    } else {
        here_set(s.last_start);
        static const std::uint8_t pop[] = {0x8B, 0x03, 0x83, 0xC3, 0x04};   // mov eax,[ebx]; add ebx,4
        code_emit_bytes(pop, sizeof pop);
    }
    if (width == STORE_16) code_emit_byte(0x66);
    code_emit_byte(width == STORE_8 ? 0x88 : 0x89);   // mov [ebp+d],al / ax / eax
    code_emit_bytes(operand, d);
    s.last = nullptr;
    s.last_end = 0;
    s.acc = 0;
    s.flt = 0;
    return true;
}

bool local_fetch_fuse(const PrimitiveDescriptor* fetch)
{
    EmissionState& s = emission();
    std::uint8_t operand[6];
    std::uint32_t d = 0;
    if (!local_address_pushed_(operand, &d)) return false;
    StoreWidth width = fetch_width_(fetch);
    if (!width) return false;
    std::uint32_t start = s.last_start;
    here_set(start);
    code_reserve(16);
    if (width != STORE_32) code_emit_byte(0x0F);
    code_emit_byte(width == STORE_8 ? 0xB6 : width == STORE_16 ? 0xB7 : 0x8B);   // movzx eax,byte / word, mov eax
    code_emit_bytes(operand, d);
    s.last = nullptr;
    s.last_end = 0;
    s.acc = 0;
    s.flt = 0;
    compile_push();
    value_mark_computed(start);
    return true;
}

}  // namespace vyn

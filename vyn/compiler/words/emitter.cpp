/*
 * Writes x86 code at the code pointer and keeps g_emission in step with it. The write_ functions
 * put bytes at a given address and return their length, while the emit_ jumps reserve room first
 * and then advance the code pointer. compile_word_address turns a word's address into a primitive
 * or a plain call. compile_primitive offers a primitive to the fusion rules, then copies or calls
 * it and updates the state from its flags. The next primitive relies on that state, so labels and
 * calls must reset it.
 */
#include "vyn/compiler/words/emitter.h"

#include <cstring>

#include "vyn/compiler/words/peephole.h"
#include "vyn/compiler/words/primitive_index.h"
#include "vyn/runtime/machine/code_emitters.h"
#include "vyn/runtime/machine/machine.h"
#include "vyn/runtime/machine/primitive_words.h"
#include "vyn/runtime/word_maker.h"

namespace vyn {

EmissionState g_emission;

namespace {

// The displacement counts from the end of its own four bytes, so it must be the instruction's last
// field. With the field at 0x1001 and target 0x1100 it is 0x1100 - 0x1005 = 0xFB.
void emit_rel32_(std::uint32_t target) { code_emit_u32(target - (here() + 4)); }

void emit_jcc_(std::uint8_t short_opcode, std::uint32_t target)
{
    code_reserve(6);
    here_set(here() + write_jcc_at(here(), short_opcode, target));
}

void emit_near_(std::uint8_t opcode, std::uint8_t second, std::uint32_t target)
{
    code_reserve(6);
    here_set(here() + write_near_at(here(), opcode, second, target));
}

// Applies a primitive's effective flags to the tracked registers. PD_ACC_0 wins over PD_ACC_1, and
// a state that no flag sets or keeps becomes unknown, so flags of 0 forget all three.
void states_update_(std::uint32_t f)
{
    EmissionState& s = g_emission;
    if (f & PD_ACC_0) s.acc = 0;
    else if (f & PD_ACC_1) s.acc = 1;
    else if (!(f & PD_KEEP)) s.acc = 0;
    // Overrides the accumulator state chosen above, even one set by PD_ACC_1.
    if (f & PD_STATES_0) {
        s.acc = 0;
        s.flt = 0;
    } else if (f & PD_FLT_1) {
        s.flt = 1;
    } else if (f & (PD_FLT_2 | PD_FLT_3)) {
        s.flt = f & PD_FLT_2 ? 2 : 3;
        if (!(f & (PD_KEEP | PD_ACC_1))) s.acc = 0;
    } else if (!(f & PD_KEEP)) {
        s.flt = 0;
    }
    if (!(f & PD_KEEP_CACHE)) s.local_cache = LOCAL_CACHE_NONE;   // not -1: that is a block local's slot
}

// RULE_KNOWN marks a filled cache entry, so a word that no family names is stored as 0x80 and its
// answer is remembered too.
enum : std::uint8_t { RULE_LOCAL = 1, RULE_DOUBLE = 2, RULE_OPERAND = 4, RULE_KNOWN = 0x80 };

// The rule families that name d, asked once per descriptor: a word none of them names skips them.
std::uint8_t rule_words_(const PrimitiveDescriptor* d)
{
    struct Entry {
        const PrimitiveDescriptor* d;
        std::uint8_t               rules;
    };
    static Entry seen[1024];
    // The shift by 22 leaves the top 10 bits of the 32-bit product, an index of 0 to 1023. Two
    // descriptors that share a slot replace each other, which costs only another round of
    // questions because e.d is compared first.
    Entry& e = seen[(std::uint32_t(reinterpret_cast<std::uintptr_t>(d)) * 2654435761u) >> 22];
    if (e.d == d && (e.rules & RULE_KNOWN)) return e.rules;
    std::uint8_t rules = RULE_KNOWN;
    if (local_rule_word(d)) rules |= RULE_LOCAL;
    if (double_rule_word(d)) rules |= RULE_DOUBLE;
    if (operand_rule_word(d)) rules |= RULE_OPERAND;
    e = {d, rules};
    return rules;
}

}  // namespace

// Leaves last, last_end and the literal span alone. Code that looks back across a label must
// compare positions with label_at or the label counts.
void reg_state_reset()
{
    g_emission.acc = 0;
    g_emission.flt = 0;
    g_emission.local_cache = LOCAL_CACHE_NONE;
    value_marks_clear();
}

/*
================
Calls and jumps
================
*/
void emit_call(std::uint32_t target)
{
    emit_near_(0xE8, 0, target);
    reg_state_reset();
}

// Jumps leave the register state as it is; code_label resets it where they land.
void emit_jmp(std::uint32_t target)
{
    code_reserve(5);
    here_set(here() + write_jmp_at(here(), target));
}

void emit_je(std::uint32_t target) { emit_jcc_(0x74, target); }
void emit_jne(std::uint32_t target) { emit_jcc_(0x75, target); }

void emit_jmp_near(std::uint32_t target) { emit_near_(0xE9, 0, target); }
void emit_je_near(std::uint32_t target) { emit_near_(0x0F, 0x84, target); }
void emit_jne_near(std::uint32_t target) { emit_near_(0x0F, 0x85, target); }

bool short_reach(std::uint32_t at, std::uint32_t target)
{
    // The byte stored is target - (at + 2), one less than d, so accepted jumps store -127 to 125,
    // within a signed byte. From 0x1000 to 0x107F, d is 126 and the byte 0x7D; a target of 0x1080
    // takes the near form.
    std::int32_t d = static_cast<std::int32_t>(target - (at + 1));
    return d >= -126 && d <= 126;
}

std::uint32_t write_near_at(std::uint32_t at, std::uint8_t opcode, std::uint8_t second, std::uint32_t target)
{
    std::uint8_t* p = reinterpret_cast<std::uint8_t*>(at);
    std::uint32_t n = 0;
    p[n++] = opcode;
    if (second) p[n++] = second;
    // n is 1 or 2 here, so the displacement counts from the true end of either form. E9 at 0x1000
    // to 0x2000 stores 0x2000 - 0x1005 = 0xFFB and returns 5.
    std::uint32_t d = target - (at + n + 4);
    std::memcpy(p + n, &d, 4);
    return n + 4;
}

std::uint32_t write_jcc_at(std::uint32_t at, std::uint8_t short_opcode, std::uint32_t target)
{
    // The second byte of a near conditional jump is its short opcode plus 0x10: 0x74 becomes 0x84,
    // 0x75 becomes 0x85.
    if (!short_reach(at, target)) return write_near_at(at, 0x0F, std::uint8_t(short_opcode + 0x10), target);
    std::uint8_t* p = reinterpret_cast<std::uint8_t*>(at);
    p[0] = short_opcode;
    p[1] = static_cast<std::uint8_t>(target - (at + 2));
    return 2;
}

void emit_cmp_eax_mem(std::uint32_t address)
{
    code_reserve(6);
    code_emit_byte(0x3B);
    code_emit_byte(0x05);
    code_emit_u32(address);
}

// The field is the address of the displacement, not of the instruction: here() - 4 right after one
// of the near emitters.
void patch_rel32(std::uint32_t field, std::uint32_t target)
{
    if (!field) return;
    std::uint32_t d = target - (field + 4);
    std::memcpy(reinterpret_cast<void*>(field), &d, 4);
}

// Leftovers of shrunk jumps: one nop instruction per six bytes.
void write_nops_at(std::uint32_t at, std::uint32_t n)
{
    // Row k - 1 holds the k-byte form, and only its first k bytes are copied. Eight bytes become a
    // six-byte nop and a two-byte one.
    static const std::uint8_t forms[6][6] = {
        {0x90}, {0x66, 0x90}, {0x0F, 0x1F, 0x00}, {0x0F, 0x1F, 0x40, 0x00},
        {0x0F, 0x1F, 0x44, 0x00, 0x00}, {0x66, 0x0F, 0x1F, 0x44, 0x00, 0x00},
    };
    auto* p = reinterpret_cast<std::uint8_t*>(at);
    while (n) {
        std::uint32_t k = n < 6 ? n : 6;
        std::memcpy(p, forms[k - 1], k);
        p += k;
        n -= k;
    }
}

void code_label()
{
    reg_state_reset();
    // Without this, a following marker could overwrite the one ending at this label, and jumps
    // landing here would skip the new marker.
    g_emission.marker_at = 0;
    g_emission.label_at = here();
    ++g_emission.labels;   // blocks: counts every label
}

void code_barrier()
{
    code_label();
    // A barrier raises both counters, so labels minus barriers counts the places where a jump may
    // land.
    ++g_emission.barriers;
}

void emit_line_marker(std::uint32_t line_record)
{
    if (!vyn_compile_state || !back_end_pragmas().debug || !line_record) return;
    EmissionState& s = g_emission;
    // A marker is 10 bytes, two opcodes with four bytes each. If here is still at its end, no code
    // belongs to the old line and its room is used again.
    if (s.marker_at && here() == s.marker_at + 10) here_set(s.marker_at);
    code_reserve(10);
    s.marker_at = here();
    code_emit_byte(0xB9);
    code_emit_u32(line_record);
    code_emit_byte(0xE8);
    emit_rel32_(reinterpret_cast<std::uint32_t>(&_vynRtDebLineP));
    s.marker_record = line_record;
}

/*
================
compile_primitive
================
*/
std::uint32_t inline_limit() { return std::uint32_t(back_end_pragmas().inline_); }

std::uint32_t compile_primitive(const PrimitiveDescriptor* d, std::uint32_t extra_flags)
{
    primitives_classify_all();
    std::uint32_t flags = extra_flags | d->flags;
    std::uint32_t optimize = std::uint32_t(back_end_pragmas().optimize);
    std::uint8_t rules = rule_words_(d);
    // The first rule that succeeds ends the work, and the state update below is skipped, so a
    // fusion must leave g_emission correct itself. Each family also needs its own optimize bit.
    if ((rules & RULE_LOCAL) && (optimize & OPT_LOC) && (local_store_fuse(d) || local_fetch_fuse(d))) return flags;
    if ((rules & RULE_DOUBLE) && (optimize & OPT_FLOAT) && double_operands_fuse(d)) return flags;
    if ((rules & RULE_OPERAND) && (optimize & OPT_ACC) && (global_fetch_fuse(d) || global_store_fuse(d) || unary_operand_fuse(d) || binary_operands_fuse(d) || address_update_fuse(d))) return flags;
    if ((optimize & OPT_ACC) && pushed_operand_fuse(d)) return flags;
    // PD_ALWAYS is untouched, so such a primitive is copied whatever the limit. The caller sees
    // the dropped PD_INLINE in the returned flags.
    if (d->size > inline_limit() || (flags & PD_JUMP)) flags &= ~PD_INLINE;
    bool inlined = flags & (PD_INLINE | PD_ALWAYS);
    code_reserve(16 + (inlined ? d->size : 0));
    EmissionState& s = g_emission;
    if (inlined) {
        // The result is the number of leading bytes of the primitive's code to leave out. here()
        // is read afterwards, so that any move of the code pointer is already counted.
        std::uint32_t skip = junction_apply(d, flags);
        std::uint32_t h = here();
        // The push is five bytes long. The previous copy must end exactly here, be long enough to
        // hold it, and have no label after its start. For a copy from 0x1000 to 0x1008 the push is
        // at 0x1003.
        bool pushed = s.last && s.last_end == h && h >= s.last_start + 5 && s.label_at <= s.last_start && push_ends_at(h);
        s.push_before_last = pushed ? h - 5 : 0;
        s.last_start = here();
        code_emit_bytes(reinterpret_cast<const void*>(d->code + skip), d->size - skip);
        s.last_end = here();
    } else {
        // A nonzero result is another entry to call in place of d->code; a jump never asks for
        // one.
        std::uint32_t target = flags & PD_JUMP ? 0 : call_operand_in_eax(d);
        s.last_start = here();
        code_emit_byte(flags & PD_JUMP ? 0xE9 : 0xE8);
        emit_rel32_(target ? target : d->code);
        // Zero never equals here(), so the next copy cannot take this call for an inlined push.
        s.last_end = 0;
    }
    s.last = d;
    states_update_(flags);
    value_mark_primitive(d);
    double_mark_primitive(d);
    return flags;
}

void compile_pop() { compile_primitive(&emitter_primitive(EP_POP), 0x306); }
void compile_push() { compile_primitive(&emitter_primitive(EP_PUSH), 0x786); }
void compile_drop() { compile_primitive(&emitter_primitive(EP_DROP), 0x46); }
void compile_acc_test() { compile_primitive(&emitter_primitive(EP_ACC_TEST), 0); }

void compile_number(std::uint32_t value)
{
    code_reserve(16);
    std::uint32_t start = here();
    vyn_emit_operand(REG_EAX, value);
    compile_push();
    // Set after the push, so the span covers both the load and the push.
    g_emission.literal_start = start;
    g_emission.literal_end = here();
    g_emission.literal_value = value;
    value_mark_number(start, value);
}

/*
================
compile_word_at
================
*/
const PrimitiveDescriptor* variant_choose(const Variants& v)
{
    const PragmaBlock& pragmas = back_end_pragmas();
    const PrimitiveDescriptor* plain = v.plain;
    if (pragmas.release >= 1) return plain;
    if (pragmas.debug && v.debug) return v.debug;
    const PrimitiveDescriptor* checked = v.checked;
    if (checked && ((pragmas.chk_null && (checked->flags & PD_CHK_NULL)) ||
                    (pragmas.chk_zero && (checked->flags & PD_CHK_ZERO))))
        return checked;
    return plain;
}

void compile_word_at(const WordRecord* word)
{
    compile_word_address(*reinterpret_cast<const std::uint32_t*>(vyn_saved_dp), word);
}

void compile_word_address(std::uint32_t a, const WordRecord* word)
{
    // The record of the word: its own variant when it has variants containing A.
    const PrimitiveDescriptor* found = nullptr;
    std::uint32_t extra = 0;
    const PrimitiveDescriptor* own = word ? reinterpret_cast<const PrimitiveDescriptor*>(word->action) : nullptr;
    Variants v;
    if (variants_of(own, &v)) {
        // The record may belong to another word than the address. Then the variants found at the
        // address are used, or an empty set if they do not contain it either.
        if (!v.contains(a)) {
            const PrimitiveDescriptor* at = primitive_at(a);
            if (!variants_of(at, &v) || !v.contains(a)) v = Variants{};
        }
        own = variant_choose(v);
    }
    if (is_omit(own)) return;
    if (own && own->code == a) {
        found = own;
    } else {
        // Else the address decides: a primitive with code A, as it is or as its chosen variant.
        extra = own ? own->flags : 0;
        if (const PrimitiveDescriptor* at = primitive_at(a)) found = variants_of(at, &v) ? variant_choose(v) : at;
    }
    if (is_omit(found)) return;
    if (found) {
        compile_primitive(found, extra);
        return;
    }
    code_reserve(5);
    a = direct_call_entry(a, word);   // a function's entry past its test of the task words
    // Taken after direct_call_entry, which may emit code first, so it marks the call instruction
    // itself.
    g_emission.last_start = here();
    g_emission.last_end = 0;
    g_emission.last = nullptr;
    code_emit_byte(0xE8);
    emit_rel32_(a);
    direct_call_end();
    // exprs: a global's address word, for a fetch or store that follows (operand_rules.cpp); it
    // pushes only an address, so the values pushed before stay marked.
    std::uint32_t cell = word && word->code == a ? address_word_cell(word) : 0;
    // Saved because the reset clears the value marks. Only the count is put back below, which
    // relies on the entries in values staying intact.
    int values = g_emission.value_count;
    reg_state_reset();
    states_update_(extra);
    g_emission.global_call_at = g_emission.last_start;
    g_emission.global_cell = cell;
    if (cell) g_emission.value_count = values;
}

}  // namespace vyn

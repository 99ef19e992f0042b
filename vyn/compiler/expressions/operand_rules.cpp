// Binary integer operators on simple values: numbers, 32-bit locals addressed as [ebp+disp] and
// values these rules computed in EAX. The operands' loads and pushes are taken back and the result
// is computed in EAX (ECX as scratch) and pushed once; the junction rules then drop that push where
// the next word pops it (stores into locals, calls keep it).
#include <cstring>
#include <iterator>

#include "vyn/compiler/words/emission_state.h"
#include "vyn/compiler/words/emitter.h"
#include "vyn/compiler/words/peephole.h"
#include "vyn/compiler/words/primitive_index.h"
#include "vyn/runtime/machine/machine.h"
#include "vyn/runtime/code_space.h"
#include "vyn/runtime/word_maker.h"

namespace vyn {

namespace {

enum Op_ { OP_NONE, OP_ADD, OP_SUB, OP_MUL, OP_AND, OP_OR, OP_XOR, OP_SHL, OP_SHR, OP_SAR, OP_CMP };

const std::uint8_t* at_(std::uint32_t address) { return reinterpret_cast<const std::uint8_t*>(address); }

bool commutes_(Op_ op) { return op == OP_ADD || op == OP_MUL || op == OP_AND || op == OP_OR || op == OP_XOR; }

// The operator of a two-cell integer word ( S T -- T op S ), OP_NONE for other primitives. The
// words' code is checked once against the shape the rules replace; a compare gives its condition
// (the low nibble of its SETcc) in cc.
Op_ binary_op_(const PrimitiveDescriptor* d, std::uint8_t* cc)
{
    static const struct {
        const char* name;
        Op_         op;
    } words[] = {{"_vy_I_ADD", OP_ADD}, {"_vy_I_SUB", OP_SUB}, {"_vy_I_MUL", OP_MUL}, {"_vy_I_BAND", OP_AND},
                 {"_vy_I_BOR", OP_OR},  {"_vy_I_BXOR", OP_XOR}, {"_vy_I_SHL", OP_SHL}, {"_vy_IUSHR", OP_SHR},
                 {"_vy_ISSHR", OP_SAR}, {"_vy_I_EQ", OP_CMP},  {"_vy_I_NE", OP_CMP},  {"_vy_ISGT", OP_CMP},
                 {"_vy_ISGE", OP_CMP},  {"_vy_ISLE", OP_CMP},  {"_vy_ISLT", OP_CMP},  {"_vy_IUGT", OP_CMP},
                 {"_vy_IUGE", OP_CMP},  {"_vy_IULE", OP_CMP},  {"_vy_IULT", OP_CMP}};
    constexpr int n = int(sizeof words / sizeof words[0]);
    static const PrimitiveDescriptor* found[n] = {};
    static bool looked = false;
    if (!looked) {
        looked = true;
        static const std::uint8_t pop[] = {0x8B, 0x03, 0x83, 0xC3, 0x04};   // mov eax,[ebx]; add ebx,4
        for (int i = 0; i < n; ++i) {
            const PrimitiveDescriptor* p = primitive_find(words[i].name);
            bool shape = p && p->size >= 7 && std::memcmp(at_(p->code), pop, sizeof pop) == 0;
            if (shape && words[i].op == OP_CMP) shape = at_(p->code)[5] == 0x3B && at_(p->code)[7] == 0x0F && (at_(p->code)[8] & 0xF0) == 0x90;
            found[i] = shape ? p : nullptr;
        }
    }
    for (int i = 0; i < n; ++i) {
        if (!found[i] || found[i] != d) continue;
        *cc = words[i].op == OP_CMP ? at_(d->code)[8] & 0x0F : 0;
        return words[i].op;
    }
    return OP_NONE;
}

// A computed value's code uses EDX (its number field).
constexpr std::uint32_t USES_EDX = 1;

// The condition of R cc' L for L cc R.
std::uint8_t swapped_cc_(std::uint8_t cc)
{
    switch (cc) {
    case 0x2: return 0x7;   // b / a
    case 0x7: return 0x2;
    case 0x3: return 0x6;   // ae / be
    case 0x6: return 0x3;
    case 0xC: return 0xF;   // l / g
    case 0xF: return 0xC;
    case 0xD: return 0xE;   // ge / le
    case 0xE: return 0xD;
    default: return cc;     // e, ne
    }
}

// A value the rules can use: a number, a memory operand ([ebp+disp] or [cell]: ModRM with reg 0,
// SIB, displacement) or code computing it in EAX.
struct Value_ {
    std::uint8_t        kind = 0;
    std::uint32_t       number = 0;
    std::uint8_t        operand[6] = {};
    std::uint32_t       operand_length = 0;
    const std::uint8_t* code = nullptr;
    std::uint32_t       code_length = 0;
};

// The mark's code still stands as recorded; its value.
bool value_read_(const ValueMark& m, Value_* v)
{
    std::uint32_t n = m.end - m.start;
    if (m.end < m.start + 5 || !push_ends_at(m.end)) return false;
    v->kind = m.kind;
    if (m.kind == VALUE_LOCAL) {
        // mov eax,[ebp+d8], [ebp+d32], or [ebp+d8] through a SIB without index; then the push.
        const std::uint8_t* q = at_(m.start);
        std::uint32_t load = n - 5;
        bool direct = q[0] == 0x8B && ((load == 3 && q[1] == 0x45) || (load == 6 && q[1] == 0x85) ||
                                       (load == 4 && q[1] == 0x44 && q[2] == 0x25));
        if (!direct) return false;
        std::memcpy(v->operand, q + 1, load - 1);
        v->operand_length = load - 1;
        return true;
    }
    if (n != m.length || std::memcmp(at_(m.start), m.code, n) != 0) return false;
    if (m.kind == VALUE_GLOBAL) {
        v->operand[0] = 0x05;   // [disp32]
        std::memcpy(v->operand + 1, &m.number, 4);
        v->operand_length = 5;
    }
    v->number = m.number;
    v->code = m.code;
    v->code_length = n - 5;
    return true;
}

// A value read from memory: a local or a global.
bool memory_(const Value_& v) { return v.kind == VALUE_LOCAL || v.kind == VALUE_GLOBAL; }

// Code written into a buffer first: the operands' code is overwritten.
struct Code_ {
    std::uint8_t  bytes[96];
    std::uint32_t n = 0;
    void byte(std::uint32_t b) { bytes[n++] = std::uint8_t(b); }
    void u32(std::uint32_t v)
    {
        std::memcpy(bytes + n, &v, 4);
        n += 4;
    }
    void copy(const std::uint8_t* p, std::uint32_t length)
    {
        std::memcpy(bytes + n, p, length);
        n += length;
    }
};

bool short_(std::uint32_t v) { return std::int32_t(v) >= -128 && std::int32_t(v) <= 127; }

// EAX := value (a number or a memory operand).
void load_(Code_& c, const Value_& v)
{
    if (v.kind == VALUE_NUMBER) {
        if (v.number == 0) {
            c.byte(0x33);   // xor eax,eax
            c.byte(0xC0);
        } else {
            c.byte(0xB8);   // mov eax,imm32
            c.u32(v.number);
        }
        return;
    }
    c.byte(0x8B);   // mov eax,[m]
    c.copy(v.operand, v.operand_length);
}

// EAX := EAX op value (a number or a memory operand); a compare only sets the flags.
void combine_(Code_& c, Op_ op, const Value_& v)
{
    bool number = v.kind == VALUE_NUMBER;
    if (op == OP_SHL || op == OP_SHR || op == OP_SAR) {
        std::uint8_t ext = op == OP_SHL ? 4 : op == OP_SHR ? 5 : 7;
        if (number) {
            c.byte(0xC1);   // shift eax,imm8 (the count taken mod 32 as with CL)
            c.byte(0xC0 | ext << 3);
            c.byte(v.number & 0xFF);
            return;
        }
        c.byte(0x8B);   // mov ecx,[m]
        c.byte(v.operand[0] | 0x08);
        c.copy(v.operand + 1, v.operand_length - 1);
        c.byte(0xD3);   // shift eax,cl
        c.byte(0xC0 | ext << 3);
        return;
    }
    if (op == OP_MUL) {
        if (number) {
            c.byte(short_(v.number) ? 0x6B : 0x69);   // imul eax,eax,imm
            c.byte(0xC0);
        } else {
            c.byte(0x0F);   // imul eax,[m]
            c.byte(0xAF);
            c.copy(v.operand, v.operand_length);
            return;
        }
    } else {
        static const std::uint8_t ext[] = {0, 0, 5, 0, 4, 1, 6};   // by Op_: add sub - and or xor
        std::uint8_t e = op == OP_CMP ? 7 : ext[op];
        if (!number) {
            c.byte(std::uint8_t(e << 3 | 0x03));   // op eax,[m]
            c.copy(v.operand, v.operand_length);
            return;
        }
        if (short_(v.number)) {
            c.byte(0x83);   // op eax,imm8
            c.byte(0xC0 | e << 3);
        } else {
            c.byte(std::uint8_t(e << 3 | 0x05));   // op eax,imm32 (the short EAX form)
        }
    }
    if (short_(v.number)) c.byte(v.number & 0xFF);
    else c.u32(v.number);
}

// EAX := L op R (for a compare, the flags of L cmp R in cc). Computed values' code uses EAX, ECX
// for shift counts and, when both sides are computed, EDX for the right one.
bool compute_(Code_& c, Op_ op, std::uint8_t* cc, const Value_& left, const Value_& right)
{
    bool left_computed = left.kind == VALUE_COMPUTED, right_computed = right.kind == VALUE_COMPUTED;
    if (left_computed && right_computed) {
        // R into EDX, then L (whose code leaves EDX alone), then EAX op EDX.
        if (left.number & USES_EDX) return false;
        c.copy(right.code, right.code_length);
        c.byte(0x8B);   // mov edx,eax
        c.byte(0xD0);
        c.copy(left.code, left.code_length);
        combine_(c, op, Value_{VALUE_LOCAL, 0, {0xC2}, 1, nullptr, 0});   // op eax,edx
        return true;
    }
    if (left_computed) {
        c.copy(left.code, left.code_length);
        combine_(c, op, right);
        return true;
    }
    if (right_computed) {
        c.copy(right.code, right.code_length);
        if (commutes_(op)) {
            combine_(c, op, left);
        } else if (op == OP_SUB) {
            c.byte(0xF7);   // neg eax: L - R = -R + L
            c.byte(0xD8);
            combine_(c, OP_ADD, left);
        } else if (op == OP_CMP) {
            combine_(c, OP_CMP, left);
            *cc = swapped_cc_(*cc);
        } else {
            c.byte(0x8B);   // mov ecx,eax: the count
            c.byte(0xC8);
            load_(c, left);
            c.byte(0xD3);   // shift eax,cl
            c.byte(0xC0 | (op == OP_SHL ? 4 : op == OP_SHR ? 5 : 7) << 3);
        }
        return true;
    }
    // A local compared with a number: cmp [m],imm, EAX not loaded.
    const Value_* local = memory_(left) ? &left : &right;
    const Value_* number = memory_(left) ? &right : &left;
    if (op == OP_CMP && memory_(*local) && number->kind == VALUE_NUMBER) {
        c.byte(short_(number->number) ? 0x83 : 0x81);
        c.byte(local->operand[0] | 7 << 3);
        c.copy(local->operand + 1, local->operand_length - 1);
        if (short_(number->number)) c.byte(number->number & 0xFF);
        else c.u32(number->number);
        if (local == &right) *cc = swapped_cc_(*cc);
        return true;
    }
    // Both simple: a number on the left goes to the right where the operator allows.
    if (left.kind == VALUE_NUMBER && memory_(right) && (commutes_(op) || op == OP_CMP)) {
        load_(c, right);
        combine_(c, op, left);
        if (op == OP_CMP) *cc = swapped_cc_(*cc);
        return true;
    }
    load_(c, left);
    combine_(c, op, right);
    return true;
}

// A new mark on top of the last ones (four at most: the oldest goes), keeping no code. Only the
// code bytes a mark keeps are ever read: the others are left as they are.
ValueMark& mark_push_(std::uint8_t kind, std::uint32_t start, std::uint32_t end, std::uint32_t number)
{
    EmissionState& s = emission();
    if (s.value_count == 4) {
        std::memmove(s.values, s.values + 1, 3 * sizeof(ValueMark));
        s.value_count = 3;
    }
    ValueMark& m = s.values[s.value_count++];
    m.kind = kind;
    m.length = 0;
    m.start = start;
    m.end = end;
    m.number = number;
    return m;
}

// A mark keeping the code at [start, here).
void mark_code_(std::uint8_t kind, std::uint32_t start, std::uint32_t number)
{
    std::uint32_t n = here() - start;
    if (n > sizeof ValueMark{}.code) return;
    ValueMark& m = mark_push_(kind, start, here(), number);
    m.length = std::uint8_t(n);
    std::memcpy(m.code, at_(start), n);
}

// The fetch and store words of a global's cell, plain and checked.
bool global_word_(const PrimitiveDescriptor* d, bool store)
{
    static const PrimitiveDescriptor* fetch[2] = {primitive_find("_vy_I_DEREF"), primitive_find("_vyChk_I_DEREF")};
    static const PrimitiveDescriptor* stores[2] = {primitive_find("_vy_W32_AS"), primitive_find("_vyChk_W32_AS")};
    const PrimitiveDescriptor* const* words = store ? stores : fetch;
    return d && (d == words[0] || d == words[1]);
}

}  // namespace

void value_marks_clear()
{
    emission().value_count = 0;
    emission().compare_end = 0;
    emission().double_count = 0;
}

void value_mark_number(std::uint32_t start, std::uint32_t value) { mark_code_(VALUE_NUMBER, start, value); }

void value_mark_computed(std::uint32_t start) { mark_code_(VALUE_COMPUTED, start, 0); }

void value_mark_primitive(const PrimitiveDescriptor* d)
{
    static const PrimitiveDescriptor* local = primitive_find("_vynRtLoc32Val");
    EmissionState& s = emission();
    if (!local || d != local || !s.last_end) return;
    mark_push_(VALUE_LOCAL, s.last_start, s.last_end, 0);
}

bool global_fetch_fuse(const PrimitiveDescriptor* d)
{
    EmissionState& s = emission();
    std::uint32_t at = s.global_call_at, cell = s.global_cell;
    if (!cell || !global_word_(d, false) || here() != at + 5 || s.last || s.last_end || s.label_at > at ||
        at_(at)[0] != 0xE8 || back_end_pragmas().debug)
        return false;
    s.global_cell = 0;
    here_set(at);
    code_reserve(16);
    std::uint8_t load[6] = {0x8B, 0x05};   // mov eax,[cell]
    std::memcpy(load + 2, &cell, 4);
    code_emit_bytes(load, sizeof load);
    compile_push();
    mark_code_(VALUE_GLOBAL, at, cell);
    return true;
}

bool global_store_fuse(const PrimitiveDescriptor* d)
{
    EmissionState& s = emission();
    std::uint32_t at = s.global_call_at, cell = s.global_cell;
    if (!cell || !global_word_(d, true) || here() != at + 5 || s.last || s.last_end || !s.value_count ||
        at_(at)[0] != 0xE8 || back_end_pragmas().debug)
        return false;
    const ValueMark& m = s.values[s.value_count - 1];
    Value_ v;
    if (m.end != at || s.label_at > m.start || !value_read_(m, &v)) return false;
    s.global_cell = 0;
    s.value_count -= 1;
    here_set(at - 5);   // the value's push goes: it is in EAX
    code_reserve(16);
    std::uint8_t store[6] = {0x89, 0x05};   // mov [cell],eax
    std::memcpy(store + 2, &cell, 4);
    code_emit_bytes(store, sizeof store);
    s.acc = 0;
    s.flt = 0;
    s.literal_end = 0;
    return true;
}

namespace {

// Whether the last two marked values are the code just emitted, the second right after the first,
// with no label a jump could reach after the first's start.
bool last_two_adjacent_()
{
    const EmissionState& s = emission();
    if (s.value_count < 2) return false;
    const ValueMark& first = s.values[s.value_count - 2];
    const ValueMark& second = s.values[s.value_count - 1];
    std::uint32_t h = here();
    return second.end == h && s.last_end == h && first.end == second.start && s.label_at <= first.start;
}

// The code of the last `count` marked values, from `start` on, replaced by `c`; what the peephole
// step knew of the replaced code is forgotten. Returns where the new code begins.
std::uint32_t code_in_place_(std::uint32_t start, std::uint32_t count, const Code_& c)
{
    EmissionState& s = emission();
    s.value_count -= count;
    here_set(start);
    code_reserve(c.n + 16);
    start = here();
    code_emit_bytes(c.bytes, c.n);
    s.last = nullptr;
    s.last_end = 0;
    s.acc = 0;
    s.flt = 0;
    s.literal_end = 0;
    return start;
}

// As code_in_place_, where `c` leaves one value in EAX: pushed and marked as computed.
std::uint32_t computed_in_place_(std::uint32_t start, std::uint32_t count, const Code_& c, std::uint32_t edx)
{
    start = code_in_place_(start, count, c);
    compile_push();
    mark_code_(VALUE_COMPUTED, start, edx);
    return start;
}

// The code of a one-cell word ( T -- op T ) as an operation on EAX, null for other primitives.
const std::uint8_t* unary_op_(const PrimitiveDescriptor* d, std::uint32_t* length)
{
    static const struct {
        const char*  name;
        std::uint8_t n;
        std::uint8_t code[5];
    } words[] = {{"_vy_I_NEG", 2, {0xF7, 0xD8}},                          // neg eax
                 {"_vy_I_BNOT", 2, {0xF7, 0xD0}},                         // not eax
                 {"_vy_W08_to_W32", 3, {0x0F, 0xB6, 0xC0}},               // movzx eax,al
                 {"_vy_W16_to_W32", 3, {0x0F, 0xB7, 0xC0}},               // movzx eax,ax
                 {"_vy_I08_to_I32", 3, {0x0F, 0xBE, 0xC0}},               // movsx eax,al
                 {"_vy_I16_to_I32", 3, {0x0F, 0xBF, 0xC0}},               // movsx eax,ax
                 {"_vy_W32_to_W08", 5, {0x25, 0xFF, 0x00, 0x00, 0x00}},   // and eax,0FFh
                 {"_vy_W32_to_W16", 5, {0x25, 0xFF, 0xFF, 0x00, 0x00}}};  // and eax,0FFFFh
    constexpr int n = int(sizeof words / sizeof words[0]);
    static const PrimitiveDescriptor* found[n] = {};
    static bool looked = false;
    if (!looked) {
        looked = true;
        for (int i = 0; i < n; ++i) found[i] = primitive_find(words[i].name);
    }
    for (int i = 0; i < n; ++i) {
        if (!found[i] || found[i] != d) continue;
        *length = words[i].n;
        return words[i].code;
    }
    return nullptr;
}

// A division word ( S T -- T/S or T%S ), plain or checked: whether it gives the remainder and is
// signed; false for other primitives.
bool division_(const PrimitiveDescriptor* d, bool* remainder, bool* is_signed)
{
    static const struct {
        const char* name;
        bool        remainder, is_signed;
    } words[] = {{"_vy_ISDIV", false, true},  {"_vyChk_ISDIV", false, true},  {"_vy_ISMOD", true, true},
                 {"_vyChk_ISMOD", true, true}, {"_vy_IUDIV", false, false}, {"_vyChk_IUDIV", false, false},
                 {"_vy_IUMOD", true, false},  {"_vyChk_IUMOD", true, false}};
    constexpr int n = int(sizeof words / sizeof words[0]);
    static const PrimitiveDescriptor* found[n] = {};
    static bool looked = false;
    if (!looked) {
        looked = true;
        for (int i = 0; i < n; ++i) found[i] = primitive_find(words[i].name);
    }
    for (int i = 0; i < n; ++i) {
        if (!found[i] || found[i] != d) continue;
        *remainder = words[i].remainder;
        *is_signed = words[i].is_signed;
        return true;
    }
    return false;
}

// A division by a number that can neither be 0 nor make the signed quotient overflow (-1): no
// test, the dividend in EAX, the divisor in ECX. True when it applied (the word is compiled).
bool division_fuse_(const PrimitiveDescriptor* d)
{
    EmissionState& s = emission();
    bool remainder = false, is_signed = false;
    if (!division_(d, &remainder, &is_signed)) return false;
    const ValueMark& r = s.values[s.value_count - 2];
    const ValueMark& l = s.values[s.value_count - 1];
    if (!last_two_adjacent_()) return false;
    Value_ dividend, divisor;
    if (!value_read_(l, &dividend) || !value_read_(r, &divisor) || divisor.kind != VALUE_NUMBER || divisor.number == 0 ||
        (is_signed && divisor.number == 0xFFFFFFFFu))
        return false;
    Code_ c;
    if (dividend.kind == VALUE_COMPUTED) c.copy(dividend.code, dividend.code_length);
    else load_(c, dividend);
    c.byte(0xB9);   // mov ecx,divisor
    c.u32(divisor.number);
    if (is_signed) {
        c.byte(0x99);   // cdq; idiv ecx
        c.byte(0xF7);
        c.byte(0xF9);
    } else {
        c.byte(0x33);   // xor edx,edx; div ecx
        c.byte(0xD2);
        c.byte(0xF7);
        c.byte(0xF1);
    }
    if (remainder) {
        c.byte(0x8B);   // mov eax,edx
        c.byte(0xC2);
    }
    computed_in_place_(r.start, 2, c, USES_EDX);
    return true;
}

}  // namespace

bool unary_operand_fuse(const PrimitiveDescriptor* d)
{
    EmissionState& s = emission();
    std::uint32_t n = 0;
    if (!s.value_count || back_end_pragmas().debug) return false;
    const std::uint8_t* op = unary_op_(d, &n);
    if (!op) return false;
    const ValueMark& m = s.values[s.value_count - 1];
    std::uint32_t h = here();
    Value_ v;
    if (m.end != h || s.last_end != h || s.label_at > m.start || !value_read_(m, &v)) return false;
    Code_ c;
    if (v.kind == VALUE_COMPUTED) c.copy(v.code, v.code_length);
    else load_(c, v);
    c.copy(op, n);
    computed_in_place_(m.start, 1, c, v.kind == VALUE_COMPUTED ? v.number & USES_EDX : 0);
    return true;
}

bool binary_operands_fuse(const PrimitiveDescriptor* d)
{
    EmissionState& s = emission();
    std::uint8_t cc = 0;
    if (s.value_count < 2 || back_end_pragmas().debug) return false;
    Op_ op = binary_op_(d, &cc);
    if (op == OP_NONE) return division_fuse_(d);
    const ValueMark& r = s.values[s.value_count - 2];
    const ValueMark& l = s.values[s.value_count - 1];
    if (!last_two_adjacent_()) return false;
    Value_ left, right;
    if (!value_read_(l, &left) || !value_read_(r, &right)) return false;
    Code_ c;
    if (!compute_(c, op, &cc, left, right)) return false;
    std::uint32_t start = r.start;
    std::uint32_t compare = 0;
    if (op == OP_CMP) {
        compare = c.n;
        c.byte(0x0F);   // setcc al; movzx eax,al; neg eax: true is -1
        c.byte(0x90 | cc);
        c.byte(0xC0);
        c.byte(0x0F);
        c.byte(0xB6);
        c.byte(0xC0);
        c.byte(0xF7);
        c.byte(0xD8);
    }
    auto edx_of = [](const Value_& v) { return v.kind == VALUE_COMPUTED && (v.number & USES_EDX); };
    bool edx = (left.kind == VALUE_COMPUTED && right.kind == VALUE_COMPUTED) || edx_of(left) || edx_of(right);
    start = computed_in_place_(start, 2, c, edx ? USES_EDX : 0);
    if (op == OP_CMP) {
        s.compare_at = start + compare;
        s.compare_end = here();
    }
    return true;
}

namespace {

// A local's load: a marked local, or a local's fetch fused with its address (its load alone, from
// [ebp+d8], [ebp+d32] or [ebp+d8] through a SIB without index), whose operand it gets.
bool frame_load_(Value_* v)
{
    if (v->kind == VALUE_LOCAL) return true;
    if (v->kind != VALUE_COMPUTED) return false;
    const std::uint8_t* q = v->code;
    std::uint32_t n = v->code_length;
    bool direct = n >= 3 && q[0] == 0x8B &&
                  ((n == 3 && q[1] == 0x45) || (n == 6 && q[1] == 0x85) || (n == 4 && q[1] == 0x44 && q[2] == 0x25));
    if (!direct) return false;
    std::memcpy(v->operand, q + 1, n - 1);
    v->operand_length = n - 1;
    return true;
}

}  // namespace

bool frame_array_index(std::uint8_t* operand, std::uint32_t* length, std::uint32_t* start, StoredValue* stored)
{
    EmissionState& s = emission();
    if (s.value_count < 2 || back_end_pragmas().debug) return false;
    const ValueMark& a = s.values[s.value_count - 2];
    const ValueMark& i = s.values[s.value_count - 1];
    if (!last_two_adjacent_()) return false;
    Value_ array, index;
    if (!value_read_(a, &array) || !value_read_(i, &index)) return false;
    if (array.kind != VALUE_GLOBAL && !frame_load_(&array)) return false;
    // The stored value: read after the index, which writes nothing.
    std::uint32_t from = a.start;
    int taken = 2;
    if (stored && s.value_count >= 3) {
        const ValueMark& v = s.values[s.value_count - 3];
        Value_ value;
        if (v.end == a.start && s.label_at <= v.start && value_read_(v, &value)) {
            if (value.kind == VALUE_NUMBER) {
                stored->number = true;
                stored->value = value.number;
            } else if (frame_load_(&value)) {
                stored->local = true;
                std::memcpy(stored->operand, value.operand, value.operand_length);
                stored->length = value.operand_length;
            }
            if (stored->number || stored->local) {
                from = v.start;
                taken = 3;
            }
        }
    }
    // The index's code reads locals, globals and numbers only: the slot or cell holds the same
    // array after it.
    Code_ c;
    if (index.kind == VALUE_COMPUTED) c.copy(index.code, index.code_length);
    else load_(c, index);
    std::memcpy(operand, array.operand, array.operand_length);
    *length = array.operand_length;
    *start = code_in_place_(from, taken, c);
    return true;
}

namespace {

struct Update_ {
    const char* plain;
    const char* checked;
    std::uint8_t ext;   // the ALU operation's ModRM reg field
};
const Update_ kUpdates[] = {{"_vy_I_ADDA", "_vyChk_I_ADDA", 0}, {"_vy_I_SUBA", "_vyChk_I_SUBA", 5},
                            {"_vy_I_BANDA", "_vyChk_I_BANDA", 4}, {"_vy_I_BORA", "_vyChk_I_BORA", 1},
                            {"_vy_I_BXORA", "_vyChk_I_BXORA", 6}};

// The update word d: 2 * its row of kUpdates, plus 1 for the checked one; -1 for other primitives.
int address_update_word_(const PrimitiveDescriptor* d)
{
    static const PrimitiveDescriptor* words[2 * std::size(kUpdates)] = {};
    static bool found = false;
    if (!found) {
        for (std::size_t i = 0; i < std::size(kUpdates); ++i) {
            words[2 * i] = primitive_find(kUpdates[i].plain);
            words[2 * i + 1] = primitive_find(kUpdates[i].checked);
        }
        found = true;
    }
    int which = -1;
    for (std::size_t i = 0; i < std::size(words); ++i)
        if (words[i] && words[i] == d) which = int(i);
    return which;
}

}  // namespace

bool operand_rule_word(const PrimitiveDescriptor* d)
{
    std::uint8_t cc = 0;
    std::uint32_t n = 0;
    bool remainder = false, is_signed = false;
    return binary_op_(d, &cc) != OP_NONE || unary_op_(d, &n) || division_(d, &remainder, &is_signed) ||
           address_update_word_(d) >= 0 || global_word_(d, false) || global_word_(d, true);
}

bool address_update_fuse(const PrimitiveDescriptor* d)
{
    EmissionState& s = emission();
    if (s.value_count < 2 || back_end_pragmas().debug) return false;
    int which = address_update_word_(d);
    if (which < 0) return false;
    bool checked = which & 1;
    std::uint8_t ext = kUpdates[which / 2].ext;
    const ValueMark& v = s.values[s.value_count - 2];
    const ValueMark& a = s.values[s.value_count - 1];
    if (!last_two_adjacent_()) return false;
    Value_ value, address;
    if (!value_read_(v, &value) || !value_read_(a, &address)) return false;
    if (value.kind == VALUE_COMPUTED && !frame_load_(&value)) return false;
    if (value.kind == VALUE_COMPUTED) value.kind = VALUE_LOCAL;   // a local's load: its memory operand
    Code_ c;
    if (address.kind == VALUE_COMPUTED) {
        c.copy(address.code, address.code_length);
    } else {
        load_(c, address);
    }
    if (checked) {
        // An address not above the lowest one is a null pointer, as the checked word finds it.
        c.byte(0x3D);   // cmp eax,LOW; ja ok; jmp [vyn_trap_null_vector]
        c.u32(0x100000);
        c.byte(0x77);
        c.byte(0x06);
        c.byte(0xFF);
        c.byte(0x25);
        c.u32(reinterpret_cast<std::uint32_t>(&vyn_trap_null_vector));
    }
    if (value.kind == VALUE_NUMBER) {
        c.byte(short_(value.number) ? 0x83 : 0x81);   // op dword [eax],imm
        c.byte(std::uint8_t(ext << 3));
        if (short_(value.number)) c.byte(value.number & 0xFF);
        else c.u32(value.number);
    } else {
        c.byte(0x8B);   // mov ecx,[m]; op [eax],ecx
        c.byte(value.operand[0] | 0x08);
        c.copy(value.operand + 1, value.operand_length - 1);
        c.byte(std::uint8_t(ext << 3 | 0x01));
        c.byte(0x08);
    }
    code_in_place_(v.start, 2, c);
    return true;
}

std::uint8_t fused_compare_branch()
{
    EmissionState& s = emission();
    std::uint32_t h = here();
    if (!s.compare_end || s.compare_end != h || s.last_end != h || s.label_at > s.compare_at) return 0;
    static const std::uint8_t tail[] = {0x0F, 0xB6, 0xC0, 0xF7, 0xD8, 0x83, 0xEB, 0x04, 0x89, 0x03};
    const std::uint8_t* p = at_(s.compare_at);
    if (h != s.compare_at + 3 + sizeof tail || p[0] != 0x0F || (p[1] & 0xF0) != 0x90 || p[2] != 0xC0 ||
        std::memcmp(p + 3, tail, sizeof tail) != 0)
        return 0;
    std::uint8_t jump_if_false = std::uint8_t(0x70 | ((p[1] & 0x0F) ^ 1));
    here_set(s.compare_at);
    value_marks_clear();
    return jump_if_false;
}

}  // namespace vyn

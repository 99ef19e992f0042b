// Double expressions on the x87 stack: the operands of a double word are loaded or left in ST(0)
// and combined there, the result pushed once (sub ebx,8; fstp qword [ebx]); a value pushed so and
// taken by the next word is never stored. A value stays in a register below another only while
// code that calls nothing computes that other (so no error path nor native code runs over it),
// and the x87 stack never holds more than MAX_DEPTH of them.
#include <cstring>

#include "vyn/compiler/words/emission_state.h"
#include "vyn/compiler/words/emitter.h"
#include "vyn/compiler/words/peephole.h"
#include "vyn/compiler/words/primitive_index.h"
#include "vyn/runtime/code_space.h"
#include "vyn/runtime/word_maker.h"

namespace vyn {

namespace {

constexpr std::uint32_t MAX_DEPTH = 7;
constexpr std::uint32_t ELEMENT_TAIL = 15;   // mov edx,[ecx+eax*8+4]; mov eax,[ecx+eax*8]; push of both
const std::uint8_t kPush[] = {0x83, 0xEB, 0x08, 0xDD, 0x1B};                 // sub ebx,8; fstp qword [ebx]
// Of a global array's element; an array taken from the stack has its cell replaced (sub ebx,4).
const std::uint8_t kElementTail[ELEMENT_TAIL] = {0x8B, 0x54, 0xC1, 0x04, 0x8B, 0x04, 0xC1, 0x83,
                                                 0xEB, 0x08, 0x89, 0x53, 0x04, 0x89, 0x03};
constexpr std::uint32_t ELEMENT_SUB = 9;   // the sub's immediate in the tail

const std::uint8_t* at_(std::uint32_t address) { return reinterpret_cast<const std::uint8_t*>(address); }

// Code written into a buffer first: the operands' code is overwritten.
struct Code_ {
    std::uint8_t  bytes[320];
    std::uint32_t n = 0;
    void byte(std::uint32_t b) { bytes[n++] = std::uint8_t(b); }
    void copy(const std::uint8_t* p, std::uint32_t length)
    {
        std::memcpy(bytes + n, p, length);
        n += length;
    }
    void u32(std::uint32_t v) { copy(reinterpret_cast<const std::uint8_t*>(&v), 4); }
};

// An operand of a double word: a mark, or a number pair (two numbers of word text, high then low).
struct Operand_ {
    enum Kind { NONE, LOCAL, ELEMENT, STACK_ELEMENT, COMPUTED, NUMBER } kind = NONE;
    std::uint32_t start = 0, end = 0;
    std::uint32_t depth = 1, pops = 0;
    bool          movable = false;
    const std::uint8_t* operand = nullptr;   // a local's
    std::uint32_t operand_length = 0;
    std::uint32_t high = 0, low = 0;         // a number's
    int           mark = -1;                 // the index of its double mark
    std::uint32_t origin = 0;                // an element's (DoubleMark)
};

// A local's load and push at [start, end): sub ebx,8; mov eax,[high]; mov [ebx+4],eax;
// mov eax,[low]; mov [ebx],eax, the halves addressed [ebp+d8], [ebp+d32] or [ebp+d8] through a SIB
// without index. The low half's operand and its length, 0 when the code is not so.
std::uint32_t local_operand_(std::uint32_t start, std::uint32_t end, const std::uint8_t** operand)
{
    const std::uint8_t* p = at_(start);
    std::uint32_t n = end - start;
    std::uint32_t half = (n - 10) / 2;
    if (end < start + 16 || n > 26 || (n - 10) % 2 || p[0] != 0x83 || p[1] != 0xEB || p[2] != 0x08 || p[3] != 0x8B) return 0;
    const std::uint8_t* low = p + 4 + half + 4;
    auto form = [half](const std::uint8_t* q) {
        return (half == 2 && q[0] == 0x45) || (half == 5 && q[0] == 0x85) || (half == 3 && q[0] == 0x44 && q[1] == 0x25);
    };
    if (!form(p + 4) || !form(low) || low[-1] != 0x8B || p[4 + half] != 0x89 || p[5 + half] != 0x43 || p[6 + half] != 0x04 ||
        low[half] != 0x89 || low[half + 1] != 0x03)
        return 0;
    *operand = low;
    return half;
}

bool intact_(const DoubleMark& m)
{
    const std::uint8_t* operand = nullptr;
    if (m.kind == DOUBLE_LOCAL) return local_operand_(m.start, m.end, &operand) != 0;
    return m.end == m.start + m.length && std::memcmp(at_(m.start), m.code, m.length) == 0;
}

// The number mark m still stands as compile_number wrote it.
bool number_intact_(const ValueMark& m)
{
    return m.kind == VALUE_NUMBER && m.end == m.start + m.length && m.length >= 5 && push_ends_at(m.end) &&
           std::memcmp(at_(m.start), m.code, m.length) == 0;
}

// The operand whose code ends at end: a double mark, or two number marks.
Operand_ operand_ending_(std::uint32_t end)
{
    const EmissionState& s = emission();
    Operand_ o;
    for (int i = s.double_count - 1; i >= 0; --i) {
        const DoubleMark& m = s.doubles[i];
        if (m.end != end || !intact_(m)) continue;
        o.kind = m.kind == DOUBLE_LOCAL     ? Operand_::LOCAL
                 : m.kind == DOUBLE_COMPUTED ? Operand_::COMPUTED
                 : m.code[ELEMENT_SUB] == 0x08 ? Operand_::ELEMENT
                                               : Operand_::STACK_ELEMENT;
        o.start = m.start;
        o.end = m.end;
        o.depth = m.depth;
        o.pops = m.pops;
        o.movable = m.movable;
        o.origin = m.origin;
        if (m.kind == DOUBLE_LOCAL) o.operand_length = local_operand_(m.start, m.end, &o.operand);
        o.mark = i;
        return o;
    }
    for (int i = s.value_count - 1; i >= 1; --i) {
        const ValueMark& low = s.values[i];
        const ValueMark& high = s.values[i - 1];
        if (low.end != end || high.end != low.start || !number_intact_(low) || !number_intact_(high)) continue;
        o.kind = Operand_::NUMBER;
        o.start = high.start;
        o.end = end;
        o.movable = true;
        o.high = high.number;
        o.low = low.number;
        return o;
    }
    return o;
}

// Where the operand's code is replaced when its value goes to ST(0): all of it, or only its push.
std::uint32_t replaced_from_(const Operand_& o)
{
    if (o.kind == Operand_::ELEMENT || o.kind == Operand_::STACK_ELEMENT) return o.end - ELEMENT_TAIL;
    if (o.kind == Operand_::COMPUTED) return o.end - sizeof kPush;
    return o.start;
}

// ST(0) := the operand, written where replaced_from_ says (its code before that stays). With
// copy_body, a computed value's code moves along (it is movable).
void to_st0_(Code_& c, const Operand_& o, bool copy_body)
{
    switch (o.kind) {
    case Operand_::LOCAL:
        c.byte(0xDD);   // fld qword [ebp+disp]
        c.copy(o.operand, o.operand_length);
        break;
    case Operand_::ELEMENT:
    case Operand_::STACK_ELEMENT:
        c.byte(0xDD);   // fld qword [ecx+eax*8]
        c.byte(0x04);
        c.byte(0xC1);
        if (o.kind == Operand_::STACK_ELEMENT) {
            c.byte(0x83);   // add ebx,4: the array's cell dropped
            c.byte(0xC3);
            c.byte(0x04);
        }
        break;
    case Operand_::NUMBER:
        // Through the free cells right under the data stack, where its push wrote it:
        // mov dword [ebx-8],low; mov dword [ebx-4],high; fld qword [ebx-8].
        c.byte(0xC7);
        c.byte(0x43);
        c.byte(0xF8);
        c.u32(o.low);
        c.byte(0xC7);
        c.byte(0x43);
        c.byte(0xFC);
        c.u32(o.high);
        c.byte(0xDD);
        c.byte(0x43);
        c.byte(0xF8);
        break;
    case Operand_::COMPUTED:
        if (copy_body) c.copy(at_(o.start), o.end - sizeof kPush - o.start);
        break;
    default: break;
    }
}

// The x87 operation of a two-operand double word ( S T -- T op S ): the reg field of its
// "op qword [ebx]" (0 add, 1 mul, 4 sub, 6 div), -1 for other primitives. The words' code is
// checked once against the shape replaced.
int binary_op_(const PrimitiveDescriptor* d)
{
    static const char* const names[] = {"_vy_D_ADD", "_vy_D_SUB", "_vy_D_MUL", "_vy_D_DIV"};
    static const PrimitiveDescriptor* found[4] = {};
    static int ops[4] = {-1, -1, -1, -1};
    static bool looked = false;
    if (!looked) {
        looked = true;
        for (int i = 0; i < 4; ++i) {
            const PrimitiveDescriptor* p = primitive_find(names[i]);
            // fld qword [ebx]; add ebx,8; op qword [ebx]; fstp qword [ebx]
            static const std::uint8_t head[] = {0xDD, 0x03, 0x83, 0xC3, 0x08, 0xDC};
            if (!p || p->size < 9 || std::memcmp(at_(p->code), head, sizeof head) != 0 || (at_(p->code)[6] & 0xC7) != 0x03 ||
                at_(p->code)[7] != 0xDD || at_(p->code)[8] != 0x1B)
                continue;
            found[i] = p;
            ops[i] = at_(p->code)[6] >> 3 & 7;
        }
    }
    for (int i = 0; i < 4; ++i)
        if (found[i] && found[i] == d) return ops[i];
    return -1;
}

// The x87 instruction of a one-operand double word (fchs, fabs, fsqrt), null for other primitives.
const std::uint8_t* unary_op_(const PrimitiveDescriptor* d)
{
    static const struct {
        const char*  name;
        std::uint8_t code[2];
    } words[] = {{"_vy_D_NEG", {0xD9, 0xE0}}, {"_vy_D_ABS", {0xD9, 0xE1}}, {"_vy_D_SQRT", {0xD9, 0xFA}}};
    static const PrimitiveDescriptor* found[3] = {};
    static bool looked = false;
    if (!looked) {
        looked = true;
        for (int i = 0; i < 3; ++i) found[i] = primitive_find(words[i].name);
    }
    for (int i = 0; i < 3; ++i)
        if (found[i] && found[i] == d) return words[i].code;
    return nullptr;
}

// op qword [m] with the reg field op: ST(0) := ST(0) op [m].
void op_memory_(Code_& c, int op, const std::uint8_t* operand, std::uint32_t length)
{
    c.byte(0xDC);
    c.byte(std::uint8_t(operand[0] | op << 3));
    c.copy(operand + 1, length - 1);
}

void mark_push_(const DoubleMark& m)
{
    EmissionState& s = emission();
    if (s.double_count == 4) {
        std::memmove(s.doubles, s.doubles + 1, 3 * sizeof(DoubleMark));
        s.double_count = 3;
    }
    s.doubles[s.double_count++] = m;
}

// The code at [from, here) replaced by c, then the push of ST(0); the operands' marks (those from
// index `first` of the double marks, and the numbers) go, the result is marked from start.
void result_(std::uint32_t from, const Code_& c, std::uint32_t start, std::uint32_t depth, std::uint32_t pops, bool movable,
             int first)
{
    EmissionState& s = emission();
    if (first >= 0 && first < s.double_count) s.double_count = first;
    s.value_count = 0;
    s.compare_end = 0;
    s.literal_end = 0;
    here_set(from);
    code_reserve(c.n + sizeof kPush + 16);
    code_emit_bytes(c.bytes, c.n);
    code_emit_bytes(kPush, sizeof kPush);
    s.last = nullptr;
    s.last_end = 0;
    s.acc = 0;
    s.flt = 0;
    std::uint32_t n = here() - start;
    if (n > sizeof DoubleMark{}.code || depth > MAX_DEPTH) return;
    DoubleMark m{};
    m.kind = DOUBLE_COMPUTED;
    m.length = std::uint8_t(n);
    m.depth = std::uint8_t(depth);
    m.pops = std::uint8_t(pops);
    m.movable = movable;
    m.start = start;
    m.end = here();
    std::memcpy(m.code, at_(start), n);
    mark_push_(m);
}

int first_mark_(const Operand_& a, const Operand_& b)
{
    int i = a.mark >= 0 ? a.mark : b.mark;
    return b.mark >= 0 && b.mark < i ? b.mark : i;
}

bool binary_fuse_(int op)
{
    Operand_ b = operand_ending_(here());
    if (b.kind == Operand_::NONE) return false;
    Operand_ a = b.pops == 0 ? operand_ending_(b.start) : Operand_{};
    // A local right before a global array's element and the code of its index.
    Operand_ under = b.kind == Operand_::ELEMENT && b.origin ? operand_ending_(b.origin) : Operand_{};
    Code_ c;
    bool b_moves = b.movable && b.pops == 0;
    // The left operand is b (the top): b op a. A local a serves as the memory operand.
    if (a.kind == Operand_::LOCAL && b_moves && b.depth <= MAX_DEPTH) {
        to_st0_(c, b, true);
        op_memory_(c, op, a.operand, a.operand_length);
        result_(a.start, c, a.start, b.depth, 0, true, first_mark_(a, b));
        return true;
    }
    // a first into ST(0), then b over it (code that calls nothing), combined by a popping form.
    std::uint32_t held_depth = a.depth > 1 + b.depth ? a.depth : 1 + b.depth;
    if (a.kind != Operand_::NONE && b_moves && held_depth <= MAX_DEPTH) {
        std::uint32_t from = replaced_from_(a);
        std::uint32_t start = a.movable ? a.start : from;
        to_st0_(c, a, false);
        if (b.kind == Operand_::LOCAL) {
            // ST(0) := [b] op ST(0): the reversed forms for sub and div.
            op_memory_(c, op >= 4 ? op ^ 1 : op, b.operand, b.operand_length);
            held_depth = a.depth;
        } else {
            to_st0_(c, b, true);
            // ST(1) := ST(0) op ST(1), popped: faddp, fmulp, fsubrp, fdivrp st(1).
            static const std::uint8_t popping[8] = {0xC1, 0xC9, 0, 0, 0xE1, 0, 0xF1, 0};
            c.byte(0xDE);
            c.byte(popping[op]);
        }
        result_(from, c, start, held_depth, a.pops, a.movable, first_mark_(a, b));
        return true;
    }
    // A local under an element whose code stays where it is: the local's load and push are jumped
    // over, it serves as the memory operand.
    if (under.kind == Operand_::LOCAL) {
        a = under;
        std::uint32_t from = replaced_from_(b);
        to_st0_(c, b, false);
        op_memory_(c, op, a.operand, a.operand_length);
        std::uint32_t length = a.end - a.start;
        auto* p = reinterpret_cast<std::uint8_t*>(a.start);
        p[0] = 0xEB;   // jmp short past the load
        p[1] = std::uint8_t(length - 2);
        write_nops_at(a.start + 2, length - 2);
        result_(from, c, from, b.depth, 0, false, first_mark_(a, b));
        return true;
    }
    // a is on the data stack under b: op qword [ebx]; add ebx,8.
    std::uint32_t from = replaced_from_(b);
    to_st0_(c, b, false);
    static const std::uint8_t top[] = {0x03};
    op_memory_(c, op, top, 1);
    c.byte(0x83);
    c.byte(0xC3);
    c.byte(0x08);
    bool movable = b.movable;
    result_(from, c, movable ? b.start : from, b.depth, b.pops + 1, movable, b.mark);
    return true;
}

// The x87 operation of a double local's update word ( S -- ) v := v op S, its code read as
// fld qword [v]; op qword [ebx]; fstp qword [v]; add ebx,8 with v addressed [ebp+esi*4+d8] (the
// caller rewrites that once the word is compiled): the reg field of op, -1 for other primitives.
int update_op_(const PrimitiveDescriptor* d)
{
    static const char* const names[] = {"_vyRt_D_ADDT", "_vyRt_D_SUBT", "_vyRt_D_MULT", "_vyRt_D_DIVT"};
    static const PrimitiveDescriptor* found[4] = {};
    static int ops[4] = {-1, -1, -1, -1};
    static bool looked = false;
    if (!looked) {
        looked = true;
        for (int i = 0; i < 4; ++i) {
            const PrimitiveDescriptor* p = primitive_find(names[i]);
            const std::uint8_t* q = p ? at_(p->code) : nullptr;
            if (!p || p->size < 13 || q[0] != 0xDD || q[1] != 0x44 || q[2] != 0xB5 || q[4] != 0xDC || (q[5] & 0xC7) != 0x03 ||
                q[6] != 0xDD || q[7] != 0x5C || q[8] != 0xB5 || q[9] != q[3] || q[10] != 0x83 || q[11] != 0xC3 || q[12] != 0x08)
                continue;
            found[i] = p;
            ops[i] = q[5] >> 3 & 7;
        }
    }
    for (int i = 0; i < 4; ++i)
        if (found[i] && found[i] == d) return ops[i];
    return -1;
}

// S in ST(0): op qword [v] (reversed for sub and div); fstp qword [v]. The copy is the last
// compiled one, so that the caller's rewrite of the local's address reaches it.
bool update_fuse_(const PrimitiveDescriptor* d, int op)
{
    Operand_ b = operand_ending_(here());
    if (b.kind == Operand_::NONE) return false;
    EmissionState& s = emission();
    const std::uint8_t* q = at_(d->code);
    Code_ c;
    std::uint32_t from = replaced_from_(b);
    to_st0_(c, b, false);
    std::uint32_t update = c.n;
    c.byte(0xDC);
    c.byte(0x44 | (op >= 4 ? op ^ 1 : op) << 3);
    c.byte(0xB5);
    c.byte(q[3]);
    c.copy(q + 6, 4);
    if (b.mark >= 0) s.double_count = b.mark;
    s.value_count = 0;
    s.compare_end = 0;
    s.literal_end = 0;
    here_set(from);
    code_reserve(c.n + 16);
    code_emit_bytes(c.bytes, c.n);
    s.last = d;
    s.last_start = from + update;
    s.last_end = here();
    s.acc = 0;
    s.flt = 0;
    return true;
}

bool unary_fuse_(const std::uint8_t* op)
{
    Operand_ b = operand_ending_(here());
    if (b.kind == Operand_::NONE) return false;
    Code_ c;
    std::uint32_t from = replaced_from_(b);
    to_st0_(c, b, false);
    c.copy(op, 2);
    result_(from, c, b.movable ? b.start : from, b.depth, b.pops, b.movable, b.mark);
    return true;
}

}  // namespace

void double_mark_primitive(const PrimitiveDescriptor* d)
{
    // Its local's address is written into the copy after this (locals addressed directly): the
    // code is read when used.
    static const PrimitiveDescriptor* local = primitive_find("_vynRtLoc64Val");
    EmissionState& s = emission();
    if (!local || d != local || !s.last_end || back_end_pragmas().debug) return;
    DoubleMark m{};
    m.kind = DOUBLE_LOCAL;
    m.depth = 1;
    m.movable = true;
    m.start = s.last_start;
    m.end = s.last_end;
    mark_push_(m);
}

void double_mark_element(std::uint32_t origin)
{
    std::uint32_t h = here();
    const std::uint8_t* p = at_(h - ELEMENT_TAIL);
    bool tail = std::memcmp(p, kElementTail, ELEMENT_SUB) == 0 && (p[ELEMENT_SUB] == 0x08 || p[ELEMENT_SUB] == 0x04) &&
                std::memcmp(p + ELEMENT_SUB + 1, kElementTail + ELEMENT_SUB + 1, ELEMENT_TAIL - ELEMENT_SUB - 1) == 0;
    if (back_end_pragmas().debug || !tail) return;
    DoubleMark m{};
    m.kind = DOUBLE_ELEMENT;
    m.length = ELEMENT_TAIL;
    m.depth = 1;
    m.start = h - ELEMENT_TAIL;
    m.end = h;
    m.origin = origin;
    std::memcpy(m.code, p, ELEMENT_TAIL);
    mark_push_(m);
}

bool double_rule_word(const PrimitiveDescriptor* d) { return binary_op_(d) >= 0 || unary_op_(d) || update_op_(d) >= 0; }

bool double_operands_fuse(const PrimitiveDescriptor* d)
{
    const EmissionState& s = emission();
    // Every rule needs an operand ending at here: a double mark or a marked number pair.
    if (back_end_pragmas().debug || s.label_at == here() || (!s.double_count && s.value_count < 2)) return false;
    int op = binary_op_(d);
    if (op >= 0) return binary_fuse_(op);
    const std::uint8_t* unary = unary_op_(d);
    if (unary) return unary_fuse_(unary);
    op = update_op_(d);
    return op >= 0 && update_fuse_(d, op);
}

bool double_computed_to_st0(std::uint32_t end)
{
    EmissionState& s = emission();
    if (back_end_pragmas().debug || !s.double_count) return false;
    const DoubleMark& m = s.doubles[s.double_count - 1];
    if (m.kind != DOUBLE_COMPUTED || m.end != end || !intact_(m)) return false;
    s.double_count -= 1;
    here_set(end - sizeof kPush);
    return true;
}

}  // namespace vyn

#include "vyn/compiler/statements/body_control.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "vyn/compiler/statements/body_state.h"
#include "vyn/compiler/statements/kept_tests.h"
#include "vyn/compiler/functions/function_state.h"
#include "vyn/compiler/words/code_pieces.h"
#include "vyn/compiler/source/compiler_context.h"
#include "vyn/compiler/words/emission_state.h"
#include "vyn/compiler/words/emitter.h"
#include "vyn/compiler/expressions/expression_entries.h"
#include "vyn/compiler/expressions/expression_state.h"
#include "vyn/compiler/expressions/expression_statement.h"
#include "vyn/compiler/statements/for_collection.h"
#include "vyn/compiler/statements/for_references.h"
#include "vyn/compiler/declarations/ident_records.h"
#include "vyn/compiler/source/next_token.h"
#include "vyn/compiler/expressions/operand.h"
#include "vyn/compiler/expressions/operators/operator_routines.h"
#include "vyn/compiler/words/pending_jumps.h"
#include "vyn/compiler/words/peephole.h"
#include "vyn/compiler/words/register_values.h"
#include "vyn/compiler/statements/statements.h"
#include "vyn/compiler/statements/switch_values.h"
#include "vyn/compiler/source/token_kinds.h"
#include "vyn/compiler/types/type_letters.h"
#include "vyn/compiler/types/type_makers.h"
#include "vyn/compiler/words/word_text.h"
#include "vyn/runtime/machine/code_emitters.h"
#include "vyn/runtime/machine/machine.h"
#include "vyn/runtime/name_tables.h"
#include "vyn/runtime/runtime_errors.h"
#include "vyn/runtime/type_records.h"
#include "vyn/runtime/code_space.h"
#include "vyn/x86/x86_decoder.h"

namespace vyn {

namespace {

enum : unsigned { PRIM_S_TO_Z = 108 };

void marker_() { emit_line_marker(reinterpret_cast<std::uint32_t>(cctx().token.line_record)); }

// Compiles an expression with its value; the operand, or none after the report.
const Operand* value_(std::uint32_t expected = 0)
{
    CompilerContext& c = cctx();
    if (expected) expression_expect(expected);
    ExpressionOperand operand{};
    expression_compile(&operand, 3);
    const Operand& v = last_expression();
    if (!operand_has_text(&v)) {
        if (!c.error) vyn_raise(-138);
        return nullptr;
    }
    return &v;
}

// The accumulator test (a case: the compare with the switch's hidden local, of one cell or two)
// and a placeholder after it.
void tested_placeholder_(int kind, const char* name, bool wide = false)
{
    std::uint32_t start = here();
    if (kind == 9) body_compile_primitive(wide ? "_vyRtCmpLoc64" : "_vyRtCmpLoc32");
    else compile_acc_test();
    body().test_start = start;
    body().test_end = here();
    emit_placeholder(kind, name);
}

// The value just compiled popped and tested; the short jcc that jumps when it is 0 (an integer
// compare branches on its own flags, else JE after the accumulator test).
std::uint8_t popped_test_()
{
    if (std::uint8_t jcc = compare_branch_fuse()) {
        body().test_start = body().test_end = here();
        return jcc;
    }
    compile_pop();
    std::uint32_t start = here();
    compile_acc_test();
    body().test_start = start;
    body().test_end = here();
    return 0x74;
}

// A for loop's limit kept in a hidden cell of its head: a test `mov eax,[ebp+a]`, adds and subs
// of numbers and frame locals to EAX, `cmp eax,[ebp+v]` stores EAX (the limit) into the cell right
// before its compare at the top; the bottom compares the cell instead of computing the limit again
// when the body and the step write none of the locals the limit reads and call nothing but the
// refused ways of element code. That holds for good once the outermost for loop has ended with no
// frame address taken in the function's code and no label placed (kept_settle_); else every
// such bottom gets the test's own code back.
struct LimitHoist {
    BodyVariable*             cell = nullptr;   // the hidden cell, taken before the test
    bool                      on = false;       // the top stores the limit there
    std::int32_t              reads[4] = {};
    std::uint32_t             read_count = 0;
    std::vector<std::uint8_t> compare;          // cmp eax,[ebp+v]
};

// A bottom comparing a kept limit: the test's own code (no outward fields) put back when it
// cannot stay.
struct KeptLimit {
    std::uint32_t             owner = 0;   // the function's body start
    std::uint32_t             at = 0;
    std::uint32_t             size = 0;
    std::vector<std::uint8_t> test;
    std::uint8_t              cc = 0;   // the short jcc taken while the test holds
    std::uint32_t             body = 0;
    std::vector<std::uint8_t> kept;     // the code written there
};

std::vector<KeptLimit> g_kept_limits;

// A frame array's null test left to the settling: `cmp ecx,LOW_ADDRESS; jb refused` at `at`, the
// index's compare (compare bytes) and `jb good` after it, the refused way right after that; the
// array's load from its slot from load on.
struct KeptArrayTest {
    std::uint32_t             owner = 0;
    std::uint32_t             load = 0;
    std::uint32_t             at = 0;
    std::int32_t              disp = 0;
    std::uint8_t              compare = 0;
    bool                      declared = false;   // an array declaration's store into the slot read
    std::vector<std::uint8_t> code;               // the load and the test as compiled
};

std::vector<KeptArrayTest> g_kept_array_tests;

// A fixed-count array local's declaration code of a function: the slot write in it stores a fresh
// array.
struct ArrayInit {
    std::uint32_t             owner = 0;
    std::uint32_t             from = 0;
    std::uint32_t             to = 0;
    std::vector<std::uint8_t> code;   // as compiled
};

std::vector<ArrayInit> g_array_inits;

// Kept limits and array tests noted since the last settling.
std::uint32_t g_kept_count = 0;

// The bytes of a function's code the settlings have read so far: past the budget nothing stays
// (a long function with many loops is not read again and again).
enum : std::uint32_t { SCAN_BUDGET = 0x10000 };
std::uint32_t g_scanned_owner = 0;
std::uint32_t g_scanned = 0;

const std::uint8_t* code_at_(std::uint32_t address) { return reinterpret_cast<const std::uint8_t*>(std::uintptr_t(address)); }
std::uint8_t* code_mut_(std::uint32_t address) { return reinterpret_cast<std::uint8_t*>(std::uintptr_t(address)); }

// One instruction of finished code: its length, 0 when it does not decode within end.
std::uint32_t decode_(X86Decoder& d, std::uint32_t p, std::uint32_t end)
{
    d.mode = x86_silent;
    std::uint32_t n = d.decode(p) & 0xFF;
    if (!n || n == 0xFF || (d.flags & x86_read_failed) || p + n > end) return 0;
    return n;
}

// Code from `from` to here lies in the current code segment, in one piece.
bool in_segment_(std::uint32_t from)
{
    auto segment = reinterpret_cast<std::uint32_t>(code_state().current);
    return from >= segment + sizeof(CodeSegment) && from <= here();
}

bool frame_operand_(const X86Decoder& d) { return d.memory.base == 5 && d.memory.index == -1; }
std::uint8_t modrm_reg_(std::uint32_t p) { return std::uint8_t(code_at_(p)[1] >> 3 & 7); }

// mov eax,[ebp+disp] (8B) or mov [ebp+disp],eax (89) at out: its length.
std::uint32_t frame_move_(std::uint8_t* out, std::uint8_t opcode, std::int32_t disp)
{
    out[0] = opcode;
    if (disp >= -128 && disp <= 127) {
        out[1] = 0x45;
        out[2] = std::uint8_t(disp);
        return 3;
    }
    out[1] = 0x85;
    std::memcpy(out + 2, &disp, 4);
    return 6;
}

// Code here may leave a test to the settling: optimized code, no debug code, in a function, every
// enclosing loop or switch a for loop (so the outermost one's end settles it). The depth of the
// innermost (1: the outermost), 0 when it may not.
unsigned for_nest_depth_()
{
    const PragmaBlock& pragmas = back_end_pragmas();
    if (pragmas.debug || !(std::uint32_t(pragmas.optimize) & OPT_LOC) || !current_function()) return 0;
    unsigned depth = 0;
    for (const BodyTarget* t = body().targets; t; t = t->outer, ++depth)
        if (!t->head) return 0;
    return depth;
}

// Whether the loop may keep its limit (its depth, else 0). Only loops inside another for loop
// try (their turns are the many).
unsigned limit_allowed_()
{
    // Far from the frame's limits: the hidden cell never makes a declaration exceed them.
    return body().slots + 64 > BODY_CELLS_MAX ? 0 : for_nest_depth_();
}

// The test's code [start, end) has the limit's form: the reads noted, the compare kept; the
// compare's address.
std::uint32_t limit_form_(std::uint32_t start, std::uint32_t end, LimitHoist& h)
{
    X86Decoder d;
    unsigned arith = 0;
    std::uint32_t compare = 0;
    for (std::uint32_t p = start; p < end;) {
        std::uint32_t n = decode_(d, p, end);
        if (!n || compare) return 0;
        const std::uint8_t* b = code_at_(p);
        bool frame = n > 1 && frame_operand_(d) && modrm_reg_(p) == 0;
        if (p == start) {
            if (b[0] != 0x8B || !frame) return 0;
            h.reads[h.read_count++] = d.memory.disp;
        } else if (b[0] == 0x83 && n == 3 && (b[1] == 0xC0 || b[1] == 0xE8)) {
            ++arith;
        } else if ((b[0] == 0x05 || b[0] == 0x2D) && n == 5) {
            ++arith;
        } else if ((b[0] == 0x03 || b[0] == 0x2B) && frame && h.read_count < 4) {
            h.reads[h.read_count++] = d.memory.disp;
            ++arith;
        } else if (b[0] == 0x3B && frame && p + n == end) {
            for (std::uint32_t i = 0; i < h.read_count; ++i)
                if (h.reads[i] > d.memory.disp - 4 && h.reads[i] < d.memory.disp + 4) return 0;
            compare = p;
            h.compare.assign(b, b + n);
        } else {
            return 0;
        }
        p += n;
    }
    return arith ? compare : 0;
}

// The top's test [start, here) of that form: the limit stored into the cell before its compare.
void limit_keep_(std::uint32_t start, LimitHoist& h)
{
    std::uint32_t end = here();
    if (!in_segment_(start)) return;
    std::uint32_t compare = limit_form_(start, end, h);
    if (!compare) return;
    std::uint8_t store[6];
    std::uint32_t n = frame_move_(store, 0x89, 4 * h.cell->slot);
    code_reserve(16);
    if (here() != end) return;   // the code went on in another segment
    here_set(compare);
    code_emit_bytes(store, n);
    code_emit_bytes(h.compare.data(), std::uint32_t(h.compare.size()));
    BodyState& b = body();
    if (b.test_start == end && b.test_end == end) b.test_start = b.test_end = here();
    EmissionState& s = emission();
    s.last = nullptr;
    s.last_end = 0;
    h.on = true;
}

extern "C" void _vyChk_SARR_AT(void);
extern "C" void _vyChk_SARR_BLK1(void);
extern "C" void _vyChk_SARR_BLK2(void);
extern "C" void _vyChk_SARR_BLK4(void);
extern "C" void _vyChk_SARR_BLK8(void);

bool refused_way_(std::uint32_t target)
{
    for (void (*f)(void) : {_vyChk_SARR_AT, _vyChk_SARR_BLK1, _vyChk_SARR_BLK2, _vyChk_SARR_BLK4, _vyChk_SARR_BLK8})
        if (target == reinterpret_cast<std::uint32_t>(f)) return true;
    return false;
}

// An instruction with a frame operand that only reads it.
bool frame_read_(std::uint32_t p)
{
    const std::uint8_t* b = code_at_(p);
    switch (b[0]) {
    case 0x8B: case 0x3B: case 0x2B: case 0x03: case 0x0B: case 0x23: case 0x33: case 0x13: case 0x1B: case 0x85: case 0x39:
        return true;
    case 0x81: case 0x83:
        return modrm_reg_(p) == 7;
    case 0xFF:
        return modrm_reg_(p) == 6;
    case 0x0F:
        return b[1] == 0xAF || b[1] == 0xB6 || b[1] == 0xB7 || b[1] == 0xBE || b[1] == 0xBF;
    default:
        return false;
    }
}

// The instruction at p, a write with a frame operand, may reach the slot at disp: its operand
// from its displacement on, 4 bytes (an x87 operand, a two-byte opcode's or a prefixed one's up
// to 16); with an index, anywhere.
bool frame_write_reaches_(std::uint32_t p, const X86Decoder& d, std::int32_t disp)
{
    std::uint8_t op = code_at_(p)[0];
    bool wide = (op >= 0xD8 && op <= 0xDF) || op == 0x0F || op == 0x66 || op == 0xF2 || op == 0xF3;
    std::int32_t width = wide ? 16 : 4;
    return d.memory.index != -1 || (d.memory.disp < disp + 4 && d.memory.disp + width > disp);
}

// The code [from, here) (a body and its step) writes no slot the limit reads, takes no frame
// address and calls nothing but the refused ways of element code.
bool limit_stays_(std::uint32_t from, const LimitHoist& h)
{
    X86Decoder d;
    std::uint32_t end = here();
    if (!in_segment_(from)) return false;
    for (std::uint32_t p = from; p < end;) {
        std::uint32_t n = decode_(d, p, end);
        if (!n) return false;
        if (d.flags & (x86_call | x86_interrupt | x86_near_indirect | x86_far | x86_return)) {
            if (!(d.flags & x86_call) || !(d.flags & x86_relative) || !refused_way_(d.target)) return false;
        }
        if (d.memory.index == 5) return false;
        if (d.memory.base == 5) {
            if (code_at_(p)[0] == 0x8D && modrm_reg_(p) != 4) return false;
            for (std::uint32_t i = 0; i < h.read_count; ++i)
                if (!frame_read_(p) && frame_write_reaches_(p, d, h.reads[i])) return false;
        }
        p += n;
    }
    return true;
}

// A bottom's code at k.at: the kept limit's compare, or the test's own code; a near jcc back to
// the body; nops to the bottom's size.
void limit_bottom_write_(const KeptLimit& k, const LimitHoist* h)
{
    std::uint8_t* out = code_mut_(k.at);
    std::uint32_t n = 0;
    if (h) {
        n = frame_move_(out, 0x8B, 4 * h->cell->slot);
        std::memcpy(out + n, h->compare.data(), h->compare.size());
        n += std::uint32_t(h->compare.size());
    } else {
        std::memcpy(out, k.test.data(), k.test.size());
        n = std::uint32_t(k.test.size());
    }
    out[n] = 0x0F;
    out[n + 1] = std::uint8_t(0x80 | (k.cc & 0x0F));
    std::int32_t rel = std::int32_t(k.body - (k.at + n + 6));
    std::memcpy(out + n + 2, &rel, 4);
    n += 6;
    std::uint32_t pad = k.size - n;
    static const std::uint8_t nops[9][8] = {
        {}, {0x90}, {0x66, 0x90}, {0x0F, 0x1F, 0x00}, {0x0F, 0x1F, 0x40, 0x00}, {0x0F, 0x1F, 0x44, 0x00, 0x00},
        {0x66, 0x0F, 0x1F, 0x44, 0x00, 0x00}, {0x0F, 0x1F, 0x80, 0x00, 0x00, 0x00, 0x00},
        {0x0F, 0x1F, 0x84, 0x00, 0x00, 0x00, 0x00, 0x00}};
    if (pad <= 8) {
        std::memcpy(out + n, nops[pad], pad);
    } else {
        out[n] = 0xEB;   // jmp over the rest
        out[n + 1] = std::uint8_t(pad - 2);
        std::memset(out + n + 2, 0x90, pad - 2);
    }
}

// The instruction [p, end) is the last of a fixed-count array's declaration code of the function
// (still as compiled): its store of the fresh array.
bool array_init_at_(std::uint32_t owner, std::uint32_t p, std::uint32_t end)
{
    for (const ArrayInit& i : g_array_inits)
        if (i.owner == owner && p >= i.from && end == i.to && std::memcmp(code_at_(i.from), i.code.data(), i.code.size()) == 0)
            return true;
    return false;
}

// The instruction [p, end), a write with a frame operand: the tests of arrays it may reach stay,
// but for an array declaration's store, which declares the slot it stores into.
void array_slot_written_(std::vector<KeptArrayTest*>& arrays, std::uint32_t owner, std::uint32_t p, std::uint32_t end, const X86Decoder& d)
{
    bool declaration = array_init_at_(owner, p, end) && d.memory.index == -1;
    for (KeptArrayTest*& t : arrays) {
        if (!t) continue;
        if (declaration && d.memory.disp == t->disp) t->declared = true;
        else if (frame_write_reaches_(p, d, t->disp)) t = nullptr;
    }
}

// An array test whose slot only holds fresh arrays: the index's compare and `jb good` move to its
// start (the jump 8 bytes longer), an 8-byte nop before the refused way, which an index out of
// range reaches as before.
void array_test_drop_(const KeptArrayTest& t)
{
    std::uint8_t* out = code_mut_(t.at);
    std::memmove(out, out + 8, t.compare);
    out[t.compare] = 0x72;
    out[t.compare + 1] = std::uint8_t(out[t.compare + 9] + 8);
    static const std::uint8_t nop[8] = {0x0F, 0x1F, 0x84, 0x00, 0x00, 0x00, 0x00, 0x00};
    std::memcpy(out + t.compare + 2, nop, sizeof nop);
}

// The outermost for loop ended: the kept limits stay when the function's code so far takes no
// frame address (lea of a frame operand other than into ESP, EBP read as a register) and places
// no label; else every bottom gets its test back. Then the array tests go whose slot nothing but
// array declarations writes.
void kept_settle_()
{
    std::uint32_t owner = current_function() ? current_function()->body_start : 0;
    bool stay = body().label_places.empty() && current_function() && in_segment_(current_function()->body_start);
    if (g_scanned_owner != owner) g_scanned = 0;
    g_scanned_owner = owner;
    if (stay) g_scanned += here() - owner;
    stay = stay && g_scanned <= SCAN_BUDGET;
    // The array tests of this function; an array's slot written but by an array declaration, or
    // not by one (a parameter), keeps its test.
    std::vector<KeptArrayTest*> arrays;
    for (KeptArrayTest& t : g_kept_array_tests)
        if (t.owner == owner) arrays.push_back(&t);
    if (stay) {
        X86Decoder d;
        std::uint32_t end = here();
        for (std::uint32_t p = current_function()->body_start; stay && p < end;) {
            std::uint32_t n = decode_(d, p, end);
            const std::uint8_t* b = code_at_(p);
            if (!n) {
                stay = false;
            } else if (d.memory.index == 5) {
                stay = false;
            } else if (d.memory.base == 5) {
                stay = !(b[0] == 0x8D && modrm_reg_(p) != 4);
                if (!arrays.empty() && !frame_read_(p)) array_slot_written_(arrays, owner, p, p + n, d);
            } else if (d.registers & x86_ebp) {
                // EBP written only: lea ebp,[esp+n]; mov ebp,[esp+n]; add ebp,esp
                stay = ((b[0] == 0x8D || b[0] == 0x8B) && modrm_reg_(p) == 5 && d.memory.base == 4) || (b[0] == 0x01 && b[1] == 0xE5);
            }
            p += n;
        }
    }
    // A bottom of another function or no longer in the code (a statement a report ended early)
    // is dropped unsettled.
    if (!stay)
        for (const KeptLimit& k : g_kept_limits)
            if (k.owner == owner && k.at >= owner && k.at + k.size <= here() &&
                std::memcmp(code_at_(k.at), k.kept.data(), k.size) == 0)
                limit_bottom_write_(k, nullptr);
    if (stay)
        for (KeptArrayTest* t : arrays)
            if (t && t->declared && t->load >= owner && t->load + t->code.size() <= here() &&
                std::memcmp(code_at_(t->load), t->code.data(), t->code.size()) == 0)
                array_test_drop_(*t);
    g_kept_limits.clear();
    g_kept_array_tests.clear();
    g_kept_count = 0;
}

// A loop's test: its code, copied to the loop's bottom where it jumps back to the body while true.
struct LoopTest {
    std::uint8_t if_false = 0;   // the short jcc of the false exit; 0: no test
    bool         copied = false;
    CodePiece    code;
    const void*  stubs = nullptr;   // the forward stubs before its code (a test that made some is not copied)
};

// The loop's bottom comparing the kept limit; noted for kept_settle_.
void limit_bottom_(const LimitHoist& h, const LoopTest& test, std::uint32_t body)
{
    code_label();
    KeptLimit k;
    k.owner = current_function()->body_start;
    k.size = std::uint32_t(test.code.bytes.size()) + 6;
    code_reserve(k.size + 8);
    k.at = here();
    k.test = test.code.bytes;
    k.cc = std::uint8_t(test.if_false ^ 1);
    k.body = body;
    limit_bottom_write_(k, &h);
    k.kept.assign(code_at_(k.at), code_at_(k.at + k.size));
    here_set(k.at + k.size);
    g_kept_limits.push_back(std::move(k));
    ++g_kept_count;
    code_label();
}

// The test of the value just compiled from start, a placeholder to F when it is 0; a loop's test
// keeps its code (and a for loop's test its limit, in limit).
void popped_test_placeholder_(const char* f, std::uint32_t start = 0, LoopTest* loop = nullptr, LimitHoist* limit = nullptr)
{
    std::uint8_t jcc = popped_test_();
    if (loop) {
        loop->if_false = jcc;
        loop->copied = forward_stubs_mark() == loop->stubs && code_piece_take(start, loop->code);
        if (limit && loop->copied && loop->code.fields.empty() && jcc >= 0x70 && jcc <= 0x7F) limit_keep_(start, *limit);
    }
    emit_placeholder_jcc(jcc, f);
}

// An integer constant whose text is a number other than 0: the test it gives always holds.
bool constant_true_(const Operand& v)
{
    if (!is_int_constant(&v) || !v.text) return false;
    const char* p = v.text + (*v.text == '-');
    bool other_than_0 = false;
    for (; *p; ++p) {
        if (*p < '0' || *p > '9') return false;
        other_than_0 |= *p != '0';
    }
    return other_than_0;
}

// A condition's value compiled; false (and no code) for a loop's constant that always holds,
// which needs no test.
bool condition_value_(bool loop)
{
    const Operand* v = value_();
    bool always = loop && v && constant_true_(*v);
    // A real or 64-bit value is tested as its truth cell: compared with zero, all of it.
    if (v && !always) {
        const char* truth = truth_cell_suffix(operand_kind(v));
        text_run(*truth ? word_text_append("%s%s", v->text, truth) : v->text);
    }
    cctx().text.write = cctx().text.start;
    return !always;
}

// (condition): its value tested, a placeholder to F when it is 0 (a loop's constant true: none).
void condition_(const char* f, LoopTest* loop = nullptr)
{
    std::uint32_t start = here();
    if (loop) loop->stubs = forward_stubs_mark();
    expect_lparen();
    bool tested = condition_value_(loop != nullptr);
    expect_rparen();
    if (tested) popped_test_placeholder_(f, start, loop);
}

// After the keyword of a loop or switch: a name written there is the statement's label.
void keyword_label_()
{
    if (const char* name = keyword_label()) body().pending_label = name_intern(name);
}

// A loop or switch as the target of break (and continue for loops): linked into the body's
// targets while it lives, unlinked however the statement ends (a report a catch function took
// ends it early). It is the innermost statement while it lives: else, case and default in a loop
// are misplaced even when an if or a switch holds the loop.
struct TargetScope {
    BodyTarget target;
    int        statement;
    explicit TargetScope(int kind)
    {
        BodyState& b = body();
        target = {body_label_new(), b.pending_label, kind != KW_SWITCH, b.tries, b.targets, body_level(), body_level()};
        b.pending_label = nullptr;
        b.targets = &target;
        statement = b.statement;
        b.statement = kind;
    }
    ~TargetScope()
    {
        leave();
        if (body().active) body().statement = statement;
    }
    TargetScope(const TargetScope&) = delete;
    TargetScope& operator=(const TargetScope&) = delete;
    // Inner scopes end first, so a linked scope is the innermost.
    void leave()
    {
        if (body().targets == &target) body().targets = target.outer;
    }
    // brkblk: the body's block is open: continue keeps the frames down to here.
    void body_open(const BodyBlock* body_block)
    {
        target.body = body_block;
        target.inner = body_level();
    }
};

// "{" and the declarations at the block's start; the block is open and, with variables, entered.
BodyBlock* braces_open_()
{
    next_token();
    BodyBlock* block = body_block_open(0);
    body_declarations(block, false);
    block->flags |= BODY_BLOCK_SEALED;
    return block;
}

void braces_statements_()
{
    statements_until_brace();
    if (!body_stopped() && body_token() != TK_RBRACE) vyn_raise(-115);
}

// The closing brace is read once the block's names are gone.
void brace_read_()
{
    if (body_token() == TK_RBRACE) next_token();
}

bool body_brace_()
{
    if (body_token() == TK_LBRACE) return true;
    vyn_raise(-114);
    return false;
}

// A statement that a report a catch function took ended early: the exits of its head that wait
// under its labels land here, where the code goes on (a placeholder left open would keep its jcc
// mark), and the block it opened closes.
void abandon_(std::initializer_list<const char*> names, BodyBlock* block = nullptr)
{
    code_label();
    for (const char* name : names)
        for (int kind : {2, 3, 4, 9, 10}) resolve_jumps(here(), kind, name);
    if (block) body_block_close(block);
}

// A loop's body as block code sees the task in ESI (body_task_loop_open), closed at the body's
// end or, when the statement ends early, dropped.
struct TaskLoopScope {
    std::uint32_t loop;
    TaskLoopScope(const std::pair<std::uint32_t, bool>& statement, bool back_here, const CodePiece* step, const CodePiece* test)
        : loop(body_task_loop_open(statement.first, statement.second, back_here, step, test))
    {
    }
    ~TaskLoopScope() { body_task_loop_drop(loop); }
    TaskLoopScope(const TaskLoopScope&) = delete;
    TaskLoopScope& operator=(const TaskLoopScope&) = delete;
};

// The end of a loop body: continue lands here, inner blocks are released; then the task is in
// ESI where the body relied on it.
void loop_end_(const BodyBlock* block, const BodyTarget& target, const TaskLoopScope& task)
{
    code_label();
    std::uint32_t again = here();
    if (block->flags & BODY_BLOCK_ENTERED) body_release_inner(block);
    else body_release_to(target.inner);   // brkblk: the blocks of later declarations in a body without a frame
    resolve_jumps(again, 5, target.name);
    marker_();
    body_task_loop_close(task.loop);
}

// The loop's bottom: the test's copy jumping back to the body while true; without a copy, a jump
// back to the test at the top; without a test, to the body. The copy follows the body's end
// directly: a turn runs no jump but the one back.
void loop_bottom_(const LoopTest& test, std::uint32_t body, std::uint32_t top)
{
    if (test.if_false && test.copied) {
        code_piece_place(test.code);
        code_reserve(8);
        here_set(here() + write_jcc_at(here(), std::uint8_t(test.if_false ^ 1), body));
    } else {
        code_reserve(8);
        emit_jmp(test.if_false ? top : body);
    }
    code_label();
}

// The loop's way out: the false exits, the body block's exit, the breaks before it.
void loop_exit_(BodyBlock* block, TargetScope& scope, const char* f)
{
    code_label();
    std::uint32_t out = here();
    // `loop` has no false exit: a null name would take every pending one (an enclosing loop's
    // condition, a goto over the loop) to this exit.
    if (f) {
        resolve_jumps(out, 4, f);
        resolve_jumps(out, 2, f);
    }
    scope.leave();
    body_block_close(block);
    resolve_jumps(out, 7, scope.target.name);
}

}  // namespace

void block_statement()
{
    BodyState& b = body();
    int statement = b.statement;
    b.statement = 0;
    BodyBlock* block = braces_open_();
    braces_statements_();
    marker_();
    body_block_close(block);
    brace_read_();
    b.statement = statement;
}

namespace {

// if (C) break; or continue; compiled to the false exit and the transfer's jump right after it
// (no code between, no else): one jump taken when C holds, resolved with the transfer.
void transfer_fuse_(const char* f, std::uint32_t tested)
{
    PendingJump* jump = pending_jumps();
    if (!jump || jump->data != tested || here() != tested + 5) return;
    int kind = jump->kind == (PJ_PLACEHOLDER | 7u) ? 11 : jump->kind == (PJ_PLACEHOLDER | 5u) ? 12 : 0;
    PendingJump* test = kind ? pending_jump_find(f, PJ_PLACEHOLDER | 4u) : nullptr;
    if (!test || test->data + 6 != tested) return;
    const std::uint8_t mark = *reinterpret_cast<const std::uint8_t*>(tested - 1);
    std::uint8_t if_true = std::uint8_t(((mark & 0xF0) == 0x70 ? mark : 0x74) ^ 1);
    const char* name = jump->name;
    pending_jump_drop(jump, PJ_PLACEHOLDER);
    pending_jump_drop(test, PJ_PLACEHOLDER);
    here_set(tested - 6);
    emit_placeholder_jcc(if_true, name, kind);
    code_label();
}

}  // namespace

void if_statement()
{
    BodyState& b = body();
    next_token();
    const char* t = body_label_new();
    const char* f = body_label_new();
    int statement = b.statement;
    b.statement = KW_IF;
    condition_(f);
    std::uint32_t tested = here();
    code_barrier();   // the jumps that land here place their own labels
    resolve_jumps(here(), 3, t);
    statement_compile();
    b.statement = statement;
    if (body_token() != KW_ELSE && !body_stopped()) transfer_fuse_(f, tested);
    if (body_token() == KW_ELSE && !body_stopped()) {
        next_token();
        emit_placeholder(2, f);
        code_label();
        resolve_jumps(here(), 4, f);
        statement_compile();
    }
    code_label();
    resolve_jumps(here(), 4, f);
    resolve_jumps(here(), 2, f);
}

void while_statement()
{
    next_token();
    keyword_label_();
    TargetScope scope(KW_WHILE);
    const char* t = body_label_new();
    const char* f = body_label_new();
    std::pair<std::uint32_t, bool> statement{here(), body_task_known()};
    code_label();
    std::uint32_t top = here();
    LoopTest test;
    condition_(f, &test);
    if (!body_brace_()) {
        abandon_({t, f});
        return;
    }
    code_label();
    std::uint32_t start = here();
    resolve_jumps(start, 3, t);
    TaskLoopScope task(statement, here() == start && (!test.if_false || test.copied), nullptr, test.copied ? &test.code : nullptr);
    BodyBlock* block = braces_open_();
    scope.body_open(block);
    braces_statements_();
    loop_end_(block, scope.target, task);
    loop_bottom_(test, start, top);
    loop_exit_(block, scope, f);
    brace_read_();
}

void loop_statement()
{
    next_token();
    keyword_label_();
    TargetScope scope(KW_LOOP);
    if (!body_brace_()) return;
    std::pair<std::uint32_t, bool> statement{here(), body_task_known()};
    // The turn comes back before the block's start: its locals get their initial values again.
    code_label();
    std::uint32_t top = here();
    TaskLoopScope task(statement, true, nullptr, nullptr);
    BodyBlock* block = braces_open_();
    scope.body_open(block);
    braces_statements_();
    loop_end_(block, scope.target, task);
    loop_bottom_(LoopTest{}, top, top);
    loop_exit_(block, scope, nullptr);
    brace_read_();
}

namespace {

// Whether the token after the current name is 'in'.
bool in_follows_()
{
    int k = body_token();
    if (k < TK_UNDEF || k > 247) return false;
    return token_peek_kind() == TK_IN;
}

// The variable of a range head and the texts of the loop's test and step.
struct RangeHead {
    const char*   name = nullptr;
    std::uint32_t type = 0;
    bool          local = false;
    // V in C: the kept text of C and its kind.
    std::string   container;
    int           kc = 0;
    IdentRecord*  word = nullptr;
    bool collection() const { return !container.empty(); }
};

// V's address in word text.
const char* cursor_text_(const RangeHead& r) { return r.local ? word_text_append("&L %s", r.name) : r.name; }

// V in C: V holds the address of the current element (read through it) while the loop runs; C's
// text is kept for the test and the step. A V without a type takes C's element type.
bool collection_head_(BodyBlock* head, RangeHead& r, const Operand& c)
{
    r.container = c.text;
    r.kc = for_container_kind(operand_type(&c));
    if (!r.kc) {
        error_incorrect_usage();
        return false;
    }
    if (!r.type) {
        r.type = for_element_type(operand_type(&c));
        body_block_enter(head);
        BodyVariable* v = body_variable_add(head, r.name, r.type);
        if (!v) return false;
        r.word = v->word;
        body_enter_trace(head);
    }
    if (r.word) for_reference_mark(r.word);
    text_run(word_text_append("%s %s %s", r.container.c_str(), cursor_text_(r), iter_word_name(0, r.kc)));
    return true;
}

// for (var V in ...) or loc: V is a new local of the head that takes the type of C or A. With V
// read, the token is `in`.
bool untyped_head_(RangeHead& r)
{
    if (!for_untyped_variable()) return false;
    r.name = cctx().token.text;
    r.local = true;
    next_token();
    return true;
}

// V in A ..: V is a new local of the head (declared there with its type, or an undeclared name
// that takes A's type), a local or a global; A is stored into it.
bool range_head_(BodyBlock* head, RangeHead& r)
{
    CompilerContext& c = cctx();
    if (!r.name) {
        Token v = c.token;
        next_token();
        if (v.kind == TK_UNDEF_ID || v.kind == TK_UNDEF) {
            r.local = true;
        } else if (v.word && v.kind == TK_LOC_ID && !(v.flags & LOCAL_TOP_LEVEL)) {
            r.local = true;
            r.type = v.word->data;
        } else if (v.word && v.kind == TK_GLOB_ID) {
            r.type = v.word->data;
        } else {
            vyn_error("expected lvalue in \"for\" statement");
            return false;
        }
        r.name = v.text;
        r.word = v.word;
    }
    next_token();
    const Operand* a = value_(r.type);
    if (!a) return false;
    Operand first = *a;
    if (body_token() != TK_RANGE) return collection_head_(head, r, first);
    next_token();
    if (!r.type) {
        r.type = operand_type(&first);
        body_block_enter(head);
        BodyVariable* added = body_variable_add(head, r.name, r.type);
        if (!added) return false;
        r.word = added->word;
        body_enter_trace(head);
    }
    int kv = static_cast<int>(type_kind(type_record(r.type)));
    const char* conversion;
    std::uint32_t store = store_choice(r.type, &first, &conversion);
    const char* text;
    if (r.local) text = word_text_append("%s%s %s %s", first.text, conversion, assign_word_name_typed(TK_ASSIGN, kv), r.name);
    else text = word_text_append("%s%s %s %C", first.text, conversion, r.name, store ? store : 48u);
    text_run(text);
    return true;
}

// B: V <= B.
void range_test_(const RangeHead& r)
{
    if (r.collection()) {
        text_run(word_text_append("%s %s %s", r.container.c_str(), cursor_text_(r), iter_word_name(2, r.kc)));
        return;
    }
    int kv = static_cast<int>(type_kind(type_record(r.type)));
    const Operand* b = value_(r.type);
    if (!b) return;
    Operand last = *b;
    const char* conversion;
    store_choice(r.type, &last, &conversion);
    Operand v{};
    v.text = r.local ? word_text_append("&L %s", r.name) : r.name;
    v.value_kind = static_cast<std::uint8_t>(kv);
    // A local is fetched by its name (no address pushed and read).
    v.name = r.name;
    v.word = r.local && r.word && !(r.word->decl_bits & ATTR_REFERENCE) ? r.word : nullptr;
    operand_fetch(&v);
    text_run(word_text_append("%s%s %s %s", last.text, conversion, v.text, op_word_name(TK_LE, kv)));
}

void range_step_(const RangeHead& r)
{
    if (r.collection()) {
        text_run(word_text_append("%s %s %s", r.container.c_str(), cursor_text_(r), iter_word_name(1, r.kc)));
        return;
    }
    int kv = static_cast<int>(type_kind(type_record(r.type)));
    // The 1 takes V's kind (two cells for a 64-bit V), as in V += 1.
    Operand one{};
    one.kind = TK_LIT_INT32;
    one.value_kind = KIND_INT32;
    one.text = one.name = "1";
    one.value[0] = 1;
    const char* conversion = operand_convert(r.type, &one, r.local ? 5 : 1);
    if (r.local) text_run(word_text_append("%s%s %s %s", one.text, conversion, assign_word_name_typed(TK_PLUS_ASSIGN, kv), r.name));
    else text_run(word_text_append("%s%s %s %s", one.text, conversion, r.name, assign_word_name(TK_PLUS_ASSIGN, kv)));
}

// Expressions separated by ',' up to the token kind, their values dropped; false after a report
// (a catch function took it) on the head.
bool expressions_(int end, bool head)
{
    while (body_token() != end && body_token() != TK_END_OF_FILE && !body_stopped()) {
        if (head && body_token() == TK_UNDEF_ID) {
            vyn_error("undefined variable %'s in \"for\" statement", cctx().token.text);
            return false;
        }
        expression_statement_run(true);
        cctx().text.write = cctx().text.start;
        if (head && body_token() == TK_IN) {   // `in` after anything but a variable name
            vyn_error("expected lvalue in \"for\" statement");
            return false;
        }
        if (body_token() != TK_COMMA) break;
        next_token();
    }
    return true;
}

// The ';' after a for head's initialisation and after its condition.
void expect_semicolon_()
{
    if (body_token() != TK_SEMICOLON) error_for_statement();
    else next_token();
}

// The source right after the current token reads `...; ... < ... + or - ... ;`: a limit the loop
// may keep (a hint read from the characters, no tokens made; the test's code decides).
bool limit_text_()
{
    const SourcePosition& at = cctx().pos;
    const char* p = at.current;
    if (!p) return false;
    std::size_t room = 256;
    if (at.count != 0x7FFFFFFF) {
        if (p < at.data_start || p >= at.data_start + at.count) return false;
        room = std::min(room, std::size_t(at.data_start + at.count - p));
    }
    room = strnlen(p, room);
    const char* end = p + room;
    auto* first = static_cast<const char*>(std::memchr(p, ';', room));
    auto* second = first ? static_cast<const char*>(std::memchr(first + 1, ';', std::size_t(end - first - 1))) : nullptr;
    auto* compare = second ? static_cast<const char*>(std::memchr(first + 1, '<', std::size_t(second - first - 1))) : nullptr;
    return compare && (std::memchr(compare, '-', std::size_t(second - compare)) || std::memchr(compare, '+', std::size_t(second - compare)));
}

// A for loop inside another that may keep its limit: its hidden cell added to head first (the
// head is entered with it, its variables join in place); one hoist a depth, for as long as the
// loop lasts.
LimitHoist* limit_cell_(BodyBlock* head)
{
    static LimitHoist hoists[16];
    unsigned depth = limit_allowed_();
    if (!depth || depth >= 16 || !limit_text_()) return nullptr;
    LimitHoist& h = hoists[depth];
    h = LimitHoist{};
    h.cell = body_variable_add(head, "$LIM", kind_type(KIND_INT32));
    return &h;
}

// The marks of V in C end with the statement (for_marks_kept). Nested: inside another loop or
// switch, where the loop may keep its limit; else the outermost, which settles the kept limits
// and array tests.
template <bool Nested>
void for_statement_()
{
    std::size_t marks = for_marks();
    std::pair<std::uint32_t, bool> statement{here(), body_task_known()};
    next_token();
    keyword_label_();
    expect_lparen();
    TargetScope scope(KW_FOR);
    BodyBlock* head = body_block_open(0);
    scope.target.head = head;
    bool& for_head = expression_for_head();
    bool saved = for_head;
    for_head = true;
    RangeHead range;
    bool ranged = false;
    LimitHoist* limit = nullptr;
    if (in_follows_() || untyped_head_(range)) {
        ranged = true;
    } else if (body_declaration_starts()) {
        if constexpr (Nested) limit = limit_cell_(head);
        body_declarations(head, true);
        if (body_token() == TK_IN && head->count) {
            // for (Type V in ...): the variable just declared.
            const BodyVariable& v = head->variables[head->count - (head->variables[head->count - 1].word ? 1 : 2)];
            range.name = v.name;
            range.type = v.type;
            range.local = true;
            range.word = v.word;
            ranged = true;
        }
    } else if (!expressions_(TK_SEMICOLON, true)) {
        for_head = saved;
        abandon_({}, head);
        return;
    }
    const char* f = body_label_new();
    const char* t = body_label_new();
    const char* over = body_label_new();
    std::uint32_t test = 0;
    std::uint32_t step = 0;
    const void*   step_stubs = nullptr;
    LoopTest tested;
    if (ranged) {
        if (!range_head_(head, range)) {
            for_head = saved;
            abandon_({}, head);
            return;
        }
        for_head = saved;
        head->flags |= BODY_BLOCK_SEALED;
        code_label();
        test = here();
        tested.stubs = forward_stubs_mark();
        range_test_(range);
        cctx().text.write = cctx().text.start;
        popped_test_placeholder_(f, test, &tested);
        emit_placeholder(2, over);
        code_label();
        step = here();
        step_stubs = forward_stubs_mark();
        range_step_(range);
        cctx().text.write = cctx().text.start;
    } else {
        expect_semicolon_();
        for_head = saved;
        head->flags |= BODY_BLOCK_SEALED;
        code_label();
        test = here();
        tested.stubs = forward_stubs_mark();
        if (Nested && limit && !(head->flags & BODY_BLOCK_ENTERED)) limit = nullptr;
        if (body_token() != TK_SEMICOLON && condition_value_(true)) popped_test_placeholder_(f, test, &tested, limit);
        expect_semicolon_();
        emit_placeholder(2, over);
        code_label();
        step = here();
        step_stubs = forward_stubs_mark();
        expressions_(TK_RPAREN, false);
    }
    if (body_token() != TK_RPAREN) {
        vyn_raise(-133);
        abandon_({f, t, over}, head);
        return;
    }
    next_token();
    // The step moves after the body (the jump over it goes), else the Part's layout: test, jump
    // over the step, step, jump back to the test.
    CodePiece stepped;
    bool moved = forward_stubs_mark() == step_stubs && code_piece_take(step, stepped);
    if (PendingJump* r = moved ? pending_jump_find(over, PJ_PLACEHOLDER | 2) : nullptr) {
        here_set(r->data);
        pending_jump_drop(r, PJ_PLACEHOLDER);
    } else {
        moved = false;
        code_reserve(8);
        emit_jmp(test);
    }
    // regs: a variable compared with a number stays in EAX across the turn; the top path loads it
    // (never a kept limit's test: that one adds or subtracts before its compare). Body labels are
    // interned names.
    LoopVariable kept;
    if (moved && tested.if_false && tested.copied && !pending_placeholders_named(t)) kept = loop_variable_of(tested.code, tested.if_false);
    if (kept.kept) emit_local_to_eax(kept.disp);
    code_label();
    if (!body_brace_()) {
        abandon_({f, t, over}, head);
        return;
    }
    std::uint32_t start = here();
    resolve_jumps(start, 3, t);
    resolve_jumps(start, 2, over);
    if (kept.kept) eax_local_promise(kept.disp);
    bool back_here = here() == start && moved && (!tested.if_false || tested.copied);
    TaskLoopScope task(statement, back_here, &stepped, tested.copied ? &tested.code : nullptr);
    BodyBlock* block = braces_open_();
    scope.body_open(block);
    braces_statements_();
    // regs: the body's end holds the variable in EAX, no continue or break waits, no release code.
    std::int32_t held = 0;
    bool in_eax = kept.kept && eax_local_held(&held) && held == kept.disp && !pending_placeholders_named(scope.target.name);
    bool stores_only = in_eax && eax_spans_only(start, kept.disp);
    std::uint32_t past = stores_only ? eax_stores_past_test(start, kept) : 0;
    std::uint32_t body_end = here();
    loop_end_(block, scope.target, task);
    if (moved && kept.kept) {
        loop_variable_bottom(kept, stepped, start, in_eax && here() == body_end, stores_only, past);
    } else if (moved) {
        code_piece_place(stepped);
        if (Nested && limit && limit->on && tested.if_false && tested.copied && limit_stays_(start, *limit)) limit_bottom_(*limit, tested, start);
        else loop_bottom_(tested, start, test);
    } else {
        code_reserve(8);
        emit_jmp(step);
    }
    code_label();
    std::uint32_t out = here();
    resolve_jumps(out, 4, f);
    resolve_jumps(out, 2, f);
    scope.leave();
    if (!Nested && g_kept_count) kept_settle_();
    body_block_close(block);
    body_block_close(head);
    for_marks_release(marks);
    resolve_jumps(out, 7, scope.target.name);
    brace_read_();
}

}  // namespace

void for_statement() { for_marks_kept(body().targets ? for_statement_<true> : for_statement_<false>); }

void switch_statement()
{
    next_token();
    keyword_label_();
    TargetScope scope(KW_SWITCH);
    BodyBlock* block = body_block_open(0);
    // The value is read first: its compared type sizes the hidden local (one cell or two).
    std::string text = "-1";
    std::uint32_t compared = kind_type(KIND_INT32);
    if (body_token() == TK_LPAREN) {
        next_token();
        const Operand* v = value_();
        if (!v) {
            abandon_({}, block);
            return;
        }
        compared = switch_compared_type(*v);
        const char* t = operand_kind(v) == KIND_STRING ? word_text_append("%s %C", v->text, PRIM_S_TO_Z) : switch_number_text(*v, compared);
        text.assign(t, word_text_length(t));
        expect_rparen();
    }
    bool wide = switch_compared_wide(compared);
    BodyVariable* selector = body_variable_add(block, "$SW", kind_type(wide ? KIND_UNIV64 : KIND_UNIV));
    if (!selector) {
        abandon_({}, block);
        return;
    }
    body_block_enter(block);
    body_enter_trace(block);
    scope.target.body = block;   // brkblk: its exit drops what a break leaves
    block->flags |= BODY_BLOCK_SEALED;
    text_run(text.c_str());
    cctx().text.write = cctx().text.start;
    emit_esi_slot(selector->slot);
    body_compile_primitive(wide ? "_vyRt_L_TO" : "_vyRt_I_TO");
    if (!body_brace_()) {
        abandon_({}, block);
        return;
    }
    next_token();
    marker_();
    const char* test = nullptr;   // the previous case's jne to the next test
    const char* fall = nullptr;   // the previous body's jump into the next body
    bool defaulted = false;
    while (!body_stopped()) {
        int k = body_token();
        if (k == TK_RBRACE || k == TK_END_OF_FILE) break;
        if (k == KW_CASE) {
            if (defaulted) vyn_raise(-125);
            next_token();
            code_label();
            if (test) resolve_jumps(here(), 9, test);
            const Operand* v = value_();
            if (!v) break;
            bool name = operand_kind(v) == KIND_STRING && !wide;   // a two-cell compare converts it
            text_run(name ? word_text_append("%s %C", v->text, PRIM_S_TO_Z) : switch_number_text(*v, compared));
            cctx().text.write = cctx().text.start;
            emit_esi_slot(selector->slot);
            test = body_label_new();
            tested_placeholder_(9, test, wide);
            expect_colon();
            if (body_token() == KW_CASE) {
                fall = fall ? fall : body_label_new();
                emit_placeholder(10, fall);
                continue;
            }
        } else if (k == KW_DEFAULT) {
            if (defaulted) vyn_error("second 'default' in 'switch'");
            defaulted = true;
            next_token();
            expect_colon();
            code_label();
            if (test) resolve_jumps(here(), 9, test);
            test = nullptr;
        } else {
            statement_compile();
            continue;
        }
        code_label();
        if (fall) resolve_jumps(here(), 10, fall);
        fall = nullptr;
        // The case body: a block of its own up to the next case, default or '}'.
        BodyBlock* part = body_block_open(0);
        body_declarations(part, false);
        part->flags |= BODY_BLOCK_SEALED;
        while (!body_stopped() && body_token() != KW_CASE && body_token() != KW_DEFAULT && body_token() != TK_RBRACE && body_token() != TK_END_OF_FILE)
            statement_compile();
        body_block_close(part);
        fall = body_label_new();
        emit_placeholder(10, fall);
    }
    code_label();
    std::uint32_t out = here();
    if (test) resolve_jumps(out, 9, test);
    if (fall) resolve_jumps(out, 10, fall);
    scope.leave();
    body_block_close(block);
    resolve_jumps(out, 7, scope.target.name);
    marker_();
    if (!body_stopped()) {
        if (body_token() != TK_RBRACE) vyn_raise(-115);
        else next_token();
    }
}

bool kept_tests_allowed() { return for_nest_depth_() != 0; }

void kept_array_test(std::uint32_t load, std::uint32_t at, std::int32_t disp, std::uint8_t compare)
{
    std::uint32_t owner = current_function()->body_start;
    if (!in_segment_(owner) || load < owner || at < load || at + 10u + compare > here()) return;
    KeptArrayTest t;
    t.owner = owner;
    t.load = load;
    t.at = at;
    t.disp = disp;
    t.compare = compare;
    t.code.assign(code_at_(load), code_at_(at + 10 + compare));
    g_kept_array_tests.push_back(std::move(t));
    ++g_kept_count;
}

void kept_array_init(std::uint32_t from, std::uint32_t to)
{
    const FunctionState* f = current_function();
    if (!f) return;
    if (!g_array_inits.empty() && g_array_inits.back().owner != f->body_start) g_array_inits.clear();
    g_array_inits.push_back({f->body_start, from, to, std::vector<std::uint8_t>(code_at_(from), code_at_(to))});
}

}  // namespace vyn

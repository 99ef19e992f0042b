#include "vyn/compiler/words/register_values.h"

#include <cstring>

#include "vyn/compiler/words/emission_state.h"
#include "vyn/compiler/words/emitter.h"
#include "vyn/runtime/code_space.h"
#include "vyn/x86/x86_decoder.h"

namespace vyn {

namespace {

const std::uint8_t* at_(std::uint32_t address) { return reinterpret_cast<const std::uint8_t*>(address); }

// A ModRM (and SIB) addressing [ebp+disp] without index, at p: its length (ModRM, SIB,
// displacement), 0 for other operands. reg is the ModRM's reg field.
std::uint32_t frame_operand_(const std::uint8_t* p, std::int32_t* disp, std::uint8_t* reg)
{
    *reg = std::uint8_t(p[0] >> 3 & 7);
    std::uint8_t rm = p[0] & 0xC7;
    if (rm == 0x45) {
        *disp = std::int8_t(p[1]);
        return 2;
    }
    if (rm == 0x44 && p[1] == 0x25) {
        *disp = std::int8_t(p[2]);
        return 3;
    }
    if (rm == 0x85) {
        std::memcpy(disp, p + 1, 4);
        return 5;
    }
    return 0;
}

// Two 4-byte slots overlap.
bool overlap_(std::int32_t a, std::int32_t b) { return a < b + 4 && b < a + 4; }

constexpr std::int32_t NONE = INT32_MIN;

// A jump's target lies outside the code read (after its start, up to to): no way comes in there.
bool leaves_(std::uint32_t target, std::uint32_t from, std::uint32_t to) { return target < from || target > to; }

// The frame local EAX holds at `to`, read from the promise through straight code: NONE when it is
// not known. Only forms known to leave EAX alone and to write no memory but the frame's other
// slots and the data stack pass; a load or store of a local between EAX and its slot makes that
// local the one held.
std::int32_t held_at_(std::uint32_t to)
{
    const EmissionState& s = emission();
    if (!s.eax_at || s.eax_labels != s.labels || to < s.eax_at || to > here() || to - s.eax_at > 512) return NONE;
    std::int32_t held = s.eax_disp;
    std::uint32_t i = s.eax_at;
    while (i < to && held != NONE) {
        const std::uint8_t* p = at_(i);
        bool over = false;
        for (const EaxSpan& k : s.eax_spans)
            over = over || (k.start == i && k.end > i && k.end <= to && k.disp == held && k.labels == s.labels &&
                            std::memcmp(k.code, p, k.end - k.start) == 0);
        if (over) {
            for (const EaxSpan& k : s.eax_spans)
                if (k.start == i && k.disp == held && k.end > i && k.end <= to) {
                    i = k.end;
                    break;
                }
            continue;
        }
        std::int32_t disp = 0;
        std::uint8_t reg = 0;
        std::uint32_t n = 0;
        if ((p[0] == 0x8B || p[0] == 0x89) && (n = frame_operand_(p + 1, &disp, &reg)) && reg == 0) {
            held = disp;   // mov eax,[ebp+d] / mov [ebp+d],eax
            n += 1;
        } else if (p[0] == 0x8B && p[1] == 0x0D) {
            n = 6;   // mov ecx,[abs]
        } else if (p[0] == 0x3D || (p[0] == 0x81 && p[1] == 0xF9)) {
            n = p[0] == 0x3D ? 5 : 6;   // cmp eax,imm32 / cmp ecx,imm32
        } else if (p[0] == 0x83 && (p[1] == 0xF8 || p[1] == 0xF9)) {
            n = 3;   // cmp eax/ecx,imm8
        } else if (p[0] >= 0x70 && p[0] <= 0x7F) {
            n = 2;   // jcc short: the way on is unchanged; it must not land in the code read
            if (!leaves_(i + n + std::uint32_t(std::int32_t(std::int8_t(p[1]))), s.eax_at, to)) return NONE;
        } else if (p[0] == 0x0F && p[1] >= 0x80 && p[1] <= 0x8F) {
            n = 6;
            std::int32_t rel = 0;
            std::memcpy(&rel, p + 2, 4);
            if (!leaves_(i + n + std::uint32_t(rel), s.eax_at, to)) return NONE;
        } else if ((p[0] == 0x83 || p[0] == 0xC7) && (n = frame_operand_(p + 1, &disp, &reg))) {
            // op dword [ebp+d],imm8 / mov dword [ebp+d],imm32: another slot stays held
            if (overlap_(disp, held)) held = NONE;
            n += p[0] == 0x83 ? 2 : 5;
        } else {
            return NONE;
        }
        i += n;
    }
    return i == to ? held : NONE;
}

// mov [ebp+disp],eax
void emit_eax_to_local_(std::int32_t disp)
{
    code_reserve(8);
    std::uint8_t store[6];
    code_emit_bytes(store, eax_frame_move(store, 0x89, disp));
}

}  // namespace

bool eax_local_held(std::int32_t* disp)
{
    std::int32_t held = held_at_(here());
    if (held == NONE) return false;
    *disp = held;
    return true;
}

void eax_kept_over(std::uint32_t start, std::uint32_t cell, std::uint32_t count, std::uint32_t good)
{
    EmissionState& s = emission();
    std::int32_t held = held_at_(start);
    if (held == NONE || here() - start > sizeof s.eax_spans[0].code) return;
    for (int k = 3; k > 0; --k) s.eax_spans[k] = s.eax_spans[k - 1];
    EaxSpan& k = s.eax_spans[0];
    k = {start, here(), s.labels, held, {}, cell, count, good};
    std::memcpy(k.code, at_(start), here() - start);
}

namespace {

// The span of eax_spans_only starting at i (nullptr when none).
const EaxSpan* span_at_(std::uint32_t i, std::uint32_t to, std::int32_t disp)
{
    const EmissionState& s = emission();
    const EaxSpan* found = nullptr;
    for (const EaxSpan& k : s.eax_spans)
        if (k.start == i && k.end > i && k.end <= to && k.disp == disp && k.labels == s.labels &&
            std::memcmp(k.code, at_(i), k.end - k.start) == 0)
            found = &k;
    return found;
}

}  // namespace

std::uint32_t eax_stores_past_test(std::uint32_t from, const LoopVariable& v)
{
    // A test `variable < bound` with 0 < bound.
    if (!v.kept || v.bounded || v.cc != 0x7C || std::int32_t(v.number) <= 0) return 0;
    const EaxSpan* first = span_at_(from, here(), v.disp);
    if (!first || !first->good) return 0;
    // Release code tests no index (count 0): the first store's test of the array holds while its
    // cell is unchanged, which stores of elements leave to the script's own bounds.
    bool unbounded = back_end_pragmas().release >= 1;
    for (const EaxSpan* k = first; k; k = span_at_(k->end, here(), v.disp)) {
        // (0xFFFFFFFF: the count of index checks off, no bound on what the stores reach)
        if (k->cell != first->cell || k->count == 0xFFFFFFFFu || (k->count ? k->count < v.number : !unbounded)) return 0;
        if (k->end == here()) return first->good;
    }
    return 0;
}

bool eax_spans_only(std::uint32_t from, std::int32_t disp)
{
    std::uint32_t i = from, to = here();
    while (i < to) {
        const EaxSpan* k = span_at_(i, to, disp);
        if (!k) return false;
        i = k->end;
    }
    return i == to;
}

void eax_local_promise(std::int32_t disp)
{
    EmissionState& s = emission();
    s.eax_at = here();
    s.eax_labels = s.labels;
    s.eax_disp = disp;
}

bool eax_reload_drop()
{
    std::uint32_t h = here();
    for (std::uint32_t n : {3u, 4u, 6u}) {
        if (h < n) continue;
        const std::uint8_t* p = at_(h - n);
        std::int32_t disp = 0;
        std::uint8_t reg = 0;
        if (p[0] != 0x8B || frame_operand_(p + 1, &disp, &reg) != n - 1 || reg != 0) continue;
        if (held_at_(h - n) != disp) return false;
        here_set(h - n);
        return true;
    }
    return false;
}

bool eax_load_drop_at(std::uint32_t from)
{
    std::uint32_t h = here();
    const std::uint8_t* p = at_(from);
    std::int32_t disp = 0;
    std::uint8_t reg = 0;
    std::uint32_t n = from + 3 <= h && p[0] == 0x8B ? frame_operand_(p + 1, &disp, &reg) + 1 : 0;
    if (n < 3 || reg != 0 || from + n > h || held_at_(from) != disp) return false;
    // The rest moves down: it must hold no jump, no call and no address inside it.
    X86Decoder decoder;
    decoder.mode = x86_silent;
    for (std::uint32_t i = from + n; i < h;) {
        std::uint32_t length = decoder.decode(i) & 0xFF;
        if (length == 0 || length == 0xFF || (decoder.flags & (x86_read_failed | x86_jump | x86_call)) || i + length > h) return false;
        for (std::uint32_t k = 0; k < decoder.wide_count; ++k) {
            std::uint32_t v;
            std::memcpy(&v, at_(i) + decoder.wide_fields[k], 4);
            if (v >= from && v <= h) return false;
        }
        i += length;
    }
    std::uint8_t* code = reinterpret_cast<std::uint8_t*>(from);
    std::memmove(code, code + n, h - from - n);
    here_set(h - n);
    return true;
}

LoopVariable loop_variable_of(const CodePiece& test, std::uint8_t if_false)
{
    LoopVariable v;
    const PragmaBlock& pragmas = back_end_pragmas();
    if (pragmas.debug || !(std::uint32_t(pragmas.optimize) & OPT_LOC) || !test.fields.empty() || if_false < 0x70 ||
        if_false > 0x7F)
        return v;
    const std::vector<std::uint8_t>& b = test.bytes;
    std::uint8_t reg = 0;
    if (b.size() >= 6 && b[0] == 0x8B) {
        std::uint32_t n = frame_operand_(b.data() + 1, &v.disp, &reg);
        std::uint32_t m = n && reg == 0 && b.size() > 2 + n && b[1 + n] == 0x3B ? frame_operand_(b.data() + 2 + n, &v.bound, &reg) : 0;
        if (!m || reg != 0 || b.size() != 2 + n + m || v.bound == v.disp) return LoopVariable{};
        v.bounded = true;
        v.cc = std::uint8_t(if_false ^ 1);
        v.kept = true;
        return v;
    }
    if (b.size() < 4 || (b[0] != 0x83 && b[0] != 0x81)) return v;
    std::uint32_t n = frame_operand_(b.data() + 1, &v.disp, &reg);
    std::uint32_t imm = b[0] == 0x83 ? 1 : 4;
    if (!n || reg != 7 || b.size() != 1 + n + imm) return v;
    if (imm == 1) v.number = std::uint32_t(std::int32_t(std::int8_t(b[1 + n])));
    else std::memcpy(&v.number, b.data() + 1 + n, 4);
    v.cc = std::uint8_t(if_false ^ 1);
    v.kept = true;
    return v;
}

std::uint8_t eax_frame_move(std::uint8_t* out, std::uint8_t opcode, std::int32_t disp)
{
    out[0] = opcode;
    if (disp >= -128 && disp <= 127) {
        out[1] = 0x45;   // [ebp+d8]
        out[2] = std::uint8_t(disp);
        return 3;
    }
    out[1] = 0x85;       // [ebp+d32]
    std::memcpy(out + 2, &disp, 4);
    return 6;
}

void emit_local_to_eax(std::int32_t disp)
{
    code_reserve(8);
    std::uint8_t load[6];
    code_emit_bytes(load, eax_frame_move(load, 0x8B, disp));
}

void loop_variable_bottom(const LoopVariable& v, const CodePiece& step, std::uint32_t body, bool in_eax, bool stores_only,
                          std::uint32_t past)
{
    // The step: add/sub dword [k],imm8, or mov eax,[ebp+p]; add/sub [k],eax.
    const std::vector<std::uint8_t>& b = step.bytes;
    std::int32_t disp = 0, other = 0;
    std::uint8_t reg = 0, op = 0;
    std::uint32_t n = 0, m = 0;
    bool number = b.size() >= 4 && b[0] == 0x83 && (n = frame_operand_(b.data() + 1, &disp, &reg)) &&
                  (reg == 0 || reg == 5) && b.size() == 2 + n && disp == v.disp;
    if (number) op = reg;
    bool local = !number && b.size() >= 6 && b[0] == 0x8B && (m = frame_operand_(b.data() + 1, &other, &reg)) && reg == 0 &&
                 (b[1 + m] == 0x01 || b[1 + m] == 0x29) && (n = frame_operand_(b.data() + 2 + m, &disp, &reg)) && reg == 0 &&
                 b.size() == 2 + m + n && disp == v.disp;
    if (local) op = b[1 + m] == 0x01 ? 0 : 5;
    // A body of nothing but element stores indexed by the variable, a step that reads no other
    // copy of it: the variable lives in EAX through the turns and is written once, at the exit.
    bool deferred = in_eax && stores_only && step.fields.empty() && (number || (local && other != v.disp));
    // Below the bound unsigned, the variable indexes every store's array and the test of the first
    // store holds; a negative one (still below the bound) goes back through that test, which refuses it.
    if (!deferred) past = 0;
    code_label();
    code_reserve(32);
    // A body that leaves the variable elsewhere: the step in place and one load (two instructions
    // for a number, not load, add and store).
    if (step.fields.empty() && (local || (number && in_eax))) {
        if (!in_eax) emit_local_to_eax(v.disp);
        if (number) {
            std::uint8_t update[] = {0x83, std::uint8_t(0xC0 | op << 3), b[1 + n]};   // add/sub eax,imm8
            code_emit_bytes(update, sizeof update);
        } else {
            code_emit_byte(op == 0 ? 0x03 : 0x2B);   // add/sub eax,[ebp+p]
            code_emit_bytes(b.data() + 1, m);
        }
        if (!deferred) emit_eax_to_local_(v.disp);
    } else {
        code_piece_place(step);
        code_reserve(32);
        emit_local_to_eax(v.disp);
    }
    // No short jump into the test here: with the variable in EAX the turn ran faster without it
    // (the other loop bottoms keep theirs, which helped turns that reload their locals).
    if (v.bounded) {
        std::uint8_t cmp[6];
        std::uint8_t n = eax_frame_move(cmp, 0x3B, v.bound);   // cmp eax,[ebp+bound]
        code_emit_bytes(cmp, n);
    } else if (std::int32_t(v.number) >= -128 && std::int32_t(v.number) <= 127) {
        std::uint8_t cmp[] = {0x83, 0xF8, std::uint8_t(v.number)};   // cmp eax,imm8
        code_emit_bytes(cmp, sizeof cmp);
    } else {
        code_emit_byte(0x3D);   // cmp eax,imm32
        code_emit_u32(v.number);
    }
    code_reserve(16);
    if (past) here_set(here() + write_jcc_at(here(), 0x72, past));   // jb past the test
    here_set(here() + write_jcc_at(here(), v.cc, body));
    if (deferred) emit_eax_to_local_(v.disp);
    code_label();
}

}  // namespace vyn

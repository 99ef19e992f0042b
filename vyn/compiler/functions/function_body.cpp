// Function bodies: the code word, the descriptor pointer before the entry point, the entry and
// exit code around the body's statements, redefinitions and the stubs of declared functions.
#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>
#include <unordered_map>

#include "vyn/compiler/calls/calls.h"
#include "vyn/compiler/words/code_listing.h"
#include "vyn/compiler/source/compiler_context.h"
#include "vyn/compiler/words/emitter.h"
#include "vyn/compiler/words/pending_jumps.h"
#include "vyn/compiler/source/front_services.h"
#include "vyn/compiler/functions/function_internal.h"
#include "vyn/compiler/declarations/ident_records.h"
#include "vyn/compiler/declarations/namespaces.h"
#include "vyn/compiler/source/next_token.h"
#include "vyn/compiler/source/token_kinds.h"
#include "vyn/compiler/statements/top_locals.h"
#include "vyn/compiler/words/word_interpreter.h"
#include "vyn/compiler/words/word_text.h"
#include "vyn/compiler/declarations/declarations.h"
#include "vyn/runtime/code_space.h"
#include "vyn/runtime/identifier_tables.h"
#include "vyn/runtime/machine/machine.h"
#include "vyn/runtime/machine/machine_layout.h"
#include "vyn/runtime/machine_state.h"
#include "vyn/runtime/name_tables.h"
#include "vyn/runtime/rest_arguments.h"
#include "vyn/runtime/runtime_logs.h"
#include "vyn/runtime/runtime_errors.h"
#include "vyn/runtime/type_records.h"
#include "vyn/runtime/word_maker.h"
#include "vyn/runtime/univ_call_cache.h"
#include "vyn/x86/x86_decoder.h"

namespace vyn {

namespace {

constexpr std::uint32_t kFunctionWord = 0x4008;
constexpr std::uint32_t kStubMarked = 0x100;   // a stub whose first jump leads to its body
constexpr int kInlineFrameWords = 8;           // frames of at most so many argument and local cells are built inline
// A function whose frame is built in place starts with one of these 6-byte marks: with arguments
// the top argument cell popped into EAX (mov eax, [ebx+0]; add ebx, 4), without them lea eax,
// [eax+0]. Entry points after E: E+6 loads ESI with the current task, E+12 takes it in ESI and
// tests the caller's block level, function area and block descriptor, E+35 takes the task in ESI
// and a flat caller whose three words are zero; all of them with EAX the top cell, already popped
// (EBX above it), when the function takes arguments.
constexpr std::uint8_t kTopCellLoad[] = {0x8B, 0x43, 0x00, 0x83, 0xC3, 0x04};
constexpr std::uint8_t kNoCellMark[] = {0x8D, 0x80, 0x00, 0x00, 0x00, 0x00};
constexpr std::uint32_t kTopCellLoadSize = sizeof kTopCellLoad;
constexpr std::uint32_t kTaskEntry = kTopCellLoadSize + 6;
constexpr std::uint32_t kClearEntry = kTaskEntry + 23;
constexpr std::uint32_t kGuardRoom = 13;   // the flat entry's room for a guard test
constexpr std::uint32_t kEntryRoom = 128;   // the entry's code up to the cells, and the first reserve after it
constexpr std::uint32_t kTaskKeptSpan = 256;   // the most straight code followed from a direct call to the next

std::uint32_t g_task_after_ = 0;   // where the last direct call returns to (0 after entries, exits, undos)
const FunctionState* g_body_ = nullptr;   // the framed function whose statements are compiled

std::uint32_t addr_(void (*f)()) { return reinterpret_cast<std::uint32_t>(f); }

// Where a framed body's direct calls of itself return to, while it is compiled.
constexpr std::size_t kReturnSitesMax = 3;
std::unordered_map<const FunctionState*, std::vector<std::uint32_t>>& return_sites_()
{
    static std::unordered_map<const FunctionState*, std::vector<std::uint32_t>> sites;
    return sites;
}

// Where a framed body's calls of itself enter (emit_self_entry_), by the function's entry.
struct SelfEntry {
    std::uint32_t code;
    std::uint32_t descriptor;   // the caller's fnc_word it pushes
};
std::unordered_map<std::uint32_t, SelfEntry>& self_entries_()   // by function entry
{
    static std::unordered_map<std::uint32_t, SelfEntry> entries;
    return entries;
}

// Forgets the guards of a body's calls of itself (emit_site_guard_), by function entry.
void site_guards_erase_(std::uint32_t entry);
// Forgets a headless body (emit_headless_entry_), by function entry.
void headless_bodies_erase_(std::uint32_t entry);

void mov_(std::uint8_t opcode, std::uint32_t value)
{
    code_emit_byte(opcode);
    code_emit_u32(value);
}

// The code-address table learns where a function's code starts.
void code_register_(std::uint32_t code, WordRecord* word)
{
    CodeWordRegister hook = set_code_word_register(nullptr);
    set_code_word_register(hook);
    if (hook) hook(code, word);
}

bool saveable_(const FunctionState& f) { return f.flags & FN_SAVEABLE; }

// Declared result cells: -1 for any number.
std::int32_t declared_cells_(const FunctionState& f)
{
    if (f.result_words < 0 || (f.flags & (FUNC_ANY_RESULTS | FUNC_OPEN_RESULTS))) return -1;
    return f.result_words;
}

// Declared result cells for the frame check: -1 for any number, and without "chk_ret".
std::int32_t result_cells_(const FunctionState& f) { return cctx().pragmas.chk_ret ? declared_cells_(f) : -1; }

/*
================
emit_entry

Frame words by register: EAX results, ESI argument cells, ECX local cells, EDX the descriptor (the
frame's function record); the short form takes EAX the descriptor, ECX the results.
================
*/
// Frames of small non-debug functions are built and taken down in place.
bool inline_frame_(const FunctionState& f)
{
    return f.parameter_words <= kInlineFrameWords && f.local_words <= kInlineFrameWords && f.frame_results < 32 &&
           !cctx().pragmas.debug && !saveable_(f);
}

void bytes_(std::initializer_list<std::uint8_t> bytes) { emit_listed(bytes); }

std::uint8_t disp8_(int bytes) { return static_cast<std::uint8_t>(bytes); }

void emit_task_load_()
{
    bytes_({0x8B, 0x35});                                    // mov esi, [vyn_current_task]
    code_emit_u32(reinterpret_cast<std::uint32_t>(&vyn_current_task));
}

enum EntryKind { ENTRY_PLAIN, ENTRY_TOP_CELL, ENTRY_NO_CELL };

EntryKind entry_kind_(std::uint32_t entry)
{
    const void* code = reinterpret_cast<const void*>(entry);
    if (std::memcmp(code, kTopCellLoad, kTopCellLoadSize) == 0) return ENTRY_TOP_CELL;
    if (std::memcmp(code, kNoCellMark, kTopCellLoadSize) == 0) return ENTRY_NO_CELL;
    return ENTRY_PLAIN;
}

/*
================
emit_frame_inline_

The frame _vynRtFncLocsEnter builds, built in place for a few argument and local cells: from ESP
up size, caller EBP offset, blk_lev, fnc_word, fnc_area, dyn_blk_hd, arguments (top data cell
lowest), zeroed locals, declared results, data level. The task words are tested before the cells
are pushed (the entry points after E); with arguments EAX holds the top data cell, popped. EBP ends on
the first argument cell, the task's block state is cleared and its fnc_word is the descriptor;
EDI is kept. A caller with no open block, function area or block descriptor (the usual case) has
zeros to save and nothing to clear: the cells get the zeros directly; any other caller's words
are saved and cleared by the code after the function's exit (emit_frame_saving_). A flat caller
(plain_body_) enters past the test with its EBP offset known.
================
*/
// The cells up to the arguments; the arguments popped from the data stack. The cell between the
// locals and the data level holds the declared results; in a headless leaf's frame
// (emit_headless_entry_) the caller's EBP.
void emit_frame_cells_(const FunctionState& f, bool headless = false)
{
    int a = f.parameter_words, l = f.local_words;
    code_reserve(16 + 3 * std::uint32_t(a + l));
    if (a > 1) bytes_({0x83, 0xC3, disp8_(4 * (a - 1))});    // add ebx, 4(a-1)   the arguments under the top popped
    if (headless) bytes_({0x53, 0x55});                      // push ebx (data level); push ebp
    else bytes_({0x53, 0x6A, disp8_(f.frame_results)});      // push ebx (data level); push results
    for (int i = 0; i < l; ++i) bytes_({0x6A, 0x00});        // push 0
    for (int i = a - 1; i > 0; --i) bytes_({0xFF, 0x73, disp8_(4 * (i - a))});    // push [ebx+4(i-a)]
    if (a) code_emit_byte(0x50);                             // push eax   the top cell
}

// The caller's EBP as an offset from the frame's first cell, computed: lea ecx, [ebp+8]; sub ecx,
// esp; push ecx (ESP right below the caller's four words).
void emit_frame_link_()
{
    bytes_({0x8D, 0x4D, 0x08, 0x29, 0xE1, 0x51});
}

// A data stack at or below dp_top less its reach has overflowed; `load` is the ModRM byte of the
// dp_top load into ECX (0x4E: the task in ESI, 0x49: in ECX). The jump's rel32 field.
std::uint32_t emit_data_reach_test_(std::uint8_t load)
{
    bytes_({0x8B, load, T_DP_TOP, 0x2B, 0x0D});              // mov ecx, [task+dp_top]; sub ecx, [vyn_dstack_reach]
    code_emit_u32(reinterpret_cast<std::uint32_t>(&vyn_dstack_reach));
    bytes_({0x39, 0xCB, 0x0F, 0x86});                        // cmp ebx, ecx; jbe vyn_trap_data_overflow
    code_emit_u32(addr_(vyn_trap_data_overflow) - (here() + 4));
    return here() - 4;
}

void emit_frame_size_(const FunctionState& f)
{
    bytes_({0x6A, disp8_(4 * (f.parameter_words + f.local_words) + 24)});   // push frame size
}

// Every way in ends here with the task in ESI: a data stack at or below dp_top less its reach has
// overflowed; then the frame size and EBP on the first argument cell.
void emit_frame_top_(const FunctionState& f)
{
    code_reserve(32);
    emit_data_reach_test_(0x4E);                             // mov ecx, [esi+dp_top]
    emit_frame_size_(f);
    bytes_({0x8D, 0x6C, 0x24, 0x18});                        // lea ebp, [esp+24]
}

// The task's four words pushed as the caller's, three of them cleared with `clear`; then the
// caller's EBP offset (EBP still the caller's). The task in ESI.
void emit_words_saved_(bool clear)
{
    code_reserve(64);
    bytes_({0xFF, 0x76, T_DYN_BLK_HD, 0xFF, 0x76, T_FNC_AREA, 0xFF, 0x76, T_FNC_WORD, 0xFF, 0xB6});
    code_emit_u32(T_BLK_LEV);                                // push the task's four words
    if (clear) {
        bytes_({0xC7, 0x86});                                // mov dword [esi+blk_lev], 0
        code_emit_u32(T_BLK_LEV);
        code_emit_u32(0);
        bytes_({0xC7, 0x46, T_FNC_AREA, 0, 0, 0, 0, 0xC7, 0x46, T_DYN_BLK_HD, 0, 0, 0, 0});
    }
    emit_frame_link_();
}

void emit_frame_inline_(FunctionState& f, std::uint32_t descriptor)
{
    int a = f.parameter_words, l = f.local_words;
    code_reserve(80);
    emit_task_load_();
    bytes_({0x8B, 0x8E});                                    // mov ecx, [esi+blk_lev]
    code_emit_u32(T_BLK_LEV);
    bytes_({0x0B, 0x4E, T_FNC_AREA, 0x0B, 0x4E, T_DYN_BLK_HD, 0x0F, 0x84});   // or ecx, area; or ecx, block; jz clear
    code_emit_u32(0);
    code_emit_byte(0xE9);                                    // jmp saving
    f.frame_saving = here();
    code_emit_u32(0);
    // Room for a guard test at the flat entry (guard_hoist_), a no-op until then.
    if (a) bytes_({0x66, 0x0F, 0x1F, 0x44, 0x00, 0x00, 0x0F, 0x1F, 0x80, 0x00, 0x00, 0x00, 0x00});   // kGuardRoom bytes
    // A flat caller (EBP 24 bytes above ESP at its call) whose words are zero enters here, its
    // fnc_word (its descriptor) in ECX: no load of the task word the last exit stored.
    emit_frame_cells_(f);
    code_reserve(64);
    // The caller's blk_lev, fnc_word, fnc_area and dyn_blk_hd as plain pushes: emulators run them
    // far faster than one 16-byte store built in an SSE register.
    bytes_({0x6A, 0x00, 0x6A, 0x00, 0x51, 0x6A, 0x00});     // push 0; push 0; push ecx; push 0
    bytes_({0x6A, disp8_(4 * (a + l) + 60)});                // push the caller's EBP offset
    f.frame_join = here();
    emit_frame_top_(f);
    bytes_({0xC7, 0x46, T_FNC_WORD});                        // mov dword [esi+fnc_word], descriptor
    code_emit_u32(descriptor);
}

// The entry's other ways, after the exit: a caller with zero words (zeros pushed), and any other
// caller (its four words saved in the cells, three of them cleared).
struct GuardTest;
void emit_guard_(const GuardTest& g);

// The way of any caller: the guard, the cells, the caller's words saved and cleared.
void emit_saving_way_(const FunctionState& f, const GuardTest& guard)
{
    emit_guard_(guard);
    emit_frame_cells_(f);
    emit_words_saved_(true);
}

// Both ways test the guard (guard_hoist_) before they build the frame. A leaf's task entry takes
// the saving way whatever the caller's words: with them zero it saves zeros and clears nothing that
// was set, the same frame as the other way's, one test fewer.
void emit_frame_saving_(FunctionState& f, const GuardTest& guard, bool leaf)
{
    if (!f.frame_saving) return;
    code_reserve(48);
    patch_rel32(f.frame_saving - 5, here());
    emit_guard_(guard);
    emit_frame_cells_(f);
    code_reserve(48);
    bytes_({0x6A, 0x00, 0x6A, 0x00, 0xFF, 0x76, T_FNC_WORD, 0x6A, 0x00});   // 0, fnc_word, 0, 0 from ESP up
    emit_frame_link_();
    emit_jmp(f.frame_join);
    patch_rel32(f.frame_saving, here());
    std::uint32_t saving = here();
    emit_saving_way_(f, guard);
    emit_jmp(f.frame_join);
    f.frame_saving = 0;
    if (leaf) {
        std::uint32_t test = f.code_start + kTaskEntry;
        std::uint32_t n = write_jmp_at(test, saving);
        write_nops_at(test + n, kClearEntry - kTaskEntry - n);
    }
}

/*
================
plain_body_

A body that leaves the task's block level, function area and block descriptor as its entry set
them (zero) and ESP on its frame's first cell: it calls no code but the task entries of framed
functions (whose exits give the words and ESP back), jumps nowhere outside itself, addresses no
task word and moves ESP only by its calls. Decoded along its flow from its first instruction to
the exit at here; its calls then enter past the callees' test of those words. ESI holds the task
at the entry, after each call (every exit leaves it so) and after the calls' task loads: a plain
body that writes ESI nowhere else keeps it up to its exit, and its task loads become no-ops.
Targets gets the targets of the body's jumps; self_calls the rel32 fields of the body's calls of
itself that take its self entry (emit_self_entry_): those with the task known in ESI.
================
*/
// Results of known types, none an object.
bool object_free_results_(const FunctionRecord* d)
{
    if (!d || (d->flags & FUNC_ANY_RESULTS)) return false;
    for (const ParameterRecord* r = d->results; r; r = r->next)
        if (const TypeRecord* t = type_record(r->type); !t || (t->flags & TYPE_OBJECT)) return false;
    return true;
}

// A call's target is a task entry of a function whose frame is built in place and which returns no
// object: an object's return may make the caller a function area (in the caller's frame cell).
bool task_entry_call_(std::uint32_t target)
{
    if (target < kTaskEntry) return false;
    const WordRecord* w = code_word_find(target - kTaskEntry);
    if (!w || (w->flags & kFunctionWord) != kFunctionWord || entry_kind_(target - kTaskEntry) == ENTRY_PLAIN) return false;
    return object_free_results_(reinterpret_cast<const FunctionRecord*>(w->data));
}

// BODY_LEAF: a framed body that calls nothing, opens no block and addresses no task word; its only
// ways out other than its exit are the jumps to the error traps (trap_jump_).
enum BodyKind { BODY_FRAMED, BODY_PLAIN, BODY_PLAIN_TASK, BODY_LEAF };

// A jump that raises an error and never comes back: through the null or divide trap's vector, or
// straight to a trap that reads nothing of the body's but EDX.
bool trap_jump_(const X86Decoder& decoder, std::uint32_t at, std::uint32_t length)
{
    const std::uint8_t* p = reinterpret_cast<const std::uint8_t*>(at);
    if (length == 6 && p[0] == 0xFF && p[1] == 0x25) {
        std::uint32_t cell = *reinterpret_cast<const std::uint32_t*>(p + 2);
        return cell == reinterpret_cast<std::uint32_t>(&vyn_trap_null_vector) ||
               cell == reinterpret_cast<std::uint32_t>(&vyn_trap_divide_vector);
    }
    if (!(decoder.flags & x86_jump) || !(decoder.flags & x86_relative)) return false;
    std::uint32_t t = decoder.target;
    return t == addr_(vyn_trap_null) || t == addr_(vyn_trap_zero_divide) || t == addr_(vyn_trap_stack_mismatch);
}

// mov esi, [vyn_current_task]
bool task_load_at_(std::uint32_t at, std::uint32_t length)
{
    const std::uint8_t* p = reinterpret_cast<const std::uint8_t*>(at);
    return length == 6 && p[0] == 0x8B && p[1] == 0x35 &&
           *reinterpret_cast<const std::uint32_t*>(p + 2) == reinterpret_cast<std::uint32_t>(&vyn_current_task);
}

// Reads or writes ESI other than the task load.
bool touches_esi_(const X86Decoder& decoder, std::uint32_t at, std::uint32_t length)
{
    return (decoder.registers & x86_esi) && !task_load_at_(at, length);
}

// Addresses the task's block level, function area or block descriptor through a register that may
// hold the task.
bool task_word_operand_(const X86Memory& m)
{
    constexpr std::uint8_t task_holders = x86_eax | x86_ecx | x86_edx | x86_esi | x86_edi;
    return m.base >= 0 && m.index < 0 && (task_holders >> m.base & 1) &&
           (m.disp == T_BLK_LEV || m.disp == T_FNC_AREA || m.disp == T_DYN_BLK_HD);
}

// An instruction a body that keeps the task in ESI may hold: decoded, no call, ESI named only by
// a task load (string instructions use it without naming it).
bool keeps_task_(const X86Decoder& decoder, std::uint32_t at, std::uint32_t length)
{
    if (!length || length == 0xFF || (decoder.flags & (x86_read_failed | x86_call))) return false;
    std::uint8_t op = *reinterpret_cast<const std::uint8_t*>(at);
    if ((op >= 0xA4 && op <= 0xAF) || op == 0xF2 || op == 0xF3) return false;
    return !touches_esi_(decoder, at, length);
}

// The straight run from a body's start already read: every instruction from there up to end
// passes keeps_task_, and when broken the one at end does not.
struct KeptRun {
    std::uint32_t end = 0;
    bool          broken = false;
};

// plain_body_'s lists, kept from body to body for their room (it never runs nested).
struct BodyLists {
    std::vector<std::uint32_t> calls, loads, unloaded, open, traps;
    // by offset from the body's start; bytes, since a bit vector's assign clears its whole
    // capacity (the largest body's so far) each time
    std::vector<std::uint8_t>  seen;
};

BodyLists& body_lists_()
{
    static BodyLists lists;
    return lists;
}

// What a leaf's body shows for running with no frame header (emit_headless_entry_): headless, the
// frame read only through EBP within its argument and local cells, no fnc_word of the task read and
// every trap jump a near one (body_lists_().traps lists them); faults, an instruction that may
// fault (a memory operand through a register other than EBP or EBX, a string instruction, a
// division); data, EBX named.
struct LeafFacts {
    bool headless = true, faults = false, data = false;
};

void leaf_instruction_(const FunctionState& f, const X86Decoder& d, std::uint32_t at, LeafFacts& leaf)
{
    constexpr std::int8_t kEbx = 3, kEbp = 5;
    constexpr std::uint8_t task_holders = x86_eax | x86_ecx | x86_edx | x86_esi | x86_edi;
    const X86Memory& m = d.memory;
    std::int32_t cells = 4 * (f.parameter_words + f.local_words);
    if (m.index == kEbp || (m.base == kEbp ? m.disp < 0 || m.disp >= cells : (d.registers & x86_ebp) != 0)) leaf.headless = false;
    if (m.base >= 0 && m.index < 0 && (task_holders >> m.base & 1) && m.disp == T_FNC_WORD) leaf.headless = false;
    if (d.registers & x86_ebx) leaf.data = true;
    const std::uint8_t* p = reinterpret_cast<const std::uint8_t*>(at);
    while (*p == 0x66 || *p == 0xF2 || *p == 0xF3 || *p == 0x2E || *p == 0x3E || *p == 0x26 || *p == 0x36) ++p;
    bool division = (p[0] == 0xF6 || p[0] == 0xF7) && (p[1] >> 3 & 7) >= 6;
    bool string = p[0] >= 0xA4 && p[0] <= 0xAF;
    bool through = (m.base >= 0 && m.base != kEbp && m.base != kEbx) || (m.index >= 0 && m.index != kEbx);
    if (division || string || through) leaf.faults = true;
}

BodyKind plain_body_(const FunctionState& f, std::vector<std::uint32_t>& targets, std::vector<std::uint32_t>& self_calls,
                     KeptRun& run, LeafFacts& leaf)
{
    run = KeptRun{f.body_start, false};
    X86Decoder decoder;
    std::uint32_t end = here();
    BodyLists& lists = body_lists_();
    std::vector<std::uint32_t>&calls = lists.calls, &loads = lists.loads, &unloaded = lists.unloaded, &open = lists.open;
    calls.clear();
    loads.clear();
    unloaded.clear();
    lists.traps.clear();
    leaf = LeafFacts{};
    open.assign(1, f.body_start);
    const std::uint32_t descriptor = reinterpret_cast<std::uint32_t>(f.descriptor);
    std::vector<std::uint8_t>& seen = lists.seen;
    seen.assign(end - f.body_start, 0);
    bool task = true, traps = false, calling = false;
    // Every instruction the body's flow reaches, up to the exit at its end.
    while (!open.empty()) {
        std::uint32_t at = open.back(), before = 0;
        open.pop_back();
        while (at != end) {
            if (at < f.body_start || at > end) return BODY_FRAMED;
            if (seen[at - f.body_start]) break;
            seen[at - f.body_start] = true;
            std::uint32_t length = decoder.decode(at) & 0xFF;
            if (!run.broken && at == run.end) {
                if (keeps_task_(decoder, at, length)) run.end = at + length;
                else run.broken = true;
            }
            if (!length || length == 0xFF || (decoder.flags & x86_read_failed)) return BODY_FRAMED;
            std::uint32_t fl = decoder.flags;
            if (fl & x86_call) calling = true;
            if (task && touches_esi_(decoder, at, length)) task = false;
            if (task_load_at_(at, length)) loads.push_back(at);
            if (fl & (x86_interrupt | x86_return | x86_far | x86_indirect | x86_near_indirect)) {
                if (!trap_jump_(decoder, at, length)) return BODY_FRAMED;
                traps = true;   // through a trap's vector: the flow ends
                lists.traps.push_back(at);
                break;
            }
            if ((fl & (x86_call | x86_jump)) && !(fl & x86_relative)) return BODY_FRAMED;
            if (task_word_operand_(decoder.memory)) return BODY_FRAMED;
            // Flat: nothing but calls moves ESP, which stays on the frame's first cell.
            if (decoder.registers & x86_esp) return BODY_FRAMED;
            std::uint32_t t = decoder.target;
            if (fl & x86_call) {
                // A call of the body itself enters where the task is loaded when none was loaded
                // before it (direct_call_entry).
                bool loading = t == f.code_start + kTopCellLoadSize, self = loading || t == f.code_start + kTaskEntry;
                if (length != 5 || !task_entry_call_(self ? f.code_start + kTaskEntry : t)) return BODY_FRAMED;
                // Only a call given this function's descriptor in ECX enters past the test.
                const std::uint8_t* ecx = reinterpret_cast<const std::uint8_t*>(at - 5);
                if (self) (loading ? unloaded : self_calls).push_back(at + 1);
                else if (before == at - 5 && ecx[0] == 0xB9 && *reinterpret_cast<const std::uint32_t*>(ecx + 1) == descriptor)
                    calls.push_back(at + 1);
            }
            if ((fl & x86_jump) && (t < f.body_start || t > end)) {
                if (!trap_jump_(decoder, at, length)) return BODY_FRAMED;
                traps = true;
                lists.traps.push_back(at);
                if (length < 5) leaf.headless = false;
                if (fl & x86_unconditional) break;
            } else if (fl & x86_jump) {
                open.push_back(t);
                targets.push_back(t);
                if (fl & x86_unconditional) break;
            }
            before = at;
            at += length;
        }
    }
    if (!calling) {
        // The leaf's instructions read again for its facts (bodies that call are never headless).
        for (std::uint32_t i = 0; i < seen.size() && leaf.headless; ++i) {
            if (!seen[i]) continue;
            decoder.decode(f.body_start + i);
            leaf_instruction_(f, decoder, f.body_start + i, leaf);
        }
        return BODY_LEAF;
    }
    if (traps) return BODY_FRAMED;
    // The task's words stay zero here: the calls skip the callees' test of them.
    for (std::uint32_t field : calls) patch_rel32(field, field + 4 + *reinterpret_cast<const std::int32_t*>(field) + (kClearEntry - kTaskEntry));
    if (!task) return BODY_PLAIN;
    for (std::uint32_t at : loads) write_nops_at(at, 6);
    self_calls.insert(self_calls.end(), unloaded.begin(), unloaded.end());
    return BODY_PLAIN_TASK;
}

/*
================
emit_exit_inline_

_vynRtFncExit's path for a call with no open block and no function area, in place. The usual call
(task's block level, function area and block descriptor zero, the caller's three saved words zero)
passes one test and restores only fnc_word; after a plain body the task's words are known zero
and the saved ones are tested together with the data level. Otherwise the code after the exit
decides: an open block or a function area (a negative block level too, where it counts as 0) goes
on to _vynRtFncExit itself; else the three saved words are written back first. The frame's size
and declared results are known here.
================
*/
// Drops the given bytes above the return address and returns. Returns to the body's own call
// sites are direct jumps (ECX the return address), which emulators chain far more cheaply than a
// RET; any other goes back through ECX.
void emit_return_(std::uint32_t drop, const std::vector<std::uint32_t>& sites)
{
    code_reserve(16 + 11 * std::uint32_t(sites.size()));
    if (sites.empty()) {
        if (drop) bytes_({0x83, 0xC4, disp8_(drop)});        // add esp, drop
        code_emit_byte(0xC3);                                // ret
        return;
    }
    if (drop) bytes_({0x8B, 0x4C, 0x24, disp8_(drop), 0x83, 0xC4, disp8_(drop + 4)});   // mov ecx, [esp+drop]; add esp, drop+4
    else code_emit_byte(0x59);                               // pop ecx
    for (std::uint32_t site : sites) {
        bytes_({0x81, 0xF9});                                // cmp ecx, site; je site
        code_emit_u32(site);
        emit_je_near(site);
    }
    bytes_({0xFF, 0xE1});                                    // jmp ecx
}

// The data level at [esp+level] against EBX and the r declared result cells: jne short, its field.
std::uint32_t emit_level_check_(int r, std::uint8_t level)
{
    if (r) bytes_({0x8D, 0x43, disp8_(4 * r), 0x3B, 0x44, 0x24, level});   // lea eax, [ebx+4r]; cmp eax, [esp+level]
    else bytes_({0x3B, 0x5C, 0x24, level});                  // cmp ebx, [esp+level]
    bytes_({0x75, 0x00});                                    // jne mismatch
    return here() - 1;
}

// The check's mismatch lands here: EDX = data level - EBX - 4r, in bytes.
void emit_mismatch_difference_(std::uint32_t field, int r, std::uint8_t level)
{
    *reinterpret_cast<std::uint8_t*>(field) = static_cast<std::uint8_t>(here() - (field + 1));
    bytes_({0x8B, 0x54, 0x24, level, 0x29, static_cast<std::uint8_t>(r ? 0xC2 : 0xDA)});
}

// The exit's end: fnc_word and EBP back, the data level checked (with check), frame dropped, RET.
void emit_exit_tail_(const FunctionState& f, bool check, const std::vector<std::uint32_t>& sites)
{
    int a = f.parameter_words, l = f.local_words, r = f.frame_results;
    code_reserve(64);
    bytes_({0x8B, 0x4C, 0x24, 0x0C, 0x89, 0x4E, T_FNC_WORD});   // fnc_word back
    bytes_({0x8B, 0x6C, 0x24, 0x04, 0x01, 0xE5});            // mov ebp, [esp+4]; add ebp, esp
    std::uint8_t level = disp8_(4 * (a + l) + 28);           // [esp+level]: the data level
    check = check && r >= 0;
    std::uint32_t mismatch_field = check ? emit_level_check_(r, level) : 0;
    emit_return_(disp8_(4 * (a + l) + 32), sites);           // drop the frame, results and data level
    if (check) {
        emit_mismatch_difference_(mismatch_field, r, level);
        emit_jmp_near(addr_(vyn_trap_stack_mismatch));
    }
}

// A plain body's returns to its own call sites, ahead of the test below: such a site's call came
// in at a flat entry, from this body, so the saved words are zero, the saved fnc_word is this
// function's descriptor (the task's still) and the caller's EBP lies 24 bytes above its ESP; only
// the data level counts. Results as declared, each site takes one compare, then drops the frame,
// sets EBP and jumps there; anything else goes on to the test with the frame in place.
void emit_site_returns_(const FunctionState& f, BodyKind kind, const std::vector<std::uint32_t>& sites)
{
    int a = f.parameter_words, l = f.local_words, r = f.frame_results;
    std::uint8_t drop = disp8_(4 * (a + l) + 32);            // [esp+drop]: the return address
    code_reserve(64 + 32 * std::uint32_t(sites.size()));
    if (kind == BODY_PLAIN) emit_task_load_();
    std::uint32_t mismatch = 0;
    if (r >= 0) {
        if (r) bytes_({0x8D, 0x43, disp8_(4 * r)});          // lea eax, [ebx+4r]
        else bytes_({0x89, 0xD8});                           // mov eax, ebx
        bytes_({0x3B, 0x44, 0x24, disp8_(drop - 4), 0x0F, 0x85});   // cmp eax, [esp+level]; jne on
        mismatch = here();
        code_emit_u32(0);
    }
    bytes_({0x8B, 0x44, 0x24, drop});                        // mov eax, [esp+drop]
    std::vector<std::uint32_t> fields;
    for (std::uint32_t site : sites) {
        code_emit_byte(0x3D);                                // cmp eax, site; je to_site
        code_emit_u32(site);
        bytes_({0x0F, 0x84});
        fields.push_back(here());
        code_emit_u32(0);
    }
    code_emit_byte(0xE9);                                    // jmp on
    std::uint32_t on = here();
    code_emit_u32(0);
    for (std::size_t i = 0; i < sites.size(); ++i) {
        patch_rel32(fields[i], here());
        bytes_({0x8D, 0x6C, 0x24, disp8_(drop + 28), 0x83, 0xC4, disp8_(drop + 4)});   // lea ebp, [esp+drop+28]; add esp, drop+4
        emit_jmp(sites[i]);
    }
    patch_rel32(mismatch, here());
    patch_rel32(on, here());
}

// A body in one code segment that calls nothing and names ESI nowhere but in task loads, read as
// straight code from its start to here: ESI still holds the task at its exit, as at its entry.
// The run plain_body_ read is not read again.
bool task_kept_(const FunctionState& f, const KeptRun& run)
{
    X86Decoder decoder;
    std::uint32_t end = here();
    const CodeSpaceState& st = code_state();
    std::uint32_t segment = std::uint32_t(reinterpret_cast<std::uintptr_t>(st.current));
    if (!st.current || f.body_start < segment || end < f.body_start || end - f.body_start > 4096) return false;
    if (run.broken && run.end < end) return false;
    for (std::uint32_t at = run.end > f.body_start ? run.end : f.body_start; at < end;) {
        std::uint32_t length = decoder.decode(at) & 0xFF;
        if (!keeps_task_(decoder, at, length)) return false;
        at += length;
    }
    return true;
}

// The caller's blk_lev, fnc_area and dyn_blk_hd from the frame back to the task in ESI.
void emit_saved_words_back_()
{
    bytes_({0x8B, 0x44, 0x24, 0x08, 0x89, 0x86});           // blk_lev, fnc_area, dyn_blk_hd back
    code_emit_u32(T_BLK_LEV);
    bytes_({0x8B, 0x44, 0x24, 0x10, 0x89, 0x46, T_FNC_AREA, 0x8B, 0x44, 0x24, 0x14, 0x89, 0x46, T_DYN_BLK_HD});
}

void emit_exit_inline_(const FunctionState& f, BodyKind kind, const std::vector<std::uint32_t>& sites, const KeptRun& run)
{
    bool plain = kind == BODY_PLAIN || kind == BODY_PLAIN_TASK;
    int a = f.parameter_words, l = f.local_words, r = f.frame_results;
    if (plain && !sites.empty()) emit_site_returns_(f, kind, sites);
    code_reserve(128);
    if (kind == BODY_LEAF) {
        // The task's block level, function area and block descriptor are still what the entry
        // left (zero): the saved words go back with no test.
        if (!task_kept_(f, run)) emit_task_load_();
        emit_saved_words_back_();
        emit_exit_tail_(f, true, sites);
        return;
    }
    if (!plain) {
        // The task's block level and function area first: set, the runtime word leaves; else the
        // saved words (and the block descriptor) are put back unless all are zero.
        if (!task_kept_(f, run)) emit_task_load_();
        bytes_({0x8B, 0x86});                                // mov eax, [esi+blk_lev]
        code_emit_u32(T_BLK_LEV);
        bytes_({0x0B, 0x46, T_FNC_AREA, 0x0F, 0x85});        // or eax, [esi+fnc_area]; jnz slow
        std::uint32_t slow = here();
        code_emit_u32(0);
        bytes_({0x8B, 0x46, T_DYN_BLK_HD, 0x0B, 0x44, 0x24, 0x08, 0x0B, 0x44, 0x24, 0x10, 0x0B, 0x44, 0x24, 0x14});
        bytes_({0x0F, 0x85});                                // or the saved words; jnz restore
        std::uint32_t restore = here();
        code_emit_u32(0);
        std::uint32_t words = here();
        emit_exit_tail_(f, true, sites);
        code_reserve(64);
        patch_rel32(restore, here());
        emit_saved_words_back_();
        emit_jmp(words);
        patch_rel32(slow, here());
        emit_jmp(addr_(_vynRtFncExit));
        return;
    }
    if (r >= 0) {
        // The data level's difference joins the test: zero when the results are as declared.
        if (r) bytes_({0x8D, 0x43, disp8_(4 * r)});          // lea eax, [ebx+4r]
        else bytes_({0x89, 0xD8});                           // mov eax, ebx
        bytes_({0x2B, 0x44, 0x24, disp8_(4 * (a + l) + 28), 0x0B, 0x44, 0x24, 0x08});   // sub eax, [esp+level]; or eax, saved blk_lev
    } else {
        bytes_({0x8B, 0x44, 0x24, 0x08});                    // mov eax, [esp+8]   saved blk_lev
    }
    bytes_({0x0B, 0x44, 0x24, 0x10, 0x0B, 0x44, 0x24, 0x14});   // or the saved fnc_area and dyn_blk_hd
    bytes_({0x75, 0x00});                                    // jnz cold
    std::uint32_t cold_field = here() - 1;
    if (kind == BODY_PLAIN) emit_task_load_();
    emit_exit_tail_(f, false, sites);
    *reinterpret_cast<std::uint8_t*>(cold_field) = static_cast<std::uint8_t>(here() - (cold_field + 1));
    emit_task_load_();
    emit_saved_words_back_();
    emit_exit_tail_(f, true, sites);
}

bool inline_function_(const FunctionState& f) { return f.storage_flags & STORE_INLINE; }

// The debugger's entry or exit word with the function's dictionary word in EAX.
void debug_word_(const FunctionState& f, void (*word)())
{
    code_reserve(16);
    mov_(0xB8, reinterpret_cast<std::uint32_t>(f.word));
    emit_call(addr_(word));
}

// An inline function has no frame: its arguments are dropped and its body runs on the caller's.
void drop_arguments_(int words)
{
    enum : unsigned { PRIM_DROPN = 228, PRIM_DROP2 = 229, PRIM_DROP3 = 230, PRIM_DROP4 = 231, PRIM_DROP = 209 };
    static const unsigned drops[] = {0, PRIM_DROP, PRIM_DROP2, PRIM_DROP3, PRIM_DROP4};
    std::uint32_t compiling = vyn_compile_state;
    vyn_compile_state = 1;
    if (words > 4) word_text_run("%d %C ", words, PRIM_DROPN);
    else if (words > 0) word_text_run("%C ", drops[words]);
    vyn_compile_state = compiling;
}

/*
================
emit_rest_drop_

A function with '...' of declared results takes the cells its call leaves under the fixed
arguments: the count of the rest cells on top (where the entry's data level points) and the rest
cells under it. With its results as declared at the exit, the results move down over those cells,
the deepest first, and EBX and the frame's data level both rise by the cells dropped: the exit's
check sees the difference it would have seen. Results not as declared are left to that check, and
a count that does not fit between the data level and the stack's start (a call that pushed none:
an untyped pointer, a task's start) leaves the cells as they are. An inline function has no frame:
its entry drops them right after its fixed arguments.
================
*/
bool drops_rest_cells_(const FunctionState& f) { return function_drops_rest_cells(f.flags) && f.result_words >= 0; }

// An operand [base+disp] after opcode and ModRM register: disp8 when it fits, else disp32; with an
// index register, [base+index+disp].
void memory_operand_(std::uint8_t opcode, std::uint8_t reg, std::uint8_t base, int disp, int index = -1)
{
    bool near = disp >= -128 && disp <= 127;
    std::uint8_t mod = near ? 0x40 : 0x80;
    code_emit_byte(opcode);
    if (index < 0) {
        code_emit_byte(static_cast<std::uint8_t>(mod | reg << 3 | base));
    } else {
        code_emit_byte(static_cast<std::uint8_t>(mod | reg << 3 | 4));
        code_emit_byte(static_cast<std::uint8_t>(index << 3 | base));
    }
    if (near) code_emit_byte(static_cast<std::uint8_t>(disp));
    else code_emit_u32(static_cast<std::uint32_t>(disp));
}

enum : std::uint8_t { REG_EAX = 0, REG_ECX = 1, REG_EDX = 2, REG_EBX = 3, REG_EBP = 5 };

// The count of rest cells into EAX from the cell the register points at, when it fits between
// that cell and the data stack's start; else a jump whose rel32 field joins skips.
void emit_rest_count_(std::uint8_t level, std::vector<std::uint32_t>& skips)
{
    bytes_({0x8B, 0x15});                                    // mov edx, [vyn_current_task]
    code_emit_u32(reinterpret_cast<std::uint32_t>(&vyn_current_task));
    bytes_({0x8B, 0x52, T_DP_TOP});                          // mov edx, [edx+dp_top]
    bytes_({0x29, static_cast<std::uint8_t>(0xC2 | level << 3), 0x0F, 0x86});   // sub edx, level; jbe skip
    skips.push_back(here());
    code_emit_u32(0);
    bytes_({0xC1, 0xEA, 0x02, 0x8B, level, 0x39, 0xD0, 0x0F, 0x83});   // shr edx, 2; mov eax, [level]; cmp eax, edx; jae skip
    skips.push_back(here());
    code_emit_u32(0);
}

void emit_rest_drop_(const FunctionState& f)
{
    if (!drops_rest_cells_(f)) return;
    std::vector<std::uint32_t> skips;
    int r = f.result_words;
    if (inline_function_(f)) {
        code_reserve(48);
        emit_rest_count_(REG_EBX, skips);
        bytes_({0x8D, 0x5C, 0x83, 0x04});                    // lea ebx, [ebx+eax*4+4]
    } else {
        int level = 4 * (f.parameter_words + f.local_words) + 4;   // [ebp+level]: the data level
        code_reserve(96 + 16 * std::uint32_t(r));
        memory_operand_(0x8B, REG_ECX, REG_EBP, level);      // mov ecx, [ebp+level]
        if (r) memory_operand_(0x8D, REG_EAX, REG_EBX, 4 * r);   // lea eax, [ebx+4r]
        else bytes_({0x89, 0xD8});                           // mov eax, ebx
        bytes_({0x39, 0xC8, 0x0F, 0x85});                    // cmp eax, ecx; jne skip
        skips.push_back(here());
        code_emit_u32(0);
        emit_rest_count_(REG_ECX, skips);
        bytes_({0x8D, 0x04, 0x85, 0x04, 0x00, 0x00, 0x00});  // lea eax, [eax*4+4]   the bytes dropped
        for (int i = r - 1; i >= 0; --i) {
            memory_operand_(0x8B, REG_EDX, REG_EBX, 4 * i);          // mov edx, [ebx+4i]
            memory_operand_(0x89, REG_EDX, REG_EBX, 4 * i, REG_EAX);   // mov [ebx+eax+4i], edx
        }
        bytes_({0x01, 0xC3});                                // add ebx, eax
        memory_operand_(0x01, REG_EAX, REG_EBP, level);      // add [ebp+level], eax
    }
    for (std::uint32_t field : skips) patch_rel32(field, here());
    code_label();
}

void emit_entry_(FunctionState& f)
{
    g_task_after_ = 0;
    return_sites_().erase(&f);
    self_entries_().erase(f.code_start);
    site_guards_erase_(f.code_start);
    code_reserve(32);
    f.frame_results = result_cells_(f);
    f.frame_inline = inline_frame_(f);
    std::uint32_t descriptor = reinterpret_cast<std::uint32_t>(f.descriptor);
    // One entry event per call: the debug frame word raises its own.
    bool debug = cctx().pragmas.debug;
    if (debug && (inline_function_(f) || !(f.parameter_words || f.local_words))) debug_word_(f, _vynRtDebEnter);
    if (inline_function_(f)) {
        // No frame entry checks the data stack here: a recursion that leaves cells on it would
        // run past its end (over the records below it) before the machine stack overflows.
        code_reserve(32);
        bytes_({0x8B, 0x0D});                                // mov ecx, [vyn_current_task]
        code_emit_u32(reinterpret_cast<std::uint32_t>(&vyn_current_task));
        emit_data_reach_test_(0x49);
        drop_arguments_(f.parameter_words);
        emit_rest_drop_(f);
    } else if (f.frame_inline) {
        // The entry points lie at fixed offsets: no segment change before the cells.
        code_reserve(kEntryRoom);
        for (std::uint8_t b : f.parameter_words ? kTopCellLoad : kNoCellMark) code_emit_byte(b);
        emit_frame_inline_(f, descriptor);
    } else if (f.parameter_words || f.local_words) {
        mov_(0xB8, static_cast<std::uint32_t>(f.frame_results));
        mov_(0xBE, static_cast<std::uint32_t>(f.parameter_words));
        mov_(0xB9, static_cast<std::uint32_t>(f.local_words));
        mov_(0xBA, descriptor);
        emit_call(addr_(cctx().pragmas.debug ? _vynRtDebFncLocsEnter : _vynRtFncLocsEnter));
    } else {
        mov_(0xB8, descriptor);
        mov_(0xB9, static_cast<std::uint32_t>(f.frame_results));
        emit_call(addr_(_vynRtFncEnter));
    }
    code_label();
}

/*
================
guard_hoist_

A body that starts with a parameter compared with a constant, whose true branch only returns a
parameter or a constant cell, has that test at its flat entry too: there the top parameter is EAX
and the others are the data cells at EBX up. Taken, it pushes the answer in place of the arguments
and returns with no frame built; the task's words, ESI and EBP stay as the caller left them, as
the exit would give them back. The test cannot fault, call or switch tasks. The other entries
test it too, before their frame (EAX and EBX as at the flat entry); in a plain body that no jump
re-enters before its false branch, the body's own copy then becomes no-ops.
================
*/
// The test as the entries run it: compare, then a near jcc to the leaf.
struct GuardTest {
    std::uint8_t  compare[8];
    std::uint32_t size = 0;   // 0: no guard
    std::uint8_t  cc = 0;
    std::uint32_t leaf = 0;
    std::uint32_t resume = 0;   // the body's code after its own test, where the test fails
};

// The test written at an address; its end.
std::uint8_t* guard_write_(std::uint8_t* at, const GuardTest& g)
{
    std::memcpy(at, g.compare, g.size);
    at += g.size;
    *at++ = 0x0F;
    *at++ = static_cast<std::uint8_t>(0x80 | g.cc);
    *reinterpret_cast<std::int32_t*>(at) = static_cast<std::int32_t>(g.leaf - (reinterpret_cast<std::uint32_t>(at) + 4));
    return at + 4;
}

void emit_guard_(const GuardTest& g)
{
    if (!g.size) return;
    code_reserve(16);
    auto* at = reinterpret_cast<std::uint8_t*>(here());
    here_set(here() + static_cast<std::uint32_t>(guard_write_(at, g) - at));
}

// A parameter cell's frame offset in [ebp+d8] (SIB or plain form): its length, 0 when none.
std::uint32_t parameter_operand_(const std::uint8_t* p, int parameters, int* offset)
{
    std::uint32_t n = (p[0] & 0xC7) == 0x44 && p[1] == 0x25 ? 3 : (p[0] & 0xC7) == 0x45 ? 2 : 0;
    if (!n) return 0;
    int d = static_cast<std::int8_t>(p[n - 1]);
    if (d < 0 || d % 4 || d >= 4 * parameters) return 0;
    *offset = d;
    return n;
}

// The guard as read from the body's start: the test, its answer and the branch's jump to the exit.
struct GuardShape {
    const std::uint8_t*       imm = nullptr;
    std::uint32_t             imm_size = 0;
    int                       tested = 0;     // the tested parameter's frame offset
    int                       answered = -1;  // the answered parameter's frame offset, -1: none
    std::vector<std::uint8_t> answer;         // constants and EAX's own steps
    std::uint8_t              cc = 0;         // the condition of the jump over the branch
    std::uint32_t             false_branch = 0;
    std::uint32_t             branch_end = 0;
    const std::uint8_t*       jump = nullptr; // the branch's jump (E9 or EB)
};

// The body starts with cmp dword [ebp+d], imm8 | imm32.
bool guard_start_(const FunctionState& f)
{
    const std::uint8_t* p = reinterpret_cast<const std::uint8_t*>(f.body_start);
    return (p[0] == 0x83 || p[0] == 0x81) && (p[1] & 0x38) == 0x38;
}

bool guard_read_(const FunctionState& f, GuardShape& g)
{
    int a = f.parameter_words;
    // The leaf leaves one cell, whether the exit checks the results or not (release code).
    // A function with '...' drops its rest cells at its exit, which the answer would skip.
    if (!a || (f.flags & FN_ELLIPSIS) || !guard_start_(f) || declared_cells_(f) != 1 || !object_free_results_(f.descriptor))
        return false;
    const std::uint8_t* p = reinterpret_cast<const std::uint8_t*>(f.body_start);
    std::uint32_t n = parameter_operand_(p + 1, a, &g.tested);
    if (!n) return false;
    g.imm = p + 1 + n;
    g.imm_size = p[0] == 0x83 ? 1 : 4;
    p = g.imm + g.imm_size;
    // jcc over the branch, short or near
    if (p[0] == 0x0F && (p[1] & 0xF0) == 0x80) {
        g.cc = p[1] & 0x0F, p += 6;
        g.false_branch = reinterpret_cast<std::uint32_t>(p) + *reinterpret_cast<const std::int32_t*>(p - 4);
    } else if ((p[0] & 0xF0) == 0x70) {
        g.cc = p[0] & 0x0F, p += 2;
        g.false_branch = reinterpret_cast<std::uint32_t>(p) + static_cast<std::int8_t>(p[-1]);
    } else {
        return false;
    }
    // The answer into EAX: a parameter first, then constants and EAX's own steps.
    if (p[0] == 0x8B && (p[1] & 0x38) == 0 && (n = parameter_operand_(p + 1, a, &g.answered))) p += 1 + n;
    for (int steps = 0; steps < 3; ++steps) {
        std::uint32_t length = p[0] == 0xB8 ? 5 : (p[0] == 0x33 || p[0] == 0x31) && p[1] == 0xC0 ? 2 : p[0] == 0x40 || p[0] == 0x48 ? 1 : 0;
        if (!length) break;
        g.answer.insert(g.answer.end(), p, p + length);
        p += length;
    }
    if (g.answered < 0 && g.answer.empty()) return false;
    static const std::uint8_t push[] = {0x83, 0xEB, 0x04, 0x89, 0x03};   // sub ebx, 4; mov [ebx], eax
    if (std::memcmp(p, push, sizeof push) != 0) return false;
    p += sizeof push;
    if (p[0] == 0xE9 || p[0] == 0x90) g.branch_end = reinterpret_cast<std::uint32_t>(p) + 5;   // 0x90: a placeholder
    else if (p[0] == 0xEB) g.branch_end = reinterpret_cast<std::uint32_t>(p) + 2;
    else return false;
    g.jump = p;
    return true;
}

// The answer in place of the arguments, from the flat entry's state: the top parameter in EAX,
// the others in the data cells from EBX up.
void emit_guard_answer_(const GuardShape& g, int a)
{
    code_reserve(32);
    if (g.answered > 0) bytes_({0x8B, 0x43, disp8_(g.answered - 4)});   // mov eax, [ebx+d-4]
    for (std::uint8_t b : g.answer) code_emit_byte(b);
    if (a == 1) bytes_({0x83, 0xEB, 0x04});                  // sub ebx, 4   the answer's cell
    else if (a > 2) bytes_({0x83, 0xC3, disp8_(4 * (a - 2))});   // add ebx, 4(a-2)   past the other arguments
    bytes_({0x89, 0x03});                                    // mov [ebx], eax
}

// The test's compare from the flat entry's state, into g.compare; the jump's condition is the
// branch's own.
void guard_compare_(const GuardShape& shape, GuardTest& g)
{
    std::uint8_t* c = g.compare;
    if (shape.tested) {
        *c++ = shape.imm_size == 1 ? 0x83 : 0x81;            // cmp dword [ebx+d-4], imm
        *c++ = 0x7B;
        *c++ = static_cast<std::uint8_t>(shape.tested - 4);
    } else if (shape.imm_size == 1) {
        *c++ = 0x83;                                         // cmp eax, imm8
        *c++ = 0xF8;
    } else {
        *c++ = 0x3D;                                         // cmp eax, imm32
    }
    std::memcpy(c, shape.imm, shape.imm_size);
    g.size = static_cast<std::uint32_t>(c + shape.imm_size - g.compare);
    g.cc = static_cast<std::uint8_t>(shape.cc ^ 1);          // the branch's own condition: jcc leaf
}

GuardTest guard_hoist_(const FunctionState& f, std::uint32_t exit, const std::vector<std::uint32_t>& sites,
                       const std::vector<std::uint32_t>* targets)
{
    GuardTest g;
    int a = f.parameter_words;
    if (!guard_start_(f)) return g;
    GuardShape shape;
    if (!guard_read_(f, shape)) return g;
    const std::uint8_t* p = shape.jump;
    if (p[0] == 0x90) return g;
    std::uint32_t to = p[0] == 0xE9 ? shape.branch_end + *reinterpret_cast<const std::int32_t*>(p + 1)
                                    : shape.branch_end + static_cast<std::int8_t>(p[1]);
    if (to != exit) return g;
    std::uint32_t false_branch = shape.false_branch, branch_end = shape.branch_end;

    // The leaf: after the exit, reached from the test at the flat entry.
    code_reserve(32);
    std::uint32_t leaf = here();
    emit_guard_answer_(shape, a);
    emit_return_(0, sites);
    guard_compare_(shape, g);
    g.leaf = leaf;
    g.resume = false_branch;
    std::uint8_t* room = reinterpret_cast<std::uint8_t*>(f.code_start + kClearEntry);
    std::uint8_t* at = guard_write_(room, g);
    // What is left of the room stays a no-op, one instruction.
    write_nops_at(reinterpret_cast<std::uint32_t>(at), static_cast<std::uint32_t>(room + kGuardRoom - at));
    // The body's copy, when its false branch follows it and no jump comes back into it: no-ops, a
    // run longer than one of them jumped over.
    std::uint32_t copy = f.body_start;
    if (targets && false_branch == branch_end &&
        std::none_of(targets->begin(), targets->end(), [&](std::uint32_t t) { return t >= copy && t < false_branch; })) {
        std::uint32_t n = false_branch - copy;
        write_nops_at(copy, n);
        if (n > 6 && n - 2 <= 0x7F) {
            write_nops_at(copy + 2, n - 2);
            *reinterpret_cast<std::uint8_t*>(copy) = 0xEB;   // jmp short false_branch
            *reinterpret_cast<std::uint8_t*>(copy + 1) = static_cast<std::uint8_t>(n - 2);
        }
    }
    return g;
}

/*
================
emit_site_guard_

A call of the body itself, when the body starts with a guard whose branch jumps to the exit: the
test runs at the site first, from the flat entry's state there, and taken, it puts the answer in
place of the arguments and jumps past the call, with no frame built; else the call enters the
self entry past its own copy of the test (emit_self_entry_). The jump past the call lands on a
label. A redefinition makes every site call again (the test's jump always taken).
================
*/
struct SiteGuard {
    std::uint32_t skip;         // the test's short jump over the answer
    std::uint32_t call_field;   // the call's rel32 field
    GuardTest     test;
    bool          past = false;   // the call enters past the self entry's test
};

std::unordered_map<std::uint32_t, std::vector<SiteGuard>>& site_guards_()   // by function entry
{
    static std::unordered_map<std::uint32_t, std::vector<SiteGuard>> guards;
    return guards;
}

void site_guards_erase_(std::uint32_t entry)
{
    if (!site_guards_().empty()) site_guards_().erase(entry);
}

bool g_site_guarded_ = false;   // the call about to be emitted has a guard before it

// The branch's jump goes to the exit: chained to it, or a return's placeholder not yet written.
bool exit_jump_(const FunctionState& f, const std::uint8_t* jump)
{
    std::uint32_t at = reinterpret_cast<std::uint32_t>(jump);
    if (jump[0] == 0xE9) {
        for (std::uint32_t field = f.exit_chain; field; field = *reinterpret_cast<const std::uint32_t*>(field))
            if (field == at + 1) return true;
        return false;
    }
    constexpr std::uint32_t kReturnPlaceholder = PJ_PLACEHOLDER | 6;
    for (const PendingJump* p = pending_jumps(); jump[0] == 0x90 && p; p = p->next)
        if (p->data == at && p->kind == kReturnPlaceholder) return true;
    return false;
}

void emit_site_guard_(const FunctionState& f)
{
    if (!guard_start_(f)) return;
    GuardShape shape;
    if (!guard_read_(f, shape) || !exit_jump_(f, shape.jump)) return;
    SiteGuard site;
    guard_compare_(shape, site.test);
    code_reserve(64);
    for (std::uint32_t i = 0; i < site.test.size; ++i) code_emit_byte(site.test.compare[i]);
    bytes_({static_cast<std::uint8_t>(0x70 | shape.cc), 0x00});   // jcc call   the test fails
    site.skip = here() - 2;
    emit_guard_answer_(shape, f.parameter_words);
    bytes_({0xEB, 0x05});                                    // jmp past the call
    *reinterpret_cast<std::uint8_t*>(site.skip + 1) = static_cast<std::uint8_t>(here() - site.skip - 2);
    site.call_field = here() + 1;
    site_guards_()[f.code_start].push_back(site);
    g_site_guarded_ = true;
}

// The site's code as emit_site_guard_ wrote it (a body that failed leaves records behind): the
// test, its short jcc and the call.
bool site_guard_intact_(const SiteGuard& site)
{
    const auto* skip = reinterpret_cast<const std::uint8_t*>(site.skip);
    const auto* call = reinterpret_cast<const std::uint8_t*>(site.call_field - 1);
    return (skip[0] & 0xF0) == 0x70 && skip + 2 + skip[1] == call && call[0] == 0xE8 &&
           std::memcmp(skip - site.test.size, site.test.compare, site.test.size) == 0;
}

// The guard a site's call skips at the self entry: the same test as the site's.
bool same_guard_(const GuardTest& a, const GuardTest& b)
{
    return a.size && a.size == b.size && a.cc == b.cc && std::memcmp(a.compare, b.compare, a.size) == 0;
}

/*
================
emit_self_entry_

The entry of the body's calls of itself: the task in ESI, the task's block level, function area
and block descriptor zero and its fnc_word already this function's descriptor, as a plain body
keeps them. The guard, then the frame with the caller's words known (no fnc_word store) and every
check of the other entries; it goes on past the body's own guard test. A replaced body's self
entry leads to its flat entry, which follows the replacement (compile_body).
================
*/
void emit_self_entry_(const FunctionState& f, const GuardTest& guard, const std::vector<std::uint32_t>& calls)
{
    if (calls.empty()) return;
    int a = f.parameter_words, l = f.local_words;
    std::uint32_t descriptor = reinterpret_cast<std::uint32_t>(f.descriptor);
    code_reserve(32);
    std::uint32_t entry = here();
    emit_guard_(guard);
    emit_frame_cells_(f);
    code_reserve(64);
    bytes_({0x6A, 0x00, 0x6A, 0x00, 0x68});                 // push 0; push 0; push descriptor
    code_emit_u32(descriptor);
    bytes_({0x6A, 0x00, 0x6A, disp8_(4 * (a + l) + 60)});   // push 0; push the caller's EBP offset
    emit_frame_top_(f);
    emit_jmp(guard.size ? guard.resume : f.body_start);
    std::vector<SiteGuard>* guarded = nullptr;
    if (auto found = site_guards_().find(f.code_start); found != site_guards_().end()) guarded = &found->second;
    for (std::uint32_t field : calls) {
        std::uint32_t to = entry;
        for (SiteGuard* site = guarded ? guarded->data() : nullptr; site && site != guarded->data() + guarded->size(); ++site)
            if (site->call_field == field && same_guard_(guard, site->test)) {
                to = entry + guard.size + 6;
                site->past = true;
            }
        patch_rel32(field, to);
    }
    self_entries_()[f.code_start] = {entry, descriptor};
}

/*
================
emit_headless_entry_

A leaf that reads its frame only through EBP, within its argument and local cells, runs on the
cells alone: the data level, the caller's EBP (in the declared results' cell), the locals and the
arguments, EBP on the first argument; the task's words stay the caller's. Every way to an error
first builds the very frame the framed entry builds and the state it would meet there: a trap
jump of the body through a stub to the frame builder, a fault in the body through the fault hook
(headless_fault_resume_) to the same builder, the exit's data level mismatch and the entry's data
stack reach test each as their framed forms meet them. The task entry and the flat entry lead here.
================
*/
std::uint32_t g_trap_to_ = 0;   // where the frame builder goes on to (its stubs set it)

// The header under the headless cells, ESP on the first argument cell: EBP the caller's again, the
// declared results in their cell, the caller's words, its EBP offset and the frame size. In the
// body (in_body) the task's words are cleared, EBP set and fnc_word the descriptor, as the entry
// leaves them; at the exit they are the caller's, as the exit gives them back. The task in ESI.
void emit_headless_frame_(const FunctionState& f, bool in_body)
{
    std::uint8_t slot = disp8_(4 * (f.parameter_words + f.local_words));
    code_reserve(32);
    bytes_({0x8B, 0x6C, 0x24, slot, 0xC7, 0x44, 0x24, slot});   // mov ebp, [esp+slot]; mov dword [esp+slot], results
    code_emit_u32(static_cast<std::uint32_t>(f.frame_results));
    emit_words_saved_(in_body);
    code_reserve(32);
    emit_frame_size_(f);
    if (!in_body) return;
    bytes_({0x8D, 0x6C, 0x24, 0x18, 0xC7, 0x46, T_FNC_WORD});   // lea ebp, [esp+24]; mov dword [esi+fnc_word], descriptor
    code_emit_u32(reinterpret_cast<std::uint32_t>(f.descriptor));
}

// Headless bodies by their first byte: where they end and where a fault in them goes on.
struct HeadlessBody {
    std::uint32_t end, resume, entry;
};
std::map<std::uint32_t, HeadlessBody>& headless_bodies_()
{
    static std::map<std::uint32_t, HeadlessBody> bodies;
    return bodies;
}

void headless_bodies_erase_(std::uint32_t entry)
{
    if (!headless_bodies_().empty()) std::erase_if(headless_bodies_(), [&](const auto& b) { return b.second.entry == entry; });
}

// A fault in a headless body goes to its frame builder, ECX the error route (EAX, EDX the error).
std::uint32_t headless_fault_resume_(std::uint32_t eip)
{
    const std::map<std::uint32_t, HeadlessBody>& bodies = headless_bodies_();
    auto found = bodies.upper_bound(eip);
    if (found == bodies.begin()) return 0;
    --found;
    if (eip >= found->second.end) return 0;
    // The resume code as written: mov ecx, vyn_raise_machine_error.
    const auto* p = reinterpret_cast<const std::uint8_t*>(found->second.resume);
    std::uint32_t route = 0;
    std::memcpy(&route, p + 1, 4);
    return p[0] == 0xB9 && route == addr_(vyn_raise_machine_error) ? found->second.resume : 0;
}

// The frame builder, the fault's way to it and a stub a trap target; the body's trap jumps go to
// the stubs.
void emit_headless_traps_(const FunctionState& f, std::uint32_t body_end)
{
    std::uint32_t to = reinterpret_cast<std::uint32_t>(&g_trap_to_);
    code_reserve(128);
    std::uint32_t resume = here();
    mov_(0xB9, addr_(vyn_raise_machine_error));             // mov ecx, the error route
    std::uint32_t builder = here();
    bytes_({0x89, 0x0D});                                    // mov [g_trap_to_], ecx
    code_emit_u32(to);
    emit_task_load_();
    emit_headless_frame_(f, true);
    code_reserve(16);
    bytes_({0xFF, 0x25});                                    // jmp [g_trap_to_]
    code_emit_u32(to);
    static std::vector<std::pair<std::uint32_t, std::uint32_t>> stubs;   // by the trap's vector cell or target
    stubs.clear();
    for (std::uint32_t at : body_lists_().traps) {
        auto* p = reinterpret_cast<std::uint8_t*>(at);
        bool vector = p[0] == 0xFF;
        std::uint32_t length = vector || p[0] == 0x0F ? 6 : 5;
        std::uint32_t key = vector ? *reinterpret_cast<const std::uint32_t*>(p + 2)
                                   : at + length + *reinterpret_cast<const std::int32_t*>(p + length - 4);
        std::uint32_t stub = 0;
        for (const auto& s : stubs)
            if (s.first == key) stub = s.second;
        if (!stub) {
            code_reserve(16);
            stub = here();
            if (vector) {
                bytes_({0x8B, 0x0D});                        // mov ecx, [vector]
                code_emit_u32(key);
            } else {
                mov_(0xB9, key);                             // mov ecx, trap
            }
            emit_jmp(builder);
            stubs.push_back({key, stub});
        }
        if (vector) {
            write_near_at(at, 0xE9, 0, stub);
            write_nops_at(at + 5, 1);
        } else {
            patch_rel32(at + length - 4, stub);
        }
    }
    // Bodies whose code this one took the place of are gone.
    std::map<std::uint32_t, HeadlessBody>& bodies = headless_bodies_();
    bodies.erase(bodies.lower_bound(f.code_start), bodies.lower_bound(here()));
    bodies[f.body_start] = {body_end, resume, f.code_start};
}

void emit_headless_exit_(const FunctionState& f, const KeptRun& run, const LeafFacts& leaf, const std::vector<std::uint32_t>& sites)
{
    int a = f.parameter_words, l = f.local_words, r = f.frame_results;
    std::uint8_t slot = disp8_(4 * (a + l)), level = disp8_(4 * (a + l) + 4);
    code_reserve(64);
    if (!task_kept_(f, run)) emit_task_load_();
    // A body that leaves EBX alone and declares no results keeps the data level.
    bool check = r > 0 || (r == 0 && leaf.data);
    std::uint32_t field = check ? emit_level_check_(r, level) : 0;
    bytes_({0x8B, 0x6C, 0x24, slot});                        // mov ebp, [esp+slot]
    emit_return_(slot + 8u, sites);
    if (!check) return;
    emit_mismatch_difference_(field, r, level);
    emit_headless_frame_(f, false);
    emit_jmp_near(addr_(vyn_trap_stack_mismatch));
}

// The end of the instructions at `at` that a near jump written there covers.
std::uint32_t jmp_cover_(std::uint32_t at)
{
    X86Decoder decoder;
    std::uint32_t end = at;
    while (end < at + 5) {
        std::uint32_t length = decoder.decode(end) & 0xFF;
        if (!length || length == 0xFF) return at + 5;
        end += length;
    }
    return end;
}

// The cells' code runs on into the body when it fits over the framed entry's cells, past the jump
// written at the flat entry (or past its room, which keeps a guard that guard_hoist_ wrote there;
// the task entry then leads to the guard). The code up to the cells stays whole instructions.
void emit_headless_entry_(FunctionState& f, const GuardTest& guard, const LeafFacts& leaf, std::uint32_t body_end)
{
    int a = f.parameter_words, l = f.local_words;
    std::uint32_t test = f.code_start + kTaskEntry, flat = f.code_start + kClearEntry;
    std::uint32_t over = guard.size ? flat + kGuardRoom : flat, covered = jmp_cover_(over);
    code_reserve(64 + 3 * std::uint32_t(a + l));
    std::uint32_t made = here(), entry = made;
    emit_frame_cells_(f, true);
    std::uint32_t reach = emit_data_reach_test_(0x4E);
    bytes_({0x89, 0xE5});                                    // mov ebp, esp
    std::uint32_t size = here() - made;
    if (f.body_start >= covered + size) {
        entry = f.body_start - size;
        std::memmove(reinterpret_cast<void*>(entry), reinterpret_cast<const void*>(made), size);
        reach += entry - made;
        here_set(made);
        write_nops_at(covered, entry - covered);
    } else {
        emit_jmp(f.body_start);
    }
    // Past the reach: the cells dropped, EBX back, then the framed entry's way to the trap.
    code_reserve(16);
    patch_rel32(reach, here());
    bytes_({0x83, 0xC4, disp8_(4 * (a + l + 2))});           // add esp, the cells
    if (a > 1) bytes_({0x83, 0xEB, disp8_(4 * (a - 1))});    // sub ebx, 4(a-1)
    emit_saving_way_(f, guard);
    emit_jmp_near(addr_(vyn_trap_data_overflow));
    f.frame_saving = 0;
    std::uint32_t n = write_jmp_at(test, guard.size ? flat : entry);
    write_nops_at(test + n, kClearEntry - kTaskEntry - n);
    n = write_jmp_at(over, entry);
    write_nops_at(over + n, covered - over - n);
    if (leaf.faults || !body_lists_().traps.empty()) emit_headless_traps_(f, body_end);
}

void emit_exit_(FunctionState& f)
{
    if (cctx().pragmas.pr_pcode) console_printf("$FNC_EXIT %s\n", f.name);
    code_reserve(16);
    // Every return jumps here.
    for (std::uint32_t field = f.exit_chain; field;) {
        std::uint32_t next = *reinterpret_cast<std::uint32_t*>(field);
        patch_rel32(field, here());
        field = next;
    }
    f.exit_chain = 0;
    g_task_after_ = 0;
    code_label();
    std::uint32_t exit = here();
    GuardTest guard;
    bool leaf = false, headless = false;
    LeafFacts facts;
    if (cctx().pragmas.debug) debug_word_(f, _vynRtDebExit);
    if (!inline_function_(f)) emit_rest_drop_(f);
    if (inline_function_(f)) {
        code_reserve(4);
        code_emit_byte(0xC3);
    } else if (saveable_(f)) emit_jmp_near(addr_(_vynRtFncExit));
    else if (f.frame_inline && !(f.flags & FUNC_STRONG_LOCALS)) {
        std::vector<std::uint32_t> sites;
        if (auto found = return_sites_().find(&f); found != return_sites_().end()) sites.swap(found->second);
        // Kept for their room: nothing here compiles another body.
        static std::vector<std::uint32_t> targets, self_calls;
        targets.clear();
        self_calls.clear();
        KeptRun run;
        BodyKind kind = plain_body_(f, targets, self_calls, run, facts);
        leaf = kind == BODY_LEAF;
        headless = leaf && facts.headless;
        if (headless) emit_headless_exit_(f, run, facts, sites);
        else emit_exit_inline_(f, kind, sites, run);
        bool plain = kind == BODY_PLAIN || kind == BODY_PLAIN_TASK;
        guard = guard_hoist_(f, exit, sites, plain ? &targets : nullptr);
        if (plain) emit_self_entry_(f, guard, self_calls);
    } else emit_jmp(addr_(_vynRtFncExit));
    return_sites_().erase(&f);
    if (headless) emit_headless_entry_(f, guard, facts, exit);
    else emit_frame_saving_(f, guard, leaf);
}

// Under "warn" 0x2000 the locals never used, under 0x1000 those never given a value.
void unused_report_(const FunctionState& f)
{
    std::int32_t warn = cctx().pragmas.warn;
    if (!(warn & 0x3000)) return;
    const char* names[kFrameWordsMax];
    int n = 0;
    for (int i = 0; i < f.parameter_count + f.local_count; ++i)
        if (f.slots[i].ident) names[n++] = f.slots[i].name;
    BlockNames block{names, n};
    std::uint32_t d = reinterpret_cast<std::uint32_t>(f.descriptor);
    if (warn & 0x2000) report_unused(d, block);
    if (warn & 0x1000) report_unassigned(d, block);
}

// A stub's first instruction is the patchable jump: redirect it to the finished body.
void stub_redirect_(std::uint32_t stub, std::uint32_t entry)
{
    const std::uint8_t* code = reinterpret_cast<const std::uint8_t*>(stub);
    if (code[0] == 0xE9) patch_rel32(stub + 1, entry);
}

// Code that reports the name unresolved: a prototype's until its body comes, a replaced body's
// entries while the new one is compiled.
void unresolved_trap_emit_(const char* name)
{
    mov_(0xBA, reinterpret_cast<std::uint32_t>(name));
    if (cctx().pragmas.saveable) emit_jmp_near(addr_(vyn_trap_unresolved));
    else emit_jmp(addr_(vyn_trap_unresolved));
}

// Definition areas entered by bodies and stubs that are not left yet (a failure leaves them).
int g_definitions = 0;

void definition_enter_()
{
    enter_definition_area();
    ++g_definitions;
}

void definition_leave_()
{
    leave_definition_area();
    --g_definitions;
    univ_calls_invalidate();   // a body or stub took its code
}

// Where function words were declared (file names interned).
struct Position {
    const char* file;
    int         line;
};
std::unordered_map<const WordRecord*, Position>& declarations_()
{
    static std::unordered_map<const WordRecord*, Position> positions;
    return positions;
}

}  // namespace

/*
================
direct_call_entry

A call to a function whose frame is built in place loads ESI with the task and enters at the task
entry: without arguments always, with them right after EAX was stored to the top data cell (or
loaded from it), the cell popped. When that store ends the last inlined copy and no jump lands on
it, it is taken back, and with it the `sub ebx, 4` right before it: the entry never reads the cell.
Every exit leaves ESI the task: right after such a call, straight code that leaves ESI alone (no
label, call or jump away in it) needs no task load for the next call. A framed body's call of
itself loads no task: it enters where the entry loads it, and a plain body that keeps the task
retargets it to its self entry.
================
*/
namespace {

bool task_kept_since_(std::uint32_t from, std::uint32_t to)
{
    const EmissionState& s = emission();
    if (!from || from > to || to - from > kTaskKeptSpan || from < 5 || s.label_at >= from) return false;
    const std::uint8_t* call = reinterpret_cast<const std::uint8_t*>(from - 5);
    if (call[0] != 0xE8) return false;
    std::uint32_t target = from + *reinterpret_cast<const std::int32_t*>(call + 1), entry = function_entry_before(target);
    if (!entry || (target != entry + kTaskEntry && target != entry + kTopCellLoadSize)) return false;
    X86Decoder decoder;
    for (std::uint32_t at = from; at < to;) {
        std::uint32_t length = decoder.decode(at) & 0xFF;
        if (!length || length == 0xFF || (decoder.flags & x86_read_failed)) return false;
        if ((decoder.flags & (x86_call | x86_return | x86_interrupt | x86_far | x86_unconditional)) ||
            touches_esi_(decoder, at, length))
            return false;
        at += length;
    }
    return true;
}

}  // namespace

std::uint32_t direct_call_entry(std::uint32_t target, const WordRecord* word)
{
    const EmissionState& s = emission();
    const PragmaBlock& pragmas = cctx().pragmas;
    std::uint32_t h = here();
    // Only a function's own word vouches for code to read at the target.
    if (!target || !word || word->code != target || (word->flags & kFunctionWord) != kFunctionWord || pragmas.debug ||
        pragmas.saveable)
        return target;
    EntryKind kind = entry_kind_(target);
    if (kind == ENTRY_PLAIN || (kind == ENTRY_TOP_CELL && (s.acc != 1 || s.label_at == h))) return target;
    const std::uint8_t* last = reinterpret_cast<const std::uint8_t*>(h - 2);
    if (kind == ENTRY_TOP_CELL && ((last[0] != 0x89 && last[0] != 0x8B) || last[1] != 0x03)) return target;
    bool pop = kind == ENTRY_TOP_CELL;   // EBX still on the top cell
    if (pop && last[0] == 0x89 && s.last_end == h && s.label_at <= s.last_start && s.last_start <= h - 2) {
        // The copy decodes up to the store: the store is an instruction of its own.
        X86Decoder decoder;
        decoder.mode = x86_silent;
        std::uint32_t at = s.last_start, before = 0;
        while (at < h - 2) {
            std::uint32_t length = decoder.decode(at) & 0xFF;
            if (!length || length == 0xFF) break;
            before = at;
            at += length;
        }
        if (at == h - 2) {
            here_set(h - 2);
            const std::uint8_t* sub = reinterpret_cast<const std::uint8_t*>(h - 5);
            if (before == h - 5 && s.label_at < h - 5 && sub[0] == 0x83 && sub[1] == 0xEB && sub[2] == 0x04) {
                here_set(h - 5);
                pop = false;
            }
        }
    }
    code_reserve(16);
    if (pop) bytes_({0x83, 0xC3, 0x04});                     // add ebx, 4
    // A call of the body itself loads no task: its entry does, or the body keeps it (its self entry).
    bool self = g_body_ && g_body_->word == word;
    std::uint32_t entry = kTaskEntry;
    if (!task_kept_since_(g_task_after_, here())) {
        if (self) entry = kTopCellLoadSize;
        else emit_task_load_();
    }
    // The caller's fnc_word for the flat entry (a plain body's calls are retargeted there).
    if (!self && g_body_ && g_body_->frame_inline && g_body_->descriptor) mov_(0xB9, reinterpret_cast<std::uint32_t>(g_body_->descriptor));
    if (self) emit_site_guard_(*g_body_);
    g_task_after_ = here() + 5;
    if (self) {
        std::vector<std::uint32_t>& sites = return_sites_()[g_body_];
        if (sites.size() < kReturnSitesMax) sites.push_back(g_task_after_);
    }
    return target + entry;
}

void direct_call_end()
{
    if (!g_site_guarded_) return;
    g_site_guarded_ = false;
    code_label();
}

std::uint32_t function_entry_before(std::uint32_t address)
{
    for (std::uint32_t at : {kTopCellLoadSize, kTaskEntry, kClearEntry}) {
        if (address < at) continue;
        const WordRecord* w = code_word_find(address - at);
        if (w && (w->flags & kFunctionWord) == kFunctionWord && entry_kind_(address - at) != ENTRY_PLAIN) return address - at;
    }
    return 0;
}

std::uint32_t side_code_begin()
{
    if (!vyn_compile_state) return 0;
    code_reserve(8);
    code_emit_byte(0xE9);
    std::uint32_t field = here();
    code_emit_u32(0);
    return field;
}

void side_code_end(std::uint32_t jump)
{
    if (!jump) return;
    patch_rel32(jump, here());
    code_label();
}

WordRecord* function_word_make(FunctionState& f)
{
    const char* name = f.name;
    // A method's word, a named constructor's or destructor's too, is its class's: a word of the
    // plain name would take the place of a global function's word of that name.
    bool member = f.header == HEADER_FNC || ((f.header == HEADER_CTOR || f.header == HEADER_DTOR) && !(f.flags & FN_UNNAMED));
    bool internal = f.header == HEADER_OP || f.depth > 0 || (f.owner_class && member);
    // A namespace's function keeps clear of a word of its name made outside (a global's), made
    // before it or after.
    if (!internal && f.namespace_record) name = namespace_word_name(f.namespace_record, name);
    // Another definition of the name with a code word of that name: this one needs its own.
    for (FunctionRecord* d = function_definitions(f.ident); d && !internal; d = d->overload)
        if (d != f.descriptor && (d->word || (d->flags & FUNC_EXTERN)) && d->name && std::strcmp(d->name, name) == 0) internal = true;
    if (internal) name = make_internal_name(f);
    WordRecord* w = word_header_create(name, kFunctionWord, false);
    w->data = reinterpret_cast<std::uint32_t>(f.descriptor);
    f.word = w;
    f.word_made = true;
    const char* file = nullptr;
    int line = 0;
    if (compiler_services().position(&file, &line) && file) declarations_()[w] = {name_intern(file), line};
    return w;
}

void function_positions_reset() { declarations_().clear(); }

void function_bodies_install() { set_fault_resume_hook(&headless_fault_resume_); }

void function_bodies_reset()
{
    set_fault_resume_hook(nullptr);
    headless_bodies_().clear();
}

void function_undo(FunctionState& f)
{
    g_task_after_ = 0;
    headless_bodies_erase_(f.code_start);
    if (f.stubs_marked) forward_stubs_rewind(f.stubs_mark);
    // The descriptor leaves its name's chain (the head is the identifier's data word).
    if (f.descriptor_linked && f.ident && f.descriptor) {
        if (f.ident->data == reinterpret_cast<std::uint32_t>(f.descriptor)) {
            f.ident->data = reinterpret_cast<std::uint32_t>(f.descriptor->overload);
        } else {
            for (FunctionRecord* r = function_definitions(f.ident); r; r = r->overload) {
                if (r->overload != f.descriptor) continue;
                r->overload = f.descriptor->overload;
                break;
            }
        }
    }
    // A name the header took for this function alone is what it was before.
    if (f.ident && !f.ident->data && (f.ident_made || f.ident_taken)) {
        if (f.ident_made) {
            ident_unlink(f.ident);
        } else {
            f.ident->kind = f.ident_kind;
            f.ident->flags = f.ident_flags;
            f.ident->data = f.ident_data;
        }
        f.ident = nullptr;
    }
    if (!f.word_made || !f.word) return;
    // Not forget_word: that keeps the record for reuse, and this record's memory is given back.
    for (Vocabulary* v = latest_vocabulary(); v; v = v->link) {
        for (WordRecord** at = &v->latest; *at; at = &(*at)->next) {
            if (*at != f.word) continue;
            *at = f.word->next;
            if (DictName* e = dict_name_of(f.word)) {
                if (e->count) --e->count;
                if (e->first == f.word) e->first = nullptr;
            }
            f.word = nullptr;
            return;
        }
    }
}

void function_code_abandon()
{
    while (g_definitions > 0) definition_leave_();
}

bool FrontMessageServices::declaration_position(const WordRecord* word, const char** file, int* line)
{
    auto found = declarations_().find(word);
    if (found == declarations_().end()) return false;
    *file = found->second.file;
    *line = found->second.line;
    return true;
}

/*
================
compile_body
================
*/
void compile_body(FunctionState& f)
{
    CompilerContext& c = cctx();
    FunctionState* outer = f.outer;
    std::uint32_t over = outer ? side_code_begin() : 0;
    if (find_prototype(f) < 0) {
        // A conflicting header: its body is read over.
        for (int depth = 0; c.token.kind != TK_END_OF_FILE;) {
            if (c.token.kind == TK_LBRACE) ++depth;
            if (c.token.kind == TK_RBRACE && --depth == 0) break;
            next_token();
        }
        next_token();
        side_code_end(over);
        return;
    }
    FunctionRecord* old = f.descriptor;
    bool replacing = old && (old->flags & FUNC_HAS_BODY);
    if (replacing && !c.pragmas.can_redef) {
        vyn_error(old->cls ? "method %'M already has body" : "function %'M already has body", reinterpret_cast<std::uint32_t>(old));
        return;
    }
    std::uint32_t old_entry = replacing ? old->code : 0;
    EntryKind old_kind = old_entry ? entry_kind_(old_entry) : ENTRY_PLAIN;
    next_token();
    read_locals(f);
    if (c.error) return;
    if (f.local_count && inline_body_refuses(f.slots[f.parameter_count].name, false)) return;
    if (c.pragmas.saveable) f.flags |= FN_SAVEABLE;
    FunctionRecord* d = build_descriptor(f);
    d->flags |= FUNC_HAS_BODY;
    if (c.pragmas.pr_pcode) console_printf("$FNC_ENTER %s %d %d\n", f.name, f.parameter_words, f.local_words);

    definition_enter_();
    WordRecord* w = f.word;
    if (!w) {
        w = function_word_make(f);
        d->name = word_name(w);
        d->word = w;
    }
    f.descriptor_linked = !old;
    f.stubs_mark = forward_stubs_mark();
    f.stubs_marked = true;
    insert_overload(f.ident, d);
    // The replaced body's entries trap until the new body is complete: its record already
    // describes the new frame.
    if (old_entry) {
        headless_bodies_erase_(old_entry);
        code_reserve(32);
        std::uint32_t trap = here();
        unresolved_trap_emit_(word_name(w));
        write_jmp_at(old_entry, trap);
        if (old_kind != ENTRY_PLAIN)
            for (std::uint32_t at : {kTopCellLoadSize, kTaskEntry, kClearEntry}) write_jmp_at(old_entry + at, trap);
        auto self = self_entries_().find(old_entry);
        if (auto guarded = site_guards_().find(old_entry); guarded != site_guards_().end()) {
            for (const SiteGuard& site : guarded->second) {
                if (!site_guard_intact_(site)) continue;
                *reinterpret_cast<std::uint8_t*>(site.skip) = 0xEB;   // jmp call
                if (site.past && self != self_entries_().end()) patch_rel32(site.call_field, self->second.code);
            }
            site_guards_().erase(guarded);
        }
        if (self != self_entries_().end()) {
            auto* p = reinterpret_cast<std::uint8_t*>(self->second.code);
            p[0] = 0xB9;                                     // mov ecx, descriptor; jmp the flat entry
            std::memcpy(p + 1, &self->second.descriptor, 4);
            write_jmp_at(self->second.code + 5, old_entry + kClearEntry);
            self_entries_().erase(self);
        }
    }
    code_reserve(kEntryRoom + 16);   // the descriptor cell and the entry in one segment
    code_align(4);
    code_emit_u32(reinterpret_cast<std::uint32_t>(d));
    std::uint32_t entry = here();
    const CodeSegment* segment = code_state().current;
    // The prototype's stub and the forward stubs keep trapping until the body is complete: code
    // run while it is compiled (a catch function taking one of its errors) must not enter it.
    std::uint32_t prototype = 0;
    if (w->flags & WORD_RAW_CODE) {
        prototype = w->code;
        w->flags = (w->flags & ~WORD_RAW_CODE) | kStubMarked;
    }
    w->code = entry;
    d->code = entry;
    f.code_start = entry;
    code_register_(entry, w);
    emit_entry_(f);
    f.body_start = here();

    std::uint32_t compiling = vyn_compile_state;
    vyn_compile_state = 1;
    ident_context().level += 1;
    frame_locals_begin(f);
    struct BodyScope {
        const FunctionState* outer = g_body_;
        explicit BodyScope(const FunctionState* f) { g_body_ = f; }
        ~BodyScope() { g_body_ = outer; }
    } body_scope(f.frame_inline && !inline_function_(f) ? &f : nullptr);
    f.first_declarations = true;
    function_body_statements();
    ident_context().level -= 1;
    bool closed = c.token.kind == TK_RBRACE;
    if (!closed) {
        // Should a catch function take the report, the body ends here as if closed: a body left
        // half made would keep the definition area entered and its word's code unfinished.
        vyn_compile_state = compiling;
        vyn_fail(-115);
        vyn_compile_state = 1;
    }
    unused_report_(f);
    emit_exit_(f);
    if (old_entry) write_jmp_at(old_entry, entry);
    // Calls compiled against the old body's entry points follow them to the new one's; without
    // those there, they go to its entry (storing the top cell first).
    if (old_kind != ENTRY_PLAIN) {
        bool same = entry_kind_(entry) == old_kind;
        std::uint32_t stub = old_entry + kClearEntry;
        for (std::uint32_t at : {kTopCellLoadSize, kTaskEntry}) write_jmp_at(old_entry + at, same ? entry + at : stub);
        if (same) {
            write_jmp_at(stub, entry + kClearEntry);
        } else {
            // An inline body returns with ESI as it left it: the callers' code expects the task.
            std::uint8_t* p = reinterpret_cast<std::uint8_t*>(stub);
            if (old_kind == ENTRY_TOP_CELL) {
                const std::uint8_t push[] = {0x83, 0xEB, 0x04, 0x89, 0x03};   // sub ebx, 4; mov [ebx], eax
                std::memcpy(p, push, sizeof push);
                p += sizeof push;
            }
            std::uint32_t at = reinterpret_cast<std::uint32_t>(p);
            if (inline_function_(f)) {
                p[0] = 0xE8;                                 // call entry; mov esi, [task]; ret
                *reinterpret_cast<std::int32_t*>(p + 1) = static_cast<std::int32_t>(entry - (at + 5));
                p[5] = 0x8B;
                p[6] = 0x35;
                *reinterpret_cast<std::uint32_t*>(p + 7) = reinterpret_cast<std::uint32_t>(&vyn_current_task);
                p[11] = 0xC3;
            } else {
                write_jmp_at(at, entry);
            }
        }
    }
    if (prototype) stub_redirect_(prototype, entry);
    forward_stubs_resolve(word_name(w), entry);
    if (std::strcmp(word_name(w), f.name) != 0) forward_stubs_resolve(f.name, entry);
    // The body pass and the listing see the body when it stayed in one segment.
    if (code_state().current == segment) {
        CodeRange range{entry, here()};
        function_code_finish(word_name(w), &range, 1, saveable_(f), forward_stub_spans(range, f.stubs_mark));
    }
    d->code_end = code_state().current == segment ? here() : 0;   // task saves copy code..code_end (0: in pieces)
    vyn_compile_state = compiling;
    definition_leave_();
    if (saveable_(f) && here() - entry > std::uint32_t(kSaveableBodyMax)) {
        vyn_error("Body of saveable function %'M is too big", reinterpret_cast<std::uint32_t>(d));
        return;
    }
    side_code_end(over);
    if (closed) next_token();
}

/*
================
declare_without_body

A prototype: a word whose code is a stub, until a body redirects the stub's first jump. A header
that repeats a known one leaves nothing behind.
================
*/
void declare_without_body(FunctionState& f)
{
    if (find_prototype(f) < 0) {
        next_token();
        return;
    }
    if (f.descriptor) {
        next_token();
        return;
    }
    std::uint32_t over = f.outer ? side_code_begin() : 0;
    FunctionRecord* d = build_descriptor(f);
    definition_enter_();
    WordRecord* w = function_word_make(f);
    d->name = word_name(w);
    d->word = w;
    insert_overload(f.ident, d);
    code_reserve(64);
    code_align(4);
    code_emit_u32(0);
    code_emit_u32(reinterpret_cast<std::uint32_t>(d));
    std::uint32_t entry = here();
    w->code = entry;
    w->flags |= WORD_RAW_CODE;
    d->code = entry;
    code_register_(entry, w);
    code_emit_byte(0xE9);
    code_emit_u32(0);
    unresolved_trap_emit_(word_name(w));
    definition_leave_();
    side_code_end(over);
    next_token();
}

/*
================
inline_body_refuses

An inline function has no frame: its arguments are dropped at its entry and its body runs on its
caller's frame, so a parameter (`this` and the fields reached through it included) or a local of
its own would address the caller's cells.
================
*/
bool inline_body_refuses(const char* name, bool parameter)
{
    const FunctionState* f = current_function();
    if (!f || !inline_function_(*f)) return false;
    if (parameter) vyn_error("parameter %'s cannot be used in inline function %s", name, f->name);
    else if (name[0] == '$') vyn_error("statement needs a local variable, which inline function %s cannot have", f->name);
    else vyn_error("local variable %'s cannot be declared in inline function %s", name, f->name);
    return true;
}

}  // namespace vyn

#include <cstdio>
#include <cstring>
#include <optional>
#include <initializer_list>
#include <new>

#include "vyn/compiler/statements/body_state.h"
#include "vyn/compiler/statements/kept_tests.h"
#include "vyn/compiler/source/compiler_context.h"
#include "vyn/compiler/declarations/declarations.h"
#include "vyn/compiler/words/code_pieces.h"
#include "vyn/compiler/words/code_scan.h"
#include "vyn/compiler/words/emission_state.h"
#include "vyn/compiler/words/emitter.h"
#include "vyn/compiler/expressions/expression_entries.h"
#include "vyn/compiler/expressions/expression_state.h"
#include "vyn/compiler/expressions/expression_statement.h"
#include "vyn/compiler/functions/function_internal.h"
#include "vyn/compiler/functions/function_state.h"
#include "vyn/compiler/declarations/ident_records.h"
#include "vyn/compiler/expressions/local_forms.h"
#include "vyn/compiler/source/next_token.h"
#include "vyn/compiler/expressions/operand.h"
#include "vyn/compiler/words/pending_jumps.h"
#include "vyn/compiler/words/peephole.h"
#include "vyn/compiler/statements/statements.h"
#include "vyn/compiler/source/token_kinds.h"
#include "vyn/compiler/types/type_declarations.h"
#include "vyn/compiler/types/type_makers.h"
#include "vyn/compiler/statements/top_locals.h"
#include "vyn/compiler/words/word_text.h"
#include "vyn/runtime/block_descriptor.h"
#include "vyn/runtime/code_space.h"
#include "vyn/runtime/compiler_services.h"
#include "vyn/runtime/identifier_tables.h"
#include "vyn/runtime/machine/code_emitters.h"
#include "vyn/runtime/machine/machine.h"
#include "vyn/runtime/machine/machine_layout.h"
#include "vyn/runtime/name_tables.h"
#include "vyn/runtime/runtime_errors.h"
#include "vyn/runtime/runtime_logs.h"
#include "vyn/runtime/script_heap.h"
#include "vyn/runtime/type_records.h"
#include "vyn/runtime/word_maker.h"
#include "vyn/x86/x86_decoder.h"

extern "C" void _vyChk_SARR_AT(void);

namespace vyn {

namespace {

enum : int { KW_VAR = 134, KW_LOC = 136, KW_WEAK = 130, KW_STRONG = 142, KW_INLINE = 150, KW_RAW = 157, TK_FNC_TY_ID_ = 247 };
enum : unsigned { PRIM_STRONG_AS = 53 };

BodyState g_body;

const PrimitiveDescriptor* primitive_(const char* name)
{
    const PrimitiveDescriptor* d = primitive_find(name);
    if (!d) vyn_error("word without its action primitive");
    return d;
}

void compile_(const char* name)
{
    if (const PrimitiveDescriptor* d = primitive_(name)) compile_primitive(d, 0);
}

// ESI is loaded by hand: the slot it held is no longer known.
void esi_forget_() { compiler_services().esi_record() = ESI_NONE; }

std::uint32_t capacity_(const BodyBlock* b) { return b->cells + b->spare; }

// The names of a block (interned), for the identifier tables' end-of-block removal.
void names_remove_(BodyBlock* b)
{
    static IdentRecord* removed = nullptr;
    const char* names[BODY_BLOCK_CELLS_MAX];
    int n = 0;
    for (std::uint32_t i = 0; i < b->count; ++i) names[n++] = b->variables[i].name;
    block_end_remove(&removed, BlockNames{names, n});
}

bool duplicate_in_(const BodyBlock* b, const char* name)
{
    for (std::uint32_t i = 0; i < b->count; ++i)
        if (b->variables[i].name == name) return true;
    for (const BodyBlock* c = b->children; c; c = c->next_child)
        if (duplicate_in_(c, name)) return true;
    return false;
}

// The function's own block also holds its parameters and first locals; a catch clause's body
// shares the clause's block, which holds its argument (the only block that takes cells over).
bool frame_duplicate_(const BodyBlock* b, const char* name)
{
    if (b->outer && b->outer->arguments && duplicate_in_(b->outer, name)) return true;
    if (!(b->flags & BODY_BLOCK_ROOT)) return false;
    const FunctionSlot* s = function_slot_find(name, static_cast<int>(std::strlen(name)));
    return s && s->ident;
}

void patch_u32_(std::uint32_t at, std::uint32_t value)
{
    if (at) std::memcpy(reinterpret_cast<void*>(std::uintptr_t(at)), &value, 4);
}

void cells_grow_(BodyBlock* b, std::uint32_t more);

// Adds cells to an entered block: its frame grows when they exceed its spare cells.
void grow_(BodyBlock* b, std::uint32_t cells)
{
    std::uint32_t room = b->spare >= cells ? cells : b->spare;
    b->spare -= room;
    std::uint32_t more = cells - room;
    b->cells += cells;
    if (!more) return;
    g_body.slots += more;
    g_body.cells_below += more;
    cells_grow_(b, more);
}

/*
================
descriptor_fill_

The runtime descriptor holds the block's slots as they are now: refilled whenever a variable
joins an entered block. The arrays are sized for the block's cells plus the terminator.
================
*/
void descriptor_fill_(BodyBlock* b)
{
    BlockDescriptor* d = b->descriptor;
    if (!d) return;
    std::uint32_t n = b->count;
    if (d->names) mem_free(const_cast<char**>(d->names));
    std::size_t size = (n + 1) * (sizeof(char*) + sizeof(std::uint32_t) + sizeof(std::int32_t) + sizeof(std::uint16_t));
    auto* names = static_cast<const char**>(mem_alloc_zero(size));
    auto* types = reinterpret_cast<std::uint32_t*>(names + n + 1);
    auto* offsets = reinterpret_cast<std::int32_t*>(types + n + 1);
    auto* attributes = reinterpret_cast<std::uint16_t*>(offsets + n + 1);
    d->flags = 0;
    for (std::uint32_t i = 0; i < n; ++i) {
        const BodyVariable& v = b->variables[i];
        names[i] = v.name;
        // A hidden cell takes the type of the slot before it. An inline object's cells hold its
        // contents, no reference to describe.
        types[i] = v.name[0] == '$' && i ? types[i - 1] : (v.attributes & ELEM_INLINE) ? 0 : v.type;
        offsets[i] = 4 * v.slot;
        attributes[i] = v.attributes;
        if (v.attributes & SLOT_STRONG) d->flags |= BLOCK_DESC_STRONG;
    }
    names[n] = "";
    d->names = names;
    d->types = types;
    d->offsets = offsets;
    d->attributes = attributes;
    d->count = n;
    d->first_slot = b->first_slot;
    d->total_slots = b->first_slot + capacity_(b);
    d->cells = b->arguments + capacity_(b);
}

BlockDescriptor* descriptor_new_(BodyBlock* b)
{
    auto* d = static_cast<BlockDescriptor*>(mem_alloc_zero(sizeof(BlockDescriptor)));
    const FunctionState* f = current_function();
    d->outer = g_body.descriptors;
    d->function = f ? std::uint32_t(reinterpret_cast<std::uintptr_t>(f->descriptor)) : 0u;
    d->number = b->number;
    d->level = std::int32_t(b->depth);
    b->descriptor = d;
    g_body.descriptors = d;
    descriptor_fill_(b);
    return d;
}

std::uint32_t address_(const void* p) { return std::uint32_t(reinterpret_cast<std::uintptr_t>(p)); }

// Blocks entered and left by inline code: those taking no data cells, outside debug code. Their
// frames are the runtime word's: the size cell on top, blk_lev counting them, dyn_blk_hd naming
// their descriptor.
bool inline_entry_(const BodyBlock* b) { return !b->arguments && !cctx().pragmas.debug; }

// Frames of up to this many cells are zeroed by pushes written out; larger ones by a loop.
constexpr std::uint32_t PUSHED_CELLS_MAX_ = 16;

// Where the last inline block code that left the task in ESI ended, and the label count there.
std::uint32_t g_task_end = 0;
std::uint32_t g_task_labels = 0;

void bytes_(std::initializer_list<std::uint8_t> bytes) { emit_listed(bytes); }

// The shared decoder for a walk over compiled code, its settings given back at the end.
class CodeReader {
public:
    explicit CodeReader(bool text) : d_(x86_decoder()), saved_(d_)
    {
        d_.mode = text ? 0 : x86_silent;
        d_.address_hook = nullptr;
        d_.read_hook = nullptr;
    }
    ~CodeReader() { d_ = saved_; }
    CodeReader(const CodeReader&) = delete;
    CodeReader& operator=(const CodeReader&) = delete;
    // The instruction's length, 0 when it does not decode; flags, target and text as decoded.
    std::uint32_t read(std::uint32_t at)
    {
        d_.target = 0;
        std::uint32_t length = d_.decode(at) & 0xFF;
        return length == 0xFF || (d_.flags & x86_read_failed) ? 0 : length;
    }
    const X86Decoder& decoded() const { return d_; }

private:
    X86Decoder& d_;
    X86Decoder  saved_;
};

// Block code longer than this is not read: its entry keeps its test, its loop end its release.
constexpr std::uint32_t READ_CODE_MAX_ = 2048;

// Whether the code from `from` up to here lies in one segment (a new segment is reached by a jump).
bool one_segment_(std::uint32_t from)
{
    const CodeSpaceState& st = code_state();
    std::uint32_t start = std::uint32_t(reinterpret_cast<std::uintptr_t>(st.current));
    return st.current && from >= start && here() >= from && here() <= start + st.capacity;
}

/*
================
task_in_esi_

Whether ESI still holds the task pointer the last inline block code loaded: no label since, not
even where that code ended (no jump lands between), and straight code between that names no ESI
(nor SI), moves no string and has no interrupt, return, unconditional jump or call (a task
switch, a saved task loaded elsewhere, a debugger stop happen only in calls) but the refused way
of element code, which returns, if at all, in the same task with ESI kept.
================
*/
bool task_in_esi_()
{
    std::uint32_t at = g_task_end;
    if (!at || here() < at || here() - at > 512 || emission().labels != g_task_labels || !one_segment_(at)) return false;
    CodeReader reader(false);
    const X86Decoder& d = reader.decoded();
    std::uint32_t i = at;
    while (i < here()) {
        std::uint32_t length = reader.read(i);
        if (!length || (d.flags & (x86_interrupt | x86_return | x86_unconditional)) || (d.registers & x86_esi)) return false;
        if ((d.flags & x86_call) && !element_refused_call(d.target)) return false;
        i += length;
    }
    return i == here();
}

// An instruction at p that names ESI without changing it: the task loaded into it, or an
// operation on memory based on ESI (not indexed by it) whose register field is no ESI it writes.
bool esi_read_only_(const std::uint8_t* p, std::uint32_t length)
{
    if (length == 6 && p[0] == 0x8B && p[1] == 0x35) {
        std::uint32_t cell;
        std::memcpy(&cell, p + 2, 4);
        return cell == address_(&vyn_current_task);
    }
    if (p[0] == 0x66 && length > 1) {
        ++p;
        --length;
    }
    if (length < 3) return false;
    std::uint8_t op = p[0], modrm = p[1];
    std::uint8_t mod = modrm >> 6, reg = modrm >> 3 & 7, rm = modrm & 7;
    if (mod == 3) return false;
    if (rm == 4) {
        if ((p[2] & 7) != 6 || (p[2] >> 3 & 7) == 6) return false;
    } else if (rm != 6) {
        return false;
    }
    switch (op) {
    case 0x80: case 0x81: case 0x83: case 0xC6: case 0xC7: case 0xF6: case 0xF7: case 0xFF:   // reg: the operation
        return true;
    case 0x01: case 0x03: case 0x09: case 0x0B: case 0x21: case 0x23: case 0x29: case 0x2B: case 0x31: case 0x33:
    case 0x39: case 0x3B: case 0x85: case 0x88: case 0x89: case 0x8A: case 0x8B:
        return reg != 6;
    default:
        return false;
    }
}

/*
================
task_kept_

Whether the code from `from` up to here keeps the task in ESI wherever it runs: it lies in one
segment, holds no goto label (a goto may come in from anywhere), and every instruction either
names no ESI, loads the task into it (mov esi,[vyn_current_task]) or reads memory based on ESI
without writing ESI (the block code's stores, tests and loads); it calls nothing but the refused
way of element code and has no interrupt. Its other labels are reached from inside it.
================
*/
bool task_kept_(std::uint32_t from)
{
    std::uint32_t end = here();
    if (!from || end < from || end - from > READ_CODE_MAX_ || !one_segment_(from)) return false;
    for (const PendingJump* p = pending_jumps(); p; p = p->next)
        if (p->kind == PJ_LABEL && p->data >= from && p->data <= end) return false;
    CodeReader reader(false);
    const X86Decoder& d = reader.decoded();
    for (std::uint32_t i = from; i < end;) {
        std::uint32_t pending = *reinterpret_cast<const std::uint8_t*>(std::uintptr_t(i)) == 0x90 ? placeholder_length_at(i) : 0;
        if (pending) {
            i += pending;
            continue;
        }
        std::uint32_t length = reader.read(i);
        if (!length || (d.flags & x86_interrupt)) return false;
        if ((d.flags & x86_call) && !element_refused_call(d.target)) return false;
        if ((d.registers & x86_esi) && !esi_read_only_(reinterpret_cast<const std::uint8_t*>(std::uintptr_t(i)), length)) return false;
        i += length;
    }
    return true;
}

// Loops whose body may find the task in ESI: open ones, innermost last, as body_task_loop_open
// found them; read when block code in the body first asks. start: where every turn comes back
// (the body's start), when back_here; on the way in ESI held the task at start (task_in) or at
// the statement's start (task_there), or the statement's head loaded it (head_end: where that
// code ended); step and test: the bottom's code lying aside; used: code in the body relied on it.
struct TaskLoop {
    std::uint32_t    start = 0, statement = 0, head_end = 0;
    bool             back_here = false, task_in = false, task_there = false;
    const CodePiece* step = nullptr;
    const CodePiece* test = nullptr;
    int              bottom = -1;   // whether the bottom's code keeps ESI: -1 not read yet
    bool             used = false;
};
std::vector<TaskLoop> g_task_loops;

// Whether code lying aside (a loop's step or test) names no ESI and calls nothing.
bool piece_keeps_task_(const CodePiece* piece)
{
    if (!piece) return true;
    CodeReader reader(false);
    const X86Decoder& d = reader.decoded();
    std::uint32_t n = std::uint32_t(piece->bytes.size());
    for (std::uint32_t i = 0; i < n;) {
        std::uint32_t length = reader.read(address_(piece->bytes.data() + i));
        if (!length || i + length > n || (d.flags & (x86_interrupt | x86_call)) || (d.registers & x86_esi)) return false;
        i += length;
    }
    return true;
}

/*
================
task_via_

Whether ESI holds the task here through the open loop i: its turns come back through a bottom
that keeps it, it held on the way in and the body's code since keeps it (or the enclosing loop's
code keeps it up to here). The loops relied on are marked: their ends see that every way back
keeps it too.
================
*/
bool task_via_(std::size_t i)
{
    TaskLoop& l = g_task_loops[i];
    if (!l.back_here) return false;
    if (l.bottom < 0) l.bottom = piece_keeps_task_(l.step) && piece_keeps_task_(l.test);
    if (!l.bottom) return false;
    bool in = l.task_in ? task_kept_(l.start)
                        : (l.task_there && task_kept_(l.statement)) || (l.head_end >= l.statement && task_kept_(l.head_end));
    if (!in && !(i > 0 && task_via_(i - 1))) return false;
    l.used = true;
    return true;
}

// The task in ESI here through the innermost open loop.
bool task_in_loop_() { return !g_task_loops.empty() && task_via_(g_task_loops.size() - 1); }

// The start of inline block code: a label, room, and whether ESI holds the task.
bool code_begin_(std::uint32_t room)
{
    bool task = task_in_esi_() || task_in_loop_();
    code_barrier();
    code_reserve(room);
    return task;
}

// The end of inline block code: a label, the task left in ESI.
void code_end_()
{
    code_barrier();
    g_task_end = here();
    g_task_labels = emission().labels;
}

// The last inline exit: its code, the label count right after it, whether ESI held the task at
// its start and whether it tests blk_lev.
struct LastExit {
    std::uint32_t start = 0, end = 0, labels = 0;
    bool          task = false, tested = false;
};
LastExit g_exit;

// Whether the last inline exit ends here and no label came since (nothing jumps in after it, and
// nothing runs between it and the code that follows).
bool right_after_exit_() { return g_exit.end && here() == g_exit.end && emission().labels == g_exit.labels; }

// mov esi, [vyn_current_task] unless ESI holds it
void task_to_esi_(bool task)
{
    if (task) return;
    bytes_({0x8B, 0x35});
    code_emit_u32(address_(&vyn_current_task));
    esi_forget_();
}

// cmp dword [esi+blk_lev], level; then a short conditional jump (opcode) whose rel8 is returned.
std::uint32_t level_test_(std::uint32_t level, std::uint8_t jcc)
{
    bytes_({0x81, 0xBE});
    code_emit_u32(T_BLK_LEV);
    code_emit_u32(level);
    bytes_({jcc, 0x00});
    return here() - 1;
}

void land_(std::uint32_t rel8) { *reinterpret_cast<std::uint8_t*>(std::uintptr_t(rel8)) = std::uint8_t(here() - (rel8 + 1)); }

// mov dword [esi+dyn_blk_hd], descriptor
void head_store_(const BlockDescriptor* d)
{
    bytes_({0xC7, 0x46, T_DYN_BLK_HD});
    code_emit_u32(address_(d));
}

// ESP back to the end of the frames that lie cells below EBP.
void esp_drop_(std::uint32_t cells)
{
    bytes_({0x8D, 0xA5});   // lea esp, [ebp - 4 cells]
    code_emit_u32(std::uint32_t(-std::int32_t(4 * cells)));
}

// ESP back to the end of the frames that lie cells below EBP; blk_lev := level.
void frames_drop_(std::uint32_t cells, std::uint32_t level)
{
    esp_drop_(cells);
    bytes_({0xC7, 0x86});
    code_emit_u32(T_BLK_LEV);
    code_emit_u32(level);
}

// Zero cells: pushes written out, or (many, or patchable counts) mov ecx, n; push 0; loop. The
// address of a patchable count or 0.
std::uint32_t zeros_(std::uint32_t cells, bool patchable)
{
    if (!patchable && cells <= PUSHED_CELLS_MAX_) {
        for (std::uint32_t i = 0; i < cells; ++i) bytes_({0x6A, 0x00});
        return 0;
    }
    code_emit_byte(0xB9);                               // mov ecx, cells
    std::uint32_t at = here();
    code_emit_u32(cells);
    if (patchable) bytes_({0xE3, 0x04});                // jecxz: the count may be patched to 0
    bytes_({0x6A, 0x00, 0xE2, 0xFC});                   // push 0; loop
    return at;
}

/*
================
inline_enter_

The same frame as the runtime word when blk_lev is below the depth (a loop's body entered again
while open, a block reached by goto or continue while open keeps its frame), dyn_blk_hd set
either way. Its cells are pushed as they are known now; cells_grow_ adds later ones.
================
*/
void inline_enter_(BodyBlock* b, bool task)
{
    task_to_esi_(task);
    head_store_(b->descriptor);
    std::uint32_t open = level_test_(b->depth, 0x7D);   // jge: already open
    bytes_({0xFF, 0x86});                               // inc dword [esi+blk_lev]
    code_emit_u32(T_BLK_LEV);
    b->enter_count_at = zeros_(capacity_(b), false);
    b->enter_pushes = !b->enter_count_at && capacity_(b);
    code_emit_byte(0x68);                               // push frame size
    b->enter_size_at = here();
    code_emit_u32(4 * (1 + capacity_(b)));
    land_(open);
    b->enter_end = here();
}

/*
================
cells_grow_

More cells for an entered block. The runtime word's count is patched. Inline code that nothing
follows yet is written again; a count in a loop is patched; else the frame size's push becomes a
jump to code placed here (behind a jump) that pushes the new cells and the size, then goes back.
================
*/
void cells_grow_(BodyBlock* b, std::uint32_t more)
{
    if (b->flags & BODY_BLOCK_CALLED) {
        patch_u32_(b->enter_count_at, capacity_(b));
        return;
    }
    std::uint32_t size = 4 * (1 + b->arguments + capacity_(b));
    if (here() == b->enter_end && emission().label_at == here()) {
        here_set(b->enter_start);
        code_reserve(64 + 2 * PUSHED_CELLS_MAX_);
        inline_enter_(b, b->enter_task);
        code_end_();
        return;
    }
    if (b->enter_count_at) {
        patch_u32_(b->enter_count_at, capacity_(b));
        patch_u32_(b->enter_size_at, size);
        return;
    }
    bool task = task_in_esi_();
    code_label();
    code_reserve(64 + 2 * PUSHED_CELLS_MAX_);
    code_emit_byte(0xE9);                               // jmp over the added cells
    std::uint32_t over = here();
    code_emit_u32(0);
    std::uint32_t added = here();
    zeros_(more, false);
    code_emit_byte(0x68);
    std::uint32_t size_at = here();
    code_emit_u32(size);
    code_emit_byte(0xE9);                               // back behind the entry
    code_emit_u32(b->enter_end - (here() + 4));
    patch_u32_(over, here() - (over + 4));
    std::uint32_t push = b->enter_size_at - 1;          // push imm32 -> jmp rel32, 5 bytes both
    *reinterpret_cast<std::uint8_t*>(std::uintptr_t(push)) = 0xE9;
    patch_u32_(push + 1, added - (push + 5));
    b->enter_size_at = size_at;
    code_label();
    if (task) {
        g_task_end = here();
        g_task_labels = emission().labels;
    }
}

/*
================
enter_code_

The runtime word: EAX depth, ESI data cells, ECX cells (patched while declarations add cells),
EDX the descriptor; or the inline code.
================
*/
void enter_code_(BodyBlock* b)
{
    bool task;
    if (inline_entry_(b) && right_after_exit_() && !g_exit.tested) {
        // Right after an exit: its store of dyn_blk_hd goes, the entry stores its own at once.
        here_set(g_exit.end - 7);
        g_exit = {};
        b->enter_merged = true;
        code_label();
        code_reserve(64 + 2 * PUSHED_CELLS_MAX_);
        task = true;
    } else {
        task = code_begin_(64 + 2 * PUSHED_CELLS_MAX_);
    }
    BlockDescriptor* d = descriptor_new_(b);
    if (!inline_entry_(b)) {
        b->flags |= BODY_BLOCK_CALLED;
        vyn_emit_operand(REG_EAX, b->depth);
        vyn_emit_operand(REG_ESI, b->arguments);
        code_emit_byte(0xB9);
        b->enter_count_at = here();
        code_emit_u32(capacity_(b));
        vyn_emit_operand(REG_EDX, address_(d));
        esi_forget_();
        compile_("_vynRtBlkEnter");
        code_label();
        return;
    }
    b->enter_start = here();
    b->enter_task = task;
    b->enter_refused = element_refused_ways();
    for (const PendingJump* p = pending_jumps(); p; p = p->next)
        if ((p->kind & ~0xFFu) == PJ_PLACEHOLDER && p->kind != PJ_LABEL) b->jumps_before.push_back(p->data);
    inline_enter_(b, task);
    code_end_();
}

/*
================
entry_passed_

Whether every way to the block's exit passed its entry: no goto label in its code (a goto may
come in past the entry), and no forward jump written before the entry lands in its code (a loop's
test leaving before its body ran). Elsewhere the exit tests that the block's frame is there.
================
*/
bool entry_passed_(const BodyBlock* b)
{
    for (const PendingJump* p = pending_jumps(); p; p = p->next)
        if (p->kind == PJ_LABEL && p->data >= b->enter_start) return false;
    if (b->jumps_before.empty()) return true;
    CodeReader reader(false);
    const X86Decoder& d = reader.decoded();
    for (std::uint32_t at : b->jumps_before) {
        bool pending = false;
        for (const PendingJump* p = pending_jumps(); p && !pending; p = p->next) pending = p->data == at && p->kind != PJ_LABEL;
        if (!pending && reader.read(at) && (d.flags & x86_jump) && d.target > b->enter_start && d.target <= here()) return false;
    }
    return true;
}

// Visits each instruction of [from, end) past the plain ones quick_skip_plain steps over, read at
// a glance where it can be, else decoded; false at the first that cannot be read or that visit
// refuses.
template <typename Visit>
[[gnu::always_inline]] inline bool each_instruction_(std::uint32_t from, std::uint32_t end, Visit visit)
{
    std::optional<CodeReader> reader;   // for the forms read at a glance, no decoder
    for (std::uint32_t at = from; at < end;) {
        at = quick_skip_plain(at, end);
        if (at >= end) break;
        QuickInstruction d;
        if (!quick_instruction(at, d)) {
            if (!reader) reader.emplace(false);
            d.length = reader->read(at);
            d.flags = reader->decoded().flags;
            d.target = reader->decoded().target;
        }
        if (!d.length || !visit(at, d)) return false;
        at += d.length;
    }
    return true;
}

/*
================
stays_inside_

Whether the block's code after its entry, up to here, leaves only through its end or a return:
every jump written there lands in it (at most here), and no forward jump waits there but returns
(their placeholders reach the function's exit, which drops every frame). Then no way comes back
to its entry while its frame is still open.
================
*/
bool stays_inside_(const BodyBlock* b)
{
    std::uint32_t from = b->enter_end;
    std::uint32_t end = here();
    if (end < from || end - from > READ_CODE_MAX_ || !one_segment_(from)) return false;
    for (const PendingJump* p = pending_jumps(); p; p = p->next) {
        if (p->kind == PJ_LABEL) return false;   // a goto may come back to the entry
        bool waits_inside = (p->kind & ~0xFFu) == PJ_PLACEHOLDER && p->data >= from && p->data < end;
        if (waits_inside && p->kind != (PJ_PLACEHOLDER | 6)) return false;
    }
    return each_instruction_(from, end, [&](std::uint32_t, const QuickInstruction& d) {
        if (d.flags & (x86_interrupt | x86_return | x86_far | x86_near_indirect)) return false;
        return !(d.flags & x86_jump) || (d.target >= from && d.target <= end);
    });
}

/*
================
entry_untested_

The inline entry of a block that no way reaches again while its frame is open builds its frame
without testing blk_lev: its first 27 bytes (descriptor store, test, jump, increment, first zero
push) are written again as three instructions of the same length (SIB and 32-bit forms).
================
*/
void entry_untested_(BodyBlock* b)
{
    if (b->flags & BODY_BLOCK_CALLED || !b->enter_pushes || !entry_passed_(b) || !stays_inside_(b)) return;
    std::uint32_t at = b->enter_start + (b->enter_task ? 0 : 6);
    auto* code = reinterpret_cast<std::uint8_t*>(std::uintptr_t(at));
    if (code[0] != 0xC7 || code[7] != 0x81 || code[17] != 0x7D || code[19] != 0xFF || code[25] != 0x6A) return;
    std::uint32_t descriptor;
    std::memcpy(&descriptor, code + 3, 4);
    std::uint8_t bytes[27] = {0xC7, 0x84, 0x26};   // mov dword [esi+dyn_blk_hd], descriptor
    std::uint32_t fields[] = {T_DYN_BLK_HD, descriptor, T_BLK_LEV, 1, 0};
    std::memcpy(bytes + 3, &fields[0], 4);
    std::memcpy(bytes + 7, &fields[1], 4);
    bytes[11] = 0x81;                               // add dword [esi+blk_lev], 1
    bytes[12] = 0x84;
    bytes[13] = 0x26;
    std::memcpy(bytes + 14, &fields[2], 4);
    std::memcpy(bytes + 18, &fields[3], 4);
    bytes[22] = 0x68;                               // push dword 0
    std::memcpy(bytes + 23, &fields[4], 4);
    std::memcpy(code, bytes, sizeof bytes);
}

// The bytes of the tested inline entry before its pushes (ESI loaded before them when it had to
// be): descriptor store, blk_lev test, jump, increment.
constexpr std::uint32_t ENTRY_STATE_BYTES_ = 25;

/*
================
lean_sites_

Whether the block's code after its entry calls nothing but the refused ways of element code
(mov edx,size; call _vyChk_SARR_AT, the size 1, 2, 4 or 8), has no interrupt and holds no pending
jump or goto label. The addresses of those ways' size moves go to sites.
================
*/
bool lean_sites_(const BodyBlock* b, std::vector<std::uint32_t>& sites)
{
    std::uint32_t from = b->enter_end;
    std::uint32_t end = here();
    if (end < from || end - from > READ_CODE_MAX_ || !one_segment_(from)) return false;
    for (const PendingJump* p = pending_jumps(); p; p = p->next)
        if (p->kind == PJ_LABEL || ((p->kind & ~0xFFu) == PJ_PLACEHOLDER && p->data >= b->enter_start && p->data <= end)) return false;
    return each_instruction_(from, end, [&](std::uint32_t at, const QuickInstruction& d) {
        if (d.flags & x86_interrupt) return false;
        if (!(d.flags & x86_call)) return true;
        // The refused way's call follows its size move at once.
        if (d.target != reinterpret_cast<std::uint32_t>(&_vyChk_SARR_AT) || at - from < 5) return false;
        const auto* move = reinterpret_cast<const std::uint8_t*>(std::uintptr_t(at - 5));
        std::uint32_t size;
        std::memcpy(&size, move + 1, 4);
        if (move[0] != 0xBA || (size != 1 && size != 2 && size != 4 && size != 8)) return false;
        sites.push_back(at - 5);
        return true;
    });
}

/*
================
lean_exit_

A block entered by inline code that no way reaches again while its frame is open, left only
through its end, with no block entered inside it, and whose code calls nothing but the refused
ways of element code, has its blk_lev and dyn_blk_hd read on those ways alone: its entry keeps
the pushes of its frame and jumps over the rest (the descriptor's store, then nops); each refused
way calls the entry of its size (element_refused_in_block) with the block's descriptor, which
names the block while the checked word runs; its exit drops the frame and leaves the task in
ESI. False (nothing written) for any other block.
================
*/
[[gnu::noinline]] bool lean_exit_(BodyBlock* b)
{
    std::uint32_t descriptor = address_(b->descriptor);
    if ((b->flags & BODY_BLOCK_CALLED) || !b->enter_pushes || b->enter_merged || !descriptor) return false;
    if (b->frame + 1 != g_body.frames.size()) return false;   // a block entered inside it (its block code names ESI)
    std::uint32_t at = b->enter_start + (b->enter_task ? 0 : 6);
    auto* code = reinterpret_cast<std::uint8_t*>(std::uintptr_t(at));
    if (b->enter_size_at != at + ENTRY_STATE_BYTES_ + 2 * capacity_(b) + 1 || b->enter_size_at + 4 != b->enter_end) return false;
    if (code[0] != 0xC7 || code[7] != 0x81 || code[17] != 0x7D || code[19] != 0xFF || code[ENTRY_STATE_BYTES_] != 0x6A) return false;
    std::vector<std::uint32_t> sites;
    if (!lean_sites_(b, sites) || !entry_passed_(b) || !stays_inside_(b)) return false;
    // jmp to the pushes over the descriptor's store (kept: the code names its block) and nops
    std::uint8_t store[7];
    std::memcpy(store, code, sizeof store);
    code[0] = 0xEB;
    code[1] = std::uint8_t(ENTRY_STATE_BYTES_ - 2);
    std::memcpy(code + 2, store, sizeof store);
    write_nops_at(at + 2 + sizeof store, ENTRY_STATE_BYTES_ - 2 - sizeof store);
    for (std::uint32_t site : sites) {
        auto* move = reinterpret_cast<std::uint8_t*>(std::uintptr_t(site));
        std::uint32_t size;
        std::memcpy(&size, move + 1, 4);
        std::uint32_t rel = element_refused_in_block(size) - (site + 10);
        std::memcpy(move + 1, &descriptor, 4);
        std::memcpy(move + 6, &rel, 4);
    }
    bool task = task_in_esi_();
    code_barrier();
    code_reserve(16);
    task_to_esi_(task);   // as any exit leaves it: the code after it finds the task there
    esp_drop_(b->cells_below);
    code_end_();
    g_exit = {};
    return true;
}

// Whether leaving the block needs the runtime words: strong locals in it or inside it, or an
// entry through the runtime word.
bool exit_called_(const BodyBlock* b) { return b->flags & (BODY_BLOCK_RELEASE | BODY_BLOCK_CALLED); }

// The memory of blocks freed, kept for the next ones (a block is 10 KB); a block made in it is
// constructed as `new BodyBlock` makes one.
constexpr int kSpareBlocksMax = 8;
void* g_spare_blocks[kSpareBlocksMax];
int   g_spare_block_count = 0;

BodyBlock* block_new_()
{
    void* memory = g_spare_block_count ? g_spare_blocks[--g_spare_block_count] : ::operator new(sizeof(BodyBlock));
    return new (memory) BodyBlock;
}

void block_delete_(BodyBlock* b)
{
    b->~BodyBlock();
    if (g_spare_block_count < kSpareBlocksMax) g_spare_blocks[g_spare_block_count++] = b;
    else ::operator delete(b);
}

}  // namespace

BodyState& body() { return g_body; }

bool body_task_known() { return task_in_esi_(); }

std::uint32_t body_task_loop_open(std::uint32_t statement, bool task_there, bool back_here, const CodePiece* step, const CodePiece* test)
{
    TaskLoop l;
    l.start = here();
    l.statement = statement;
    l.head_end = g_task_end;
    l.back_here = back_here;
    l.task_in = task_in_esi_();
    l.task_there = task_there;
    l.step = step;
    l.test = test;
    g_task_loops.push_back(l);
    return std::uint32_t(g_task_loops.size() - 1);
}

void body_task_loop_drop(std::uint32_t loop)
{
    if (loop < g_task_loops.size()) g_task_loops.resize(loop);
}

void body_task_loop_close(std::uint32_t loop)
{
    if (loop >= g_task_loops.size()) return;
    TaskLoop l = g_task_loops[loop];
    body_task_loop_drop(loop);
    // A body that relied on the task in ESI but may come back without it: the turn loads it
    // (unless block code right before left it there).
    if (l.used && !task_in_esi_() && !task_kept_(l.start)) {
        code_reserve(8);
        task_to_esi_(false);
        code_end_();
    }
}

int body_token() { return static_cast<int>(cctx().token.kind); }

bool body_stopped()
{
    std::int32_t e = cctx().error;
    return (machine().requests & (REQUEST_EXIT | REQUEST_REINIT)) || e == 1 || e == 2 || e < 0;
}

void body_trace(const char* format, int a, int b, int c)
{
    if (back_end_pragmas().pr_pcode) console_printf(format, a, b, c);
}

void body_enter_trace(const BodyBlock* b)
{
    body_trace("$BLK_ENTER %d %d %d\n", int(b->depth), int(b->first_slot), int(b->cells));
}

const char* body_label_new()
{
    char name[24];
    numbered_name(name, sizeof name, "L$", ++g_body.labels);
    return name_intern(name);
}

BodyBlock* body_block_open(std::uint32_t flags)
{
    BodyBlock* b = block_new_();   // its variables are not zeroed
    if (flags & BODY_BLOCK_ROOT) {
        // A new body: nothing of the last one's block code is followed any more, nor its loops
        // (a body whose compile failed left its loops open).
        g_task_end = 0;
        g_exit = {};
        g_task_loops.clear();
    }
    b->flags = flags;
    b->outer = g_body.block;
    if (const BodyBlock* o = b->outer) b->named_outer = (o->count || o->children) ? o : o->named_outer;   // conf3
    b->number = ++g_body.blocks;
    b->saved_level = ident_context().level;
    if (!(flags & BODY_BLOCK_HEAP)) {
        ++ident_context().level;
        g_body.block = b;
    }
    return b;
}

void body_block_enter(BodyBlock* b)
{
    if (b->flags & BODY_BLOCK_ENTERED) return;
    b->flags |= BODY_BLOCK_ENTERED;
    if (g_body.depth + 2 > BODY_DEPTH_MAX) {
        vyn_error("too many local blocks in %s, max is %d", g_body.function, int(BODY_DEPTH_MAX));
        return;
    }
    b->depth = ++g_body.depth;
    b->first_slot = g_body.slots;
    b->cells_below = g_body.cells_below;
    g_body.slots += capacity_(b);
    g_body.cells_below += 1 + b->arguments + capacity_(b);
    b->flags |= BODY_BLOCK_VARS;
    enter_code_(b);
    // brkblk: the frame as gotos see it.
    b->frame = g_body.frames.size();
    g_body.frames.push_back({b->descriptor, b->depth, b->cells_below, 0, b->arguments, 0, b});
}

namespace {

// Whether the code from `from` up to here holds a jump back (a loop's).
bool loop_in_(std::uint32_t from)
{
    if (here() < from || here() - from > READ_CODE_MAX_ || !one_segment_(from)) return true;
    CodeReader reader(false);
    const X86Decoder& d = reader.decoded();
    for (std::uint32_t at = from; at < here();) {
        std::uint32_t length = reader.read(at);
        if (!length || ((d.flags & x86_jump) && d.target <= at)) return true;
        at += length;
    }
    return false;
}

// Whether deeper frames than the block's may be open here (a loop body's end): a later
// declaration's block in it, a continue or goto that left blocks without their exits, or a break
// out of a loop inside it (a loop without blocks of its own leaves them at its end).
bool deeper_frames_(const BodyBlock* b)
{
    for (const BodyBlock* c = b->children; c; c = c->next_child)
        if (c->flags & BODY_BLOCK_ENTERED) return true;
    for (const PendingJump* p = pending_jumps(); p; p = p->next)
        if (p->kind == PJ_LABEL || p->kind == (PJ_PLACEHOLDER | 5) || p->kind == (PJ_PLACEHOLDER | 12)) return true;
    return loop_in_(b->enter_end);
}

}  // namespace

/*
================
body_release_inner

The runtime word releases the strong locals of the deeper blocks and drops their frames. Without
strong locals in the block or inside it the frames are dropped inline: their end lies a known
number of cells below EBP, and the block's descriptor heads the chain again. Where no deeper
frame can be open, nothing is compiled.
================
*/
void body_release_inner(const BodyBlock* b)
{
    if (exit_called_(b)) {
        code_label();
        code_reserve(40);
        vyn_emit_operand(REG_EAX, b->depth);
        compile_("_vynRtNBlksExit");
        code_label();
        return;
    }
    if (!deeper_frames_(b)) return;
    task_to_esi_(code_begin_(40));
    std::uint32_t none = level_test_(b->depth, 0x7E);   // jle: no deeper frame
    frames_drop_(b->cells_below + 1 + b->arguments + capacity_(b), b->depth);
    head_store_(b->descriptor);
    land_(none);
    code_end_();
}

namespace {

// The exit of an entered block: the runtime words (inner blocks released, then the block with
// EDX the enclosing descriptor) or, without strong locals, its frame and any deeper ones dropped.
[[gnu::noinline]] void exit_code_(BodyBlock* b)
{
    const BlockDescriptor* outer = b->descriptor ? b->descriptor->outer : nullptr;
    if (exit_called_(b)) {
        body_release_inner(b);
        code_reserve(16);
        vyn_emit_operand(REG_EAX, b->depth);
        vyn_emit_operand(REG_EDX, address_(outer));
        compile_("_vynRtBlkExit");
        code_label();
        return;
    }
    // Without refused ways in it nothing reads its frame state: the usual code.
    if (element_refused_ways() != b->enter_refused && lean_exit_(b)) return;
    // Where every way to the exit passed the entry, blk_lev is at least the block's depth, or
    // deeper frames were left (break): the frames down to the enclosing block's end go at once.
    // Right after another exit, that exit goes: this one drops the same frames and more, and
    // stores blk_lev and dyn_blk_hd after it.
    bool task;
    if (right_after_exit_()) {
        here_set(g_exit.start);
        task = g_exit.task;
        code_label();
        code_reserve(48);
    } else {
        task = code_begin_(48);
    }
    entry_untested_(b);
    std::uint32_t start = here();
    task_to_esi_(task);
    bool tested = !entry_passed_(b);
    std::uint32_t closed = tested ? level_test_(b->depth, 0x7C) : 0;   // jl: the block has no frame
    frames_drop_(b->cells_below, b->depth - 1);
    head_store_(outer);
    if (tested) land_(closed);
    code_end_();
    g_exit = {start, here(), emission().labels, task, tested};
}

}  // namespace

void body_block_close(BodyBlock* b)
{
    for (BodyBlock* c = b->children; c; c = c->next_child) body_block_close(c);
    if (b->flags & BODY_BLOCK_ENTERED) {
        if (b->frame < g_body.frames.size()) {   // brkblk: final cells and flags
            BodyFrame& f = g_body.frames[b->frame];
            f.cells = b->arguments + capacity_(b);
            f.flags = b->flags;
            f.block = nullptr;
        }
        exit_code_(b);
        body_trace("$BLK_EXIT %d\n", int(b->depth), 0);
        --g_body.depth;
        g_body.slots -= capacity_(b);
        g_body.cells_below -= 1 + b->arguments + capacity_(b);
        if (b->descriptor) g_body.descriptors = const_cast<BlockDescriptor*>(b->descriptor->outer);
    }
    if (b->flags & BODY_BLOCK_HEAP) return;   // the parent frees it with its names
    ident_context().level = b->saved_level;
    names_remove_(b);
    // A block inside this one may still be current: the text ended in it, its reports taken.
    for (BodyBlock* at = g_body.block; at; at = at->outer)
        if (at == b) {
            g_body.block = b->outer;
            break;
        }
    for (BodyBlock* c = b->children; c;) {
        BodyBlock* next = c->next_child;
        names_remove_(c);
        block_delete_(c);
        c = next;
    }
    block_delete_(b);
}

void body_block_forget(BodyBlock* b)
{
    b->flags &= ~std::uint32_t(BODY_BLOCK_ENTERED);
    for (BodyBlock* c = b->children; c; c = c->next_child) c->flags &= ~std::uint32_t(BODY_BLOCK_ENTERED);
    body_block_close(b);
}

BodyVariable* body_variable_add(BodyBlock* b, const char* name, std::uint32_t type, std::uint32_t qualifiers)
{
    std::uint32_t cells = local_cells(type, qualifiers);   // virt: a first-form `virtual` local is one cell
    name = name_intern(name);
    if (inline_body_refuses(name, false)) return nullptr;   // unwind: an inline function has no frame
    // The block that owns the names: an auxiliary block's parent.
    BodyBlock* owner = g_body.block;
    if (g_body.slots + cells > BODY_CELLS_MAX) {
        vyn_error("too many parameters or local variables in %s total max is %d 32-bit words", g_body.function, int(BODY_CELLS_MAX));
        return nullptr;
    }
    std::uint32_t in_block = b->cells;
    for (const BodyBlock* c = owner->children; c; c = c->next_child) in_block += c->cells;
    if (b != owner) in_block += owner->cells;
    if (in_block + cells > BODY_BLOCK_CELLS_MAX) {
        vyn_error("too many local variables in %s max is %d 32-bit words", g_body.function, int(BODY_BLOCK_CELLS_MAX));
        return nullptr;
    }
    if (name[0] != '$' && cctx().pragmas.can_redef != 2 && (duplicate_in_(owner, name) || frame_duplicate_(owner, name))) {
        vyn_error("identifier %'s is already defined in local block of %s", name, g_body.function);
        return nullptr;
    }
    // The slot lies in the block's frame: its place below EBP is fixed at entry.
    body_block_enter(b);
    std::uint32_t j = b->cells;
    grow_(b, cells);
    BodyVariable& v = *body_variable_bind(b, name, type, -std::int32_t(b->cells_below + j + cells));
    v.word->decl_bits = static_cast<std::uint16_t>(qualifiers);   // virt: the `virtual` forms
    // The cells above the first: a 64-bit value's high cell, the rest of an inline object.
    for (std::uint32_t i = 1; i < cells; ++i) {
        BodyVariable& high = b->variables[b->count++];
        high.name = name_intern("$L");
        g_body.name_bits |= local_name_bit(high.name);
        high.type = 0;
        high.word = nullptr;
        high.slot = v.slot + std::int32_t(i);
        high.attributes = 0;
    }
    v.attributes = static_cast<std::uint16_t>(qualifiers);
    if (qualifiers & ELEM_STRONG) {
        b->flags |= BODY_BLOCK_STRONG;
        // Every block it lies in is left through the runtime words, which release it.
        b->flags |= BODY_BLOCK_RELEASE;
        for (BodyBlock* o = g_body.block; o; o = o->outer) o->flags |= BODY_BLOCK_RELEASE;
    }
    descriptor_fill_(b);
    return &v;
}

BodyVariable* body_variable_bind(BodyBlock* b, const char* name, std::uint32_t type, std::int32_t slot)
{
    BodyVariable& v = b->variables[b->count++];
    v.name = name_intern(name);
    g_body.name_bits |= local_name_bit(v.name);
    v.type = type;
    v.slot = slot;
    v.attributes = 0;
    IdentRecord* r = ident_make(v.name, TK_LOC_ID, LOCAL_FLAGS);
    r->data = type;
    r->value = std::uint32_t(slot);
    r->level = static_cast<std::uint8_t>(ident_context().level);
    v.word = r;
    descriptor_fill_(b);
    return &v;
}

void body_compile_primitive(const char* name) { compile_(name); }

const BodyVariable* body_block_variable(const char* name, int length)
{
    // No name has a negative length; a name whose bit no variable set is none of them.
    if (length < 0 || !(g_body.name_bits & local_name_bit(name, std::uint32_t(length)))) return nullptr;
    for (const BodyBlock* b = g_body.block; b; b = b->named_outer) {   // conf3: empty blocks passed over
        for (int pass = 0; pass < 2; ++pass) {
            // Auxiliary blocks hold the later declarations: they shadow nothing of their parent.
            for (const BodyBlock* c = pass ? b : b->children; c; c = pass ? nullptr : c->next_child)
                for (std::uint32_t i = 0; i < c->count; ++i) {
                    const char* n = c->variables[i].name;
                    if (c->variables[i].word && name_is(n, name, length))
                        return &c->variables[i];
                }
        }
    }
    return nullptr;
}

int body_local_slot(const char* name, int length)
{
    if (const BodyVariable* v = body_block_variable(name, length)) return v->slot;
    // Parameters and the locals of the function's frame.
    const FunctionSlot* s = function_slot_find(name, length);
    return s ? s->slot : -1;
}

bool body_declaration_starts()
{
    CompilerContext& c = cctx();
    int k = static_cast<int>(c.token.kind);
    if (k == KW_VAR || k == KW_LOC) return true;
    if (size_word(static_cast<std::uint32_t>(k))) return true;   // conf3: "unsigned int n;"
    if (k == KW_STRONG || k == KW_WEAK || k == KW_RAW || k == KW_INLINE) {
        // strong Type name (or weak, raw, inline)
        TokenNode* mark = token_mark(nullptr);
        next_token();
        bool declaration = type_then_name();
        token_rewind(mark);
        token_unmark(mark);
        return declaration;
    }
    return type_then_name(nullptr, true) || local_prefix_starts();   // virt: `virtual` before a declaration
}

namespace {

// The auxiliary block that takes a variable of that many cells declared after the block's first
// statement: the newest one while its spare cells suffice, else a new one of 6 spare cells.
BodyBlock* auxiliary_(BodyBlock* parent, std::uint32_t cells)
{
    BodyBlock* c = parent->children;
    if (c && c->spare >= cells) return c;
    c = body_block_open(BODY_BLOCK_HEAP);
    c->spare = cells > BODY_AUX_SPARE ? cells : BODY_AUX_SPARE;
    c->next_child = parent->children;
    parent->children = c;
    body_block_enter(c);
    return c;
}

// Compiles the initial value of a local and its store: "value conversion name store".
void initial_value_(BodyVariable* v, Operand value, bool copy)
{
    // An inline local is its object: no value is stored over it, as in an assignment.
    if (v->attributes & ELEM_INLINE) {
        vyn_error("assignment to inline variable %'V", v->word);
        return;
    }
    const char* text;
    const char* target = local_target(v->name, v->word ? v->word->decl_bits : 0);   // virt: through a pointer
    if (copy) {
        text = word_text_append("%s %s %C", value.text, target, 60u);
    } else {
        const char* conversion;
        std::uint32_t store = store_choice(v->type, &value, &conversion);
        if (!store) {
            vyn_error("incompatible types in initialisation of %'s", v->name);
            return;
        }
        if (v->attributes & SLOT_STRONG) store = PRIM_STRONG_AS;   // counts the object it holds
        text = word_text_append("%s%s %s %C", value.text, conversion, target, store);
    }
    text_run(text);
    if (v->word) v->word->flags |= LOCAL_INITIALISED;
}

// One declarator at its name: the variable and its initial value.
void declarator_(BodyBlock* block, std::uint32_t type, std::uint32_t storage, int& added, BodyBlock*& into)
{
    CompilerContext& c = cctx();
    // After a type a word operator is a name too: `Int32 abs` declares the local abs.
    if (!token_is_name() && !(type && token_is_word_operator())) {
        vyn_fail(-131, c.token.text ? c.token.text : "");
        return;
    }
    const char* name = c.token.text;
    next_token();
    // conf5: "name : Type" gives the variable its type.
    if (c.token.kind == TK_COLON) {
        DeclHead h{};
        IdentRecord* typed = nullptr;
        read_typed_name(h, &typed);
        if (typed && typed->kind == TK_TY_ID) type = ident_meaning(typed);
    }
    if (type) type = local_count_suffix(type, storage);   // virt: Int32 a[4]
    if (!type && (storage & STORE_VIRTUAL)) type = kind_type(KIND_UNIV);   // virt: an untyped `virtual` local
    bool assign = c.token.kind == TK_ASSIGN || c.token.kind == TK_COLON_EQ;
    bool copy = c.token.kind == TK_COLON_EQ;
    Operand value{};
    bool has_value = false;
    if (assign && !type) {
        // Without a type the variable takes the type of its value, compiled first.
        next_token();
        ExpressionOperand operand{};
        expression_compile(&operand, 3);
        value = last_expression();
        has_value = true;
        type = operand_type(&value);
        if (!operand_has_text(&value)) {
            vyn_raise(-138);
            return;
        }
    }
    if (!type) type = kind_type(KIND_INT32);
    std::uint32_t q = local_qualifiers(storage, type);   // virt
    // An `inline` local holds its whole object in its cells.
    q |= storage_qualifiers(storage & STORE_BINDING);
    std::uint32_t cells = local_cells(type, q);
    // At a block's start its own variables; after its first statement an auxiliary block's.
    BodyBlock* target = block->flags & (BODY_BLOCK_ROOT | BODY_BLOCK_SEALED) ? auxiliary_(block, cells) : block;
    if (target == block) body_block_enter(block);
    if (target != into) {
        if (into && into != block && added) body_trace("$BLK_ADD_VARS %d %d\n", int(into->depth), added);
        into = target;
        added = 0;
    }
    BodyVariable* v = body_variable_add(target, name, type, q);
    if (!v) return;
    ++added;
    local_object_init(v->name, type, q);
    if (has_value) {
        initial_value_(v, value, copy);
    } else if (assign) {
        next_token();
        expression_expect(type);
        ExpressionOperand operand{};
        expr_state().expected_type = type;   // an aggregate takes the variable's type
        expression_compile(&operand, 3);
        expr_state().expected_type = 0;
        Operand value2 = last_expression();
        if (!operand_has_text(&value2)) {
            if (!c.error) vyn_raise(-138);
            return;
        }
        initial_value_(v, value2, copy);
    } else if (!(q & ELEM_INLINE)) {   // an inline array is its own cells
        std::uint32_t from = here();
        fixed_array_new(local_target(v->name, q), type);   // virt: a fixed-count array holds its array
        if (here() != from) kept_array_init(from, here());
    }
}

}  // namespace

int body_declarations(BodyBlock* block, bool single)
{
    CompilerContext& c = cctx();
    c.text.write = c.text.start;
    BodyBlock* into = nullptr;
    int added = 0;
    bool fresh = !(block->flags & (BODY_BLOCK_ROOT | BODY_BLOCK_SEALED | BODY_BLOCK_ENTERED));
    for (;;) {
        if (!body_declaration_starts() || nested_function_follows()) break;
        std::uint32_t storage = local_prefix_read();   // virt
        storage |= read_object_qualifiers(0) & STORE_BINDING;
        if (c.error) return static_cast<int>(c.token.kind);
        std::uint32_t type = 0;
        bool type_word = (c.token.kind == TK_TY_ID || c.token.kind == TK_FNC_TY_ID_) && c.token.word;   // unwind: `FncPtr p`
        type_word = type_word || c.token.kind == TK_MODULE_ID;   // conf3: "A::T a" (starts checked the path)
        std::uint32_t base = 0;   // conf3: the type before its '*' and '&'
        if (type_word) type = type_suffixes_read(base = type_word_read()->data);   // mem: '*' and '&' after the type
        else if (size_word(c.token.kind)) type = size_words_type_read(&base);   // conf3: "unsigned int n"
        else next_token();
        while (c.token.kind == KW_VAR) next_token();
        const TypeRecord* record = type_record(type);
        if ((storage & STORE_BINDING) && !(record && (record->flags & TYPE_OBJECT))) {
            vyn_error("Object of type %'T can't be 'inline', 'strong', 'weak'", type);
            return static_cast<int>(c.token.kind);
        }
        for (;;) {
            declarator_(block, type, storage, added, into);
            if (c.error) return static_cast<int>(c.token.kind);
            if (c.token.kind == TK_END_OF_EXPR) next_token();
            if (c.token.kind != TK_COMMA) break;
            next_token();
            if (base) type = declarator_suffixes_read(base, type);   // conf3: "Int32 *p, *q;"
            if (!token_is_name()) break;   // a ',' goes on only while a name follows
        }
        if (expression_for_head() && c.token.kind == TK_IN) break;
        // `var` or `loc` ends a declaration as ';' does: the next one follows.
        if (!single && (c.token.kind == KW_VAR || c.token.kind == KW_LOC)) continue;
        if (c.token.kind != TK_SEMICOLON) {
            if (!single) vyn_raise(-154);
            break;
        }
        if (single) break;
        next_token();
    }
    if (fresh && (block->flags & BODY_BLOCK_ENTERED))
        body_enter_trace(block);
    else if (into && into != block && added)
        body_trace("$BLK_ADD_VARS %d %d\n", int(into->depth), added);
    c.text.write = c.text.start;
    return static_cast<int>(c.token.kind);
}

int local_declarations(DeclHead*, BodyBlock* block)
{
    if (!g_body.active || !g_body.block) return static_cast<int>(cctx().token.kind);
    return body_declarations(block ? block : g_body.block, false);
}

}  // namespace vyn

// brkblk: leaving blocks by break, continue and goto, and entering them by goto.
namespace vyn {

namespace {

// Whether a left frame needs the runtime word: strong locals to release, or a frame it built.
bool frame_called_(std::uint32_t flags) { return flags & (BODY_BLOCK_RELEASE | BODY_BLOCK_CALLED); }

// The frame of a descriptor with its cells and flags as they are now, or false.
bool frame_of_(const BlockDescriptor* d, BodyFrame& out)
{
    for (const BodyFrame& f : g_body.frames)
        if (f.descriptor == d) {
            out = f;
            if (const BodyBlock* b = f.block) {
                out.cells = b->arguments + capacity_(b);
                out.flags = b->flags;
            }
            return true;
        }
    return false;
}

/*
================
frames_leave_

Code that leaves the frames above a level: through `_vynRtNBlksExit` when one of them needs it,
else ESP back to the level's end, blk_lev and dyn_blk_hd set. Every frame up to the level is
open where this runs, so the drop needs no test.
================
*/
void frames_leave_(const BodyLevel& level, bool called)
{
    if (called) {
        code_label();
        code_reserve(40);
        vyn_emit_operand(REG_EAX, level.depth);
        compile_("_vynRtNBlksExit");
        code_label();
        return;
    }
    task_to_esi_(code_begin_(40));
    frames_drop_(level.cells_below, level.depth);
    head_store_(level.descriptor);
    code_end_();
}

// Code that builds a frame on the open ones below it: zero cells, the size cell, blk_lev and
// dyn_blk_hd as its entry leaves them.
void frame_build_(const BodyFrame& f)
{
    if (f.flags & BODY_BLOCK_CALLED) {
        code_label();
        code_reserve(32);
        vyn_emit_operand(REG_EAX, f.depth);
        vyn_emit_operand(REG_ESI, 0);
        vyn_emit_operand(REG_ECX, f.cells);
        vyn_emit_operand(REG_EDX, address_(f.descriptor));
        esi_forget_();
        compile_("_vynRtBlkEnter");
        code_label();
        return;
    }
    task_to_esi_(code_begin_(64 + 2 * PUSHED_CELLS_MAX_));
    head_store_(f.descriptor);
    bytes_({0xC7, 0x86});   // mov dword [esi+blk_lev], depth
    code_emit_u32(T_BLK_LEV);
    code_emit_u32(f.depth);
    zeros_(f.cells, false);
    code_emit_byte(0x68);   // push frame size
    code_emit_u32(4 * (1 + f.cells));
    code_end_();
}

}  // namespace

BodyLevel body_level() { return {g_body.depth, g_body.cells_below, g_body.descriptors}; }

void body_release_to(const BodyLevel& level)
{
    if (g_body.depth <= level.depth) return;
    bool called = false;
    for (const BodyBlock* b = g_body.block; b; b = b->outer) {
        if ((b->flags & BODY_BLOCK_ENTERED) && b->depth > level.depth) called = called || frame_called_(b->flags);
        for (const BodyBlock* c = b->children; c; c = c->next_child)
            if ((c->flags & BODY_BLOCK_ENTERED) && c->depth > level.depth) called = called || frame_called_(c->flags);
    }
    frames_leave_(level, called);
}

namespace {

BodyPlace body_place()
{
    BodyPlace p;
    for (const BlockDescriptor* d = g_body.descriptors; d; d = d->outer) p.frames.insert(p.frames.begin(), d);
    p.try_starts = g_body.try_starts;
    p.try_depths = g_body.try_depths;
    p.level = body_level();
    return p;
}

bool body_goto_plain(const BodyPlace& from, const BodyPlace& to) { return from.frames == to.frames && from.try_starts == to.try_starts; }

// Leaves the try regions and frames of `from` that `to` lacks, builds the frames it adds.
bool body_goto_code(const BodyPlace& from, const BodyPlace& to)
{
    std::size_t tries = 0;
    while (tries < from.try_starts.size() && tries < to.try_starts.size() && from.try_starts[tries] == to.try_starts[tries]) ++tries;
    if (tries < to.try_starts.size()) {
        vyn_error("'goto' into a 'try' region");
        return false;
    }
    std::size_t common = 0;
    while (common < from.frames.size() && common < to.frames.size() && from.frames[common] == to.frames[common]) ++common;
    // The level to drop to: the label's, or where the first frame to build begins.
    BodyLevel level = to.level;
    BodyFrame f{};
    std::vector<BodyFrame> built;
    for (std::size_t i = common; i < to.frames.size(); ++i) {
        if (!frame_of_(to.frames[i], f) || f.arguments) {
            vyn_error("'goto' into a 'catch' clause");
            return false;
        }
        if (built.empty()) level = {f.depth - 1, f.cells_below, f.descriptor->outer};
        built.push_back(f);
    }
    // Try regions innermost first: the blocks inside each released, its try frame closed.
    for (std::size_t i = from.try_starts.size(); i > tries; --i) {
        code_label();
        code_reserve(16);
        vyn_emit_operand(REG_EAX, from.try_depths[i - 1]);
        compile_("_vynRtNBlksExit");
        vyn_emit_operand(REG_EAX, 0);
        compile_("_vynRtTryEnd");
        code_label();
    }
    if (common < from.frames.size() || tries < from.try_starts.size()) {
        bool called = false;
        for (std::size_t i = common; i < from.frames.size(); ++i)
            if (frame_of_(from.frames[i], f)) called = called || frame_called_(f.flags);
        frames_leave_(level, called);
    }
    for (const BodyFrame& b : built) frame_build_(b);
    return true;
}

}  // namespace

bool body_label_ways(const char* name)
{
    BodyPlace place = body_place();
    std::vector<std::pair<PendingJump*, const BodyPlace*>> ways;
    for (PendingJump* r = pending_jumps(); r; r = r->next) {
        if (r->kind != (PJ_PLACEHOLDER | 2) || r->name != name) continue;
        for (const auto& g : g_body.goto_places)
            if (g.first == r->data && !body_goto_plain(g.second, place)) ways.push_back({r, &g.second});
    }
    if (!ways.empty()) {
        code_reserve(8);
        code_emit_byte(0xE9);   // jmp over the ways in
        std::uint32_t over = here();
        code_emit_u32(0);
        for (auto& w : ways) {
            code_label();
            write_near_at(w.first->data, 0xE9, 0, here());
            pending_jump_drop(w.first, PJ_PLACEHOLDER);
            if (!body_goto_code(*w.second, place)) return false;
            emit_placeholder(2, name);
        }
        write_near_at(over - 1, 0xE9, 0, here());
        code_label();
    }
    g_body.label_places.push_back({name, place});
    return true;
}

bool body_goto_frames(const char* name)
{
    BodyPlace from = body_place();
    for (const auto& l : g_body.label_places)
        if (l.first == name && !body_goto_plain(from, l.second)) return body_goto_code(from, l.second);
    return true;
}

void body_goto_pending(std::uint32_t placeholder) { g_body.goto_places.push_back({placeholder, body_place()}); }

}  // namespace vyn

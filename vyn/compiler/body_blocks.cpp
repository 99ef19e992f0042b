#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "vyn/compiler/body_state.h"
#include "vyn/compiler/compiler_context.h"
#include "vyn/compiler/declarations.h"
#include "vyn/compiler/emitter.h"
#include "vyn/compiler/expression_entries.h"
#include "vyn/compiler/expression_state.h"
#include "vyn/compiler/expression_statement.h"
#include "vyn/compiler/function_state.h"
#include "vyn/compiler/ident_records.h"
#include "vyn/compiler/local_forms.h"
#include "vyn/compiler/next_token.h"
#include "vyn/compiler/operand.h"
#include "vyn/compiler/statements.h"
#include "vyn/compiler/token_kinds.h"
#include "vyn/compiler/type_declarations.h"
#include "vyn/compiler/type_makers.h"
#include "vyn/compiler/top_locals.h"
#include "vyn/compiler/word_text.h"
#include "vyn/runtime/block_descriptor.h"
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

namespace vyn {

namespace {

enum : int { KW_VAR = 134, KW_LOC = 136, KW_STRONG = 142, TK_FNC_TY_ID_ = 247 };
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

void patch_u32_(std::uint32_t at, std::uint32_t value)
{
    if (at) std::memcpy(reinterpret_cast<void*>(std::uintptr_t(at)), &value, 4);
}

// Patches the cell count of an entered block's entry code after a variable joined it.
void grow_(BodyBlock* b, std::uint32_t cells)
{
    std::uint32_t room = b->spare >= cells ? cells : b->spare;
    b->spare -= room;
    std::uint32_t more = cells - room;
    b->cells += cells;
    if (!more) return;
    g_body.slots += more;
    g_body.cells_below += more;
    patch_u32_(b->enter_count_at, capacity_(b));
    patch_u32_(b->enter_size_at, 4 * (1 + b->arguments + capacity_(b)));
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
        // A hidden cell takes the type of the slot before it.
        types[i] = v.name[0] == '$' && i ? types[i - 1] : v.type;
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

void bytes_(std::initializer_list<std::uint8_t> bytes)
{
    for (std::uint8_t x : bytes) code_emit_byte(x);
}

// mov esi, [vyn_current_task]
void task_to_esi_()
{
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

// ESP back to the end of the frames that lie cells below EBP; blk_lev := level.
void frames_drop_(std::uint32_t cells, std::uint32_t level)
{
    bytes_({0x8D, 0xA5});   // lea esp, [ebp - 4 cells]
    code_emit_u32(std::uint32_t(-std::int32_t(4 * cells)));
    bytes_({0xC7, 0x86});
    code_emit_u32(T_BLK_LEV);
    code_emit_u32(level);
}

/*
================
enter_code_

The runtime word: EAX depth, ESI data cells, ECX cells (patched while declarations add cells),
EDX the descriptor. Inline: the same frame when blk_lev is below the depth, dyn_blk_hd set
either way; the cell count and the frame size are patched likewise.
================
*/
void enter_code_(BodyBlock* b)
{
    code_label();
    code_reserve(64);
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
    task_to_esi_();
    head_store_(d);
    std::uint32_t open = level_test_(b->depth, 0x7D);   // jge: already open
    bytes_({0xFF, 0x86});                               // inc dword [esi+blk_lev]
    code_emit_u32(T_BLK_LEV);
    code_emit_byte(0xB9);                               // mov ecx, cells
    b->enter_count_at = here();
    code_emit_u32(capacity_(b));
    bytes_({0xE3, 0x04, 0x6A, 0x00, 0xE2, 0xFC});       // jecxz +4; push 0; loop -4
    code_emit_byte(0x68);                               // push frame size
    b->enter_size_at = here();
    code_emit_u32(4 * (1 + capacity_(b)));
    land_(open);
    code_label();
}

// Whether leaving the block needs the runtime words: strong locals in it or inside it, or an
// entry through the runtime word.
bool exit_called_(const BodyBlock* b) { return b->flags & (BODY_BLOCK_RELEASE | BODY_BLOCK_CALLED); }

}  // namespace

BodyState& body() { return g_body; }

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

const char* body_label_new()
{
    char name[24];
    std::snprintf(name, sizeof name, "L$%d", ++g_body.labels);
    return name_intern(name);
}

BodyBlock* body_block_open(std::uint32_t flags)
{
    auto* b = new BodyBlock{};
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
}

/*
================
body_release_inner

The runtime word releases the strong locals of the deeper blocks and drops their frames. Without
strong locals in the block or inside it the frames are dropped inline: their end lies a known
number of cells below EBP, and the block's descriptor heads the chain again.
================
*/
void body_release_inner(const BodyBlock* b)
{
    code_label();
    code_reserve(40);
    if (exit_called_(b)) {
        vyn_emit_operand(REG_EAX, b->depth);
        compile_("_vynRtNBlksExit");
    } else {
        task_to_esi_();
        std::uint32_t none = level_test_(b->depth, 0x7E);   // jle: no deeper frame
        frames_drop_(b->cells_below + 1 + b->arguments + capacity_(b), b->depth);
        head_store_(b->descriptor);
        land_(none);
    }
    code_label();
}

namespace {

// The exit of an entered block: the runtime words (inner blocks released, then the block with
// EDX the enclosing descriptor) or, without strong locals, its frame and any deeper ones dropped.
void exit_code_(BodyBlock* b)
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
    code_label();
    code_reserve(48);
    task_to_esi_();
    std::uint32_t closed = level_test_(b->depth, 0x7C);   // jl: the block has no frame
    frames_drop_(b->cells_below, b->depth - 1);
    head_store_(outer);
    land_(closed);
    code_label();
}

}  // namespace

void body_block_close(BodyBlock* b)
{
    for (BodyBlock* c = b->children; c; c = c->next_child) body_block_close(c);
    if (b->flags & BODY_BLOCK_ENTERED) {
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
    for (BodyBlock* c = b->children; c;) {
        BodyBlock* next = c->next_child;
        names_remove_(c);
        delete c;
        c = next;
    }
    if (g_body.block == b) g_body.block = b->outer;
    delete b;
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
    if (name[0] != '$' && cctx().pragmas.can_redef != 2 && duplicate_in_(owner, name)) {
        vyn_error("identifier %'s is already defined in local block of %s", name, g_body.function);
        return nullptr;
    }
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
    // The slot lies in the block's frame: its place below EBP is fixed at entry.
    body_block_enter(b);
    std::uint32_t j = b->cells;
    grow_(b, cells);
    BodyVariable& v = *body_variable_bind(b, name, type, -std::int32_t(b->cells_below + j + cells));
    v.word->decl_bits = static_cast<std::uint16_t>(qualifiers);   // virt: the `virtual` forms
    if (cells == 2) {
        BodyVariable& high = b->variables[b->count++];
        high.name = name_intern("$L");
        high.type = 0;
        high.word = nullptr;
        high.slot = v.slot + 1;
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
    for (const BodyBlock* b = g_body.block; b; b = b->named_outer) {   // conf3: empty blocks passed over
        for (int pass = 0; pass < 2; ++pass) {
            // Auxiliary blocks hold the later declarations: they shadow nothing of their parent.
            for (const BodyBlock* c = pass ? b : b->children; c; c = pass ? nullptr : c->next_child)
                for (std::uint32_t i = 0; i < c->count; ++i) {
                    const char* n = c->variables[i].name;
                    if (c->variables[i].word && std::strncmp(n, name, std::size_t(length)) == 0 && n[length] == 0)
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
    if (k == KW_STRONG) {
        // strong Type name
        TokenNode* mark = token_mark(nullptr);
        next_token();
        bool declaration = type_then_name();
        token_rewind(mark);
        token_unmark(mark);
        return declaration;
    }
    return type_then_name() || local_prefix_starts();   // virt: `virtual` before a declaration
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
    if (!token_is_name()) {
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
    if (storage & STORE_STRONG) q |= ELEM_STRONG;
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
    } else {
        fixed_array_new(local_target(v->name, q), type);   // virt: a fixed-count array holds its array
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
        if (!body_declaration_starts()) break;
        std::uint32_t storage = local_prefix_read();   // virt
        if (c.token.kind == KW_STRONG) {
            storage |= STORE_STRONG;
            next_token();
        }
        std::uint32_t type = 0;
        bool type_word = (c.token.kind == TK_TY_ID || c.token.kind == TK_FNC_TY_ID_) && c.token.word;   // unwind: `FncPtr p`
        type_word = type_word || c.token.kind == TK_MODULE_ID;   // conf3: "A::T a" (starts checked the path)
        std::uint32_t base = 0;   // conf3: the type before its '*' and '&'
        if (type_word) type = type_suffixes_read(base = type_word_read()->data);   // mem: '*' and '&' after the type
        else if (size_word(c.token.kind)) type = size_words_type_read(&base);   // conf3: "unsigned int n"
        else next_token();
        while (c.token.kind == KW_VAR) next_token();
        const TypeRecord* record = type_record(type);
        if ((storage & STORE_STRONG) && !(record && (record->flags & TYPE_OBJECT))) {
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
        }
        if (expression_for_head() && c.token.kind == TK_IN) break;
        if (c.token.kind != TK_SEMICOLON) {
            if (!single) vyn_raise(-154);
            break;
        }
        if (single) break;
        next_token();
    }
    if (fresh && (block->flags & BODY_BLOCK_ENTERED))
        body_trace("$BLK_ENTER %d %d %d\n", int(block->depth), int(block->first_slot), int(block->cells));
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

#include <cstdio>
#include <cstring>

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
#include "vyn/runtime/compiler_services.h"
#include "vyn/runtime/identifier_tables.h"
#include "vyn/runtime/machine/code_emitters.h"
#include "vyn/runtime/machine/machine.h"
#include "vyn/runtime/name_tables.h"
#include "vyn/runtime/runtime_errors.h"
#include "vyn/runtime/runtime_logs.h"
#include "vyn/runtime/word_maker.h"

namespace vyn {

namespace {

enum : int { KW_VAR = 134, KW_LOC = 136 };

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
    if (b->enter_count_at) {
        std::uint32_t n = capacity_(b);
        std::memcpy(reinterpret_cast<void*>(std::uintptr_t(b->enter_count_at)), &n, 4);
    }
}

void enter_code_(BodyBlock* b)
{
    code_label();
    code_reserve(32);
    vyn_emit_operand(REG_EAX, b->depth);
    vyn_emit_operand(REG_ESI, b->arguments);
    code_emit_byte(0xB9);   // mov ecx, cells: patched while declarations add cells
    b->enter_count_at = here();
    code_emit_u32(capacity_(b));
    vyn_emit_operand(REG_EDX, 0);
    esi_forget_();
    compile_("_vynRtBlkEnter");
    code_label();
}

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

void body_release_inner(const BodyBlock* b)
{
    code_label();
    code_reserve(8);
    vyn_emit_operand(REG_EAX, b->depth);
    compile_("_vynRtNBlksExit");
    code_label();
}

void body_block_close(BodyBlock* b)
{
    for (BodyBlock* c = b->children; c; c = c->next_child) body_block_close(c);
    if (b->flags & BODY_BLOCK_ENTERED) {
        body_release_inner(b);
        code_reserve(16);
        vyn_emit_operand(REG_EAX, b->depth);
        vyn_emit_operand(REG_EDX, 0);
        compile_("_vynRtBlkExit");
        code_label();
        body_trace("$BLK_EXIT %d\n", int(b->depth), 0);
        --g_body.depth;
        g_body.slots -= capacity_(b);
        g_body.cells_below -= 1 + b->arguments + capacity_(b);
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
    }
    return &v;
}

BodyVariable* body_variable_bind(BodyBlock* b, const char* name, std::uint32_t type, std::int32_t slot)
{
    BodyVariable& v = b->variables[b->count++];
    v.name = name_intern(name);
    v.type = type;
    v.slot = slot;
    IdentRecord* r = ident_make(v.name, TK_LOC_ID, LOCAL_FLAGS);
    r->data = type;
    r->value = std::uint32_t(slot);
    r->level = static_cast<std::uint8_t>(ident_context().level);
    v.word = r;
    return &v;
}

void body_compile_primitive(const char* name) { compile_(name); }

const BodyVariable* body_block_variable(const char* name, int length)
{
    for (const BodyBlock* b = g_body.block; b; b = b->outer) {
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
        std::uint32_t type = 0;
        if (c.token.kind == TK_TY_ID && c.token.word) type = type_suffixes_read(type_word_read()->data);   // mem: '*' and '&' after the type
        else next_token();
        while (c.token.kind == KW_VAR) next_token();
        for (;;) {
            declarator_(block, type, storage, added, into);
            if (c.error) return static_cast<int>(c.token.kind);
            if (c.token.kind == TK_END_OF_EXPR) next_token();
            if (c.token.kind != TK_COMMA) break;
            next_token();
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

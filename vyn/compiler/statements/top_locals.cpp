#include "vyn/compiler/statements/top_locals.h"

#include <cstring>

#include "vyn/compiler/statements/body_state.h"
#include "vyn/compiler/source/compiler_context.h"
#include "vyn/compiler/declarations/declarations.h"
#include "vyn/compiler/expressions/expression_state.h"
#include "vyn/compiler/expressions/expression_statement.h"
#include "vyn/compiler/declarations/ident_records.h"
#include "vyn/compiler/expressions/local_forms.h"
#include "vyn/compiler/source/next_token.h"
#include "vyn/compiler/source/token_kinds.h"
#include "vyn/compiler/types/type_declarations.h"
#include "vyn/compiler/types/type_makers.h"
#include "vyn/compiler/words/word_text.h"
#include "vyn/runtime/identifier_tables.h"
#include "vyn/runtime/machine/top_level.h"
#include "vyn/runtime/runtime_errors.h"

namespace vyn {

namespace {

constexpr int TK_COLON_ASSIGN_ = 54;
constexpr std::uint32_t KW_VAR_ = 134, KW_LOC_ = 136;
// The local words of all open blocks together.
constexpr std::uint32_t LOCAL_WORDS_TOTAL = BODY_CELLS_MAX;
static_assert(LOCAL_WORDS_TOTAL <= TOP_LEVEL_CELLS);

// A type name followed by a name begins a declaration.
bool declaration_start_()
{
    CompilerContext& c = cctx();
    return c.token.kind == TK_TY_ID && type_then_name();
}

// The index of the block's name, or -1; of those a goto back reads again first (a name declared
// twice while can_redef is 2).
int declared_in_(const BlockRecord* b, const char* name)
{
    int found = -1;
    for (std::uint32_t i = 0; i < b->name_count; ++i) {
        if (!b->names[i] || std::strcmp(b->names[i], name) != 0) continue;
        if (b->name_flags[i] & BLOCK_NAME_AGAIN) return int(i);
        if (found < 0) found = int(i);
    }
    return found;
}

}  // namespace

const char* top_local_name(const Token& token) { return token.word ? token.word->name : token.text; }

std::uint32_t* top_local_declare(BlockRecord* b, const char* name, std::uint32_t type, std::uint32_t qualifiers)
{
    std::uint32_t cells = local_cells(type, qualifiers);
    bool open = b->flags & BLOCK_OPEN;
    int known = declared_in_(b, name);
    // A declaration a goto back read again: the same local starts anew.
    if (known >= 0 && (b->name_flags[known] & BLOCK_NAME_AGAIN)) {
        b->name_flags[known] &= std::uint16_t(~BLOCK_NAME_AGAIN);
        std::uint32_t* cell = top_cells() + b->first_cell + std::uint32_t(known);
        for (std::uint32_t i = 0; i < cells; ++i) cell[i] = 0;
        return cell;
    }
    if (b->first_cell + b->cell_count + cells > LOCAL_WORDS_TOTAL) {
        vyn_error("too many local variables in block, total max is %d 32-bit words", int(LOCAL_WORDS_TOTAL));
        return nullptr;
    }
    if (b->name_count + cells > BLOCK_NAMES_MAX) {
        vyn_error("too many local variables in block, max is %d 32-bit words", int(BLOCK_NAMES_MAX));
        return nullptr;
    }
    // The block's number, depth plus one, is kept in 8 bits.
    std::uint32_t depth = (b->flags & BLOCK_OWNS_CELLS) ? b->depth : top_depth() + 1;
    if (depth + 1 > BODY_DEPTH_MAX) {
        vyn_error("too many local blocks, max is %d", int(BODY_DEPTH_MAX));
        return nullptr;
    }
    // Hidden names ("$...") are not compared, nor any while can_redef is 2.
    if (known >= 0 && name[0] != '$' && cctx().pragmas.can_redef != 2) {
        vyn_error("identifier %'s is already defined in local block", name);
        return nullptr;
    }
    IdentRecord* r = ident_make(name, TK_LOC_ID, LOCAL_FLAGS | LOCAL_TOP_LEVEL);
    r->data = type;
    r->decl_bits = static_cast<std::uint16_t>(qualifiers);
    // The block's level once it is open: its end removes the name.
    r->level = static_cast<std::uint8_t>(ident_context().level + (open ? 0 : 1));
    b->name_flags[b->name_count] = 0;
    b->names[b->name_count++] = r->name;
    if (cells == 2) {
        b->name_flags[b->name_count] = 0;
        b->names[b->name_count++] = "$L";
    }
    std::uint32_t* cell = top_cells() + b->first_cell + b->cell_count;
    for (std::uint32_t i = 0; i < cells; ++i) cell[i] = 0;
    b->cell_count += cells;
    top_block_grow(b, cells);
    return cell;
}

void top_local_names_again(BlockRecord* b, std::uint32_t from)
{
    for (std::uint32_t i = from; i < b->name_count; ++i) b->name_flags[i] |= BLOCK_NAME_AGAIN;
}

void local_object_init(const char* name, std::uint32_t type, std::uint32_t qualifiers)
{
    enum : unsigned { PRIM_TYPED = 194, PRIM_W32_AS = 50 };
    if (!(qualifiers & 0x200) && type_kind(type_record(type)) != KIND_LOG_VAR) return;
    char* mark = word_text().write;
    // The element takes the value (two zero cells for 8 bytes); the local keeps the element's
    // handle, one cell.
    const char* zero = value_size(type, 0) > 4 ? "0 0" : "0";
    text_run(word_text_append("%s %u %C &L %s %C", zero, type | 1, PRIM_TYPED, name, PRIM_W32_AS));
    word_text().write = mark;
}

namespace {

// var or loc: without a type the local takes its value's, read before the local exists.
void declare_untyped_(BlockRecord* b, const char* name, std::uint32_t storage)
{
    CompilerContext& c = cctx();
    std::uint32_t fallback = kind_type((storage & STORE_VIRTUAL) ? KIND_UNIV : KIND_INT32);
    if (c.token.kind != TK_ASSIGN && c.token.kind != TK_COLON_ASSIGN_) {
        std::uint32_t q = local_qualifiers(storage, fallback);
        if (top_local_declare(b, name, fallback, q)) local_object_init(name, fallback, q);
        return;
    }
    bool copy = c.token.kind == TK_COLON_ASSIGN_;
    next_token();
    char* mark = word_text().write;
    Operand value = initial_value_read(0);
    std::uint32_t type = operand_type(&value);
    if (!type) type = fallback;
    std::uint32_t q = local_qualifiers(storage, type);
    if (top_local_declare(b, name, type, q)) {
        IdentRecord* r = ident_lookup(name);
        local_object_init(r->name, type, q);
        r->flags |= LOCAL_INITIALISED;
        initial_value_store_read(value, local_target(r->name, q), type, copy, 0);
    }
    word_text().write = mark;
}

void declare_(BlockRecord* b, const char* name, std::uint32_t type, std::uint32_t storage)
{
    CompilerContext& c = cctx();
    if (!type) {
        declare_untyped_(b, name, storage);
        return;
    }
    type = local_count_suffix(type, storage);
    std::uint32_t q = local_qualifiers(storage, type);
    if (!top_local_declare(b, name, type, q)) return;
    IdentRecord* r = ident_lookup(name);
    local_object_init(r->name, type, q);
    if (c.token.kind == TK_ASSIGN || c.token.kind == TK_COLON_ASSIGN_) {
        bool copy = c.token.kind == TK_COLON_ASSIGN_;
        next_token();
        r->flags |= LOCAL_INITIALISED;
        initial_value_store_to(local_target(r->name, q), type, copy);
    } else {
        fixed_array_new(local_target(r->name, q), type);
    }
}

}  // namespace

bool top_local_declarations_more(BlockRecord* block)
{
    // Its cells must lie at the top of those in use.
    if (!(block->flags & BLOCK_OPEN) || block->first_cell + block->cell_count != top_cells_used()) return false;
    bool paren = false;
    std::uint32_t k = cctx().token.kind;
    bool starts = k == KW_VAR_ || k == KW_LOC_ || (k == TK_TY_ID && type_then_name(&paren) && !paren);
    if (!starts && !local_prefix_starts()) return false;
    top_local_declarations(block, true);
    return true;
}

void top_local_declarations(BlockRecord* block, bool single)
{
    CompilerContext& c = cctx();
    for (;;) {
        while (!single && c.token.kind == TK_SEMICOLON) next_token();
        std::uint32_t storage = local_prefix_read();
        // var or loc: locals without a type (a second var after either is read over).
        bool untyped = c.token.kind == KW_VAR_ || c.token.kind == KW_LOC_;
        if (untyped) {
            next_token();
            if (c.token.kind == KW_VAR_) next_token();
        } else if (!declaration_start_()) {
            return;
        }
        std::uint32_t base = untyped ? 0 : type_word_read()->data;
        std::uint32_t type = untyped ? 0 : type_suffixes_read(base);
        while (token_is_name()) {
            const char* name = top_local_name(c.token);
            next_token();
            declare_(block, name, type, storage);
            if (c.token.kind != TK_COMMA) break;
            next_token();
            if (!untyped) type = declarator_suffixes_read(base, type);   // conf3: "Int32 *p, *q;"
        }
        if (single) return;
    }
}

}  // namespace vyn

/*
 * Runs top-level code while it is being read, keeping the locals of its blocks in one fixed array
 * of cells. A single TopLevel holds the shared state: the list of block records, the count of
 * cells in use, the depth and the compiler context. top_block_with links a record, has its
 * declarations filled in, opens it, runs the body and closes it, while lookups walk the list from
 * the innermost record outwards. Scopes must end innermost first, because releasing one merely
 * lowers the cell count. top_if works through the context's skip flag, so an untaken branch is
 * still read.
 */
#include "vyn/runtime/machine/top_level.h"

#include <cstring>

#include "vyn/runtime/compiler_services.h"
#include "vyn/runtime/identifier_tables.h"
#include "vyn/runtime/machine/machine.h"
#include "vyn/runtime/machine/machine_layout.h"
#include "vyn/runtime/name_printing.h"
#include "vyn/runtime/runtime_errors.h"
#include "vyn/runtime/script_heap.h"

namespace vyn {

namespace {

constexpr std::uint32_t kLabelKind = 0x201;
constexpr int           kNameMax = 256;

struct TopLevel {
    TopLevelContext context;
    std::uint32_t   cells[TOP_LEVEL_CELLS] = {};
    std::uint32_t   top = 0;
    std::uint32_t   depth = 0;
    // The list does not own its records: top_block_with links one that lives in its own stack
    // frame, so it must be unlinked before that frame ends.
    BlockRecord*    head = nullptr;
    IdentRecord*    removed = nullptr;   // names kept by block_end_remove
};

TopLevel& top_()
{
    static TopLevel t;
    return t;
}

// Both flags are needed: a block without locals is open but has no share in the depth or the cell
// count.
bool owns_cells_(const BlockRecord* b) { return (b->flags & BLOCK_OPEN) && (b->flags & BLOCK_OWNS_CELLS); }

void unlink_(BlockRecord* block)
{
    TopLevel& t = top_();
    // Walking the links rather than the records lets the head and an inner record be removed by
    // the same assignment. A block that is not in the list changes nothing but its own outer link.
    for (BlockRecord** at = &t.head; *at; at = &(*at)->outer) {
        if (*at == block) {
            *at = block->outer;
            break;
        }
    }
    block->outer = nullptr;
}

bool exit_requested_()
{
    std::uint32_t r = compiler_services().step_result();
    return r == STEP_EXIT || r == STEP_REINIT;
}

bool token_is_(const char* text) { return std::strcmp(compiler_services().token_text(), text) == 0; }

bool transfer_pending_()
{
    const TopLevelContext& c = top_().context;
    return c.pending[0] || c.pending[1] || c.pending[2];
}

}  // namespace

TopLevelContext& top_level_context() { return top_().context; }
std::uint32_t*   top_cells() { return top_().cells; }
std::uint32_t    top_cells_used() { return top_().top; }
std::uint32_t    top_depth() { return top_().depth; }
BlockRecord*     top_block_head() { return top_().head; }

void top_level_reset()
{
    TopLevel& t = top_();
    t.context = TopLevelContext{};
    t.top = 0;
    t.depth = 0;
    t.head = nullptr;
}

void top_block_open(BlockRecord* b)
{
    // Opening twice would count the cells and the depth twice, so a second call does nothing.
    if (b->flags & BLOCK_OPEN) return;
    TopLevel& t = top_();
    IdentContext& ident = ident_context();
    b->flags |= BLOCK_OPEN;
    // The level is saved before it is raised, so closing restores the value the enclosing code
    // had.
    b->saved_level = ident.level;
    if (!(b->flags & BLOCK_SAME_LEVEL)) ++ident.level;
    b->saved_locals_visible = t.context.locals_visible;
    // With 5 cells in use, a block of 2 raises the count to 7 and takes cells 5 and 6. A block
    // without cells leaves the depth and the visibility of locals alone.
    if (b->cell_count) {
        b->flags |= BLOCK_OWNS_CELLS;
        b->depth = ++t.depth;
        t.top += b->cell_count;
        t.context.locals_visible = true;
    }
}

void top_block_grow(BlockRecord* b, std::uint32_t cells)
{
    if (!(b->flags & BLOCK_OPEN)) return;
    TopLevel& t = top_();
    // A block opened without locals becomes an owner at its first growth, just as top_block_open
    // would have made it.
    if (!(b->flags & BLOCK_OWNS_CELLS)) {
        b->flags |= BLOCK_OWNS_CELLS;
        b->depth = ++t.depth;
        t.context.locals_visible = true;
    }
    // This does not touch cell_count, yet top_block_release gives back exactly that many. A block
    // opened with 2 cells and grown by 1 must therefore carry a cell_count of 3 by the time it is
    // released.
    t.top += cells;
}

void top_block_release(BlockRecord* b)
{
    if (!owns_cells_(b)) return;
    TopLevel& t = top_();
    --t.depth;
    // This is right only for the innermost owner, whose cells are the last ones in use.
    t.top -= b->cell_count;
    for (std::uint32_t i = 0; i < b->owned_count && i < BLOCK_OWNED_MAX; ++i) {
        if (b->owned[i]) mem_free(reinterpret_cast<void*>(b->owned[i]));
        // Clearing the slot, and the owning flag below, keeps a later release from freeing the
        // same memory again.
        b->owned[i] = 0;
    }
    b->flags &= ~std::uint32_t(BLOCK_OWNS_CELLS);
}

void top_block_close_inner(BlockRecord* b)
{
    if (!owns_cells_(b)) return;
    TopLevel& t = top_();
    // Stops at b itself, at a record without cells or at one no deeper than b, so enclosing scopes
    // are never released from here.
    while (t.head && t.head != b && owns_cells_(t.head) && t.head->depth > b->depth) {
        BlockRecord* inner = t.head;
        top_block_release(inner);
        t.head = inner->outer;
        inner->outer = nullptr;
    }
}

void top_block_close(BlockRecord* b)
{
    TopLevel& t = top_();
    // A block that was linked but never opened is only unlinked, so the error path can call this
    // at either stage.
    if (b->flags & BLOCK_OPEN) {
        if (owns_cells_(b)) {
            // Inner owners go first so that b's cells are the topmost when they are given back.
            top_block_close_inner(b);
            t.context.locals_visible = b->saved_locals_visible != 0;
            top_block_release(b);
        }
        ident_context().level = b->saved_level;
        block_end_remove(&t.removed, BlockNames{b->names, int(b->name_count < BLOCK_NAMES_MAX ? b->name_count : BLOCK_NAMES_MAX)});
        b->flags &= ~std::uint32_t(BLOCK_OPEN);
    }
    unlink_(b);
}

void top_blocks_close_to(const BlockRecord* outer)
{
    // Each close unlinks the head, which is what moves the loop on; with none as the outer scope
    // it empties the list.
    TopLevel& t = top_();
    while (t.head && t.head != outer) top_block_close(t.head);
}

void top_block_with(TopBlockStep declare, TopBlockStep body, void* data)
{
    TopLevel& t = top_();
    BlockRecord block{};
    block.outer = t.head;
    t.head = &block;
    block.number = temp_global_number();
    block.first_cell = t.top;
    // A scope never outlives its statement: an error that unwinds the declarations or the body
    // closes it on its way to the enclosing guard.
    BlockRecord* volatile opened = &block;
    // From here an error raised by declare or body returns to the guard, which closes the block
    // and passes the code on.
    ErrorGuard guard;
    if (int code = VYN_GUARD(GUARD_RUN, guard)) {
        top_block_close(opened);
        vyn_guard_rethrow(code);
        return;
    }
    declare(&block, data);
    // Comparing with the free cells avoids a sum that could overflow: with 1000 of 1024 in use, a
    // block of 30 is refused and one of 24 fits.
    if (block.cell_count > TOP_LEVEL_CELLS - t.top || block.name_count > BLOCK_NAMES_MAX) {
        // The guard is popped before the error is raised, so the error goes to the enclosing guard
        // and not back into this one.
        vyn_guard_pop(GUARD_RUN, &guard);
        unlink_(&block);
        vyn_error("top-level block needs %d cells, %d are free", int(block.cell_count), int(TOP_LEVEL_CELLS - t.top));
        return;
    }
    top_block_open(&block);
    body(&block, data);
    vyn_guard_pop(GUARD_RUN, &guard);
    top_block_close(&block);
}

void top_block_run(bool brace)
{
    top_block_with([](BlockRecord* block, void*) { compiler_services().block_declarations(0, block); },
                   [](BlockRecord*, void*) { compiler_services().statement_list(); }, nullptr);
    if (brace) compiler_services().expect_closing_brace();
}

int top_local_find(const char* name, int length)
{
    TopLevel& t = top_();
    // Reset first, so that an earlier 64-bit local does not leave its count of 2 behind.
    t.context.local_cells = 1;
    for (const BlockRecord* b = t.head; b; b = b->outer) {
        std::uint32_t n = b->name_count < BLOCK_NAMES_MAX ? b->name_count : BLOCK_NAMES_MAX;
        for (std::uint32_t i = 0; i < n; ++i) {
            const char* candidate = b->names[i];
            // The name need not end at length, so the candidate must match that many characters
            // and end there; "ab" does not match "abc".
            if (!candidate || std::strncmp(candidate, name, std::size_t(length)) != 0 || candidate[length]) continue;
            // A 64-bit local fills two name slots, the second called "$L". With first_cell 5 and
            // the names a, b, $L, looking up b gives cell 6 and a count of 2.
            if (i + 1 < n && b->names[i + 1] && std::strcmp(b->names[i + 1], "$L") == 0 && !(b->name_flags[i] & BLOCK_NAME_SINGLE))
                t.context.local_cells = 2;
            return int(b->first_cell + i);
        }
    }
    return -1;
}

std::uint32_t top_local_address_of(const char* name)
{
    int cell = top_local_find(name, int(std::strlen(name)));
    if (cell < 0) {
        vyn_error("undefined variable %'s in top level", name);
        return 0;
    }
    // The cell is used again by later blocks once this one is released, so the address is good
    // only while the block is open.
    return std::uint32_t(reinterpret_cast<std::uintptr_t>(&top_().cells[cell]));
}

void top_local_address()
{
    char name[kNameMax];
    compiler_services().name_read(name, kNameMax);
    push_cell(std::uint32_t(reinterpret_cast<std::uintptr_t>(name)));
    std::uint32_t address = top_local_address_of(name);
    pop_cell();
    push_cell(address);
}

bool top_local_value(const char* name, int length)
{
    int cell = top_local_find(name, length);
    // Nothing has been popped yet, so a failed lookup leaves the data stack as it was.
    if (cell < 0) return false;
    TopLevel& t = top_();
    pop_cell();
    if (t.context.local_cells == 2) push_cell(t.cells[cell + 1]);
    push_cell(t.cells[cell]);
    return true;
}

std::uint32_t top_statement_label(std::uint32_t label)
{
    CompilerServicesI& compiler = compiler_services();
    int code = compiler.token_code();
    // The name token is consumed even when a label was given; the given label then wins over the
    // name.
    if (code == 224 || code == 225) {
        if (!label) label = compiler.label_record(compiler.token_text(), kLabelKind, 0);
        compiler.token_next();
    }
    if (!label) label = compiler.label_record(temp_global_name(), kLabelKind, 0);
    return label;
}

void top_if()
{
    TopLevelContext& c = top_().context;
    CompilerServicesI& compiler = compiler_services();
    const char* keyword = c.keyword;
    std::uint32_t position = compiler.token_position();
    c.keyword = "if";
    compiler.token_next();
    bool outer_skip = c.skip;
    c.expression_context = 2;
    compiler.expression_evaluate(0, 3);
    if (exit_requested_()) return;
    compiler.statement_position_set(position);
    // While skipping, no condition is popped and skip stays set. Otherwise a zero condition turns
    // skipping on for the first branch.
    if (!c.skip && pop_cell() == 0) c.skip = true;
    c.expression_context &= ~2u;
    compiler.statement_execute(0);
    if (exit_requested_()) return;
    if (token_is_(";")) compiler.token_next();
    if (token_is_("else")) {
        c.keyword = "else";
        compiler.token_next();
        // After a zero condition skip is true and falls back to the outer state, so else runs if
        // the enclosing code runs. After a nonzero one it becomes true and else is only read.
        c.skip = c.skip ? outer_skip : true;
        compiler.statement_execute(0);
    }
    c.keyword = keyword;
    // A jump under way keeps the current skip state, as restoring it here would let the statements
    // after the if run again.
    if (!transfer_pending_()) c.skip = outer_skip;
}

void top_switch_block()
{
    CompilerServicesI& compiler = compiler_services();
    bool brace = token_is_("{");
    // The brace may follow the current token, so one directive is handled before looking again.
    // Without a brace the block still runs, and no closing one is expected.
    if (!brace) {
        compiler.directive();
        brace = token_is_("{");
    }
    if (brace) compiler.token_next();
    top_block_run(brace);
}

}  // namespace vyn

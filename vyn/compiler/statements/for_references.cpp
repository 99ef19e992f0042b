/*
 * Keeps a stack of words with their earlier declaration bits, pushed as each gets its reference
 * bit and popped back to a depth taken before the statement ran, on normal return and on error
 * alike.
 */
#include "vyn/compiler/statements/for_references.h"

#include <cstdint>
#include <vector>

#include "vyn/compiler/expressions/operand.h"
#include "vyn/compiler/source/compiler_context.h"
#include "vyn/runtime/identifier_tables.h"
#include "vyn/runtime/runtime_errors.h"

namespace vyn {

namespace {

struct Mark {
    IdentRecord*  word;
    std::uint16_t bits;   // before the mark
};
std::vector<Mark> g_marks;

}  // namespace

std::size_t for_marks() { return g_marks.size(); }

void for_reference_mark(IdentRecord* word)
{
    g_marks.push_back({word, word->decl_bits});
    word->decl_bits |= ATTR_REFERENCE;
}

void for_marks_release(std::size_t depth)
{
    Token& t = cctx().token;
    while (g_marks.size() > depth) {
        // Newest first, so a word marked twice ends with the bits it had before its first mark.
        Mark m = g_marks.back();
        g_marks.pop_back();
        m.word->decl_bits = m.bits;
        if (t.word == m.word) t.attribute = m.bits;
    }
}

void for_marks_kept(void (*statement)())
{
    // Volatile keeps the depth readable after an error jumps back to the guard below.
    volatile std::size_t depth = g_marks.size();
    ErrorGuard guard;
    if (int code = VYN_GUARD(GUARD_RUN, guard)) {
        for_marks_release(depth);
        vyn_guard_rethrow(code);
        return;
    }
    statement();
    vyn_guard_pop(GUARD_RUN, &guard);
    for_marks_release(depth);
}

}  // namespace vyn

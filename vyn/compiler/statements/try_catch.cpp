// try body [catch (argument) body ...]: the try frame's handler address leads to the catch tests,
// compared in order; an exception no clause takes is thrown again.
#include <cstring>

#include "vyn/compiler/statements/body_control.h"
#include "vyn/compiler/statements/body_state.h"
#include "vyn/compiler/source/compiler_context.h"
#include "vyn/compiler/words/emitter.h"
#include "vyn/compiler/expressions/expression_state.h"
#include "vyn/compiler/functions/function_state.h"
#include "vyn/compiler/declarations/ident_records.h"
#include "vyn/compiler/source/next_token.h"
#include "vyn/compiler/statements/statements.h"
#include "vyn/compiler/source/token_kinds.h"
#include "vyn/compiler/types/type_declarations.h"
#include "vyn/compiler/types/type_makers.h"
#include "vyn/compiler/words/word_text.h"
#include "vyn/runtime/machine/code_emitters.h"
#include "vyn/runtime/machine/machine.h"
#include "vyn/runtime/runtime_errors.h"
#include "vyn/runtime/type_records.h"

namespace vyn {

namespace {

enum : unsigned { PRIM_EXCEPT = 192, PRIM_THROW = 193 };

// mov eax, address (patched later) and a use of the primitive; the address field.
std::uint32_t address_and_(const char* primitive)
{
    code_label();
    code_reserve(8);
    code_emit_byte(0xB8);
    std::uint32_t field = here();
    code_emit_u32(0);
    body_compile_primitive(primitive);
    code_label();
    return field;
}

void patch_(std::uint32_t field, std::uint32_t value) { std::memcpy(reinterpret_cast<void*>(std::uintptr_t(field)), &value, 4); }

}  // namespace

void try_regions_leave(int outer)
{
    BodyState& b = body();
    for (int i = b.tries; i > outer; --i) {
        // The blocks entered inside the region go first, then its try frame.
        code_label();
        code_reserve(16);
        vyn_emit_operand(REG_EAX, b.try_depths[std::size_t(i - 1)]);
        body_compile_primitive("_vynRtNBlksExit");
        vyn_emit_operand(REG_EAX, 0);
        body_compile_primitive("_vynRtTryEnd");
        code_label();
    }
}

namespace {

// A catch clause's formal list after '(': none for catch(...), else the one argument.
struct CatchFormal {
    bool          all = false;
    std::uint32_t type = 0;
    const char*   name = nullptr;
};

// What a formal that is no name shows: its text, or its kind's name for a literal.
const char* found_(const Token& t)
{
    if (t.text && *t.text) return t.text;
    const char* name = token_kind_name(static_cast<int>(t.kind));
    return name ? name : "";
}

bool formal_(CatchFormal& f)
{
    CompilerContext& c = cctx();
    int formals = 0;
    int number = 0;
    bool rest = false;
    while (body_token() != TK_RPAREN && body_token() != TK_END_OF_FILE) {
        ++number;
        if (body_token() == KW_ELLIPSIS) {
            f.all = true;
            next_token();
        } else {
            if (rest) {
                vyn_error("function %'s, parameter type 'Rest' must be last in parameters list", body().function);
                return false;
            }
            Token type = c.token;
            bool named = token_is_name() && type.kind < TK_TY_ID;   // a name that is no type
            next_token();
            if (named && (body_token() == TK_RPAREN || body_token() == TK_COMMA)) {
                // A name alone: an argument without a written type, as in a parameter list.
                f.type = builtin_type_address(KIND_UNDEF);
                if (c.pragmas.warn & 0x800) vyn_warning("in %s undefined type of arg %d (%'s)", body().function, number, type.text);
                f.name = type.text;
                ++formals;
            } else if (type.kind != TK_TY_ID || !type.word) {
                if (token_is_name()) vyn_error("function '%s', undefined type '%s' of catch arg %d (%'s)", body().function,
                                               found_(type), number, c.token.text);
                else vyn_fail(-137, found_(type));
                return false;
            } else if (!token_is_name()) {
                vyn_fail(-137, found_(c.token));
                return false;
            } else {
                f.type = type.word->data;
                std::uint32_t kind = type_kind(type_record(f.type));
                rest = kind == KIND_REST32 || kind == KIND_REST64;
                f.name = c.token.text;
                ++formals;
                next_token();
            }
        }
        if (body_token() != TK_COMMA) break;
        next_token();
    }
    if (f.all && formals) {
        vyn_error("catch(...) cannot have formal args");
        return false;
    }
    if (!f.all && formals != 1) {
        vyn_error("catch() must have one argument");
        return false;
    }
    expect_rparen();
    return true;
}

}  // namespace

void try_statement()
{
    BodyState& b = body();
    next_token();
    int number = ++b.tries;
    b.try_depths.push_back(b.depth);
    b.has_try = true;
    code_label();
    b.try_starts.push_back(here());   // brkblk: names the region for gotos
    code_reserve(8);
    vyn_emit_operand(REG_ECX, std::uint32_t(number));
    std::uint32_t handler = address_and_("_vynRtTryBeg");
    body_trace("$TRY_BEG %d\n", number);
    b.cells_below += BODY_TRY_FRAME;
    statement_compile();
    b.cells_below -= BODY_TRY_FRAME;
    std::uint32_t continuation = address_and_("_vynRtTryEnd");
    body_trace("$TRY_END %d\n", number);
    --b.tries;
    b.try_depths.pop_back();
    b.try_starts.pop_back();   // brkblk
    if (body_token() != KW_CATCH) {
        word_text_run("0 -1 %C", PRIM_THROW);
        vyn_error("'try' without 'catch' in function %'s", b.function);
        return;
    }
    code_label();
    patch_(handler, here());
    const char* end = body_label_new();
    const char* test = nullptr;
    const char* fall = nullptr;
    bool all = false;
    while (body_token() == KW_CATCH && !all) {
        next_token();
        expect_lparen();
        CatchFormal formal;
        // A clause whose formal list a catch function took a report on ends the clauses: the
        // exception goes on as when no clause matched.
        if (!formal_(formal)) break;
        all = formal.all;
        code_label();
        if (test) resolve_jumps(here(), 9, test);
        test = nullptr;
        BodyBlock* block = body_block_open(0);
        if (all) {
            word_text_run("%C", PRIM_EXCEPT);
        } else {
            code_reserve(16);
            vyn_emit_operand(REG_EAX, formal.type);
            emit_cmp_eax_mem(std::uint32_t(reinterpret_cast<std::uintptr_t>(&vyn_exception_type)));
            test = body_label_new();
            emit_placeholder(9, test);
            const TypeRecord* t = type_record(formal.type);
            block->arguments = t && (t->flags & TYPE_EXCEPTION_OBJECT) ? 2 : 1;
        }
        code_label();
        if (fall) resolve_jumps(here(), 10, fall);
        fall = nullptr;
        if (!all) {
            if (inline_body_refuses(formal.name, false)) {   // an inline function has no frame
                body_block_close(block);
                break;
            }
            // The exception's cells move into the clause's frame: its code lies lowest.
            body_block_enter(block);
            body_variable_bind(block, formal.name, formal.type, -std::int32_t(block->cells_below + block->arguments));
            body_trace("$BLK_ENTER %d %d %d\n", int(block->depth), int(block->first_slot), int(block->count));
        }
        block->flags |= BODY_BLOCK_SEALED;
        // Without "{" (a catch function took the report) the clause has no body.
        if (body_token() != TK_LBRACE) vyn_raise(-114);
        else block_statement();
        body_block_close(block);
        emit_placeholder(2, end);
        fall = body_label_new();
        emit_placeholder(10, fall);
    }
    code_label();
    if (test) resolve_jumps(here(), 9, test);
    if (!all) word_text_run("0 -1 %C", PRIM_THROW);
    code_label();
    if (fall) resolve_jumps(here(), 10, fall);
    resolve_jumps(here(), 2, end);
    code_label();
    patch_(continuation, here());
}

}  // namespace vyn

// Function bodies: the code word, the descriptor pointer before the entry point, the entry and
// exit code around the body's statements, redefinitions and the stubs of declared functions.
#include <cstring>

#include "vyn/compiler/calls.h"
#include "vyn/compiler/compiler_context.h"
#include "vyn/compiler/emitter.h"
#include "vyn/compiler/function_internal.h"
#include "vyn/compiler/ident_records.h"
#include "vyn/compiler/next_token.h"
#include "vyn/compiler/token_kinds.h"
#include "vyn/compiler/word_interpreter.h"
#include "vyn/runtime/code_space.h"
#include "vyn/runtime/machine/machine.h"
#include "vyn/runtime/machine_state.h"
#include "vyn/runtime/runtime_logs.h"
#include "vyn/runtime/runtime_errors.h"
#include "vyn/runtime/type_records.h"
#include "vyn/runtime/word_maker.h"

namespace vyn {

namespace {

constexpr std::uint32_t kFunctionWord = 0x4008;
constexpr std::uint32_t kStubMarked = 0x100;   // a stub whose first jump leads to its body

std::uint32_t addr_(void (*f)()) { return reinterpret_cast<std::uint32_t>(f); }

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

// Declared result cells for the frame check: -1 for any number.
std::int32_t result_cells_(const FunctionState& f)
{
    if (f.result_words < 0 || (f.flags & (FUNC_ANY_RESULTS | FUNC_OPEN_RESULTS))) return -1;
    return f.result_words;
}

/*
================
emit_entry

Frame words by register: EAX results, ESI argument cells, ECX local cells, EDX the descriptor (the
frame's function record); the short form takes EAX the descriptor, ECX the results.
================
*/
void emit_entry_(const FunctionState& f)
{
    code_reserve(32);
    std::uint32_t descriptor = reinterpret_cast<std::uint32_t>(f.descriptor);
    if (f.parameter_words || f.local_words) {
        mov_(0xB8, static_cast<std::uint32_t>(result_cells_(f)));
        mov_(0xBE, static_cast<std::uint32_t>(f.parameter_words));
        mov_(0xB9, static_cast<std::uint32_t>(f.local_words));
        mov_(0xBA, descriptor);
        emit_call(addr_(cctx().pragmas.debug ? _vynRtDebFncLocsEnter : _vynRtFncLocsEnter));
    } else {
        mov_(0xB8, descriptor);
        mov_(0xB9, static_cast<std::uint32_t>(result_cells_(f)));
        emit_call(addr_(_vynRtFncEnter));
    }
    code_label();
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
    code_label();
    if (saveable_(f)) emit_jmp_near(addr_(_vynRtFncExit));
    else emit_jmp(addr_(_vynRtFncExit));
}

// A stub's first instruction is the patchable jump: redirect it, and its word's code with it.
void stub_redirect_(WordRecord* w, std::uint32_t entry)
{
    const std::uint8_t* code = reinterpret_cast<const std::uint8_t*>(w->code);
    if (code[0] == 0xE9) patch_rel32(w->code + 1, entry);
    w->flags = (w->flags & ~WORD_RAW_CODE) | kStubMarked;
}

}  // namespace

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
    bool internal = f.header == HEADER_OP || f.depth > 0 || (f.owner_class && f.header == HEADER_FNC);
    // Another definition of the name with a code word of that name: this one needs its own.
    for (FunctionRecord* d = function_definitions(f.ident); d && !internal; d = d->overload)
        if (d != f.descriptor && (d->word || (d->flags & FUNC_EXTERN)) && d->name && std::strcmp(d->name, name) == 0) internal = true;
    if (internal) name = make_internal_name(f);
    WordRecord* w = word_header_create(name, kFunctionWord, false);
    w->data = reinterpret_cast<std::uint32_t>(f.descriptor);
    f.word = w;
    return w;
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
    next_token();
    read_locals(f);
    if (c.error) return;
    if (c.pragmas.saveable) f.flags |= FN_SAVEABLE;
    FunctionRecord* d = build_descriptor(f);
    d->flags |= FUNC_HAS_BODY;
    if (c.pragmas.pr_pcode) console_printf("$FNC_ENTER %s %d %d\n", f.name, f.parameter_words, f.local_words);

    enter_definition_area();
    WordRecord* w = f.word;
    if (!w) {
        w = function_word_make(f);
        d->name = word_name(w);
    }
    insert_overload(f.ident, d);
    code_reserve(64);
    code_align(4);
    code_emit_u32(reinterpret_cast<std::uint32_t>(d));
    std::uint32_t entry = here();
    if (old_entry) write_jmp_at(old_entry, entry);
    if (w->flags & WORD_RAW_CODE) stub_redirect_(w, entry);
    w->code = entry;
    d->code = entry;
    f.code_start = entry;
    code_register_(entry, w);
    forward_stubs_resolve(w ? word_name(w) : f.name, entry);
    if (w && std::strcmp(word_name(w), f.name) != 0) forward_stubs_resolve(f.name, entry);
    emit_entry_(f);
    f.body_start = here();

    std::uint32_t compiling = vyn_compile_state;
    vyn_compile_state = 1;
    ident_context().level += 1;
    function_body_statements();
    ident_context().level -= 1;
    if (c.token.kind != TK_RBRACE) {
        vyn_compile_state = compiling;
        vyn_fail(-115);
        return;
    }
    emit_exit_(f);
    vyn_compile_state = compiling;
    leave_definition_area();
    if (saveable_(f) && here() - entry > std::uint32_t(kSaveableBodyMax)) {
        vyn_error("Body of saveable function %'M is too big", reinterpret_cast<std::uint32_t>(d));
        return;
    }
    side_code_end(over);
    next_token();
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
    CompilerContext& c = cctx();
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
    enter_definition_area();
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
    mov_(0xBA, reinterpret_cast<std::uint32_t>(word_name(w)));
    if (c.pragmas.saveable) emit_jmp_near(addr_(vyn_trap_unresolved));
    else emit_jmp(addr_(vyn_trap_unresolved));
    leave_definition_area();
    side_code_end(over);
    next_token();
}

}  // namespace vyn

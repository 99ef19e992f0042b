#include "vyn/compiler/declarations/compile_entry.h"

#include <cstring>
#include <string>

#include "vyn/compiler/source/compiler_context.h"
#include "vyn/compiler/declarations/declarations.h"
#include "vyn/compiler/declarations/namespaces.h"
#include "vyn/compiler/expressions/expression_entries.h"
#include "vyn/compiler/expressions/expression_state.h"
#include "vyn/compiler/source/next_token.h"
#include "vyn/compiler/source/source_input.h"
#include "vyn/compiler/statements/statement_guard.h"
#include "vyn/compiler/source/token_kinds.h"
#include "vyn/compiler/statements/top_statements.h"
#include "vyn/compiler/functions/function_state.h"
#include "vyn/runtime/dictionary.h"
#include "vyn/runtime/identifier_tables.h"
#include "vyn/runtime/machine/machine.h"
#include "vyn/runtime/machine/task_engine.h"
#include "vyn/runtime/machine_state.h"
#include "vyn/runtime/runtime_errors.h"
#include "vyn/runtime/script_heap.h"
#include "vyn/runtime/word_maker.h"

namespace vyn {

namespace {

// What a call keeps of the enclosing compilation and gives back on every way out. Filled before
// the guard is set and not changed after it.
struct Enclosing {
    SourceRecord*   top;
    SourceRecord*   beneath;
    SourcePosition  pos;
    std::int32_t    carried, refill_threshold, file_depth;
    LexerState      lexer;
    TokenNode*      ahead_first;
    TokenNode*      ahead_cursor;
    TokenNode*      ahead_tail;
    std::int32_t    marks_active, marks_suspended;
    IdentRecord*    pending_namespace;
    std::uint32_t   flags;   // CFLAG_RUNNING and CFLAG_INPUT_END
    std::int32_t    in_compilation;
    std::int32_t    error;
    IdentTable*     idents;
    IdentTable*     local_idents;
    NamespaceSnapshot names;
    bool            text;
};

void enter_(Enclosing& e, const char* text)
{
    CompilerContext& c = cctx();
    e.text = text != nullptr;
    e.flags = c.flags & (CFLAG_RUNNING | CFLAG_INPUT_END);
    e.in_compilation = c.in_compilation;
    e.error = c.error;
    e.idents = ident_table_current();
    e.local_idents = ident_table_local();
    namespace_snapshot_take(e.names);
    if (!text) return;
    e.top = c.top;
    e.beneath = sources_beneath_set(nullptr);
    sources_beneath_set(c.top ? c.top : e.beneath);   // its files still place the text's messages
    e.pos = c.pos;
    e.carried = c.carried;
    e.refill_threshold = c.refill_threshold;
    e.file_depth = c.file_depth;
    lexer_state_save(&e.lexer);
    e.ahead_first = c.ahead_first;
    e.ahead_cursor = c.ahead_cursor;
    e.ahead_tail = c.ahead_tail;
    e.marks_active = c.marks_active;
    e.marks_suspended = c.marks_suspended;
    e.pending_namespace = c.pending_namespace;
    // The text is read as a source of its own, with a fresh lexer.
    if (c.top) c.top->saved = c.pos;
    c.top = nullptr;
    c.pos = SourcePosition{};
    c.carried = c.refill_threshold = c.file_depth = 0;
    c.ahead_first = c.ahead_cursor = c.ahead_tail = nullptr;
    c.marks_active = c.marks_suspended = 0;
    c.pending_namespace = nullptr;
    c.mode = 0;
    c.parens = c.squares = c.braces = 0;
}

// Sources the call opened and the look-ahead it made go; the enclosing state comes back.
void leave_(const Enclosing& e)
{
    CompilerContext& c = cctx();
    c.flags = (c.flags & ~(CFLAG_RUNNING | CFLAG_INPUT_END)) | e.flags;
    c.in_compilation = e.in_compilation;
    if (!e.text) return;
    c.mode &= static_cast<std::uint8_t>(~(LEX_IN_QUOTES | LEX_IN_COMMENT));
    while (c.top) source_pop();
    next_token_reset();
    c.top = e.top;
    sources_beneath_set(e.beneath);
    c.pos = e.pos;
    c.carried = e.carried;
    c.refill_threshold = e.refill_threshold;
    c.file_depth = e.file_depth;
    lexer_state_restore(const_cast<LexerState*>(&e.lexer));
    c.ahead_first = e.ahead_first;
    c.ahead_cursor = e.ahead_cursor;
    c.ahead_tail = e.ahead_tail;
    c.marks_active = e.marks_active;
    c.marks_suspended = e.marks_suspended;
    c.pending_namespace = e.pending_namespace;
}

// After a failure: the identifier tables, namespace and search order of the call's start, no
// token, no drops pending, the machine reset.
void reset_after_failure_(const Enclosing& e, int code)
{
    CompilerContext& c = cctx();
    while (ident_table_current() && ident_table_current() != e.idents && ident_table_current()->outer)
        ident_table_pop();
    set_ident_table_local(e.local_idents);
    ident_context().level = 0;
    c.token = Token{};
    c.token.kind = TK_UNDEF;
    c.parens = c.squares = c.braces = 0;
    c.mode &= static_cast<std::uint8_t>(~(LEX_LINE_END | LEX_SKIPPING));
    if (machine_started() && tasks_started()) machine_reset();
    top_statements_reset();
    // An expression the failure cut short leaves no drops, no expected type to the next text.
    expression_counters_reset();
    expression_state_reset();
    function_compile_abandon();   // the functions being compiled are given up
    template_formals_release();
    namespace_snapshot_restore(e.names);
    c.flags &= ~(CFLAG_RUNNING | CFLAG_STEP);
    c.error = code;
    error_state().fatal = false;
}

}  // namespace

/*
================
vynExecStr
================
*/
int vynExecStr(const char* text)
{
    if (int started = runtime_start_if_needed()) return started;
    CompilerContext& c = cctx();
    // A busy current task (the host may have made any task current) is resumed instead.
    if (tasks_started() && vynTskIsBusy(current_task())) {
        int result = vynTskRun(current_task());
        c.in_compilation = 0;
        return result;
    }
    Enclosing e;
    enter_(e, text);
    const void* statements = statement_guards_innermost();   // conf: the guards before this run
    ErrorGuard guard;
    if (int code = VYN_GUARD(GUARD_RUN, guard)) {
        statement_guards_restore(statements);   // rt: statements the failure left (conf: on any stack)
        reset_after_failure_(e, code);
        leave_(e);
        if (vyn_guard(GUARD_RUN) || vyn_guard(GUARD_API) || vyn_guard(GUARD_COMPILER)) {
            machine().result = code;
            abort_to_guard();
        }
        return code;
    }
    c.flags |= CFLAG_RUNNING;
    if (text) {
        // Read from a copy in the script heap: a text source's end is reached by its NUL, with
        // its limit 0x7FFFFFFF bytes on, which must not pass the top of the address space.
        std::size_t n = std::strlen(text);
        char* copy = static_cast<char*>(mem_alloc_chk(n + 1));
        std::memcpy(copy, text, n + 1);
        source_push_text(copy, nullptr, SOURCE_FREE_TEXT, nullptr);
    }
    machine().requests &= ~(REQUEST_EXIT | REQUEST_REINIT);
    c.in_compilation = 1;   // before the first token: its errors are compile errors
    next_token();
    c.error = 0;
    search_order_front(current_vocabulary());
    c.token_progress = 0;
    std::uint32_t taken = error_state().taken;
    compile_declaration(nullptr, false);
    while ((c.error < 1 || c.error > 4) && c.token.kind != TK_END_OF_FILE) {
        // A token no declaration reads: reported unless the declaration did so already, and
        // read over once a catch function took the report.
        if (!c.token_progress) unread_token_read_over(taken);
        c.token_progress = 0;
        taken = error_state().taken;
        compile_declaration(nullptr, false);
    }
    top_statements_finish();
    int result = c.error;
    vyn_guard_pop(GUARD_RUN, &guard);
    namespace_snapshot_close(e.names);
    leave_(e);
    // An enclosing compilation keeps its own result; the caller hands this one on.
    c.error = (e.flags & CFLAG_RUNNING) ? e.error : result;
    return result;
}

int vynInclude(const char* file)
{
    if (int started = runtime_start_if_needed()) return started;
    if (tasks_started() && vynTskIsBusy(current_task())) return vynTskRun(current_task());
    if (!file) return run_guarded([] { vyn_fail(-142); });
    std::string line = "#include \"";
    line += file;
    line += "\"";
    for (char& ch : line)
        if (ch == '\\') ch = '/';
    return vynExecStr(line.c_str());
}

}  // namespace vyn

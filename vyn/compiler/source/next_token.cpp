#include "vyn/compiler/source/next_token.h"

#include <array>
#include <cstring>
#include <initializer_list>

#include "vyn/compiler/source/directives.h"
#include "vyn/compiler/declarations/ident_records.h"
#include "vyn/compiler/source/lexer.h"
#include "vyn/runtime/dictionary.h"
#include "vyn/runtime/runtime_errors.h"
#include "vyn/runtime/script_heap.h"

namespace vyn {

namespace {

constexpr int kWordTextPrivate = 4096;

std::int32_t idle_condition_()
{
    CompilerContext& c = cctx();
    std::int32_t value = 0;
    bool seen = false;
    while (c.token.kind != TK_END_OF_EXPR && c.token.kind != TK_END_OF_FILE) {
        if (!seen && (c.token.kind == TK_LIT_INT32 || c.token.kind == TK_LIT_UINT32 || c.token.kind == TK_LIT_CHAR)) {
            value = c.token.value.i32;
            seen = true;
        }
        lex_token();
    }
    return value;
}

ConditionEvaluator g_condition = idle_condition_;

// Look-ahead nodes come from a fixed store while it has free ones, from the heap beyond it. A node
// of the store goes back to its free chain; a list dropped without being freed only leaves its
// nodes of the store unused.
constexpr int kStoredNodes = 256;
TokenNode  g_nodes[kStoredNodes];
TokenNode* g_free_nodes = nullptr;
int        g_nodes_used = 0;   // of g_nodes, ever handed out

bool stored_node_(const TokenNode* n) { return n >= g_nodes && n < g_nodes + kStoredNodes; }

TokenNode* node_new_()
{
    if (TokenNode* n = g_free_nodes) {
        g_free_nodes = n->link;
        return n;
    }
    if (g_nodes_used < kStoredNodes) return &g_nodes[g_nodes_used++];
    return static_cast<TokenNode*>(mem_alloc_chk(sizeof(TokenNode)));
}

void node_free_(TokenNode* n)
{
    if (!stored_node_(n)) {
        mem_free(n);
        return;
    }
    n->link = g_free_nodes;
    g_free_nodes = n;
}

void list_free_()
{
    CompilerContext& c = cctx();
    while (TokenNode* n = c.ahead_first) {
        c.ahead_first = n->link;
        node_free_(n);
    }
    c.ahead_cursor = c.ahead_tail = nullptr;
}

constexpr std::uint32_t kUndefinedName = 225, kLocalName = 229, kArgumentName = 230;

[[gnu::noinline]] void name_again_(Token& t, std::uint32_t missing_at)
{
    if (IdentRecord* r = ident_find_current(t.text, IDENT_KIND_ANY, 0, missing_at)) {
        token_from_ident(t, r);
        return;
    }
    t.kind = kUndefinedName;
    t.word = nullptr;
    t.flags = TOKEN_UNDEFINED;
}

// A replayed name that a block's locals may have made, hidden or removed since it was recorded
// stands for what the name means now. missing_at: what ident_missing_at gave when it was recorded.
inline void refresh_name_(Token& t, std::uint32_t missing_at = 0)
{
    if ((t.kind != kUndefinedName && t.kind != kLocalName && t.kind != kArgumentName) || !t.text) return;
    name_again_(t, missing_at);
}

void stop_recording_()
{
    CompilerContext& c = cctx();
    c.mode &= static_cast<std::uint8_t>(~LEX_RECORD);
    c.marks_suspended = 0;
    list_free_();
}

TokenNode* append_(const Token& t)
{
    CompilerContext& c = cctx();
    TokenNode* n = node_new_();
    n->link = nullptr;
    n->token = t;
    // An undefined name stays undefined on replay while no table gains a record of it.
    n->missing_at = t.kind == kUndefinedName && !t.word ? ident_missing_at(t.text) : 0;
    if (c.ahead_tail) c.ahead_tail->link = n;
    else c.ahead_first = n;
    c.ahead_tail = n;
    return n;
}

void lex_nonzero_()
{
    CompilerContext& c = cctx();
    do lex_token(); while (c.token.kind == TK_NONE);
}

void brackets_();

// The value of a directive line's expression (#if, #elif). Its first token is read here, not by
// next_token: its bracket is counted here too. The counters, word text buffer, modes and flags
// come back as they were, after an error too (before it travels on). A directive may stand inside
// a statement whose parse is recording tokens: the line's tokens are read apart from that
// recording, with a look-ahead of their own.
std::int32_t condition_value_()
{
    CompilerContext& c = cctx();
    std::uint8_t mode = c.mode;
    std::uint32_t flags = c.flags;
    std::int32_t compiling = c.compiling;
    std::int32_t echo = c.pragmas.pr_pcode;
    WordTextBuffer text = c.text;
    LexerState lexer;
    lexer_state_save(&lexer);
    TokenNode* ahead_first = c.ahead_first;
    TokenNode* ahead_cursor = c.ahead_cursor;
    TokenNode* ahead_tail = c.ahead_tail;
    std::int32_t marks_active = c.marks_active, marks_suspended = c.marks_suspended;
    IdentRecord* pending_namespace = c.pending_namespace;
    std::uint32_t pending_type = c.pending_type;
    c.ahead_first = c.ahead_cursor = c.ahead_tail = nullptr;
    c.marks_active = c.marks_suspended = 0;
    c.pending_namespace = nullptr;
    c.pending_type = 0;
    c.member_context = c.no_local_lookup = 0;
    char* buffer = static_cast<char*>(mem_alloc_chk(kWordTextPrivate));
    c.text = {buffer, buffer + kWordTextPrivate, buffer};
    c.mode = static_cast<std::uint8_t>(
        (c.mode | LEX_LINE_END) & ~(LEX_SKIPPING | LEX_REPLAY | LEX_RECORD | LEX_SUSPENDED | LEX_MEMBER));
    c.flags &= ~CFLAG_DEBUG;
    c.pragmas.pr_pcode = 0;
    c.compiling = 0;
    std::int32_t value = 0;
    int failed = run_guarded([&] {
        lex_nonzero_();
        brackets_();
        value = g_condition();
    });
    list_free_();
    lexer_state_restore(&lexer);
    c.ahead_first = ahead_first;
    c.ahead_cursor = ahead_cursor;
    c.ahead_tail = ahead_tail;
    c.marks_active = marks_active;
    c.marks_suspended = marks_suspended;
    c.pending_namespace = pending_namespace;
    c.pending_type = pending_type;
    c.text = text;
    mem_free(buffer);
    c.compiling = compiling;
    c.pragmas.pr_pcode = echo;
    c.flags = (c.flags & ~CFLAG_DEBUG) | (flags & CFLAG_DEBUG);
    c.mode = mode;
    if (failed)
        for (GuardSlot slot : {GUARD_RUN, GUARD_API, GUARD_COMPILER})
            if (vyn_guard(slot)) vyn_guard_jump(slot, failed);
    return value;
}

// #ifdef and #ifndef: the name, read without expansion through its namespaces.
bool name_defined_()
{
    CompilerContext& c = cctx();
    std::uint8_t mode = c.mode;
    c.mode = static_cast<std::uint8_t>((c.mode | LEX_LINE_END) & ~LEX_SKIPPING);
    bool qualified_ok = true;
    IdentRecord* r = directive_word_lookup(0, &qualified_ok);
    c.mode = mode;
    if (r) return true;
    const Token& t = c.token;
    if (!qualified_ok || !t.text) return false;
    std::uint32_t code = 0;
    return word_find(t.text, -1, &code) != 0;
}

enum SkipEnd { SKIP_TO_ENDIF, SKIP_TO_BRANCH };

// Skips tokens to the end of a false branch; nested #if blocks are skipped whole, #ifdef and
// #ifndef do not nest. The resuming directive has been read.
void skip_(SkipEnd until)
{
    CompilerContext& c = cctx();
    std::uint8_t skipping = c.mode & LEX_SKIPPING;
    // Skipped text is read across line ends: a directive line being read (a #pragma, an #if
    // condition) does not make every line end, or the input's end, an end of expression.
    std::uint8_t line_end = c.mode & LEX_LINE_END;
    c.mode = static_cast<std::uint8_t>((c.mode | LEX_SKIPPING) & ~LEX_LINE_END);
    int depth = 0;
    for (;;) {
        lex_nonzero_();
        std::uint32_t k = c.token.kind;
        if (k == TK_END_OF_FILE) {
            c.mode = static_cast<std::uint8_t>((c.mode & ~LEX_SKIPPING) | skipping | line_end);
            vyn_raise(-135);
            return;
        }
        if (!(c.token.flags & TOKEN_DIRECTIVE)) continue;
        if (k == TK_DIR_IF) {
            ++depth;
        } else if (k == TK_DIR_ENDIF) {
            if (depth-- == 0) break;
        } else if (depth == 0 && until == SKIP_TO_BRANCH) {
            if (k == TK_DIR_ELSE) break;
            if (k == TK_DIR_ELIF) {
                c.mode = static_cast<std::uint8_t>((c.mode & ~LEX_SKIPPING) | skipping);
                if (condition_value_()) break;
                c.mode |= LEX_SKIPPING;
            }
        } else if (depth == 0 && k == TK_DIR_ELIF) {
            c.mode = static_cast<std::uint8_t>((c.mode & ~LEX_SKIPPING) | skipping);
            condition_value_();
            c.mode |= LEX_SKIPPING;
        }
    }
    c.mode = static_cast<std::uint8_t>((c.mode & ~LEX_SKIPPING) | skipping | line_end);
    lex_nonzero_();
}

// Conditional directives at the current token; false when the token is an #endif to return.
void conditionals_()
{
    CompilerContext& c = cctx();
    for (;;) {
        std::uint32_t k = c.token.kind;
        if (!(c.token.flags & TOKEN_DIRECTIVE) || k < TK_DIR_IF || k > TK_DIR_IFNDEF) return;
        switch (k) {
        case TK_DIR_IF:
            if (condition_value_()) lex_nonzero_();
            else skip_(SKIP_TO_BRANCH);
            break;
        case TK_DIR_ELIF:
            condition_value_();
            skip_(SKIP_TO_ENDIF);
            break;
        case TK_DIR_ELSE:
            skip_(SKIP_TO_ENDIF);
            break;
        case TK_DIR_ENDIF:
            if (c.mode & LEX_LINE_END) return;
            lex_nonzero_();
            break;
        case TK_DIR_IFDEF:
        case TK_DIR_IFNDEF: {
            bool defined = name_defined_();
            if (defined == (k == TK_DIR_IFDEF)) lex_nonzero_();
            else skip_(SKIP_TO_BRANCH);
            break;
        }
        default:
            return;
        }
    }
}

// Brackets count up and down; a closer below zero is an error. The bracket kinds run from
// TK_LPAREN to TK_RBRACE.
void brackets_()
{
    CompilerContext& c = cctx();
    switch (c.token.kind) {
    case TK_LPAREN: ++c.parens; break;
    case TK_LSQUARE: ++c.squares; break;
    case TK_LBRACE: ++c.braces; break;
    case TK_RPAREN:
        if (--c.parens < 0) {
            c.parens = 0;
            vyn_raise(-136);
        }
        break;
    case TK_RSQUARE:
        if (--c.squares < 0) {
            c.squares = 0;
            vyn_raise(-134);
        }
        break;
    case TK_RBRACE:
        if (--c.braces < 0) {
            c.braces = 0;
            vyn_raise(-116);
        }
        break;
    default:
        break;
    }
}

// The end of the input inside a parenthesis or a square bracket: what was read there is
// incomplete, and nothing of it runs. (A brace left open is reported by the body it opened.)
void input_end_brackets_()
{
    CompilerContext& c = cctx();
    int code = c.parens > 0 ? -133 : c.squares > 0 ? -129 : 0;
    if (!code) return;
    c.parens = c.squares = 0;
    vyn_raise(code);
}

// The kinds member_context_ looks at; after any other token no member context is pending.
constexpr auto kMemberKinds = [] {
    std::array<bool, 256> kinds{};
    for (int k : {TK_OWN, TK_HAS, TK_SCOPE, TK_DOT, TK_ARROW, TK_TY_ID, TK_MODULE_ID}) kinds[k] = true;
    return kinds;
}();

// member_context_ after a token of kMemberKinds.
[[gnu::noinline]] void member_kind_context_()
{
    CompilerContext& c = cctx();
    std::uint32_t k = c.token.kind;
    bool member_op = k == TK_SCOPE || k == TK_DOT || k == TK_ARROW;
    if (k == TK_MODULE_ID) {
        c.pending_namespace = c.token.word;
    } else if ((k == TK_SCOPE || k == TK_DOT) && c.pending_namespace) {
        c.member_context = 0;
        c.mode |= LEX_MEMBER;
    } else {
        c.pending_namespace = nullptr;
        c.mode &= static_cast<std::uint8_t>(~LEX_MEMBER);
    }
    if (member_op || k == TK_OWN || k == TK_HAS) {
        if (!(c.mode & LEX_MEMBER)) c.member_context = 1;
        if (!c.pending_namespace) c.no_local_lookup = 1;
    }
    if (member_op) return;
    if (k == TK_TY_ID && (c.token.flags & 0x01000000)) {
        c.pending_type = c.token.type;
        return;
    }
    c.pending_type = 0;
    if (k != TK_OWN && k != TK_HAS) c.member_context = 0;
}

// The member context the current token leaves: none after most tokens.
inline void member_context_()
{
    CompilerContext& c = cctx();
    if (c.member_tracking_off) return;
    std::uint32_t k = c.token.kind;
    if (k >= kMemberKinds.size() || kMemberKinds[k]) {
        member_kind_context_();
        return;
    }
    c.pending_namespace = nullptr;
    c.mode &= static_cast<std::uint8_t>(~LEX_MEMBER);
    c.pending_type = 0;
    c.member_context = 0;
}

}  // namespace

ConditionEvaluator set_condition_evaluator(ConditionEvaluator evaluator)
{
    ConditionEvaluator old = g_condition;
    g_condition = evaluator ? evaluator : idle_condition_;
    return old == idle_condition_ ? nullptr : old;
}

/*
================
next_token
================
*/
int next_token()
{
    CompilerContext& c = cctx();
    c.previous_kind = static_cast<std::uint8_t>(c.token.kind);
    if ((c.mode & LEX_REPLAY) && !(c.mode & LEX_SUSPENDED)) {
        if (TokenNode* n = c.ahead_cursor) {
            c.token = n->token;
            refresh_name_(c.token, n->missing_at);
            c.token_line = c.token.line_record;   // a replayed loop body reports its own lines
            c.token_progress = 1;
            c.ahead_cursor = n->link;
            member_context_();
            return static_cast<int>(c.token.kind);
        }
        c.mode &= static_cast<std::uint8_t>(~LEX_REPLAY);
        if (c.marks_active <= 0 || c.marks_suspended) {
            c.marks_active = 0;
            stop_recording_();
        } else {
            c.mode |= LEX_RECORD;
        }
    }
    lex_nonzero_();
    conditionals_();
    if (c.token.kind - TK_LPAREN <= std::uint32_t(TK_RBRACE - TK_LPAREN)) brackets_();   // the six bracket kinds
    if (c.token.kind == TK_END_OF_FILE) input_end_brackets_();
    if ((c.mode & LEX_RECORD) && !(c.mode & LEX_REPLAY)) append_(c.token);
    member_context_();
    return static_cast<int>(c.token.kind);
}

/*
================
token_mark
================
*/
TokenNode* token_mark(TokenNode*)
{
    CompilerContext& c = cctx();
    TokenNode* at;
    if (c.mode & LEX_REPLAY) {
        // The current token is the node before the cursor.
        at = c.ahead_first;
        while (at && at->link != c.ahead_cursor) at = at->link;
        // Every earlier mark was released during the replay: this one keeps the recording going
        // past the replay's end, or reading on would free the node it stands on.
        if (c.marks_suspended && c.marks_active <= 0) {
            c.marks_suspended = 0;
            c.mode |= LEX_RECORD;
        }
    } else if (c.mode & LEX_RECORD) {
        at = c.ahead_tail;
    } else {
        c.mode |= LEX_RECORD;
        at = append_(c.token);
    }
    ++c.marks_active;
    return at;
}

void token_name_refresh() { refresh_name_(cctx().token); }

void token_member_name_refresh()
{
    Token& t = cctx().token;
    if (!t.word || !(t.word->flags & IDENT_CLASS_MEMBER) || !t.text) return;
    if (IdentRecord* r = ident_lookup(t.text)) {
        token_from_ident(t, r);
        return;
    }
    t.kind = kUndefinedName;
    t.word = nullptr;
    t.flags = TOKEN_UNDEFINED;
}

void token_rewind(TokenNode* mark)
{
    CompilerContext& c = cctx();
    if (!mark) return;
    c.token = mark->token;
    refresh_name_(c.token, mark->missing_at);
    c.token_line = c.token.line_record;
    c.ahead_cursor = mark->link;
    c.mode |= LEX_REPLAY;
}

void token_release(TokenNode*)
{
    CompilerContext& c = cctx();
    if (--c.marks_active > 0) return;
    c.marks_active = 0;
    if (c.mode & LEX_REPLAY) {
        c.mode &= static_cast<std::uint8_t>(~LEX_RECORD);   // freed when the replay ends
        return;
    }
    stop_recording_();
}

void token_unmark(TokenNode* mark)
{
    CompilerContext& c = cctx();
    if (!(c.mode & LEX_REPLAY)) {
        token_release(mark);
        return;
    }
    // An outer mark (a loop's replay) keeps the recording whole.
    if (c.marks_active > 1) {
        --c.marks_active;
        return;
    }
    // At the replay's end nothing is left to replay: the recording goes now, before a new mark
    // is made on one of its nodes.
    if (!c.ahead_cursor) {
        c.mode &= static_cast<std::uint8_t>(~LEX_REPLAY);
        c.marks_active = 0;
        stop_recording_();
        return;
    }
    c.mode &= static_cast<std::uint8_t>(~LEX_RECORD);
    if (c.marks_active > 0) --c.marks_active;
    ++c.marks_suspended;
}

std::uint32_t token_peek_kind()
{
    CompilerContext& c = cctx();
    TokenNode* mark = token_mark(nullptr);
    next_token();
    std::uint32_t kind = c.token.kind;
    token_rewind(mark);
    token_unmark(mark);
    return kind;
}

void token_recorded_instance(IdentRecord* instance)
{
    CompilerContext& c = cctx();
    // A replay stands at its last token here, the '<', with the arguments' text after it.
    if (!(c.mode & (LEX_RECORD | LEX_REPLAY)) || ((c.mode & LEX_REPLAY) && c.ahead_cursor) || !instance) return;
    TokenNode* less = c.ahead_tail;
    TokenNode* name = c.ahead_first;
    while (name && name->link != less) name = name->link;
    if (!name || !less || less->token.kind != c.token.kind) return;
    token_from_ident(name->token, instance);
    name->missing_at = 0;
    name->link = nullptr;
    c.ahead_tail = name;
    node_free_(less);
}

void replay_suspend() { cctx().mode |= LEX_SUSPENDED; }
void replay_resume() { cctx().mode &= static_cast<std::uint8_t>(~LEX_SUSPENDED); }

void lexer_state_save(LexerState* area)
{
    CompilerContext& c = cctx();
    area->token = c.token;
    area->words[0] = std::uint32_t(c.member_context) | std::uint32_t(c.no_local_lookup) << 8 |
                     std::uint32_t(c.member_tracking_off) << 16 | std::uint32_t(c.previous_kind) << 24;
    area->words[1] = static_cast<std::uint32_t>(c.parens);
    area->words[2] = static_cast<std::uint32_t>(c.squares);
    area->words[3] = static_cast<std::uint32_t>(c.braces);
    area->words[4] = c.mode;
}

void lexer_state_restore(LexerState* area)
{
    CompilerContext& c = cctx();
    c.token = area->token;
    c.member_context = static_cast<std::uint8_t>(area->words[0]);
    c.no_local_lookup = static_cast<std::uint8_t>(area->words[0] >> 8);
    c.member_tracking_off = static_cast<std::uint8_t>(area->words[0] >> 16);
    c.previous_kind = static_cast<std::uint8_t>(area->words[0] >> 24);
    c.parens = static_cast<std::int32_t>(area->words[1]);
    c.squares = static_cast<std::int32_t>(area->words[2]);
    c.braces = static_cast<std::int32_t>(area->words[3]);
    c.mode = static_cast<std::uint8_t>(area->words[4]);
}

void skip_conditional() { skip_(SKIP_TO_ENDIF); }

/*
================
Expect helpers
================
*/
void expect_lbrace()
{
    if (cctx().token.kind != TK_LBRACE) vyn_raise(-114);
    else next_token();
}

void expect_rbrace()
{
    if (cctx().token.kind == TK_RBRACE) {
        next_token();
        return;
    }
    vyn_raise(-115);
    // The closer read over as characters closes the brace the counter holds open.
    if (skip_balanced('{', '}') && cctx().braces > 0) --cctx().braces;
    next_token();
}

void expect_lparen()
{
    if (cctx().token.kind != TK_LPAREN) vyn_raise(-112);
    else next_token();
}

void expect_rparen()
{
    if (cctx().token.kind == TK_RPAREN) {
        next_token();
        return;
    }
    vyn_raise(-133);
    // The parenthesis is closed by the closer read over or, when the input ends first, by the
    // report itself: the end of the text does not report it again.
    skip_balanced('(', ')');
    if (cctx().parens > 0) --cctx().parens;
    next_token();
}

void unread_token_read_over(std::uint32_t taken)
{
    if (error_state().taken == taken) error_incorrect_usage();
    next_token();
}

void expect_colon()
{
    if (cctx().token.kind != TK_COLON) vyn_raise(-124);
    else next_token();
}

void statement_frames_reset()
{
    CompilerContext& c = cctx();
    c.statement_frames = nullptr;
    c.loop_depth = c.switch_depth = 0;
}

void next_token_reset()
{
    CompilerContext& c = cctx();
    list_free_();
    c.marks_active = c.marks_suspended = 0;
    c.mode = 0;
    c.parens = c.squares = c.braces = 0;
    c.member_context = c.no_local_lookup = 0;
    c.pending_namespace = nullptr;
    c.pending_type = 0;
    c.token = Token{};
}

}  // namespace vyn

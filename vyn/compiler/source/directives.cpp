/*
 * Carries out directives whose token has already been read, and keeps the list of host modules.
 * directive_dispatch picks the handler; the handlers here read their operands through next_token
 * or, for words that must not be expanded, lex_token_plain, and leave the token after the
 * directive current. LEX_LINE_END in the shared context makes the end of the line arrive as a
 * token, so it is cleared before reading goes on past the line. An include tries a known module,
 * then a source, then a loadable module, and a host module is initialised inside its own
 * namespace.
 */
#include "vyn/compiler/source/directives.h"

#include <cctype>
#include <cstring>

#include "vyn/compiler/source/compiler_context.h"
#include "vyn/compiler/expressions/expression_entries.h"
#include "vyn/compiler/declarations/declarations.h"
#include "vyn/compiler/declarations/ident_records.h"
#include "vyn/compiler/source/lexer.h"
#include "vyn/compiler/source/macros.h"
#include "vyn/compiler/declarations/member_sets.h"
#include "vyn/compiler/declarations/namespaces.h"
#include "vyn/compiler/functions/function_state.h"
#include "vyn/compiler/source/next_token.h"
#include "vyn/compiler/source/source_input.h"
#include "vyn/compiler/source/token_kinds.h"
#include "vyn/runtime/machine_state.h"
#include "vyn/runtime/name_tables.h"
#include "vyn/runtime/namespace_scopes.h"
#include "vyn/runtime/runtime_errors.h"
#include "vyn/runtime/value_parsing.h"

namespace vyn {

namespace {

enum : int {
    // directive_dispatch tests a range, so these values must stay contiguous from DIR_DEFINE to
    // DIR_DEBUG.
    DIR_DEFINE = 166, DIR_MACRO = 167, DIR_PRAGMA = 168, DIR_INCLUDE = 169, DIR_IMPORT = 170, DIR_HIDE = 171,
    DIR_UNHIDE = 172, DIR_UNDEF = 173, DIR_OPTION = 174, DIR_ERROR = 175, DIR_DEBUG = 176,
    TK_LESS = 6, TK_GREATER = 1,
};
// Longest name without its terminator; the buffers below are one byte larger.
constexpr int kFileNameMax = 259;
constexpr std::uint32_t IDENT_PROTECTED = 0x1000;
constexpr std::uint32_t IDENT_HOST_MODULE = 0x8000;

ScriptModuleLoader g_loader = nullptr;
HostModule*        g_modules = nullptr;

// The file name of an include line: "<" name ">" or a string constant. The rest of the line is
// read over; false after an error.
bool include_name_(char* name)
{
    CompilerContext& c = cctx();
    // Stays set on return, so that directive_line_rest can stop at the end of this line and then
    // clear it.
    c.mode |= LEX_LINE_END;
    next_token();
    if (c.token.kind == TK_END_OF_EXPR) {   // nothing on the line: no expression to evaluate
        vyn_error("expecting string expression in #include or #import");
        return false;
    }
    int n = 0;
    if (c.token.kind == TK_LESS) {
        for (;;) {
            int ch = peek_char();
            if (ch == CH_MARKER) {   // a parameter of the macro the line stands in: its argument
                advance_char();
                macro_marker_at_char();
                continue;
            }
            if (lex_at_end(ch) || ch == '\n') {
                name[n] = 0;
                vyn_error("expected '>' after file name %'s", name);
                return false;
            }
            advance_char();
            if (ch == '>') break;
            // Tested before the store: 259 characters fill name[0] to name[258], and a 260th is
            // refused while name[259] is still free for the terminator.
            if (n >= kFileNameMax) {
                name[n] = 0;
                vyn_error("file name %'s too long", name);
                return false;
            }
            name[n++] = static_cast<char>(ch);
        }
        name[n] = 0;
        // The name was taken character by character, so the token is still "<"; this moves on to
        // what follows ">".
        next_token();
    } else {
        // The rest of the line is a constant expression; a String or CString constant names the file.
        std::int32_t echo = c.pragmas.pr_pcode;
        // Evaluating the file name should not show up in the pcode listing; the old setting
        // returns right after the evaluation.
        c.pragmas.pr_pcode = 0;
        ExpressionOperand operand{};
        std::uint32_t value[2] = {0, 0};
        int kind = expression_evaluate(&operand, value);
        c.pragmas.pr_pcode = echo;
        // Drops the word text that the evaluation may have written, since only the constant's
        // value is wanted.
        c.text.write = c.text.start;
        bool text_kind = kind == EXPR_CLASS_STRING || kind == EXPR_CLASS_CSTRING;
        const char* text = text_kind ? value_to_name(value[0]) : nullptr;
        if (!text) {
            vyn_error("expecting string expression in #include or #import");
            return false;
        }
        if (std::strlen(text) > kFileNameMax) {
            vyn_error("file name %'s too long", text);
            return false;
        }
        std::strcpy(name, text);
    }
    return true;
}



// Compares pointers, so the name passed in must itself come from name_intern. A module registered
// with capitals is not found by a lower-case name here; module_init_by_name has a second pass for
// that.
HostModule* module_named_(const char* name)
{
    for (HostModule* m = g_modules; m; m = m->next)
        if (m->name && name_intern(m->name) == name) return m;
    return nullptr;
}

// Writes at most kFileNameMax characters and a terminator, cutting a longer name, so out needs
// kFileNameMax + 1 bytes. Gives the length written.
std::uint32_t lower_name_(const char* name, char* out)
{
    std::size_t n = 0;
    for (; name[n] && n < kFileNameMax; ++n) out[n] = static_cast<char>(std::tolower(static_cast<unsigned char>(name[n])));
    out[n] = 0;
    return static_cast<std::uint32_t>(n);
}

// A word is hidden or shown by its identifier flag; protected words stay as they are.
void hide_(bool hide)
{
    CompilerContext& c = cctx();
    c.mode |= LEX_LINE_END;   // the name stands on the directive's line
    // Unhiding has to find a word that is hidden at the moment, so it asks for hidden words as
    // well; hiding has no need to.
    IdentRecord* r = directive_word_lookup(hide ? 0u : std::uint32_t(IDENT_HIDDEN), nullptr);
    c.mode &= static_cast<std::uint8_t>(~LEX_LINE_END);
    // Punctuation names nothing: its record is the token's own.
    if (r && decl_name_token(c.token) && !(r->flags & IDENT_PROTECTED)) {
        if (hide) r->flags |= IDENT_HIDDEN;
        else r->flags &= ~IDENT_HIDDEN;
    }
    next_token();
}

// Function states and links that refer to the record go first, its namespace record next, and the
// memory last. The record must not be used afterwards.
void ident_delete_(IdentRecord* r)
{
    function_states_release_ident(r);
    ident_unlink(r);
    namespace_record_free(r);
    ident_free(r);
}

}  // namespace

ScriptModuleLoader set_script_module_loader(ScriptModuleLoader loader)
{
    ScriptModuleLoader old = g_loader;
    g_loader = loader;
    return old;
}

// Starts from the current token, so nothing is read when that already ends the line. The end of
// the file stops it too, for a last line without a line end.
void directive_line_rest()
{
    CompilerContext& c = cctx();
    while (c.token.kind != TK_END_OF_EXPR && c.token.kind != TK_END_OF_FILE) next_token();
    c.mode &= static_cast<std::uint8_t>(~LEX_LINE_END);
}

// Null and empty names are refused. "net.core" passes, while "a/b", "a\b" and "a..b" do not.
bool plain_module_name(const char* name)
{
    return name && *name && !std::strchr(name, '/') && !std::strchr(name, '\\') && !std::strstr(name, "..");
}

/*
================
directive_dispatch
================
*/
bool directive_dispatch(int kind)
{
    CompilerContext& c = cctx();
    if (kind < DIR_DEFINE || kind > DIR_DEBUG) return false;
    // Word text left over from before the directive is discarded.
    c.text.write = c.text.start;
    // A top-level loop's body run again replays the tokens its first reading recorded. Directives
    // that read their words from the source itself (a name, a macro's text, a file's name) took
    // effect then and left those words out of the record: they are passed over.
    bool raw_words = kind == DIR_DEFINE || kind == DIR_MACRO || kind == DIR_HIDE || kind == DIR_UNHIDE ||
                     kind == DIR_UNDEF || kind == DIR_INCLUDE || kind == DIR_IMPORT;
    if (raw_words && (c.mode & LEX_REPLAY) && !(c.mode & LEX_SUSPENDED) && c.ahead_cursor) {
        next_token();
        return true;
    }
    switch (kind) {
    case DIR_DEFINE:
    case DIR_MACRO:
        macro_define(kind == DIR_MACRO ? MACRO_MULTILINE : MACRO_DEFINE);
        next_token();
        break;
    case DIR_PRAGMA: pragma_directive(); break;
    case DIR_OPTION: option_directive(); break;
    case DIR_INCLUDE:
    case DIR_IMPORT: include_directive(kind); break;
    case DIR_HIDE: hide_(true); break;
    case DIR_UNHIDE: hide_(false); break;
    case DIR_UNDEF: undef_directive(); break;
    case DIR_ERROR: {
        c.mode |= LEX_LINE_END;
        next_token();
        // The mode is cleared before the message and the next read, so the token after the string
        // is read in the normal way. A token that is not a string gives an empty message.
        c.mode &= static_cast<std::uint8_t>(~LEX_LINE_END);
        const char* text = c.token.kind == TK_LIT_STRING && c.token.text ? c.token.text : "";
        vyn_error("user defined error %'s", text);
        next_token();
        break;
    }
    case DIR_DEBUG: debug_directive(); break;
    }
    return true;
}

/*
================
include_directive

A name that is neither a module nor a source is loaded as a dynamic script module, only when it
is a plain module name: a path never names a shared object to load.
================
*/
void include_directive(int kind)
{
    CompilerContext& c = cctx();
    char name[kFileNameMax + 1];
    bool named = include_name_(name);
    // The line is finished before a new source goes on top; the next_token after a successful push
    // then reads from the included file and not from the rest of this line.
    directive_line_rest();
    if (!named) {   // a catch function took the error
        next_token();
        return;
    }
    char lower[kFileNameMax + 1];
    lower_name_(name, lower);
    const char* key = name_intern(lower);
    // A name that is already a module is not read again; a host module gets its initialisation,
    // which does nothing the second time.
    if (IdentRecord* m = ident_lookup(key, TK_MODULE_ID); m && m->kind == TK_MODULE_ID) {
        if (m->flags & IDENT_HOST_MODULE) module_init_by_name(key);
        next_token();
        return;
    }
    if (kind == DIR_INCLUDE) {
        // A failed source_push must not leave an error behind, because the script module loader
        // may still succeed. #import skips this step and never looks for a source.
        std::int32_t error = c.error;
        if (source_push(name, 0) == 0) {
            next_token();
            return;
        }
        c.error = error;
    }
    if (plain_module_name(name) && g_loader && g_loader(lower, 0) == 0) {
        next_token();
        return;
    }
    vyn_error("include file %'s not found", name);
    next_token();
}

IdentRecord* directive_word_lookup(std::uint32_t mask, bool* qualified_ok)
{
    CompilerContext& c = cctx();
    if (qualified_ok) *qualified_ok = true;
    std::uint32_t flags = c.flags;
    if (mask & IDENT_HIDDEN) c.flags |= CFLAG_HIDDEN;
    lex_token_plain();
    bool global = c.token.kind == TK_SCOPE;
    if (global) {
        ident_context().outer_only = true;
        lex_token_plain();
    }
    // Puts back only the hidden-search bit, so changes that reading made to other flags survive.
    c.flags = (c.flags & ~CFLAG_HIDDEN) | (flags & CFLAG_HIDDEN);
    IdentRecord* r = c.token.word;
    // For "a::b" with module a, the separator and b are read and b becomes the result; if b is a
    // module too, the walk goes on. When no separator follows, the module itself is the answer and
    // the token read to find that out stays current.
    while (r && r->kind == TK_MODULE_ID) {
        std::uint8_t mode = c.mode;
        lex_token_plain();
        if (c.token.kind != TK_SCOPE && c.token.kind != TK_DOT) {
            c.mode = mode;
            return r;
        }
        lex_token_plain();
        IdentRecord* member = c.token.word;
        // The plain lookup may have found a word of the same name outside this module, so a record
        // that is not in the member set is replaced by a search on the name.
        if (!member || !member_set_contains(r, reinterpret_cast<std::uint32_t>(member))) member = member_set_find(r, c.token.text);
        if (!member) {
            if (qualified_ok) *qualified_ok = false;
            return nullptr;
        }
        r = member;
    }
    if (!r || r->kind == TK_UNDEF || r->kind == TK_UNDEF_ID) return nullptr;
    return r;
}

void hide_directive() { hide_(true); }
void unhide_directive() { hide_(false); }

/*
================
undef_directive
================
*/
void undef_directive()
{
    CompilerContext& c = cctx();
    c.mode |= LEX_LINE_END;
    lex_token_plain();
    c.mode &= static_cast<std::uint8_t>(~LEX_LINE_END);
    IdentRecord* r = decl_name_token(c.token) ? c.token.word : nullptr;   // punctuation names nothing
    if (r && !(r->flags & IDENT_PROTECTED) && r->kind != TK_UNDEF) {
        if (r->kind == TK_MODULE_ID) {
            // Its members leave the tables and the member sets first.
            if (MemberNode*** set = member_set_of(ident_meaning(r)); set && *set) {
                for (std::uint32_t b = 0; b < MEMBER_SET_BUCKETS; ++b)
                    while (MemberNode* n = (*set)[b]) {
                        // Copied first, because member_set_remove takes the node out of the
                        // bucket. Each pass removes the head, so the loop ends when the bucket is
                        // empty.
                        std::uint32_t key = n->key, value = n->value;
                        member_set_remove(set, key);
                        // Only for this value is the key the address of an identifier record;
                        // other members have no record to delete.
                        if (value != MEMBER_IDENT) continue;
                        auto* member = reinterpret_cast<IdentRecord*>(key);
                        ident_remove_from_namespaces(nullptr, member);
                        ident_delete_(member);
                    }
            }
            // The current namespace must not go on pointing at a record that is about to be freed.
            if (namespace_current() == r) namespace_set_current(nullptr);
        }
        ident_remove_from_namespaces(nullptr, r);
        ident_delete_(r);
    }
    next_token();
}

/*
================
Host modules
================
*/
int modules_register(HostModule* modules, bool init_now)
{
    // Appends to the list, so modules keep their order of registration. The caller's array entries
    // are linked in and not copied, and must therefore live until modules_exit has run.
    HostModule** tail = &g_modules;
    while (*tail) tail = &(*tail)->next;
    for (HostModule* m = modules; m && m->init; ++m) {
        m->next = nullptr;
        *tail = m;
        tail = &m->next;
        char lower[kFileNameMax + 1];
        lower_name_(m->name, lower);
        IdentRecord* id = namespace_ident_make(lower);
        id->flags |= IDENT_HOST_MODULE;
        // A module that fails its initialisation ends the registration.
        if (init_now)
            if (int r = module_init(m, 0)) return r;
    }
    return 0;
}

int module_init(HostModule* m, int)
{
    // A null module or one already initialised counts as success, which lets repeated imports call
    // this freely.
    if (!m || (m->state & 1)) return 0;
    char lower[kFileNameMax + 1];
    lower_name_(m->name, lower);
    // Initialisation runs with the module's namespace and vocabulary current, so the caller's are
    // saved here and restored whatever result init gives.
    NamespaceSnapshot before;
    namespace_snapshot_take(before);
    IdentRecord* id = ident_lookup(name_intern(lower), TK_MODULE_ID);
    if (id && id->kind == TK_MODULE_ID) {
        namespace_set_current(id);
        if (ScopeBlock* s = namespace_scope_get(ident_meaning(id))) set_current_vocabulary(s->vocabulary);
    }
    int result = m->init();
    m->state |= 1;
    namespace_snapshot_restore(before);
    return result;
}

int module_init_by_name(const char* name)
{
    char lower[kFileNameMax + 1];
    lower_name_(name, lower);
    HostModule* m = module_named_(name_intern(lower));
    if (!m) {
        // Folds each registered name before comparing, so a module registered as "Math" is found
        // for "math".
        for (HostModule* h = g_modules; h && !m; h = h->next) {
            char other[kFileNameMax + 1];
            lower_name_(h->name, other);
            if (std::strcmp(other, lower) == 0) m = h;
        }
    }
    return m ? module_init(m, 0) : VYN_ERR_NOT_HANDLED;
}

void modules_exit()
{
    // Exit routines run in registration order, and only for modules whose initialisation was run.
    for (HostModule* m = g_modules; m; m = m->next)
        if ((m->state & 1) && m->exit) m->exit();
    g_modules = nullptr;
}

}  // namespace vyn

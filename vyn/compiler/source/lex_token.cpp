#include <array>
#include <cstring>
#include <vector>

#include "vyn/compiler/declarations/ident_records.h"
#include "vyn/compiler/source/lexer.h"
#include "vyn/compiler/source/macros.h"
#include "vyn/compiler/source/source_input.h"
#include "vyn/compiler/types/type_makers.h"
#include "vyn/runtime/name_tables.h"
#include "vyn/runtime/runtime_errors.h"

namespace vyn {

namespace {

char g_word_chars[WORD_MAX + 1];
static_assert(WORD_MAX + 1 >= 8, "name_intern_word reads eight bytes of a word");
char g_string_chars[STRING_MAX + 1];
char g_char_chars[CHAR_LITERAL_MAX + 1];
int  g_expansions = 0;   // within one call of lex_token

ScanWord word_in_(char* chars, int capacity) { return ScanWord{0, chars, capacity, false, 0}; }

bool skipping_() { return (cctx().mode & LEX_SKIPPING) != 0; }

// The basic type of a literal token's kind (none before the basic types exist); NULL is the
// predefined constant's Univ.
std::uint32_t literal_type_(std::uint32_t kind)
{
    static const int kKinds[] = {KIND_CHAR, KIND_INT16, KIND_UINT16, KIND_INT32, KIND_UINT32, KIND_INT64,
                                 KIND_UINT64, KIND_FLOAT, KIND_DOUBLE, KIND_CSTRING, KIND_UNIV};
    return kind >= TK_LIT_CHAR && kind <= TK_NULL ? builtin_type_address(kKinds[kind - TK_LIT_CHAR]) : 0;
}

// Recognised without a lookup while the "release" pragma is on.
const char* const kReleaseWords[] = {
    "(", ")", "[", "]", "{", "}", ",", "+", "+=", "++", "-", "-=", "--", "->", ".", "..", "...", ":", ":=",
    "::", "=", "==", "=,", "/", "/=", "break", "case", "catch", "class", "const", "continue", "else", "enum",
    "exec", "exit", "extern", "for", "if", "in", "var", "virtual", "void", "volatile",
};

// The keyword entry of a release word, or null for any other word. The words are indexed by their
// first character once, with their lengths and entries, so a word costs a few compares.
const KeywordEntry* release_word_(const char* text, int length)
{
    struct Entry {
        const char* text;
        int length;
        const KeywordEntry* keyword;
    };
    static const auto by_first = [] {
        std::array<std::vector<Entry>, 256> index;
        int n = 0;
        const KeywordEntry* table = keyword_table(&n);
        for (const char* w : kReleaseWords) {
            const KeywordEntry* k = nullptr;
            for (int i = 0; i < n && !k; ++i)
                if (std::strcmp(table[i].spelling, w) == 0) k = &table[i];
            if (k) index[static_cast<unsigned char>(w[0])].push_back({w, int(std::strlen(w)), k});
        }
        return index;
    }();
    for (const Entry& e : by_first[static_cast<unsigned char>(text[0])])
        if (e.length == length && std::memcmp(e.text, text, length) == 0) return e.keyword;
    return nullptr;
}

void string_literal_()
{
    CompilerContext& c = cctx();
    c.mode |= LEX_IN_QUOTES;
    if (peek_char_local() == CH_MARKER) {   // a stringized parameter: its text in its place
        char marker[3] = {static_cast<char>(get_char_raw()), 0, 0};
        marker[1] = static_cast<char>(get_char_raw());
        macro_param_substitute(marker, 2);
    }
    ScanWord w = word_in_(g_string_chars, STRING_MAX);
    read_word(w, '"');
    c.mode &= static_cast<std::uint8_t>(~LEX_IN_QUOTES);
    if (w.dropped && !skipping_()) vyn_error("string literal too long - more than %d characters", STRING_MAX);
    Token& t = c.token;
    t.kind = TK_LIT_STRING;
    t.text = literal_intern(w.text, w.length);
    t.value.u32 = reinterpret_cast<std::uint32_t>(t.text);
    t.type = literal_type_(TK_LIT_STRING);
}

void char_literal_()
{
    CompilerContext& c = cctx();
    c.mode |= LEX_IN_QUOTES;
    ScanWord w = word_in_(g_char_chars, CHAR_LITERAL_MAX);
    read_word(w, '\'');
    c.mode &= static_cast<std::uint8_t>(~LEX_IN_QUOTES);
    int count = w.length + w.dropped;
    if (count > 1 && !skipping_()) vyn_error("character literal too long - %d characters. Must be 1", count);
    Token& t = c.token;
    t.kind = TK_LIT_CHAR;
    t.flags = TOKEN_INT32;
    t.value.u32 = w.length ? static_cast<unsigned char>(w.text[0]) : 0;
    t.text = nullptr;
    t.type = literal_type_(TK_LIT_CHAR);
}

// "#" and a directive word; false when no token results.
bool directive_word_()
{
    CompilerContext& c = cctx();
    int ch;
    while ((ch = peek_char_local()) == ' ' || ch == '\t' || ch == '\r') advance_char();
    if (ch < 0 || ch == '\n') {
        if (!skipping_()) vyn_error("illegal use of '#'");
        return false;
    }
    ScanWord w = word_in_(g_word_chars, WORD_MAX);
    read_word(w, ' ');
    DirectiveEntry* d = directive_find(w.text, w.length);
    if (!d) {
        if (!skipping_()) vyn_error("unknown preprocessor directive '%s'", w.text);
        return false;
    }
    Token& t = c.token;
    t.kind = static_cast<std::uint32_t>(d->value);
    t.flags = TOKEN_DIRECTIVE;
    t.text = d->name;
    return true;
}

// One attempt; false to read again (a comment, an expansion, a directive that gave no token).
// A word's text lies in the lexer's own buffer (zeroed at first, never shorter than eight bytes),
// never an interned name: it is interned as a copy.
[[gnu::always_inline]] inline bool lex_once_(bool expand)
{
    CompilerContext& c = cctx();
    Token& t = c.token;
    // Token{} field by field: a block clear costs one step a word.
    t.text = nullptr;
    t.word = nullptr;
    t.kind = 0;
    t.flags = 0;
    t.attribute = 0;
    t.pad_ = 0;
    t.type = 0;
    t.line_record = c.lines_last;
    t.value.u64 = 0;
    c.token_line = t.line_record;
    c.token_progress = 1;
    c.line_end_source = nullptr;
    if (c.mode & LEX_LINE_END) {
        std::int32_t files = c.file_depth;
        for (;;) {
            int ch = peek_char();
            if (lex_at_end(ch) || c.file_depth < files) {   // the end of an included file ends the line
                t.kind = TK_END_OF_EXPR;
                return true;
            }
            if (ch == '\n') {
                c.line_end_source = c.pos.source;
                c.line_end_line = c.pos.line;
                advance_char();
                line_counted();
                t.kind = TK_END_OF_EXPR;
                return true;
            }
            if (ch != ' ' && !(ch >= 8 && ch <= 31)) break;
            advance_char();
        }
    }
    ScanWord w = word_in_(g_word_chars, WORD_MAX);
    read_word(w, ' ');
    // The line the word stands on, not the one the previous token ended.
    t.line_record = c.lines_last;
    c.token_line = t.line_record;
    if (w.length == 0) {
        t.kind = TK_END_OF_FILE;
        return true;
    }
    if (w.length == 1 && w.text[0] == '\n') return false;
    if (w.dropped && !skipping_()) vyn_error("word too long - more than %d characters", WORD_MAX);
    int first = static_cast<unsigned char>(w.text[0]);
    if (first >= '0' && first <= '9') {
        lex_number(w);
        t.type = literal_type_(t.kind);
        return true;
    }
    switch (first) {
    case CH_MARKER:
        if (skipping_()) {
            t.kind = TK_UNDEF_ID;
            t.flags = TOKEN_UNDEFINED;
            t.text = name_intern_copy(w.text, w.length);
            return true;
        }
        macro_param_substitute(w.text, w.length);
        return false;
    case '"':
        string_literal_();
        return true;
    case '\'':
        char_literal_();
        return true;
    case '#':
        if (w.length == 2) {
            t.kind = TK_PASTE;
            t.flags = TOKEN_DECL_WORD;
            t.text = name_intern("##");
            return true;
        }
        return directive_word_();
    case '/':
        if (w.length == 2 && w.text[1] == '/') {
            skip_line();
            return false;
        }
        if (w.length == 2 && w.text[1] == '*') {
            skip_block_comment(nullptr);
            return false;
        }
        break;
    default:
        break;
    }
    if (w.length == 4 && std::memcmp(w.text, "NULL", 4) == 0) {
        t.kind = TK_NULL;
        t.flags = TOKEN_SPECIAL;
        t.text = name_intern("NULL");
        t.type = literal_type_(TK_NULL);
        return true;
    }
    if (const KeywordEntry* k = c.pragmas.release ? release_word_(w.text, w.length) : nullptr) {
        t.kind = static_cast<std::uint32_t>(k->kind);
        t.flags = k->flags;
        t.text = name_intern_word(w.text, w.length);
        return true;
    }
    const char* name = name_intern_word(w.text, w.length);
    // A member name after ".", "::" or "->" is not looked up among the locals.
    std::uint32_t mask = (c.flags & CFLAG_HIDDEN) ? std::uint32_t(IDENT_HIDDEN) : 0u;
    IdentRecord* r;
    if (c.no_local_lookup) {
        IdentTable* current = ident_table_current();
        r = current ? ident_lookup(current, name, IDENT_KIND_ANY, mask) : nullptr;
        c.no_local_lookup = 0;
    } else {
        r = ident_find_noting(name, IDENT_KIND_ANY, mask);
    }
    if (!r) {
        t.kind = TK_UNDEF_ID;
        t.flags = TOKEN_UNDEFINED;
        t.text = name;
        return true;
    }
    token_from_ident(t, r);
    // A macro met again inside its own expansion would expand without end (`#define A 1, A` never
    // reaches the count below, its expansions being one token read each): it is the same error.
    if ((r->kind == TK_DEFINE_ID || r->kind == TK_MACRO_ID) && expand && !skipping_()) {
        if (++g_expansions > MACRO_EXPANSIONS_MAX || macro_expanding(r)) {
            g_expansions = 0;
            vyn_error("recursive macros not allowed");
        }
        macro_expand(r, -1, nullptr, SOURCE_FILE_LINES);
        return false;
    }
    return true;
}

}  // namespace

void token_from_ident(Token& t, IdentRecord* r)
{
    t.word = r;
    t.kind = r->kind;
    t.flags = r->flags;
    t.attribute = r->decl_bits;
    t.type = ident_meaning(r);
    t.text = r->name;
    t.value.u32 = ident_data(r);
}

/*
================
lex_token
================
*/
void lex_token()
{
    g_expansions = 0;
    while (!lex_once_(true)) {
    }
}

void lex_token_plain()
{
    g_expansions = 0;
    while (!lex_once_(false)) {
    }
}

void lex_reset()
{
    g_expansions = 0;
}

/*
================
keywords_create
================
*/
void keywords_create()
{
    int n = 0;
    const KeywordEntry* table = keyword_table(&n);
    for (int i = 0; i < n; ++i) {
        const char* name = name_intern(table[i].spelling);
        if (ident_lookup(name, table[i].kind)) continue;
        ident_make(name, table[i].kind, table[i].flags);
    }
}

}  // namespace vyn

/*
 * Stores macro bodies as compact text and replays them as new input sources. macro_define reads
 * name, formals and body; macro_body_read replaces formals outside quotes with a marker byte and a
 * number byte, and the identifier record keeps the body's address and the formal count. On use,
 * macro_expand gathers the arguments and pushes the body as a source; when a marker is met there,
 * macro_param_substitute pushes the matching argument on top. Arguments are looked up in the
 * source being read, so a marker has meaning only while its body is the current source.
 */
#include "vyn/compiler/source/macros.h"

#include <cstring>

#include "vyn/compiler/declarations/ident_records.h"
#include "vyn/compiler/source/lexer.h"
#include "vyn/compiler/source/source_input.h"
#include "vyn/runtime/name_tables.h"
#include "vyn/runtime/runtime_errors.h"
#include "vyn/runtime/script_heap.h"

namespace vyn {

namespace {

char g_arg_chars[MACRO_ARG_MAX + 1];
char g_paste_chars[MACRO_PASTE_MAX + 1];

bool blank_(int ch) { return ch == ' ' || ch == '\t' || ch == '\r' || ch == '\v' || ch == '\f'; }

// A growing body text in the compiler's heap; 128 bytes are always left for one step.
struct BodyOut {
    char* data;
    int   length;
    int   capacity;
};

// Growth happens while fewer than 128 bytes are free, so the data pointer may move on any call and
// must be taken from the struct again.
void out_put_(BodyOut& o, int ch)
{
    if (o.capacity - o.length < 128) {
        o.capacity += 1024;
        o.data = static_cast<char*>(mem_realloc(o.data, std::size_t(o.capacity)));
    }
    o.data[o.length++] = static_cast<char>(ch);
}

void out_trim_blanks_(BodyOut& o)
{
    while (o.length && (o.data[o.length - 1] == ' ' || o.data[o.length - 1] == '\t')) --o.length;
}

// The formal's number + 1, or 0.
int formal_number_(const MacroFormals& f, int count, const char* name)
{
    // Pointers are compared, not letters, so both names must come from name_intern.
    for (int i = 0; i < count; ++i)
        if (f.names[i] == name) return i + 1;
    return 0;
}

bool ends_with_marker_(const BodyOut& o)
{
    return o.length >= 2 && o.data[o.length - 2] == CH_MARKER;
}

// Quoted text of a body, copied with its escapes.
void body_quoted_(BodyOut& o, int quote, int mode, const char* name)
{
    out_put_(o, quote);
    for (;;) {
        // Raw reading keeps a backslash and line feed in the text, and a formal's name inside
        // quotes is copied like any other text.
        int ch = get_char_raw();
        if (lex_at_end(ch) && mode != MACRO_DEFINE) return;
        if ((ch == '\n' || lex_at_end(ch)) && mode == MACRO_DEFINE) {
            mem_free(o.data);
            vyn_error("open quote '%c' in macro definition of %'s", quote, name);
            return;
        }
        if (ch == '\n') line_counted();
        out_put_(o, ch);
        // The character after a backslash is copied without being tested, so an escaped quote does
        // not close the text.
        if (ch == '\\') {
            int next = get_char_raw();
            if (lex_at_end(next)) return;
            if (next == '\n') line_counted();
            out_put_(o, next);
            continue;
        }
        if (ch == quote) return;
    }
}

// The argument of parameter number (1-based) of the current text source, or none.
const char* argument_(char** arguments, int number)
{
    // The array ends with a null pointer, so a number beyond the last argument yields null instead
    // of reading past the end.
    for (int i = 1; arguments && arguments[i - 1]; ++i)
        if (i == number) return arguments[i - 1];
    return nullptr;
}

void paste_append_(int& length, const char* text)
{
    for (; *text; ++text) {
        if (length >= MACRO_PASTE_MAX)
            vyn_error("pasted macro text too long - more than %d characters", MACRO_PASTE_MAX);
        g_paste_chars[length++] = *text;
    }
}

char* heap_copy_(const char* text, int length)
{
    // The length decides where the copy ends, so a caller can cut off the tail:
    // macro_param_substitute drops a closing # this way.
    char* copy = static_cast<char*>(mem_alloc_chk(std::size_t(length) + 1));
    std::memcpy(copy, text, std::size_t(length));
    copy[length] = 0;
    return copy;
}

// The next character of a body; a #define body also ends with its source, as the end of an
// included file ends a directive line.
int body_char_(int mode)
{
    if (mode == MACRO_DEFINE && peek_char_local() < 0) return '\n';
    return get_char();
}

}  // namespace

/*
================
body_start_char
================
*/
int body_start_char(int mode)
{
    for (;;) {
        int ch = body_char_(mode);
        if (blank_(ch)) continue;
        if (ch == '\n' && mode != MACRO_DEFINE) continue;
        return ch;
    }
}

/*
================
macro_formals_read
================
*/
int macro_formals_read(int mode, MacroFormals& formals)
{
    int terminator = mode == MACRO_TEMPLATE ? '>' : ')';
    int count = 0;
    // need_separator rejects a second word before a comma, as in (a b), and formal_since_comma
    // catches (a,,b) and (a,). The empty list () passes because "any" is still false.
    bool formal_since_comma = false, need_separator = false, any = false;
    char name[WORD_MAX + 1];
    for (;;) {
        // Markers are expanded here, so a formal's name can itself come from an argument of an
        // enclosing macro.
        int ch = get_char_expanding();
        if (lex_at_end(ch)) vyn_error("unexpected end of file in macro or template formals");
        if (blank_(ch) || (ch == '\n' && mode != MACRO_DEFINE)) continue;
        if (ch == '\n') vyn_raise(-133);
        if (ch == '/') {
            int next = peek_char_local();
            if (next == '/') {
                skip_line();
                continue;
            }
            if (next == '*') {
                advance_char();
                if (skip_block_comment(nullptr) == CH_END && lex_at_end(CH_END))
                    vyn_error("unexpected end of file in macro or template formals");
                continue;
            }
            vyn_error("illegal character '/' in macro formals");
        }
        if (ch == terminator) {
            if (any && !formal_since_comma) vyn_error("empty macro parameter");
            return count;
        }
        if (ch == ',') {
            if (!formal_since_comma) vyn_error("empty macro parameter");
            formal_since_comma = need_separator = false;
            continue;
        }
        if (!lex_word_char(ch) || need_separator) vyn_error("illegal character '%c' in macro formals", ch);
        int n = 0;
        name[n++] = static_cast<char>(ch);
        for (int next; (next = peek_char_local()) >= 0 && lex_word_char(next);) {
            advance_char();
            if (n < WORD_MAX) name[n++] = static_cast<char>(next);
        }
        name[n] = 0;
        int after = peek_char_local();
        if (after >= 0 && !blank_(after) && after != '\n' && after != ',' && after != terminator && after != '/')
            vyn_error("illegal character '%c' in macro formals", after);
        any = true;
        // The word is skipped without asking for a separator, so in "class T" only T becomes a
        // formal.
        if (mode == MACRO_TEMPLATE && std::strcmp(name, "class") == 0) continue;
        if (count == MACRO_FORMALS_MAX)
            vyn_error("too many macro or template formals - more than %d", MACRO_FORMALS_MAX);
        // Interning is what lets formal_number_ compare pointers.
        formals.names[count++] = name_intern(name, n);
        formals.names[count] = nullptr;
        formal_since_comma = need_separator = true;
    }
}

/*
================
macro_body_read
================
*/
char* macro_body_read(const void*, int mode, const char* name, const char* first, MacroFormals& formals,
                      int formal_count)
{
    BodyOut o{nullptr, 0, 0};
    o.capacity = mode == MACRO_DEFINE ? 8192 : 16384;
    o.data = static_cast<char*>(mem_alloc_chk(std::size_t(o.capacity)));
    for (const char* f = first; f && *f; ++f) out_put_(o, *f);
    int ch = body_start_char(mode);
    int braces = 0;
    bool started = mode != MACRO_TEMPLATE;
    bool paste = false;       // "##" seen: the next formal gets the pasting mark
    bool stringize = false;   // "#" directly before: the next formal becomes a literal
    char word[WORD_MAX + 1];
    for (;; ch = body_char_(mode)) {
        if (lex_at_end(ch)) {
            if (mode == MACRO_DEFINE) break;
            mem_free(o.data);
            if (mode == MACRO_TEMPLATE && started) vyn_error("unexpected end of file in body of template %'s", name);
            vyn_error("unexpected end of file in body of macro %'s", name);
        }
        if (mode == MACRO_DEFINE && ch == '\n') break;
        if (mode == MACRO_TEMPLATE) {
            // Quoted text and comments are consumed whole further down, so braces inside them are
            // not counted. The text { { } } takes the count through 1, 2, 1 and 0, where the body
            // ends.
            if (ch == '{' && braces++ == 0) started = true;
            if (ch == '}' && --braces == 0) {
                out_put_(o, ch);
                break;
            }
        }
        if (ch == '"' || ch == '`' || ch == '\'') {
            stringize = paste = false;
            body_quoted_(o, ch, mode, name);
            continue;
        }
        if (int comment = skip_comment_after_slash(ch)) {
            // A block comment becomes a blank so that the words on its two sides stay apart. After
            // a line comment the line feed is still to be read, and it ends a #define.
            if (comment == 2) out_put_(o, ' ');
            continue;
        }
        if (ch == '#') {
            if (mode == MACRO_MULTILINE && peek_char_local() == 'e') {
                // "#endm" ends the body; an interrupted sequence is kept.
                const char* rest = "endm";
                int matched = 0;
                while (rest[matched] && peek_char_local() == rest[matched]) {
                    advance_char();
                    ++matched;
                }
                if (!rest[matched]) break;
                // The characters matched so far are already consumed, so they are written out by
                // hand: #enx puts out #en, and x is read next.
                out_put_(o, '#');
                for (int i = 0; i < matched; ++i) out_put_(o, rest[i]);
                continue;
            }
            if (peek_char_local() == '#') {
                advance_char();
                // The ## itself is not stored. Blanks on both sides go, so that plain text simply
                // touches. The pasting mark is needed when a marker stands on the left, as two
                // arguments would otherwise be pushed as separate sources.
                out_trim_blanks_(o);
                while (blank_(peek_char_local())) advance_char();
                paste = ends_with_marker_(o);
                continue;
            }
            if (peek_char_local() >= 0 && lex_word_char(peek_char_local())) {
                // The # is held back until the next word shows whether it is a formal.
                stringize = true;
                continue;
            }
            out_put_(o, ch);
            continue;
        }
        if (lex_word_char(ch) && !(ch >= '0' && ch <= '9')) {
            int n = 0;
            word[n++] = static_cast<char>(ch);
            for (int next; (next = peek_char_local()) >= 0 && lex_word_char(next);) {
                advance_char();
                if (n < WORD_MAX) word[n++] = static_cast<char>(next);
            }
            word[n] = 0;
            int number = formal_count ? formal_number_(formals, formal_count, name_intern(word, n)) : 0;
            if (!number) {
                if (stringize) out_put_(o, '#');
                for (int i = 0; i < n; ++i) out_put_(o, word[i]);
            } else if (stringize) {
                out_put_(o, '"');
                // For the first formal x, #x is stored as a quote, the bytes 1 and 2, and a quote.
                // The string reader finds the marker right after the opening quote and substitutes
                // it there.
                out_put_(o, CH_MARKER);
                out_put_(o, number + 1);
                out_put_(o, '"');
            } else {
                // With formals a and b, a ## b is stored as the bytes 1 2 2 1 3: marker and number
                // for a, the pasting mark, then marker and number for b. The number byte is the
                // position plus one, so the first formal gives 2, clear of the NUL that ends a
                // text and of the marker byte.
                if (paste) out_put_(o, CH_PASTE);
                out_put_(o, CH_MARKER);
                out_put_(o, number + 1);
            }
            stringize = paste = false;
            continue;
        }
        // A # before a digit was also held back, and it returns to the text here.
        if (stringize) out_put_(o, '#');
        stringize = paste = false;
        if (ch == '\n') {
            out_put_(o, ch);
            continue;
        }
        if (!started && mode == MACRO_TEMPLATE) continue;
        out_put_(o, ch);
    }
    out_trim_blanks_(o);
    out_put_(o, 0);
    return o.data;
}

/*
================
macro_define
================
*/
IdentRecord* macro_define(int mode)
{
    int ch;
    while (blank_(ch = peek_char_local())) advance_char();
    char name_chars[WORD_MAX + 1];
    int n = 0;
    while ((ch = peek_char_local()) >= 0 && lex_word_char(ch)) {
        advance_char();
        if (n < WORD_MAX) name_chars[n++] = static_cast<char>(ch);
    }
    name_chars[n] = 0;
    if (!n) vyn_fail(-137, ch == '\n' || ch < 0 ? "<end of line>" : "");
    const char* name = name_intern(name_chars, n);
    int kind = mode == MACRO_MULTILINE ? TK_MACRO_ID : TK_DEFINE_ID;
    IdentRecord* r = ident_lookup_or_new(name, kind, IDENT_UNKNOWN_WORD);
    r->kind = static_cast<std::uint8_t>(kind);
    r->flags = (r->flags | IDENT_UNKNOWN_WORD) & ~IDENT_MACRO_PARAMS;
    ident_meaning(r) = 0;
    MacroFormals formals;
    formals.names[0] = nullptr;
    int count = 0;
    ch = peek_char_local();
    if (mode == MACRO_DEFINE && (ch < 0 || ch == '\n')) {
        // An empty definition is stored as one blank on the heap. The line feed has only been
        // peeked and is left for the caller.
        ident_data(r) = reinterpret_cast<std::uint32_t>(heap_copy_(" ", 1));
        return r;
    }
    // No blanks are skipped before this test: F(x) declares a formal, while F (x) has a body that
    // starts with the bracket.
    if (ch == '(') {
        advance_char();
        // Set even for an empty list, so that macro_expand looks for brackets although the count
        // is 0.
        r->flags |= IDENT_MACRO_PARAMS;
        count = macro_formals_read(mode, formals);
        ch = peek_char_local();
        if (mode == MACRO_DEFINE && (ch < 0 || ch == '\n')) {
            ident_data(r) = reinterpret_cast<std::uint32_t>(heap_copy_(" ", 1));
            ident_meaning(r) = static_cast<std::uint32_t>(count);
            return r;
        }
    }
    ident_data(r) = reinterpret_cast<std::uint32_t>(macro_body_read(nullptr, mode, name, nullptr, formals, count));
    ident_meaning(r) = static_cast<std::uint32_t>(count);
    return r;
}

/*
================
macro_arg_read

separators: "!" to check the brackets at the end, the nesting opener ("-": none), the closer, then
the separators.
================
*/
int macro_arg_read(char* buffer, const char* separators)
{
    bool check = separators[0] == '!';
    // -1 equals no character the reader returns, which turns this nesting off for macros; their
    // round brackets are counted in parens instead.
    int opener = separators[1] == '-' ? -1 : separators[1];
    int closer = separators[2];
    const char* ends = separators + 3;
    int n = 0;
    int parens = 0, squares = 0, braces = 0, level = 1;
    int ch;
    auto put = [&](int value) {
        if (n >= MACRO_ARG_MAX)
            vyn_error("macro or template argument too long - more than %d characters", MACRO_ARG_MAX);
        buffer[n++] = static_cast<char>(value);
    };
    auto put_blank = [&]() {
        if (n && buffer[n - 1] != ' ') put(' ');
    };
    while (blank_(ch = get_char_expanding()) || ch == '\n') {
    }
    bool hashed = ch == '#';
    // For #a, b# the text "a, b" and the closing # are stored, and that # is removed after the
    // loop, where it must be the last character. Anything but blanks between it and the separator
    // is therefore an error.
    if (hashed) {
        // "#...#" is taken as it stands, separators and brackets included, within its line.
        while ((ch = get_char_expanding()) != '#') {
            if (lex_at_end(ch) || ch == '\n') {
                vyn_error("expected %'s at the end of macro argument", "#");
                ch = '#';   // a catch function took the error
                break;
            }
            put(ch);
        }
        put(ch);
        ch = get_char_expanding();
    }
    for (;; ch = get_char_expanding()) {
        if (lex_at_end(ch)) vyn_error("unexpected end of file in macro or template arguments");
        if (ch == '"' || ch == '\'' || ch == '`') {
            int quote = ch;
            put(ch);
            for (;;) {
                ch = get_char_expanding();
                if (lex_at_end(ch)) vyn_error("unexpected end of file in macro or template arguments");
                if (ch == '\\') {
                    // An escape stays as written: without its backslash "\"" would end the
                    // literal and "\\" would escape the character after it.
                    int next = get_char_expanding();
                    if (lex_at_end(next)) vyn_error("unexpected end of file in macro or template arguments");
                    put('\\');
                    put(next);
                    continue;
                }
                put(ch);
                if (ch == quote) break;
            }
            continue;
        }
        if (ch == '\\') {
            // The backslash is dropped and its character kept, so a backslash before a comma puts
            // the comma into the argument.
            put(get_char_expanding());
            continue;
        }
        if (blank_(ch) || ch == '\n') {
            put_blank();
            continue;
        }
        if (int comment = skip_comment_after_slash(ch)) {
            if (comment == 2) put_blank();
            continue;
        }
        // A count below zero cannot recover: the check below reports it.
        bool flat = parens <= 0 && squares <= 0 && braces <= 0;
        // strchr also finds the terminating NUL, hence the test of ch. Inside brackets flat is
        // false, so in (a,(b,c)) the comma after b does not split.
        if (flat && std::strchr(ends, ch) && ch) break;
        // For a template argument A<int> followed by the closing >, level starts at 1, rises to 2
        // at <, returns to 1 at the first >, which is kept, and reaches 0 at the second.
        if (ch == closer && flat) {
            if (--level == 0) break;
            put(ch);
            continue;
        }
        if (ch == opener) {
            ++level;
            put(ch);
            continue;
        }
        if (ch == '(') ++parens;
        else if (ch == ')') --parens;
        else if (ch == '[') ++squares;
        else if (ch == ']') --squares;
        else if (ch == '{') ++braces;
        else if (ch == '}') --braces;
        put(ch);
    }
    while (n && static_cast<unsigned char>(buffer[n - 1]) <= ' ') --n;
    if (hashed) {
        if (n && buffer[n - 1] == '#') --n;
        else vyn_error("expected %'s at the end of macro argument", "#");
    }
    buffer[n] = 0;
    if (check) {
        if (braces < 0) vyn_raise(-114);
        if (squares < 0) vyn_raise(-159);
        if (parens < 0) vyn_raise(-112);
        if (braces > 0) vyn_raise(-115);
        if (squares > 0) vyn_raise(-129);
        if (parens > 0) vyn_raise(-133);
    }
    return ch;
}

/*
================
macro_args_read
================
*/
int macro_args_read(int mode, char** arguments, int formal_count)
{
    const char* spec = mode == MACRO_TEMPLATE ? "!<>,;" : "!-),";
    int closer = spec[2];
    int count = 0;
    for (;;) {
        int end = macro_arg_read(g_arg_chars, spec);
        int n = static_cast<int>(std::strlen(g_arg_chars));
        // The count may go one past formal_count, but nothing is stored there: with two formals,
        // four arguments give a count of 3, which macro_expand rejects. Empty text is not counted,
        // so () gives 0.
        if (n && count <= formal_count) {
            if (count < formal_count) arguments[count] = heap_copy_(g_arg_chars, n);
            ++count;
        }
        if (end == closer) return count;
    }
}

/*
================
macro_expand
================
*/
void macro_expand(IdentRecord* word, int count, char** arguments, std::uint32_t source_flags)
{
    bool is_macro = word->kind == TK_DEFINE_ID || word->kind == TK_MACRO_ID;
    int formal_count = 0;
    const char* body = reinterpret_cast<const char*>(ident_data(word));
    int opener = '(';
    if (is_macro) {
        formal_count = static_cast<int>(ident_meaning(word));
    } else {
        opener = '<';
        // A template's text starts with a byte holding its formal count plus one, followed by its
        // name and a NUL.
        formal_count = body ? static_cast<unsigned char>(body[0]) - 1 : 0;
    }
    if (word->kind == TK_DEFINE_ID) source_flags = 0;
    std::uint32_t flags = source_flags;
    bool params = formal_count > 0 || !is_macro || (word->flags & IDENT_MACRO_PARAMS);
    // A negative count asks for the arguments to be read from the input; otherwise the caller has
    // supplied them. The two free flags record what was allocated here, which the error path below
    // uses to release it.
    if (count < 0 && params) {
        // The zeroed array is longer than the formal list, so a null follows the last argument
        // however few are stored.
        arguments = static_cast<char**>(mem_alloc_zero(sizeof(char*) * std::size_t(formal_count + 2)));
        flags |= SOURCE_FREE_ARGS;
        int ch;
        for (;;) {
            ch = peek_char();
            if (lex_at_end(ch)) {
                mem_free(arguments);
                vyn_error("unexpected end of file in macro or template %'s arguments", word->name);
            }
            if (ch == '\n') {
                advance_char();
                line_counted();
                continue;
            }
            if (!blank_(ch)) break;
            advance_char();
        }
        count = 0;
        if (ch == opener) {
            advance_char();
            flags |= SOURCE_FREE_STRS;
            count = macro_args_read(is_macro ? MACRO_DEFINE : MACRO_TEMPLATE, arguments, formal_count);
        } else if (!is_macro) {
            mem_free(arguments);
            vyn_error("incorrect word %'s after template name %'s", "", word->name);
        }
    }
    if (count < 0) count = 0;
    if ((formal_count > 0 || !is_macro) && count != formal_count) {
        if (flags & SOURCE_FREE_STRS)
            for (int i = 0; i < formal_count && arguments[i]; ++i) mem_free(arguments[i]);
        if (flags & SOURCE_FREE_ARGS) mem_free(arguments);
        vyn_error("incorrect number of macro or template arguments, is %d, must be %d", count, formal_count);
    }
    // An array supplied by a caller needs room for this null after its arguments.
    if (arguments && count >= 0 && count <= formal_count) arguments[count] = nullptr;
    // For two formals and the name Pair the bytes are 3, Pair and NUL, so the text starts at 1 + 4
    // + 1 = 6.
    if (!is_macro && body) body += 1 + std::strlen(body + 1) + 1;   // the count byte and the name
    source_push_text(body ? body : "", arguments, flags, word);
}

/*
================
macro_param_substitute
================
*/
void macro_param_substitute(const char* marker, int length)
{
    CompilerContext& c = cctx();
    char** arguments = c.pos.arguments;
    if (!arguments)
        vyn_error("macro body has no args or #define in #macro body has same arg name as name of #macro");
    // Number byte 2 means argument 1. An argument that is not in the list reads as empty text.
    const char* text = argument_(arguments, static_cast<unsigned char>(marker[1]) - 1);
    if (!text) text = "";
    int n = static_cast<int>(std::strlen(text));
    std::uint32_t flags = 0;
    if (length >= 3 && marker[2] == CH_PASTE) {
        int joined = 0;
        paste_append_(joined, text);
        bool more = true;
        // The bytes 1 2 2 1 3 with arguments ab and cd join to abcd in one text, with no source
        // boundary in the middle. The chain goes on while another pasting mark follows.
        while (more && peek_char_local() == CH_MARKER) {
            advance_char();
            int number = peek_char_local();
            advance_char();
            more = peek_char_local() == CH_PASTE;
            if (more) advance_char();
            const char* next = argument_(arguments, number - 1);
            paste_append_(joined, next ? next : "");
        }
        g_paste_chars[joined] = 0;
        text = g_paste_chars;
        n = joined;
        // The paste buffer is reused by the next paste, so the pushed text must be a heap copy.
        flags = SOURCE_FREE_TEXT;
    }
    if (n >= 2 && text[0] == '#' && text[n - 1] == '#') {
        // Moving the start and shortening n leaves the closing # in memory; only a copy of n
        // characters ends before it.
        ++text;
        n -= 2;
        flags = SOURCE_FREE_TEXT;
    }
    if ((c.mode & LEX_IN_QUOTES) && std::strpbrk(text, "\"\\")) {
        // A stringized argument: its quotes and backslashes are escaped, so that the literal
        // holds the argument's text and ends where the body's quote ends it.
        char* escaped = static_cast<char*>(mem_alloc_chk(std::size_t(n) * 2 + 1));
        // Each character may need a backslash, hence room for twice the length: a "b" grows from 5
        // characters to 7.
        int m = 0;
        for (int i = 0; i < n; ++i) {
            if (text[i] == '"' || text[i] == '\\') escaped[m++] = '\\';
            escaped[m++] = text[i];
        }
        escaped[m] = 0;
        source_push_text(escaped, nullptr, SOURCE_FREE_TEXT, nullptr);
        return;
    }
    if (flags & SOURCE_FREE_TEXT) text = heap_copy_(text, n);
    // Without the free flag the text is not a copy, so the argument list must outlive the pushed
    // source.
    source_push_text(text, nullptr, flags, nullptr);
}

void macro_marker_at_char()
{
    char marker[3] = {CH_MARKER, 0, 0};
    // The number is read raw because it can equal a control character: parameter 9 is stored as
    // 10, which get_char would count as a line feed.
    marker[1] = static_cast<char>(get_char_raw());
    int length = 2;
    if (peek_char_local() == CH_PASTE) {
        marker[2] = static_cast<char>(get_char_raw());
        length = 3;
    }
    macro_param_substitute(marker, length);
}

}  // namespace vyn

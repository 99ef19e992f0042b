#include <cstring>

#include "vyn/compiler/source/lexer.h"
#include "vyn/compiler/source/source_input.h"

namespace vyn {

namespace {

bool blank_(int ch) { return ch == ' ' || (ch >= 8 && ch <= 31 && ch != '\n'); }

void put_(ScanWord& w, int ch)
{
    if (w.length < w.capacity) w.text[w.length++] = static_cast<char>(ch);
    else ++w.dropped;
}

// lex_word_char by table: one load a byte.
struct WordChars_ {
    bool is[256];
    constexpr WordChars_() : is()
    {
        for (int ch = 0; ch < 256; ++ch) is[ch] = lex_word_char(ch);
    }
};
constexpr WordChars_ kWordChars;

bool word_char_(char ch) { return kWordChars.is[static_cast<unsigned char>(ch)]; }

// The word characters from at up to end, stored as put_ stores them; where they end.
[[gnu::always_inline]] inline char* put_word_chars_(ScanWord& w, char* at, const char* end)
{
    // Stored while there is room: one bound a byte.
    std::int32_t room = w.capacity - w.length;
    const char* stop = end - at > room ? at + room : end;
    char* to = w.text + w.length;
    char* const first = to;
    while (at < stop && word_char_(*at)) *to++ = *at++;
    w.length += std::int32_t(to - first);
    // Past the room the characters are counted only.
    if (at == stop)
        for (; at < end && word_char_(*at); ++at) ++w.dropped;
    return at;
}

// The next byte of the top source when it lies in the bytes read (no NUL), else -1; the readers
// take the slow path then.
int buffered_char_(const SourcePosition& p)
{
    const char* at = p.current;
    return at && at < p.data_start + p.count && *at ? static_cast<unsigned char>(*at) : -1;
}

// Takes the next byte of the top source when it is ch.
bool take_if_(ScanWord& w, int ch)
{
    if (peek_char_local() != ch) return false;
    advance_char();
    put_(w, ch);
    return true;
}

// Takes the first of the spellings' next characters that follows.
void take_one_of_(ScanWord& w, const char* set)
{
    int ch = peek_char_local();
    if (ch <= 0) return;
    for (; *set; ++set)
        if (static_cast<unsigned char>(*set) == ch) {
            advance_char();
            put_(w, ch);
            return;
        }
}

// Near the end of a full buffer the unread bytes move to its start and the rest is read behind
// them, so that no word is split by a buffer boundary.
void refill_early_()
{
    CompilerContext& c = cctx();
    SourcePosition& p = c.pos;
    if (c.refill_threshold <= 0 || !c.top || (p.flags & (SOURCE_IN_MEMORY | SOURCE_CONSOLE)) ||
        c.top->handle == SOURCE_HANDLE_TEXT)
        return;
    std::int32_t left = static_cast<std::int32_t>(p.data_start + p.count - p.current);
    if (left <= 0 || left > c.refill_threshold) return;
    std::memmove(c.top->buffer, p.current, std::size_t(left));
    c.carried = left;
    p.data_start = p.current = c.top->buffer;
    p.count = left;
    source_fill();
}

// The run of spaces and tabs at the reading position in the buffer, in one pass; what follows it
// (another blank, the end of the bytes read) is read as before.
void skip_spaces_()
{
    SourcePosition& p = cctx().pos;
    char* at = p.current;
    if (!at) return;
    const char* end = p.data_start + p.count;
    while (at < end && (*at == ' ' || *at == '\t')) ++at;
    p.current = at;
}

// A backslash before a line end (LF or CR LF) joins the lines: both are dropped, the line counted.
bool line_joined_()
{
    SourcePosition& p = cctx().pos;
    char* end = p.data_start + p.count;
    char* at = p.current;
    if (!at || at >= end || *at != '\\') return false;
    ++at;
    if (at < end && *at == '\r') ++at;
    if (at >= end || *at != '\n') return false;
    p.current = at + 1;
    line_counted();
    return true;
}

void read_quoted_(ScanWord& w, int quote)
{
    int ch = peek_char();
    if (ch == quote) {
        advance_char();
        w.closed = true;
        return;
    }
    for (;;) {
        ch = get_char();
        if (lex_at_end(ch)) return;
        if (ch == quote) {
            w.closed = true;
            return;
        }
        if (ch == '\\') {
            int next = get_char();
            if (lex_at_end(next)) return;
            ch = next == 'n' ? '\n' : next == 'r' ? '\r' : next == 't' ? '\t' : next;
            if (next == '\n') continue;
        }
        put_(w, ch);
    }
}

[[gnu::always_inline]] inline void read_rest_(ScanWord& w)
{
    for (;;) {
        // The run of word characters in the buffer in one pass; the byte after it (a backslash,
        // the end of the bytes read) is read as below.
        SourcePosition& p = cctx().pos;
        if (char* at = p.current) {
            p.current = put_word_chars_(w, at, p.data_start + p.count);
            // A byte that is neither a word character nor a backslash ends the word.
            int ch = buffered_char_(p);
            if (ch >= 0 && ch != '\\') {
                if (ch == '"' || ch == '\'') ++p.current;
                return;
            }
        }
        if (line_joined_()) continue;
        int ch = peek_char_local();
        if (ch < 0 || !lex_word_char(ch)) {
            if (ch == '"' || ch == '\'') advance_char();
            return;
        }
        advance_char();
        put_(w, ch);
    }
}

}  // namespace

/*
================
read_word
================
*/
void read_word(ScanWord& w, int mode)
{
    CompilerContext& c = cctx();
    w.length = 0;
    w.closed = false;
    w.dropped = 0;
    int quote = mode & 0xFF;
    if (quote != ' ') {
        read_quoted_(w, quote);
        w.text[w.length] = 0;
        return;
    }
    c.pos.flags &= ~SOURCE_LINE_END;
    int ch;
    for (;;) {
        skip_spaces_();
        refill_early_();
        ch = buffered_char_(c.pos);
        if (ch < 0) ch = peek_char();
        if (word_char_(static_cast<char>(ch))) break;   // the usual case: none of the ones below
        if (lex_at_end(ch)) {
            w.text[0] = 0;
            return;
        }
        if (ch == '\n') {
            advance_char();
            line_counted();
            continue;
        }
        if (ch == '\\' && line_joined_()) continue;
        if (!blank_(ch)) break;
        advance_char();
    }
    ++c.pos.current;   // advance_char
    put_(w, ch);
    if (word_char_(static_cast<char>(ch))) {
        read_rest_(w);
        w.text[w.length] = 0;
        return;
    }
    switch (ch) {
    case CH_MARKER:
        if (peek_char_local() >= 0) {
            put_(w, peek_char_local());
            advance_char();
            take_if_(w, CH_PASTE);
        }
        break;
    case '!': case '*': take_if_(w, '='); break;
    case '@': take_if_(w, '@'); break;
    case '#': take_if_(w, '#'); break;
    case '&': take_one_of_(w, "&="); break;
    case '|': take_one_of_(w, "|="); break;
    case '=':
        if (take_if_(w, '=')) take_if_(w, '=');
        else take_if_(w, ',');
        break;
    case '/': take_one_of_(w, "=*/"); break;
    case '+': take_one_of_(w, "+="); break;
    case '%': take_one_of_(w, "%="); break;
    case '^': take_one_of_(w, "=^"); break;
    case '-': take_one_of_(w, "-=>"); break;
    case ':':
        if (take_if_(w, ':')) take_if_(w, '=');
        else take_one_of_(w, "-=");
        break;
    case '.':
        if (peek_char_local() >= '0' && peek_char_local() <= '9') {
            w.text[0] = '0';
            put_(w, '.');
            read_rest_(w);
        } else if (take_if_(w, '.')) {
            take_if_(w, '.');
        }
        break;
    case '<':
        if (take_if_(w, '<')) take_if_(w, '=');
        else if (take_if_(w, '=')) take_one_of_(w, ">=");
        break;
    case '>':
        if (take_if_(w, '>')) take_if_(w, '=');
        else take_one_of_(w, "=<");
        break;
    case '(': case ')': case ',': case ';': case '?': case '[': case ']': case '{': case '}': case '~':
    case '"': case '\'':
        break;
    default:
        // Any other character ("`", 0x7F, a byte of no class) starts a word that runs on through
        // the word characters after it; a backslash stands alone.
        if (ch != '\\') read_rest_(w);
        break;
    }
    w.text[w.length] = 0;
}

}  // namespace vyn

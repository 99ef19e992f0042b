/*
 * Delivers source characters one at a time to the lexer and the macro code. peek_char_local stays
 * inside the top source, while peek_char moves on across sources and sets CFLAG_INPUT_END once
 * nothing is left. advance_char consumes what a peek showed; get_char builds on both to join
 * continued lines and count line feeds, and the skippers build on these readers. Code that
 * consumes a line feed with advance_char has to call line_counted itself, or the line number falls
 * behind.
 */
#include "vyn/compiler/source/lexer.h"

#include "vyn/compiler/source/macros.h"
#include "vyn/compiler/source/source_input.h"
#include "vyn/runtime/runtime_errors.h"

namespace vyn {

namespace {

bool available_(const SourcePosition& p)
{
    return p.current && p.current < p.data_start + p.count && *p.current;
}

// The count ends at a NUL inside the valid bytes.
void end_at_nul_(SourcePosition& p)
{
    if (p.current && p.current < p.data_start + p.count && !*p.current)
        p.count = static_cast<std::int32_t>(p.current - p.data_start);
}

}  // namespace

int peek_char()
{
    CompilerContext& c = cctx();
    for (;;) {
        if (available_(c.pos)) return static_cast<unsigned char>(*c.pos.current);
        end_at_nul_(c.pos);
        if (source_refill() <= 0 && !available_(c.pos)) {
            c.flags |= CFLAG_INPUT_END;
            return CH_END;
        }
    }
}

int peek_char_local()
{
    CompilerContext& c = cctx();
    if (available_(c.pos)) return static_cast<unsigned char>(*c.pos.current);
    end_at_nul_(c.pos);
    if (source_fill() > 0 && available_(c.pos)) return static_cast<unsigned char>(*c.pos.current);
    return -1;
}

void advance_char()
{
    // There is no bounds check: a peek must have returned a character first, or the pointer runs
    // past the valid bytes.
    ++cctx().pos.current;
}

void line_counted()
{
    CompilerContext& c = cctx();
    ++c.pos.line;
    c.pos.flags |= SOURCE_LINE_END;
    line_record_add();
}

int get_char_raw()
{
    int ch = peek_char();
    // The end is not consumed, so a later read reports it again.
    if (!lex_at_end(ch)) advance_char();
    return ch;
}

/*
================
get_char
================
*/
int get_char()
{
    CompilerContext& c = cctx();
    for (;;) {
        int ch = peek_char();
        if (lex_at_end(ch)) return CH_END;
        advance_char();
        if (ch == '\\') {
            int next = peek_char_local();
            if (next == '\r') {
                advance_char();
                if (peek_char_local() == '\n') {
                    advance_char();
                    line_counted();
                    continue;
                }
                // Steps back over the CR taken above, so that the next read starts with it.
                --c.pos.current;   // a lone CR: the backslash is itself
                return ch;
            }
            if (next == '\n') {
                advance_char();
                line_counted();
                continue;
            }
            return ch;
        }
        if (ch == '\r') {
            // A CR with a character after it in the same source is dropped, which makes CR LF
            // arrive as a single line feed.
            if (peek_char_local() >= 0) continue;
            return ch;
        }
        if (ch == '\n') line_counted();
        return ch;
    }
}

int get_char_expanding()
{
    for (;;) {
        int ch = get_char();
        if (ch != CH_MARKER) return ch;
        macro_marker_at_char();
    }
}

/*
================
skip_block_comment

Block comments nest. The comment bit makes the end of a file inside one an error.
================
*/
int skip_block_comment(const char** text)
{
    CompilerContext& c = cctx();
    c.mode |= LEX_IN_COMMENT;
    int depth = 1;
    int ch = 0;
    for (;;) {
        if (text && *text) {
            ch = static_cast<unsigned char>(**text);
            if (!ch) {
                ch = CH_END;
                break;
            }
            ++*text;
        } else {
            ch = get_char();
            if (lex_at_end(ch)) break;
        }
        // A comment nested in another takes depth from 1 to 2, back to 1 and then to 0. The second
        // character is peeked locally, so a pair split between two sources is not recognised.
        int next = text && *text ? static_cast<unsigned char>(**text) : peek_char_local();
        if (ch == '*' && next == '/') {
            if (text && *text) ++*text;
            else advance_char();
            if (--depth == 0) break;
        } else if (ch == '/' && next == '*') {
            if (text && *text) ++*text;
            else advance_char();
            ++depth;
        }
    }
    c.mode &= static_cast<std::uint8_t>(~LEX_IN_COMMENT);
    if (depth) return CH_END;
    if (text && *text) return **text ? static_cast<unsigned char>(**text) : CH_END;
    return peek_char();
}

void skip_line()
{
    for (;;) {
        int ch = peek_char_local();
        // A backslash before the line feed does not extend the line, because the characters are
        // read unspliced here.
        if (ch < 0 || ch == '\n') return;
        advance_char();
    }
}

int skip_comment_after_slash(int ch)
{
    if (ch != '/') return 0;
    int next = peek_char_local();
    if (next == '/') {
        skip_line();
        return 1;
    }
    if (next != '*') return 0;
    advance_char();
    skip_block_comment(nullptr);
    return 2;
}

bool skip_balanced(int open, int close)
{
    // The opener was already consumed, hence 1. Quotes and comments get no special treatment, so a
    // closer inside them counts.
    int depth = 1;
    for (;;) {
        int ch = get_char();
        if (lex_at_end(ch)) return false;
        if (ch == open) ++depth;
        else if (ch == close && --depth == 0) return true;
    }
}

}  // namespace vyn

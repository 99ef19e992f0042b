// The lexer: characters of the current source, the word scanner and the token reader.
#pragma once

#include <cstdint>

#include "vyn/compiler/source/compiler_context.h"
#include "vyn/compiler/source/token_kinds.h"

namespace vyn {

constexpr int CH_END = 26;        // ^Z: the end of all input
constexpr int CH_MARKER = 1;      // macro parameter marker: 1, then the parameter number + 1
constexpr int CH_PASTE = 2;       // pasting mark after a marker

// Buffer limits of the token reader (characters, without the terminating NUL).
constexpr int WORD_MAX = 1019;
constexpr int STRING_MAX = 16383;
constexpr int CHAR_LITERAL_MAX = 131;
constexpr int NUMBER_MAX = 255;

// Whether a character a reader gave is the end of all input (not a ^Z byte of the text).
inline bool lex_at_end(int ch) { return ch == CH_END && (cctx().flags & CFLAG_INPUT_END); }

// Identifier characters ("$", "_", letters, bytes 0x80-0xFE) and digits: the body of a word.
constexpr bool lex_word_char(int ch)
{
    return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') || ch == '_' ||
           ch == '$' || (ch >= 0x80 && ch <= 0xFE);
}

// Characters. The peek forms do not consume; "local" forms never leave the top source.
int  peek_char();          // next byte, refilling across sources; CH_END at the end of all input
int  peek_char_local();    // next byte of the top source; -1 at its end
int  get_char_raw();       // next byte without line splicing
int  get_char();           // backslash-newline removed, CR before a character dropped, lines counted
int  get_char_expanding(); // get_char that substitutes a macro parameter marker
void advance_char();       // drops the byte peek_char gave
void line_counted();       // a line feed was consumed: line number, line-end flag, line record
int  skip_block_comment(const char** text);   // after "/*"; the character after the comment or CH_END
void skip_line();          // to the end of the line (the line feed is left)
// At a '/' just read: skips a following line comment (1, the line feed left) or block comment (2);
// 0 when no comment follows.
int  skip_comment_after_slash(int ch);
bool skip_balanced(int open, int close);       // after an opener, to the matching closer; false at the end

// A counted word of the scanner.
struct ScanWord {
    std::int32_t length;
    char*        text;        // capacity + 1 bytes
    std::int32_t capacity;
    bool         closed;      // a closing quote ended it
    std::int32_t dropped;     // characters beyond the capacity, not stored
};

// Reads one word into w. mode low byte: ' ' for tokens, '"' or '\'' for quoted literals.
void read_word(ScanWord& w, int mode);

void lex_token();
void token_from_ident(Token& token, IdentRecord* ident);   // the token stands for the identifier            // one token into the context's token; kind 0: read again
void lex_token_plain();      // the same without macro expansion
void lex_reset();            // forgets the expansion count and the scanner buffers
void lex_number(ScanWord& w);   // the number word w (first character a digit) into the token

// The keyword and operator identifiers with their kinds and flags.
void keywords_create();

}  // namespace vyn

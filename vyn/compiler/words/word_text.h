// The word-text buffer: lines of intermediate word text formatted for the interpreter.
#pragma once

#include <cstddef>
#include <cstdint>

#include "vyn/compiler/source/compiler_context.h"

namespace vyn {

// Pieces that leave fewer than this many bytes, or do not fit at all, are error -140.
constexpr std::uint32_t WORD_TEXT_MARGIN = 64;
enum : std::int32_t { ERR_EXPRESSION_TOO_COMPLEX = -140 };

// The context's buffer: the usual one (given on first use) or a pushed private one.
WordTextBuffer& word_text();
void word_text_push(char* buffer, std::uint32_t size);
void word_text_pop();

// Conversions: %d, %u, %s (leading blanks dropped after a blank), %c, %B (a blank unless one
// precedes), %C (a pre-resolved word code; 1 removes the blanks before it instead).
// Formats at the write position, NUL-terminated; moves past the NUL; the formatted string.
const char* word_text_append(const char* format, ...);
// Formats at the write position, NUL-terminated, without moving it.
const char* word_text_format(const char* format, ...);
// Formats one piece at the buffer start and runs it; the write position is reset before and
// after. The error code, 0 when all went well.
int word_text_run(const char* format, ...);
// Runs a line of word text (a copy of it, the read position saved) unless the compilation is
// quiet; the error code, also left in the context. A result of 1 to 4 (exit, reinit ...) makes
// the current token "<end of file>", so that parsing stops.
int text_run(const char* text);

// What snprintf(buffer, size, "%s%d", prefix, number) writes, for the names made by number (labels,
// running statements) without the formatter; the buffer.
char* numbered_name(char* buffer, std::size_t size, const char* prefix, int number);

// Bytes of a word text up to its NUL (a word code's second byte may be 0).
std::uint32_t word_text_length(const char* text);

}  // namespace vyn

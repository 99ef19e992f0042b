#include "vyn/compiler/source/front_services.h"

#include "vyn/compiler/declarations/compile_entry.h"
#include "vyn/compiler/source/compiler_context.h"
#include "vyn/compiler/declarations/namespaces.h"
#include "vyn/compiler/source/lexer.h"
#include "vyn/compiler/source/source_input.h"
#include "vyn/compiler/source/token_kinds.h"
#include "vyn/compiler/words/word_interpreter.h"

namespace vyn {

bool FrontCompilerServices::compiling() { return cctx().in_compilation != 0; }
int  FrontCompilerServices::allocation_mode() { return cctx().pragmas.mem_area; }
std::uint32_t FrontCompilerServices::warning_option() { return static_cast<std::uint32_t>(cctx().pragmas.warn); }
std::uint32_t FrontCompilerServices::print_option() { return static_cast<std::uint32_t>(cctx().pragmas.print); }
bool FrontCompilerServices::error_reporting() { return cctx().pragmas.debug_err != 0; }

// Jump threading and the other optimizations as "optimize" gives them; 0x1 with debug information.
std::uint32_t FrontCompilerServices::option_byte()
{
    CompilerContext& c = cctx();
    // The default optimize value 496 is 0x1F0, so the mask leaves 0xF0, and debug information
    // makes it 0xF1.
    return (static_cast<std::uint32_t>(c.pragmas.optimize) & 0xF0) | ((c.flags & CFLAG_DEBUG) ? 0x1 : 0);
}

std::uint32_t FrontCompilerServices::current_namespace() { return namespace_current_record(); }
int FrontCompilerServices::compile_text(const char* text) { return vynExecStr(text); }

/*
================
FrontCompilerServices::position

Under debug information the current token's line record; otherwise the innermost file source,
whose line a directive's end of line still belongs to while it is the current token.
================
*/
bool FrontCompilerServices::position(const char** file, int* line)
{
    CompilerContext& c = cctx();
    if ((c.flags & CFLAG_DEBUG) && c.token_line && c.token_line->source) {
        *file = c.token_line->source->name;
        *line = c.token_line->line;
        return true;
    }
    std::int32_t at = 0;
    const SourceRecord* r = source_innermost_file(&at);
    if (!r) return false;
    if (c.token.kind == TK_END_OF_EXPR && c.line_end_source == r && r == c.top && at == c.line_end_line + 1)
        at = c.line_end_line;
    *file = r->name;
    *line = at;
    return true;
}

std::uint32_t FrontCompilerServices::position_record()
{
    CompilerContext& c = cctx();
    // The record's address serves as the position; without debug information it is 0.
    return (c.flags & CFLAG_DEBUG) ? reinterpret_cast<std::uint32_t>(c.token_line) : 0;
}

int FrontCompilerServices::name_read(char* buffer, int size)
{
    // While word text runs, its words name the operands ("&L name").
    if (text_interpreting()) {
        const char* word = nullptr;
        int n = text_word_read(&word);
        // One byte is kept for the terminator, so size must be at least 1.
        if (n > size - 1) n = size - 1;
        for (int i = 0; i < n; ++i) buffer[i] = word[i];
        buffer[n] = 0;
        return n;
    }
    int ch;
    for (;;) {
        ch = peek_char();
        if (lex_at_end(ch)) {
            buffer[0] = 0;
            return 0;
        }
        if (ch > ' ') break;
        advance_char();
        // Characters are taken directly here, so a line end that is skipped has to be counted by
        // hand.
        if (ch == '\n') line_counted();
    }
    int n = 0;
    while ((ch = peek_char_local()) > ' ') {
        advance_char();
        // A long name is read to its end but stored only in part: with size 4, "abcdef" gives
        // "abc" and the length 3. The character that ends the name stays unread.
        if (n < size - 1) buffer[n++] = static_cast<char>(ch);
    }
    buffer[n] = 0;
    return n;
}

bool FrontMessageServices::token_reserved() { return (cctx().token.flags & TOKEN_RESERVED) != 0; }
const char* FrontMessageServices::token_text() { return cctx().token.text; }
int FrontMessageServices::redefinition_level() { return cctx().pragmas.can_redef; }
const char* FrontMessageServices::token_kind_name() { return vyn::token_kind_name(static_cast<int>(cctx().token.kind)); }

FrontCompilerServices& front_compiler_services()
{
    // Made at the first call and kept until the program ends, so the address given to the runtime
    // stays valid.
    static FrontCompilerServices services;
    return services;
}

FrontMessageServices& front_message_services()
{
    static FrontMessageServices services;
    return services;
}

}  // namespace vyn

// The stack of open sources the lexer reads from: files, archive entries, the console and texts.
#pragma once

#include <cstdint>

#include "vyn/compiler/source/compiler_context.h"
#include "vyn/support/support_file.h"

namespace vyn {

struct IdentRecord;

// One opened source. A file keeps one record across reopenings (found by its identity, the file
// its name resolves to), so that debug line records may point at it until sources_reset.
struct SourceRecord {
    SourceRecord*    below;             // next record down the source stack
    SourceRecord*    next;              // list of all sources
    const char*      name;              // interned, as found: "<stdin>", "<ttyin>" or the full path
    const char*      archive_name;      // interned archive of an entry, or none
    std::intptr_t    handle;            // SOURCE_HANDLE_* or an open file or entry (above 0)
    void*            archive;           // open archive of an entry, or none
    std::int32_t     buffer_position;   // file position of the buffer's first byte
    char*            buffer;            // SOURCE_BUFFER_SIZE bytes and a NUL; a file's data in memory
    const SourceOps* ops;
    SourcePosition   saved;             // this source's position while another is on top
    const char*      identity;          // interned resolved path; equal files, equal pointers
    const IdentRecord* origin;          // the macro whose expansion this text is, or none
};

// Depth of nested file sources (files and archive entries) at which an include is refused.
constexpr int SOURCE_FILE_DEPTH_MAX = 64;

extern const char* const SOURCE_STDIN_NAME;     // "<stdin>"
extern const char* const SOURCE_CONSOLE_NAME;   // "<ttyin>"

SourceRecord* source_open(const char* name, std::uint32_t flags);   // none: error code in the context
int           source_push(const char* name, std::uint32_t flags);   // 0 or the error code
// origin: the macro a text is the expansion of (none for other texts and macro arguments).
void          source_push_text(const char* text, char** arguments, std::uint32_t flags, const IdentRecord* origin);
// Text the compiler puts in front of the rest of the source (a copy), then the next token read.
// A replay of recorded tokens (a top-level loop's body run again) that holds the tokens the text
// gave the first time (its next token is the text's first word) gets nothing pushed: false.
bool          source_insert_text(const char* text);
// Whether the macro's expansion is being read: its text, or a text it expanded to in turn, is one
// of the sources read from the top of the source stack down to the first text that is no
// expansion (a macro argument, a file, a compiled text). Such a macro is not expanded again.
bool          macro_expanding(const IdentRecord* macro);
int           source_pop();      // 0 while sources remain, -1 when the stack became empty
int           source_refill();   // the new count, 0 at the end of all input
int           source_fill();     // more bytes of the top source only: the count, 0 at its end
void          sources_reset();
bool          source_is_console();
void          position_save(SourcePosition* area);
void          position_restore(SourcePosition* area);
int           console_read_line(char* buffer, int capacity);
void          line_record_add();

// The console's key source: one key code per call (1050 or 26 ends the input).
using ConsoleKeyReader = int (*)();
ConsoleKeyReader set_console_keys(ConsoleKeyReader reader);   // none: standard input

// The innermost file source on the stack and its line, for message prefixes; none without one.
// A text compiled on its own stands over the sources of the compilation that handed it over: their
// files count too, at the line they were left at.
const SourceRecord* source_innermost_file(std::int32_t* line);
// The top source of the enclosing compilation beneath the current stack (none); gives the old one.
SourceRecord* sources_beneath_set(SourceRecord* top);

}  // namespace vyn

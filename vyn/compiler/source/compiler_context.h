// The compiler's whole state: one process-wide record. The compiler is not re-entrant.
#pragma once

#include <cstdint>

namespace vyn {

struct SourceRecord;
struct IdentRecord;
struct LineRecord;

// The reading position of one source, copied as a block between the context (the live position)
// and the source record (while another source is on top).
struct SourcePosition {
    SourcePosition* link;         // next saved position (position_save chain only)
    SourceRecord*   source;       // the record being read
    char**          arguments;    // macro arguments of a text source, or null
    char*           buffer_base;
    char*           data_start;   // count is measured from here
    char*           current;      // next byte to read
    std::int32_t    count;        // valid bytes from data_start; 0x7FFFFFFF for texts (end at NUL)
    std::int32_t    line;         // from 1
    std::uint32_t   flags;        // SOURCE_*
};
static_assert(sizeof(SourcePosition) == 36);

enum : std::uint32_t {
    SOURCE_CONSOLE     = 0x01,
    SOURCE_LINE_END    = 0x02,    // a line end was crossed; cleared at the start of each word
    SOURCE_FREE_ARGS   = 0x04,    // free the argument list at the pop
    SOURCE_FREE_STRS   = 0x08,    // free each argument string too
    SOURCE_FREE_TEXT   = 0x10,    // free the text itself at the pop
    SOURCE_IN_MEMORY   = 0x40,    // the whole text is in memory; the buffer is not owned
    SOURCE_FILE_LINES  = 0x80,    // a text whose lines count as lines of the enclosing file
    SOURCE_FIRST_LINE  = 0x200,   // line 1 gets a debug line record
};

enum : std::int32_t {
    SOURCE_HANDLE_STDIN   = 0,
    SOURCE_HANDLE_CLOSED  = -1,
    SOURCE_HANDLE_CONSOLE = -2,
    SOURCE_HANDLE_TEXT    = -4,
    SOURCE_BUFFER_SIZE    = 1024,
    SOURCE_TEXT_COUNT     = 0x7FFFFFFF,
};

// Console line reader: fills at most capacity bytes, gives the count (0 ends input).
using ConsoleLineReader = int (*)(char* buffer, int capacity);

// A 16-byte debug line record: where a line's code starts.
struct LineRecord {
    LineRecord*   link;
    std::uint32_t code;
    SourceRecord* source;
    std::int32_t  line;
};
static_assert(sizeof(LineRecord) == 16);

// The current token; recorded tokens are copies.
struct Token {
    const char*   text;        // interned identifier text, string literal text, or the word's value
    IdentRecord*  word;        // the identifier found, or null
    std::uint32_t kind;        // TokenKind
    std::uint32_t flags;       // TOKEN_*
    std::uint16_t attribute;
    std::uint16_t pad_;
    std::uint32_t type;        // type record of a literal or of the word; 0 until types exist
    LineRecord*   line_record;
    union {
        std::int32_t  i32;
        std::uint32_t u32;
        std::int64_t  i64;
        std::uint64_t u64;
        float         f;
        double        d;
        std::uint32_t cell[2];
    } value;
};
static_assert(sizeof(Token) == 36);

enum : std::uint32_t {
    TOKEN_UNDEFINED  = 0x00000001,   // alone: an undefined identifier
    TOKEN_OPERATOR   = 0x00000002,
    TOKEN_ASSIGN_OP  = 0x00000006,
    TOKEN_LITERAL    = 0x00000004,
    TOKEN_KEYWORD    = 0x00001000,
    TOKEN_WORD_OP    = 0x00001003,
    TOKEN_SPECIAL    = 0x00001001,   // "raise", "catch", "throw", "_", "NULL"
    TOKEN_DECL_WORD  = 0x00401001,
    TOKEN_DIRECTIVE  = 0x01000000,
    TOKEN_BRACKET    = 0x04000000,
    TOKEN_INT32      = 0x20000000,   // 32-bit integer or character literal
    TOKEN_RESERVED   = 0x04001002,   // any of these bits: a reserved word
};

// Node of the look-ahead list.
struct TokenNode {
    TokenNode*    link;
    Token         token;
    std::uint32_t missing_at;   // nonzero: the identifier generation at which no table held the token's name
};
static_assert(sizeof(TokenNode) == 44);

// Lexer mode bits.
enum : std::uint8_t {
    LEX_REPLAY      = 0x01,
    LEX_RECORD      = 0x02,
    LEX_SUSPENDED   = 0x04,
    LEX_SKIPPING    = 0x08,
    LEX_LINE_END    = 0x10,   // an expression ends at the line end (directive lines)
    LEX_MEMBER      = 0x20,   // a member of the pending namespace follows
    LEX_IN_QUOTES   = 0x40,
    LEX_IN_COMMENT  = 0x80,
};

// The 120-byte pragma block: the 32-bit value of every pragma (defaults in pragmas_reset).
struct PragmaBlock {
    std::int32_t can_redef;
    std::int32_t chk_null;
    std::int32_t chk_forw;
    std::int32_t chk_index;
    std::int32_t chk_zero;
    std::int32_t chk_ret;
    std::int32_t darr_incr;
    std::int32_t debug;
    std::int32_t debug_err;
    std::int32_t drop_res;
    std::int32_t glob_weak;
    std::int32_t inline_;
    std::int32_t mem_area;
    std::int32_t mem_log;
    std::int32_t optimize;
    std::int32_t pr_asm;
    std::int32_t pr_class;
    std::int32_t pr_lex;
    std::int32_t pr_pcode;
    std::int32_t pr_task;
    std::int32_t print;
    std::int32_t profile;
    std::int32_t release;
    std::int32_t saveable;
    std::int32_t warn;
    std::int32_t weak_auto_free;
    std::int32_t spare_[4];
};
static_assert(sizeof(PragmaBlock) == 120);

enum { PRAGMA_STACK_DEPTH = 8, OPTION_COUNT = 6 };

// Compiler flags word.
enum : std::uint32_t {
    CFLAG_DEBUG       = 0x001,   // debug information (line records)
    CFLAG_CHK_INDEX   = 0x002,
    CFLAG_CHK_NULL    = 0x004,
    CFLAG_CHK_ZERO    = 0x008,
    CFLAG_PRAGMA_BITS = 0x00F,   // the four bits that mirror pragmas
    CFLAG_RUNNING     = 0x010,   // a compilation (vynExecStr) is running
    CFLAG_HIDDEN      = 0x020,   // search hidden words too
    CFLAG_STEP        = 0x200,   // cleared after a failure
    CFLAG_INPUT_END   = 0x100,   // end of all input reached
};

// One option: the first setting is final.
struct OptionRecord {
    std::int32_t index;   // into the option value table
    std::int32_t set;
    std::int32_t value;
};
enum { OPTION_DEBUG = 0, OPTION_GLOBAL_EXTERN, OPTION_MEMBER_EXTERN, OPTION_LOCAL_EXTERN,
       OPTION_ARGUMENT_EXTERN, OPTION_RESULT_EXTERN };

// The word-text buffer's pointers.
struct WordTextBuffer {
    char* start;
    char* end;
    char* write;
};

struct CompilerContext {
    // Source input.
    SourceRecord*     top;                // of the source stack; null when nothing is open
    SourceRecord*     all_sources;        // every record opened and not yet freed, newest first
    SourcePosition*   saved_positions;    // chain of position_save areas
    void*             modules;            // host module list
    char**            search_dirs;        // each ending in "/"
    std::int32_t      search_count;
    std::int32_t      search_capacity;
    ConsoleLineReader console_reader;     // null: console_read_line
    SourcePosition    pos;                // the live position of the top source
    std::int32_t      carried;            // bytes moved to the buffer start before a refill
    std::int32_t      refill_threshold;
    std::int32_t      file_depth;         // file sources on the stack

    // Lexer state.
    Token             token;
    TokenNode*        ahead_first;        // look-ahead list
    TokenNode*        ahead_cursor;       // replay cursor
    TokenNode*        ahead_tail;
    std::int32_t      marks_active;
    std::int32_t      marks_suspended;
    std::uint8_t      mode;               // LEX_*
    std::uint8_t      member_context;
    std::uint8_t      no_local_lookup;
    std::uint8_t      member_tracking_off;
    std::uint8_t      token_progress;     // set by every token read (the declaration loop clears it)
    std::int32_t      parens;             // bracket counters; never wrap
    std::int32_t      squares;
    std::int32_t      braces;
    std::uint8_t      previous_kind;
    std::uint32_t     pending_type;
    IdentRecord*      pending_namespace;
    LineRecord*       token_line;         // line record of the current token
    SourceRecord*     line_end_source;    // the source whose line end the current token read (a
    std::int32_t      line_end_line;      // directive line's end), and the line that it ended
    void*             statement_frames;   // open loops and switches
    std::int32_t      loop_depth;
    std::int32_t      switch_depth;

    // Compilation state.
    std::uint32_t*    data_stack;         // compile-time data stack, 32-bit cells growing down
    std::int32_t      compiling;          // non-zero: the word-text interpreter compiles
    std::int32_t      in_compilation;     // a compilation is running
    std::int32_t      error;              // 0, 3 exit, 4 reinit, negative error code
    std::int32_t      quiet;
    WordTextBuffer    text;
    void*             local_idents;       // identifier tables
    void*             global_idents;
    LineRecord*       lines_head;         // debug line list
    LineRecord*       lines_tail;
    LineRecord*       lines_last;
    std::uint32_t     debug_info_bytes;

    // Pragmas and options.
    PragmaBlock       pragmas;
    PragmaBlock       pragma_stack[PRAGMA_STACK_DEPTH];
    std::int32_t      pragma_depth;
    OptionRecord      options[OPTION_COUNT];
    std::uint32_t     flags;              // CFLAG_*
};

extern CompilerContext g_compiler_context;   // the one instance, zero at program start
inline CompilerContext& cctx() { return g_compiler_context; }

// Defaults of every pragma; the four mirrored flag bits follow them.
void pragmas_reset();

}  // namespace vyn

// Token kinds and their printable names.
#pragma once

namespace vyn {

// The kinds the front end names; the table in token_kinds.cpp has a name for every used kind.
enum TokenKind : int {
    TK_NONE = 0,
    TK_PLUS = 7, TK_MINUS = 8,
    TK_IN = 24, TK_ASSIGN = 25,
    TK_DEFINED = 60, TK_OWN = 63, TK_HAS = 64,
    TK_RANGE = 66, TK_SCOPE = 67, TK_DOT = 68, TK_COMMA = 69,
    TK_LPAREN = 71, TK_RPAREN = 72, TK_LSQUARE = 73, TK_RSQUARE = 74, TK_LBRACE = 75, TK_RBRACE = 76,
    TK_SEMICOLON = 77, TK_COLON = 78,
    TK_LIT_CHAR = 80, TK_LIT_INT16 = 81, TK_LIT_UINT16 = 82, TK_LIT_INT32 = 83, TK_LIT_UINT32 = 84,
    TK_LIT_INT64 = 85, TK_LIT_UINT64 = 86, TK_LIT_FLOAT = 87, TK_LIT_DOUBLE = 88, TK_LIT_STRING = 89,
    TK_NULL = 90,
    TK_PASTE = 158,
    TK_DIR_IF = 160, TK_DIR_ELIF = 161, TK_DIR_ELSE = 162, TK_DIR_ENDIF = 163, TK_DIR_IFDEF = 164,
    TK_DIR_IFNDEF = 165, TK_DIR_DEFINE = 166, TK_DIR_MACRO = 167, TK_DIR_DEBUG = 176,
    TK_SIZEOF = 193, TK_ARROW = 195,
    TK_UNDEF = 223, TK_ID = 224, TK_UNDEF_ID = 225, TK_FNC_ID = 228, TK_DEFINE_ID = 236, TK_TY_ID = 237,
    TK_OP_ID = 243, TK_MACRO_ID = 244, TK_MODULE_ID = 245, TK_THIS = 246,
    TK_END_OF_EXPR = 252, TK_END_OF_LINE = 253, TK_END_OF_FILE = 254, TK_UNKNOWN = 255,
};

// The printable name of a kind; none for an unused kind.
const char* token_kind_name(int kind);

// The spelling, kind and flags of each keyword and operator identifier made at compiler start.
struct KeywordEntry {
    const char*   spelling;
    int           kind;
    unsigned      flags;
};
const KeywordEntry* keyword_table(int* count);

}  // namespace vyn

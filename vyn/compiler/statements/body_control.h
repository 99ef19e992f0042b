// The statements of a function body that own jumps and blocks: blocks, if/else, while, loop, for
// and switch. Each starts at its keyword (or '{').
#pragma once

namespace vyn {

enum : int {
    KW_IF = 96, KW_ELSE = 97, KW_WHILE = 98, KW_FOR = 99, KW_LOOP = 100, KW_BREAK = 101, KW_RETURN = 102,
    KW_GOTO = 103, KW_SWITCH = 104, KW_CASE = 105, KW_DEFAULT = 106, KW_CONTINUE = 107, KW_EXIT = 109,
    KW_REINIT = 110, KW_TRY = 113, KW_RAISE = 115, KW_CATCH = 116, KW_THROW = 117, KW_FNC = 128, KW_OP = 129,
    KW_CTOR = 131, KW_DTOR = 132, KW_CONST = 133, KW_GLOB = 135, KW_EXTERN = 145, KW_STATIC = 146,
    KW_ELLIPSIS = 152, KW_VOID = 153,
};

void block_statement();
void if_statement();
void while_statement();
void loop_statement();
void for_statement();
void switch_statement();

}  // namespace vyn

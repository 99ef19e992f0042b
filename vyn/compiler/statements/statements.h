// Statements compiled into function bodies: the statement dispatch, the loop over a block's
// statements, tokens that stand alone where a statement is expected, raise/throw and local
// declaration lists.
#pragma once

#include <cstdint>

namespace vyn {

struct DeclHead;
struct BodyBlock;

// Compiles statements while the token is neither '}' nor the end of the source; stops after an
// error code 1 or 2 or an exit or reinit request. A statement that read no token is misused.
void statements_until_brace();
// Compiles one statement at the current token.
void statement_compile();
// 1 when the current token was handled (stray closers, misplaced else/case/default, exit,
// reinit, raise, throw, separators), else what the directive dispatch gives. Resets the
// word-text write position.
int stray_token();
// else, case or default (token kind) outside its statement (the kind of the innermost one) is
// reported; true when it was, and the error was taken by a catch function.
bool misplaced_keyword(int kind, int statement);
// After the keyword of a loop or switch: a name written there (not '(' or '{') is read and its
// text returned, the statement's label; none otherwise.
const char* keyword_label();
// At the token after goto: its text, the label's name; a token that names nothing (';', a number)
// is reported as misused and none is given.
const char* goto_label();
// At raise or throw: compiles the raise of the value that follows (0 with the type -1 when none).
void raise_statement();
// Local declarations at the current token into the block (the innermost open one when none is
// given); the declaration heads are read from the tokens, a caller's head is not taken over. The
// kind of the token that ended the list.
int local_declarations(DeclHead* head, BodyBlock* block);

// Jump placeholders of the body: a run of nops where a forward jump goes once its target is known.
// Kinds: 2 jmp to a label, 3 jne (true exit of a condition), 4 je (false exit), 5 continue,
// 6 to the function's exit code, 7 break, 9 jne of a case or catch test, 10 fall-through to the
// next case or catch body, 11 conditional break, 12 conditional continue (resolved with 7 and 5).
// 6 bytes for 3, 4, 9, 11 and 12, else 5.
void emit_placeholder(int kind, const char* name);
// The placeholder of a pending jump at `at`: its length (the nops, and a conditional one's jcc
// mark in its last byte), else 0.
std::uint32_t placeholder_length_at(std::uint32_t at);
// A kind 4 (or 11, 12) placeholder whose jump is the given short jcc (the inverse of a fused
// compare) instead of je.
void emit_placeholder_jcc(std::uint8_t short_opcode, const char* name, int kind = 4);
// Writes every pending placeholder of the kind and name (none: any name) to the target and drops
// it; whether one was found.
bool resolve_jumps(std::uint32_t target, int kind, const char* name);

// Statements compiled while a function body is open. statements_until_brace called while
// compiling with no body open compiles a whole body: it opens it, and at its end closes the
// blocks, resolves the returns (kind 6) to the code end where the exit code follows, and reports
// a goto whose label never came (-120). The function being compiled gives the result type of
// return and the name in messages.
bool body_open();
// A body left by a jump past its compiler (a statement a catch function ended): its blocks and
// state go, as an error unwinding it would take them.
void body_abandon();
// The slot of a block local of the open body, else of the function's frame (parameters and
// locals), -1 when the name is neither.
int body_local_slot(const char* name, int length);

}  // namespace vyn

// Statements compiled into function bodies: the statement dispatch, the loop over a block's
// statements, tokens that stand alone where a statement is expected, raise/throw and local
// declaration lists.
#pragma once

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
// At raise or throw: compiles the raise of the value that follows (0 with the type -1 when none).
void raise_statement();
// Local declarations into the block (the innermost open one when none is given); head: the
// caller's head for the first declaration, or none. The kind of the token that ended the list.
int local_declarations(DeclHead* head, BodyBlock* block);

}  // namespace vyn

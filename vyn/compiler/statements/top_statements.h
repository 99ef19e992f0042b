// Statements outside function bodies, executed as they are read: blocks, if/else, while,
// do/while, for, switch, break and continue. Control flow runs no code of its own: a branch not
// taken is read in skip mode (word text is neither compiled nor run), and a loop replays the
// recorded tokens of its condition, step and body.
#pragma once

namespace vyn {

// Installs the statement dispatch as the declaration loop's statement step.
void top_statements_install();
// Whether the current token is an unknown name followed by ':' (a label).
bool top_label_follows();
// At the start of a statement: a variable, constant or function name followed by ':' cannot be
// a label, error -117; when a catch function takes it, both tokens are read past.
void known_name_label_check();
// At the end of a text: a goto still waiting for its label is error -120; the labels go.
void top_statements_finish();
// Clears the skip mode, the pending break and continue and the statement contexts.
void top_statements_reset();

}  // namespace vyn

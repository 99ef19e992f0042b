// Operators defined by scripts: the compiled operator function entered into the operator table.
#pragma once

namespace vyn {

struct FunctionState;

// Registers the operator function with its priority and kind word; nothing for a template or a
// name that is no operator of the table.
void operator_definition_register(const FunctionState& f);

// Whether an `op` header may be named by the token's text: a sign or word the operator table
// already has, or a word of no other meaning to the token table (an operator word of its own).
// Punctuation, keywords and literals name no operator.
bool operator_name_allowed(int token_kind, const char* text);

}  // namespace vyn

// Operators defined by scripts: the compiled operator function entered into the operator table.
#pragma once

namespace vyn {

struct FunctionState;

// Registers the operator function with its priority and kind word; nothing for a template or a
// name that is no operator of the table.
void operator_definition_register(const FunctionState& f);

}  // namespace vyn

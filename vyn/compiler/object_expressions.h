// The object operators of expressions: `new`, `delete` and `typeof`.
#pragma once

namespace vyn {

// Puts the routines of `new`, `delete` and `typeof` in the operator table (after vyExprInit).
void object_expressions_install();

}  // namespace vyn

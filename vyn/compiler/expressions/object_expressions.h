// The object operators of expressions: `new`, `delete` and `typeof`.
#pragma once

namespace vyn {

struct Operand;

// At '(' after `new` and a task class: the rest of the source becomes a call of the task maker
// whose first argument is the class ("$TSK_FNC_NEW(class, ..."); `new` then compiles that call.
void task_creation_begin(Operand* type_operand);

// The owner of an object made here: 2 the task, 1 the function being compiled, 0 global.
int new_object_owner();

// Puts the routines of `new`, `delete` and `typeof` in the operator table (after vyExprInit).
void object_expressions_install();

}  // namespace vyn

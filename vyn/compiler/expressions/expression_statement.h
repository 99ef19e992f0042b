// The expression compiler's entries for the rest of the compiler: the parser behind
// expression_compile, top-level expression statements, initial values of globals and the #if
// evaluator; installed and removed with the compiler.
#pragma once

#include <cstdint>

namespace vyn {

struct DeclHead;
struct IdentRecord;
struct Operand;

void expression_compiler_install();   // operator table, parser, statement step, #if evaluator
void expression_compiler_remove();

// A top-level expression statement: compiled and run; a value it leaves is dropped under
// "drop_res" or when drop is set. An unknown word not followed by an operator is misused.
void expression_statement(DeclHead& head);
void expression_statement_run(bool drop);

// The type the next expression's value is converted to (a number kind only), as '=' converts.
void expression_expect(std::uint32_t type);

// The operand of the last expression compiled through expression_compile.
const Operand& last_expression();

// A global's initial value: the value's text run, then the store into the global run ("%s %s%C"
// with the conversion chosen as '=' chooses it, or the copy word after ':='). 0, 3 or 4 (exit,
// reinit), -1 when it failed.
int initial_value_store(IdentRecord* global, std::uint32_t type, bool copy);
// The variable whose address the word text target pushes set to a new object of its type, made
// for the owner (0 the global heap, 1 the function, 2 the task): an array declarator's storage.
void initial_value_new(const char* target, std::uint32_t type, int owner);
// The same into the variable whose address the word text target pushes; a strong global's
// qualifiers (its declaration bits) give the strong store for a class instance.
int initial_value_store_to(const char* target, std::uint32_t type, bool copy, std::uint32_t qualifiers = 0);
// The same in two steps: the value read (its word text, not run; expected type none or the
// variable's), then run and stored (the value may take its conversion). The word text written
// meanwhile is the caller's to take back.
Operand initial_value_read(std::uint32_t type);
int     initial_value_store_read(Operand& value, const char* target, std::uint32_t type, bool copy,
                                 std::uint32_t qualifiers = 0);

}  // namespace vyn

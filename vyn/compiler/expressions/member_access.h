// Member access in expressions: `.`, `->` and a class's `::`, fields of the current object, and
// the member words' code while compiling.
#pragma once

#include <cstdint>

#include "vyn/compiler/expressions/operand.h"

namespace vyn {

struct IdentRecord;
struct MethodEntry;
struct FunctionRecord;

// The member operator at the current token (after `.`, `->` or `::`): reads the member name and,
// for a method, its call; the result replaces the object. None when the operator is not a member
// access this routine takes (`::` after anything but a class name).
Operand* member_operator(int token, Operand* object);

// An enumeration member as its constant value, typed with its enumeration.
void enum_constant_operand(Operand* o, std::uint32_t type, std::uint32_t value);

// Prefix `.` at the current token: a member of the current object inside a method, with the
// member operators that follow it; none outside methods.
Operand* current_object_member(Operand* operand);

// `has` and `own`: whether the object's class has (or itself declares) a member of the name.
Operand* presence_routine(struct OperatorSlot* slot, Operand* left, Operand* right);

// `&` of a variable, field or element: its address, typed as a pointer to its type.
Operand* address_of(Operand* operand);

// The class of an object operand (a class-like type record), 0 when it is not known.
std::uint32_t class_of(const Operand* object);

// The word text of the current object (the hidden parameter `this` inside a method), and of a
// field of it named by its identifier.
const char* current_object_text();
const char* current_object_field_text(const IdentRecord* field);

// The nearest method of the name for an object of the class: the class's own methods first, then
// each base in the order of its base list. With a count >= 0 only methods taking that many
// arguments (besides `this`) qualify. Private methods of another class than the one whose code
// is compiled count only with hidden_too.
const MethodEntry* method_find(std::uint32_t cls, const char* name, int arguments, bool hidden_too = false);

// Whether the definition is a private method of a class other than the one whose code is being
// compiled (such a method is neither found nor called from there).
bool method_hidden(const FunctionRecord* f);

// At '(': the arguments of a call up to the closing ')' (read over), each parsed so that ','
// ends it and given its value; their count, or -1 after a reported error (more than max,
// a missing argument, a missing ')').
int call_arguments(Operand* args, int max, const char* name);

// The member words' code generator while compiling (the runtime's member_compile).
void member_word_compile(const char* token);

}  // namespace vyn

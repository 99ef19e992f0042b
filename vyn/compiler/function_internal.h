// Steps of function definitions shared by the function_*.cpp files.
#pragma once

#include <cstdint>

#include "vyn/compiler/function_state.h"

namespace vyn {

struct TypeRecord;

// The current-function chain.
void function_enter(FunctionState* f);
void function_leave(FunctionState* f);
void function_state_reset();
int  slot_words(std::uint32_t type);
bool duplicate_name(const FunctionState& f, IdentRecord* name);

// Parameters at '(' and the locals at a body's start (function_parameters.cpp).
int read_parameters(FunctionState& f);
int read_locals(FunctionState& f);
// The identifiers of the frame leave the tables (the end of the definition).
void frame_names_drop(FunctionState& f);

// Descriptors (function_descriptor.cpp).
int             find_prototype(FunctionState& f);   // 0, or -67 on a conflict
FunctionRecord* build_descriptor(FunctionState& f);
void            insert_overload(IdentRecord* word, FunctionRecord* d);
const char*     make_internal_name(FunctionState& f);

// Bodies (function_body.cpp): a definition at '{', a declaration without body.
void compile_body(FunctionState& f);
void declare_without_body(FunctionState& f);
// Code written inside a body that its flow never enters (stubs, nested functions): a jump over it.
std::uint32_t side_code_begin();
void          side_code_end(std::uint32_t jump);
// A dictionary word for the function at here (flags 0x4008), its data the descriptor.
WordRecord* function_word_make(FunctionState& f);

// The body's statements up to its closing brace (until the statement compiler serves bodies).
void function_body_statements();

// Forward references (function_forward.cpp).
void forward_hook_install();
void forward_stubs_resolve(const char* name, std::uint32_t entry);
void forward_stubs_reset();

// Top-level catch functions (function_catch.cpp).
void catch_function_register(FunctionRecord* d);
void catch_functions_reset();
void function_templates_reset();
void function_positions_reset();

}  // namespace vyn

// Steps of function definitions shared by the function_*.cpp files.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "vyn/compiler/functions/function_state.h"
#include "vyn/compiler/words/peephole.h"

namespace vyn {

struct TypeRecord;
struct BodyState;
struct IdentContext;
struct IdentTable;
struct PendingJump;

// The current-function chain.
void function_enter(FunctionState* f);
void function_leave(FunctionState* f);
void function_state_reset();
FunctionState* function_set_current(FunctionState* f);   // the one before; none: compiling at top level
int  slot_words(std::uint32_t type);
bool duplicate_name(const FunctionState& f, IdentRecord* name);

// The type record a head's type word names (0 for none, '...' or a word that is no type), and the
// ELEM_ qualifier bits of a head's STORE_ bits.
std::uint32_t head_type(IdentRecord* word);
std::uint32_t storage_qualifiers(std::uint32_t storage);

// Parameters at '(' and the locals at a body's start (function_parameters.cpp); a method's hidden
// first parameter `this` (read_parameters adds it; a `ctor {` or `dtor {` has no list to read).
int read_parameters(FunctionState& f);
void this_parameter_add(FunctionState& f);
int read_locals(FunctionState& f);
// At the body's start: the objects the frame's locals hold from their declaration on (LogVar and
// first-form `virtual` locals, locals of fixed-count array types without initial value).
void frame_locals_begin(const FunctionState& f);
// The identifiers of the frame leave the tables (the end of the definition).
void frame_names_drop(FunctionState& f);

// Descriptors (function_descriptor.cpp).
int             find_prototype(FunctionState& f);   // 0, or -67 on a conflict
// The name of the owner class's constructor (or destructor) declared without a name whose
// parameters are f's, or none.
const char*     declared_unnamed_name(const FunctionState& f);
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

// Inside a function body, a definition compiled apart (function_templates.cpp): the body's state
// (its blocks, pending jumps, compile state) is set aside meanwhile, and the code made lies behind
// a jump over it. A text is compiled as at top level (no current function, level 0); a nested
// function as among the body's first locals.
class BodySetAside {
public:
    explicit BodySetAside(bool nested = false);
    ~BodySetAside();
    BodySetAside(const BodySetAside&) = delete;
    BodySetAside& operator=(const BodySetAside&) = delete;

private:
    bool                          active_;
    std::uint32_t                 over_ = 0;
    std::uint32_t                 compiling_ = 0;
    std::unique_ptr<BodyState>    body_;
    PendingJump*                  jumps_ = nullptr;
    FunctionState*                function_ = nullptr;
    std::unique_ptr<IdentContext> idents_;
    IdentTable*                   local_ = nullptr;
};

// Forward references (function_forward.cpp).
void forward_hook_install();
void forward_stubs_resolve(const char* name, std::uint32_t entry);
void forward_stubs_reset();
// The spans of the stubs made since the mark that lie inside range, in address order (data the
// body pass passes over).
std::vector<CodeRange> forward_stub_spans(const CodeRange& range, const void* mark);
// The stubs made after a mark (forward_stubs_mark) forgotten (their code is given back).
void        forward_stubs_rewind(const void* mark);
// A failed definition's word leaves the dictionary without being kept for reuse (its record lies
// in the code a failure gives back); its descriptor leaves the name's chain.
void function_undo(FunctionState& f);

// Top-level catch functions (function_catch.cpp).
void catch_function_register(FunctionRecord* d);
void catch_functions_reset();
void function_templates_reset();
void function_positions_reset();
// The fault hook of bodies that run without their frame header; forgetting them.
void function_bodies_install();
void function_bodies_reset();
// After a failure: the definition areas bodies entered are left.
void function_code_abandon();

}  // namespace vyn

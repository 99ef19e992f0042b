// Function calls: the call record, the argument reader, the choice among the definitions of a
// function word and the word text of the call.
#pragma once

#include <cstdint>

#include "vyn/compiler/expressions/operand.h"

namespace vyn {

struct FunctionRecord;
struct IdentRecord;

constexpr int   kCallArgumentsMax = 32;
constexpr float kCallImpossible = 2147483648.0f;

enum : std::uint32_t {
    CALL_CLOSED = 0x1,          // no closing ')' expected any more
    CALL_RECURSIVE = 0x2,
    CALL_INDIRECT = 0x8,
    CALL_METHOD_POINTER = 0x10,
    CALL_PASSED_OVER = 0x20,    // a definition passed over: only one of call and definition has a class
    CALL_SCORING = 0x40,
    CALL_SCORED = 0x80,         // the candidate under test is scored; after the search: report
    CALL_CHOSEN = 0x100,
    CALL_CONVERT = 0x200,
    CALL_UNKNOWN_COUNT = 0x400,
    CALL_WRONG_COUNT = 0x800,
    CALL_RAW_ARGUMENT = 0x1000,
    CALL_FAILED = 0x2000,
    CALL_SPLIT_VALUES = 0x4000, // an argument's values fall on both fixed and rest parameters
    CALL_TOO_MANY = 0x8000,     // arguments past the most a call holds were read over
};

// An argument spread by `^^`: its number of values is known only at run time.
constexpr std::uint32_t OPF_SPREAD = 0x40;

// Function flag bits read by the call compiler beside FUNC_ (type_records.h).
enum : std::uint32_t {
    FN_REST32 = 0x800, FN_REST64 = 0x1000, FN_ELLIPSIS = 0x2000, FN_PASS_SIZE = 0x10000,
};

// One call, cleared by call_record_clear before use. Arguments are in source order; their count
// never exceeds kCallArgumentsMax. A snapshot of the counts is restored before each candidate.
// The argument slots are last: clearing leaves them alone, read_argument clears each one it fills
// and `filled` counts the slots written since (the later ones hold anything); so do the result
// records beside them.
struct CallRecord {
    Operand*        callee;
    std::uint32_t   flags;
    int             expressions;
    int             values;
    int             size;      // in 32-bit words
    int             hidden;    // leading hidden parameters
    FunctionRecord* given;
    FunctionRecord* recorded;  // for the error report
    FunctionRecord* chosen;
    FunctionRecord* first_template;   // the first template definition met
    FunctionRecord* last_tried;       // the candidate whose defaults the arguments hold
    float           cost;
    int             bad_index; // counted from 1; -1 none
    std::uint32_t   bad_actual;
    std::uint32_t   bad_formal;
    int             last_fixed;        // the last argument of the fixed parameters
    int             fixed_parameters;  // in arguments
    int             rest_count;   // -1 none
    const char*     name;
    const char*     pointer_text;     // an indirect call's pointer value
    const char*     object_text;      // a method call's object, written after the arguments
    const char*     word;             // the word a method call names, when not the definition's
    int             snapshot[4];  // expressions, values, size, hidden
    int             filled;       // argument slots written since the record was cleared
    Operand         arguments[kCallArgumentsMax];
    // Per argument, the function whose several results it gives (one value each); none: one value.
    const FunctionRecord* several[kCallArgumentsMax];
};

// The number of values a call of the function gives: one per result.
int several_values(const FunctionRecord* f);
// The number of values the argument gives.
inline int argument_values(const CallRecord& call, int index)
{
    const FunctionRecord* f = call.several[index];
    return f ? several_values(f) : 1;
}

// Zero in every field but the argument slots, none of them filled.
void call_record_clear(CallRecord& call);

// The call of the operand, at the token after '(': the result operand (the callee, changed).
Operand* compile_call(Operand* callee);
// At '(' after an operand that holds a function or method address (a field, an element, a call's
// result): the call through it, for each such '(' in turn; otherwise the operand as it is.
Operand* call_through_value(Operand* o);
// The assignment of a value to a function name: the call of the function with the value as its
// one argument (a setter); the result operand.
Operand* setter_call(Operand* function, Operand* value);
// A function named alone, called without arguments: the operand becomes the call; false after a
// reported error.
bool call_named_alone(Operand* function);

// The call of the method of that name through an object of the class, at the token after the
// name: the definition the arguments fit best among the class's methods and then its bases'
// (defaults filled; ties keep the nearer class), written as "arguments object word". opened: the
// '(' was read already, and a class without such a method gives none (nothing read).
// constructors: the class's own constructors or destructors the name calls ("ctor" and "dtor"
// all of them, another name those of that name) are the candidates instead, called on the object
// like methods.
Operand* method_call_compile(Operand* object, std::uint32_t cls, const char* name, bool opened = false,
                             bool constructors = false);
// Whether the class has a constructor or destructor of its own of that name.
bool constructor_named(std::uint32_t cls, const char* name);

// The call of a name without function definition, at the token after '(': the arguments as one
// expression, then the name; the result has no type.
Operand* undeclared_call(Operand* callee);

// Choice among the definitions (call_choice.cpp).
void  choose_method(CallRecord& call);
// Warns (pragma warn "multibased") of a method of a raw object of an extern class with several
// bases found in one of its bases.
void  multibased_warning(const FunctionRecord* chosen, std::uint32_t cls, std::uint32_t attributes);
// The candidates in the order given (a method's: the object's class first, then its bases), the
// hidden object argument counted for those with a `this` parameter; ties keep the earlier.
void  choose_among(CallRecord& call, FunctionRecord* const* candidates, int count);
float try_candidate(CallRecord& call, FunctionRecord* candidate);
// Reads the candidate's default values for the parameters the call leaves out, as further
// arguments; false after an error.
bool  fill_defaults(CallRecord& call, FunctionRecord* candidate);
// One argument more, parsed so that ',' ends it (call_compile.cpp).
void  read_argument(CallRecord& call);
float call_cost(CallRecord& call, FunctionRecord* candidate);
bool  call_error(CallRecord& call, FunctionRecord* definition);

// Parameters of a definition: the count (a '...' marker included) and the n-th record.
int parameter_count(const FunctionRecord* f);

// Adds a definition to the function word of that name (made as a function identifier when
// missing); definitions keep the order they were added in. The word, or none when the name
// belongs to another kind of identifier.
IdentRecord* function_define(const char* name, FunctionRecord* definition);
// The first definition of a function word, or none.
FunctionRecord* function_definitions(const IdentRecord* word);
// Whether a function word holds the name in the namespace (0: global): false only when all its
// definitions belong to other namespaces.
bool function_word_in_namespace(const IdentRecord* word, std::uint32_t ns);

// The printing words of the runtime as functions of a format and '...'.
void print_functions_declare();
// Whether the word "str_printf" is the built-in one (the start-up's extern), which makes a new
// String held by nothing else; a str_printf defined in script text is not.
bool str_printf_builtin();
// The word of a call of the built-in str_printf with its format and one argument cell, in that
// order, in place of the count and the general word.
inline constexpr char kStrPrintfOneCell[] = "$STR_PRINTF1";

// The code a definition's address designates: its own, or its word's while it has none.
std::uint32_t function_code(const FunctionRecord* f);

// Whether a definition is a template (instantiated before it is called); a word's first one.
bool            definition_is_template(const FunctionRecord* f);
FunctionRecord* first_template(const IdentRecord* word);

// Arguments up to ')' (left for the caller) written as a typed list: the values from the last to
// the first, "type attributes" of each from the last to the first, the count. None after an error.
const char* call_arguments_typed(Operand* callee);

// A call with explicit template arguments f<...>(...), at the token after the name (call_templates.cpp).
Operand* template_call(Operand* callee);

// The one definition `&f` designates: the function word's ordinary definition for the operand's
// class (none: of no class). Two or more: the multiple-definition report, and none.
FunctionRecord* function_address_check(const Operand* o);
// The definition of the operand's function word whose signature fits a function type best; none
// when nothing fits or the type is no function type (the basic FncPtr and MethPtr declare no
// parameters, so there is nothing to choose by).
FunctionRecord* function_for_type(const Operand* o, std::uint32_t type);
// The operand becomes the address of the definition (kind "function address", FncPtr or MethPtr).
void function_address_take(Operand* o, FunctionRecord* f);

// Text put in front of the remaining input, its first token read; the current token is given up.
void insert_source(const char* text);

// The prefix keywords `&` (of functions), `nameof`, `extern`, `exec`, `task`, `suspend`, `^^`.
void call_expressions_install();

}  // namespace vyn

// The expression compiler's context: its flags word, the expected type and the operand helpers
// shared by the parser, the operator routines and assignment.
#pragma once

#include <cstdint>

#include "vyn/compiler/expressions/operand.h"

namespace vyn {

struct ExpressionState {
    std::uint32_t flags;               // EX_*
    std::uint32_t expected_type;
    std::uint16_t expected_attributes;
    bool          no_code;             // parse only, no operator routines
    bool          outer_name;          // prefix `::`: its name's call is of no class's method
};
// The parser's state, read at every level of every expression: reached without a call.
extern ExpressionState g_expression_state;
inline ExpressionState& expr_state() { return g_expression_state; }
// Set while a for head is read: 'in' and '..' end the expression there.
bool& expression_for_head();
void expression_state_reset();

enum : std::uint32_t {
    EX_PARENS = 0x1, EX_ASSIGNED = 0x2, EX_VALUE_WANTED = 0x4, EX_BRACKET_STOP = 0x8, EX_GREATER_ENDS = 0x80,
    EX_COMMA = 0x100, EX_KEEP_ADDRESS = 0x400, EX_ASSIGN_ENDS = 0x800, EX_NO_MULTI = 0x1000,
    EX_NODEREF = 0x2000, EX_CONDITION = 0x4000, EX_UNDEF_NOT_OPERAND = 0x5e0200,
    EX_ADDRESS_OF = 0x200000,   // the operand of prefix `&`
    // The arguments of a call that prepares or starts a task: `&obj.method` is the task's
    // routine, its object going ahead as the method's object (EX_TASK_ROUTINE).
    EX_TASK_ROUTINE = 0x10000, EX_TASK_CALL = 0x18000,
    // The owner prefixes of `new`: task, fnc and glob.
    EX_TASK_PREFIX = 0x20000, EX_FNC_PREFIX = 0x40000, EX_GLOB_PREFIX = 0x80000,
};
// Operand state: an assignment whose store text is written; text2 is its target's address.
enum : std::uint32_t { OPS_STORED = 0x80000000, OPS_POSTFIX = 0x40000000 };   // postfix: the old value

// Token kinds used by the expression compiler.
enum : int {
    TK_GT = 1, TK_GE = 2, TK_EQ = 3, TK_NE = 4, TK_LE = 5, TK_LT = 6, TK_STAR_OP = 9, TK_SLASH = 10,
    TK_PERCENT = 11, TK_UMINUS = 12, TK_SHR = 13, TK_SHL = 14, TK_BOR = 15, TK_BAND = 16, TK_BXOR = 17,
    TK_BNOT = 18, TK_LOR = 19, TK_LAND = 20, TK_LNOT = 21, TK_PLUS_ASSIGN = 26, TK_MINUS_ASSIGN = 27,
    TK_SHR_ASSIGN = 34, TK_SHL_ASSIGN = 35, TK_COLON_EQ = 54, TK_DEC = 56, TK_INC = 57, TK_MULTI_ASSIGN = 58,
    TK_GLOB_ID = 226, TK_CONST_ID = 227, TK_LOC_ID = 229, TK_ARG_ID = 230, TK_CLS_GLOB_ID = 238,
    TK_CLS_LOC_ID = 239, TK_ENUM_ID = 241, TK_KW_CONST = 133, TK_KW_NEW = 49, TK_KW_EXEC = 112,
    TK_KW_SUSPEND = 111,   // suspend: the machine's words leave nothing
};

// Identifier flags of locals: every local, one of a top-level block (run while read), one
// with an initial value.
enum : std::uint32_t { LOCAL_FLAGS = 0x41, LOCAL_TOP_LEVEL = 0x800000, LOCAL_INITIALISED = 0x200 };

// The type record of a basic kind.
std::uint32_t kind_type(int kind);
// The operand's value kind from its type (or the kind when it has none).
int  operand_kind(const Operand* o);

// Any level by index; past the last one the primary operand.
Operand* parse_level(int level, Operand* operand);

// An undefined name that is a word of the machine taking cells from the data stack: run as a
// value or called without arguments, it would take cells it does not own.
bool word_needs_cells(const char* name);
// The operand becomes the literal 0 of kind Int32 in place of a name refused as a value; reports
// still name it.
void refused_name_value(Operand* o);

// Fetch and address forms.
void operand_fetch(Operand* o);
// A local of the function being compiled addressed as "&L name" (not a reference), one cell or two
// (wide): its name, for the words that take a local by name; else none.
const char* local_by_name(const Operand* o, bool wide);
// conf: "&L name" for a local or parameter in value form (its text is its bare name), else none.
const char* local_value_address(const Operand* o);
// A String variable in value form that holds a C string or none gets a String object first (as
// += makes it); its text then reads that object.
void string_variable_object(Operand* o);
// A C-string variable being cleared: its text is emptied in place (a shared text is left alone)
// and the variable then holds the empty text.
void cstring_variable_emptied(Operand* o);
void operand_value(Operand* o);
void operand_address(Operand* o);
void strip_fetch(Operand* o);
// The suffix converting the operand's value to the target type (a literal is rewritten in place
// and gives none); the operand takes the target's kind and type.
const char* operand_convert(std::uint32_t target, Operand* o, std::uint32_t mode);
// The value a cell holds for a value of the kind: narrow kinds keep their own width (signed ones
// sign-extended); any other kind the cell as it is.
std::uint32_t kind_cell_value(std::uint32_t cell, int kind);
// A literal operand: 32-bit integer constant, or a Float or Double literal.
bool is_int_constant(const Operand* o);
bool is_real_literal(const Operand* o);
bool is_literal(const Operand* o);   // any number or character literal
// The operand's type record (the basic type of its value kind when it has none).
std::uint32_t operand_type(const Operand* o);
// The store word for the value into a variable of the target type and the conversion suffix, as '='
// chooses them: a literal is rewritten to the target's type first, any other value's own type
// chooses the store. 0 (reported) when the assignment is refused.
std::uint32_t store_choice(std::uint32_t target, Operand* value, const char** conversion);
// The target's text for the store word: a LogVar store also takes the value's type before
// store_choice (source) and its flags.
const char* store_target(const char* target, std::uint32_t store, std::uint32_t source, const Operand* value);
// A type named alone becomes a Type value, its type record; true when o was one.
bool type_name_as_value(Operand* o);
// A type name standing alone (Int32 as an argument or element) becomes its type record as a Type
// value.
void type_name_value(Operand* o);
// strong: the store into a global: the strong store (counts the new object, releases the old
// one) for a class instance held by a strong global (qualifier bit 0x40), else store unchanged.
std::uint32_t strong_global_store(std::uint32_t store, std::uint32_t qualifiers, std::uint32_t type);
// The literal's text from its value and kind.
void literal_text(Operand* o);

// a =, b =, c = value.
Operand* multiple_assignment(Operand* first);

}  // namespace vyn

// The operator table: levels of precedence, each parsed by one routine and holding up to four
// operators, every operator with its typed variants; the built-in table and operators added by
// scripts.
#pragma once

#include <cstdint>

#include "vyn/compiler/expressions/operand.h"

namespace vyn {

struct OperatorSlot;
using LevelParser    = Operand* (*)(int level, Operand* operand);
using BinaryRoutine  = Operand* (*)(OperatorSlot* slot, Operand* left, Operand* right);
using UnaryRoutine   = Operand* (*)(OperatorSlot* slot, Operand* operand);

// 32 bytes. Built-in variants hold their routine, script-defined ones the operator's function word.
struct OperatorVariant {
    OperatorVariant* next;
    union {
        BinaryRoutine binary;
        UnaryRoutine  unary;
        std::uint32_t function;
    } handler;
    std::uint32_t cls;        // owning class, 0 for built-ins
    std::uint32_t spare_;
    std::uint16_t flags;      // VAR_*
    std::uint8_t  arity;
    std::uint8_t  origin;     // 1: binary and unary tables, 0: assignment and increment tables
    std::uint32_t left, right, result;   // type records (right 0 for unary)
};
static_assert(sizeof(OperatorVariant) == 32);

enum : std::uint16_t {
    VAR_DROP = 0x1, VAR_NO_DROP = 0x2, VAR_LEFT_ADDRESS = 0x4, VAR_RIGHT_ADDRESS = 0x8, VAR_CVT_SYMM = 0x10,
    VAR_CVT_TO_LEFT = 0x20, VAR_CVT_TO_RIGHT = 0x40, VAR_NO_AUTO = 0x80, VAR_PSEUDO_RESULT = 0x200,
    VAR_BUILT_IN = 0x8000,
};

struct OperatorSlot {
    void*            handler;      // binary_operation or unary_operation
    std::int32_t     token;        // 0: free
    std::uint16_t    level_flags;  // LVL_*
    std::uint16_t    assign_mark;  // 0x4000 on assignments and increments
    OperatorVariant* variants;     // newest first
};

enum : std::uint16_t {
    LVL_LEFT = 0x1, LVL_RIGHT = 0x2, LVL_NOASSOC = 0x4, LVL_BOOLEAN = 0x8, LVL_NODEREF = 0x10,
    LVL_SCRIPT = 0x20, LVL_COMMON = 0x40, ASSIGN_MARK = 0x4000,
};

struct OperatorLevel {
    std::int16_t  precedence;   // larger binds more loosely and is parsed first
    LevelParser   parser;
    OperatorSlot  slots[4];
};

enum : int { BUILT_IN_LEVELS = 40 };

struct OperatorLevels {
    OperatorLevel* levels;
    std::int32_t   count;
    std::int32_t   capacity;
};
extern OperatorLevels g_operator_levels;
inline OperatorLevels& operator_levels() { return g_operator_levels; }
// startup: bumped by every change of the levels or their slots (the parser caches by it).
extern std::uint32_t g_operator_table_generation;
inline std::uint32_t operator_table_generation() { return g_operator_table_generation; }

// Pseudo types of variants.
enum : int { KIND_LEFT = 40, KIND_RIGHT = 41, KIND_ARITH = 43 };

// Sorts the built-in levels and attaches the built-in variants; false after the fatal report.
bool vyExprInit();
// Frees every variant and a grown array (at shutdown the heap release frees them); back to the
// built-in array with count and capacity 0.
void free_operator_levels();

// The slot of the token under the parser; precedence and level flags: 0 (then reported) or required.
OperatorSlot* find_level_slot(int token, LevelParser parser, int* precedence, std::uint16_t* level_flags);
OperatorSlot* find_free_slot(int precedence, LevelParser parser);
bool          operator_token_known(int token);   // a slot of some level holds the token

// A script-defined operator: token kind, function word, its parameter count and types, result type,
// class, precedence and attribute word (OPA_*).
struct OperatorFunction {
    std::uint32_t word;
    std::uint32_t cls;
    int           parameters;
    std::uint32_t left, right, result;   // 0: Univ
};
enum : std::uint32_t { OPA_PREFIX = 0x40000000, OPA_POSTFIX = 0x80000000, OPA_INFIX = 0x20000000 };
OperatorSlot* add_operator(int token, const OperatorFunction& function, int precedence, std::uint32_t attributes);

// Gives the placeholder variants of the token's prefix operator ("not available here") the
// routine, which then takes its operand as parsed (no automatic value or result type).
void prefix_routine_set(int token, UnaryRoutine routine);
void binary_routine_set(int token, BinaryRoutine routine);   // the same for a binary operator

// The level parsers and operator routines.
Operand* parse_expression(int level, Operand* operand);
Operand* parse_prefix_level(int level, Operand* operand);
Operand* parse_postfix_level(int level, Operand* operand);
Operand* parse_primary(Operand* operand);
Operand* binary_operation(OperatorSlot* slot, Operand* left, Operand* right);
Operand* unary_operation(OperatorSlot* slot, Operand* operand);

}  // namespace vyn

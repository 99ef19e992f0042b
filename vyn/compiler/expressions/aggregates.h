// Aggregates (typed, table and list literals), index suffixes and the file operators << and >>
// of the expression compiler.
#pragma once

#include <cstdint>

#include "vyn/compiler/expressions/operand.h"

namespace vyn {

struct OperatorSlot;

// The aggregate text of a typed or table aggregate of the type (0: the operand's, else the
// expected type) up to the closing token, which is read; the operand becomes the aggregate.
Operand* typed_aggregate(Operand* o, std::uint32_t type, int closing);
// A list aggregate up to the closing token (the empty one is the literal 0).
Operand* list_aggregate(Operand* o, int closing);
// After '[' or '{' in operand position: the aggregate the operand's or expected type calls for.
Operand* bracket_aggregate(Operand* o, int opening);

// a[i]: the current token is '['.
Operand* index_operand(Operand* o);

// Reports a key of 8 bytes (a 64-bit integer or a double): table keys are single cells.
bool table_key_refused(Operand* key);
// Whether the level parser at `level` takes index suffixes (the member level).
bool index_level(int level);
// "[SI size count cell" (element_code.cpp): the element address of a fixed-count array inline,
// a fetch or store of its width that follows fused with it; run at once outside a body.
void element_inline_compile();

// The operator routines of << and >> on files and Strings.
Operand* file_write_routine(OperatorSlot* slot, Operand* left, Operand* right);
Operand* file_read_routine(OperatorSlot* slot, Operand* left, Operand* right);

// The aggregate readers "[]Y{", "[]T{", "[]K{" (AGGREGATE_TYPED, _LIST, _TABLE): read the text
// after the word; the build steps are compiled while compiling, else run at once.
void aggregate_text_read(int kind);

// Run-time seams the aggregates need from the compiler (the dynamic array type of set results).
void aggregates_install();

// Element limit of a fixed aggregate type, 0 when it has none.
std::uint32_t aggregate_fixed_count(std::uint32_t type);

}  // namespace vyn

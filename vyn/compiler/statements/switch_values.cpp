#include "vyn/compiler/statements/switch_values.h"

#include "vyn/compiler/expressions/expression_state.h"
#include "vyn/compiler/expressions/operand.h"
#include "vyn/compiler/words/word_text.h"
#include "vyn/runtime/type_records.h"

namespace vyn {

namespace {

bool narrow_(int kind)
{
    switch (kind) {
    case KIND_BIT:
    case KIND_UINT8:
    case KIND_INT8:
    case KIND_UINT16:
    case KIND_INT16:
    case KIND_UCHAR:
    case KIND_CHAR:
    case KIND_BOOL8: return true;
    default: return false;
    }
}

// Integers of a cell or two and reals: the kinds a switch compares in as they are.
bool plain_(int kind)
{
    switch (kind) {
    case KIND_INT32:
    case KIND_UINT32:
    case KIND_INT64:
    case KIND_UINT64:
    case KIND_FLOAT:
    case KIND_DOUBLE: return true;
    default: return false;
    }
}

}  // namespace

std::uint32_t switch_compared_type(const Operand& value)
{
    int k = operand_kind(&value);
    if (narrow_(k)) return kind_type(KIND_INT32);
    if (k == KIND_UNIV64) return kind_type(KIND_UNIV64);
    if (!plain_(k)) return 0;
    return value.type ? value.type : kind_type(k);
}

bool switch_compared_wide(std::uint32_t compared)
{
    int k = int(type_kind(type_record(compared)));
    return k == KIND_INT64 || k == KIND_UINT64 || k == KIND_DOUBLE || k == KIND_UNIV64;
}

const char* switch_number_text(const Operand& value, std::uint32_t compared)
{
    int k = operand_kind(&value);
    // Under a switch value of another kind a narrow integer still widens and a two-cell number
    // comes to one cell.
    bool two_cells = k == KIND_INT64 || k == KIND_UINT64 || k == KIND_DOUBLE || k == KIND_UNIV64;
    if (!compared && (narrow_(k) || two_cells)) compared = kind_type(KIND_INT32);
    int to = int(type_kind(type_record(compared)));
    // A two-cell compare takes every other value converted; a one-cell one numbers only.
    if (!compared || k == to || (!switch_compared_wide(compared) && !narrow_(k) && !plain_(k) && !two_cells)) return value.text;
    Operand v = value;   // a literal is rewritten in the copy
    // A Char compares as its code, as the character literals of the cases give it.
    if (k == KIND_CHAR) {
        v.type = kind_type(KIND_UCHAR);
        v.value_kind = KIND_UCHAR;
    }
    const char* suffix = operand_convert(compared, &v, 0);
    return *suffix ? word_text_append("%s%s", v.text, suffix) : v.text;
}

}  // namespace vyn

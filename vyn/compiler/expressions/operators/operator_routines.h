// The built-in routines that write the word text of the table's operators.
#pragma once

#include "vyn/compiler/expressions/operators/operator_table.h"

namespace vyn {

// Binary.
Operand* op_word_routine(OperatorSlot* slot, Operand* left, Operand* right);
Operand* logical_word_routine(OperatorSlot* slot, Operand* left, Operand* right);   // || &&
Operand* pointer_plus_routine(OperatorSlot* slot, Operand* left, Operand* right);   // "PI"
Operand* plus_pointer_routine(OperatorSlot* slot, Operand* left, Operand* right);   // "IP"
Operand* sequence_routine(OperatorSlot* slot, Operand* left, Operand* right);
Operand* shift_count_routine(OperatorSlot* slot, Operand* left, Operand* right);
Operand* range_routine(OperatorSlot* slot, Operand* left, Operand* right);
Operand* membership_routine(OperatorSlot* slot, Operand* left, Operand* right);
Operand* pair_routine(OperatorSlot* slot, Operand* left, Operand* right);
Operand* univ_pair_routine(OperatorSlot* slot, Operand* left, Operand* right);
Operand* unbuilt_binary_routine(OperatorSlot* slot, Operand* left, Operand* right);
Operand* assignment_routine(OperatorSlot* slot, Operand* left, Operand* right);

// Inside parentheses (paren_sequence.cpp): an expression or a sequence of them, each value but the
// last computed and dropped in turn; the last value's operand.
Operand* paren_sequence(Operand* o);

// The suffix turning a value of a real or 64-bit kind on the stack into one truth cell (non-zero
// is true; 0.0 and -0.0 are false); empty for the kinds of one cell.
const char* truth_cell_suffix(int kind);

// Unary.
Operand* no_text_routine(OperatorSlot* slot, Operand* operand);
Operand* unary_word_routine(OperatorSlot* slot, Operand* operand);
Operand* logical_not_routine(OperatorSlot* slot, Operand* operand);   // any value
Operand* math_float_routine(OperatorSlot* slot, Operand* operand);
Operand* math_double_routine(OperatorSlot* slot, Operand* operand);
Operand* negate_routine(OperatorSlot* slot, Operand* operand);
Operand* size_routine(OperatorSlot* slot, Operand* operand);
Operand* head_tail_routine(OperatorSlot* slot, Operand* operand);
Operand* list_take_routine(OperatorSlot* slot, Operand* operand);
Operand* scope_routine(OperatorSlot* slot, Operand* operand);
Operand* unbuilt_unary_routine(OperatorSlot* slot, Operand* operand);
Operand* increment_prefix_routine(OperatorSlot* slot, Operand* operand);
Operand* increment_postfix_routine(OperatorSlot* slot, Operand* operand);

}  // namespace vyn

// The selection tables of the native-call words: 8 rows (results none, 8-bit, 16-bit, 32-bit,
// 64-bit, float, double, truth value) of 7 code addresses (columns 0 to 5 arguments, 6 the counted form). The
// method table's column 0 is the row's function word of no arguments. The constructor word stands
// in neither.
#pragma once

#include <cstdint>

namespace vyn {

enum NativeResultRow : int {
    NATIVE_ROW_NONE, NATIVE_ROW_8, NATIVE_ROW_16, NATIVE_ROW_32, NATIVE_ROW_64, NATIVE_ROW_FLOAT,
    NATIVE_ROW_DOUBLE, NATIVE_ROW_BOOL, NATIVE_ROWS
};
enum : int { NATIVE_COLUMNS = 7, NATIVE_COLUMN_COUNTED = 6 };

using NativeCallTable = std::uint32_t[NATIVE_ROWS][NATIVE_COLUMNS];

const NativeCallTable& native_call_function_table();
const NativeCallTable& native_call_method_table();
// Argument cells per argument in a row: 2 for the 64-bit and double rows, else 1.
int native_row_factor(int row);

}  // namespace vyn

extern "C" void _vynRtCallCCtor1();

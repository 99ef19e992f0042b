/*
 * Collects the code addresses of the native-call routines into two constant tables, one for
 * functions and one for methods, read by result row and argument column. The routines are declared
 * with C linkage and have no bodies here; a_ turns each into a 32-bit address. Each table is built
 * on its first request and shared by reference from then on. A routine's place in the initialiser
 * is its sole link to a NativeResultRow, so the order of the rows must follow that enum.
 * native_row_factor adds the number of cells an argument of a row takes.
 */
#include "vyn/runtime/machine/native_call_tables.h"

extern "C" {
// Nothing here calls these: void() merely gives them a type whose address can be taken and does
// not describe what they expect on the stack. The names must match the routines' symbols exactly,
// as C linkage leaves them unmangled.
void _vynRtCallCFnc0();
void _vynRtCallCFnc1();
void _vynRtCallCFnc2();
void _vynRtCallCFnc3();
void _vynRtCallCFnc4();
void _vynRtCallCFnc5();
void _vynRtCallCFncN();
// The method routines start at 1. With no Meth0 in any of the eight families, the method table
// puts the family's Fnc0 in that place.
void _vynRtCallCMeth1();
void _vynRtCallCMeth2();
void _vynRtCallCMeth3();
void _vynRtCallCMeth4();
void _vynRtCallCMeth5();
void _vynRtCallCMethN();
void _vynRtCallCCFnc0();
void _vynRtCallCCFnc1();
void _vynRtCallCCFnc2();
void _vynRtCallCCFnc3();
void _vynRtCallCCFnc4();
void _vynRtCallCCFnc5();
void _vynRtCallCCFncN();
void _vynRtCallCCMeth1();
void _vynRtCallCCMeth2();
void _vynRtCallCCMeth3();
void _vynRtCallCCMeth4();
void _vynRtCallCCMeth5();
void _vynRtCallCCMethN();
void _vynRtCallHCFnc0();
void _vynRtCallHCFnc1();
void _vynRtCallHCFnc2();
void _vynRtCallHCFnc3();
void _vynRtCallHCFnc4();
void _vynRtCallHCFnc5();
void _vynRtCallHCFncN();
void _vynRtCallHCMeth1();
void _vynRtCallHCMeth2();
void _vynRtCallHCMeth3();
void _vynRtCallHCMeth4();
void _vynRtCallHCMeth5();
void _vynRtCallHCMethN();
void _vynRtCallUCFnc0();
void _vynRtCallUCFnc1();
void _vynRtCallUCFnc2();
void _vynRtCallUCFnc3();
void _vynRtCallUCFnc4();
void _vynRtCallUCFnc5();
void _vynRtCallUCFncN();
void _vynRtCallUCMeth1();
void _vynRtCallUCMeth2();
void _vynRtCallUCMeth3();
void _vynRtCallUCMeth4();
void _vynRtCallUCMeth5();
void _vynRtCallUCMethN();
void _vynRtCallLCFnc0();
void _vynRtCallLCFnc1();
void _vynRtCallLCFnc2();
void _vynRtCallLCFnc3();
void _vynRtCallLCFnc4();
void _vynRtCallLCFnc5();
void _vynRtCallLCFncN();
void _vynRtCallLCMeth1();
void _vynRtCallLCMeth2();
void _vynRtCallLCMeth3();
void _vynRtCallLCMeth4();
void _vynRtCallLCMeth5();
void _vynRtCallLCMethN();
void _vynRtCallFCFnc0();
void _vynRtCallFCFnc1();
void _vynRtCallFCFnc2();
void _vynRtCallFCFnc3();
void _vynRtCallFCFnc4();
void _vynRtCallFCFnc5();
void _vynRtCallFCFncN();
void _vynRtCallFCMeth1();
void _vynRtCallFCMeth2();
void _vynRtCallFCMeth3();
void _vynRtCallFCMeth4();
void _vynRtCallFCMeth5();
void _vynRtCallFCMethN();
void _vynRtCallDCFnc0();
void _vynRtCallDCFnc1();
void _vynRtCallDCFnc2();
void _vynRtCallDCFnc3();
void _vynRtCallDCFnc4();
void _vynRtCallDCFnc5();
void _vynRtCallDCFncN();
void _vynRtCallDCMeth1();
void _vynRtCallDCMeth2();
void _vynRtCallDCMeth3();
void _vynRtCallDCMeth4();
void _vynRtCallDCMeth5();
void _vynRtCallDCMethN();
void _vynRtCallBCFnc0();
void _vynRtCallBCFnc1();
void _vynRtCallBCFnc2();
void _vynRtCallBCFnc3();
void _vynRtCallBCFnc4();
void _vynRtCallBCFnc5();
void _vynRtCallBCFncN();
void _vynRtCallBCMeth1();
void _vynRtCallBCMeth2();
void _vynRtCallBCMeth3();
void _vynRtCallBCMeth4();
void _vynRtCallBCMeth5();
void _vynRtCallBCMethN();
}

namespace vyn {

namespace {

// The table entries are 32-bit words, so the narrowing keeps a whole address only where code lies
// below 4 GB, as on a 32-bit target.
std::uint32_t a_(void (*word)()) { return std::uint32_t(reinterpret_cast<std::uintptr_t>(word)); }

}  // namespace

const NativeCallTable& native_call_function_table()
{
    // Rows stand in the order of NativeResultRow and columns by argument count, so [3][2] is
    // _vynRtCallUCFnc2 and [3][6] the counted _vynRtCallUCFncN. A row missing at the end would
    // still compile and read as zeros, since aggregate initialisation fills up the rest.
    static const NativeCallTable table = {
        {a_(_vynRtCallCFnc0), a_(_vynRtCallCFnc1), a_(_vynRtCallCFnc2), a_(_vynRtCallCFnc3), a_(_vynRtCallCFnc4), a_(_vynRtCallCFnc5), a_(_vynRtCallCFncN)},
        {a_(_vynRtCallCCFnc0), a_(_vynRtCallCCFnc1), a_(_vynRtCallCCFnc2), a_(_vynRtCallCCFnc3), a_(_vynRtCallCCFnc4), a_(_vynRtCallCCFnc5), a_(_vynRtCallCCFncN)},
        {a_(_vynRtCallHCFnc0), a_(_vynRtCallHCFnc1), a_(_vynRtCallHCFnc2), a_(_vynRtCallHCFnc3), a_(_vynRtCallHCFnc4), a_(_vynRtCallHCFnc5), a_(_vynRtCallHCFncN)},
        {a_(_vynRtCallUCFnc0), a_(_vynRtCallUCFnc1), a_(_vynRtCallUCFnc2), a_(_vynRtCallUCFnc3), a_(_vynRtCallUCFnc4), a_(_vynRtCallUCFnc5), a_(_vynRtCallUCFncN)},
        {a_(_vynRtCallLCFnc0), a_(_vynRtCallLCFnc1), a_(_vynRtCallLCFnc2), a_(_vynRtCallLCFnc3), a_(_vynRtCallLCFnc4), a_(_vynRtCallLCFnc5), a_(_vynRtCallLCFncN)},
        {a_(_vynRtCallFCFnc0), a_(_vynRtCallFCFnc1), a_(_vynRtCallFCFnc2), a_(_vynRtCallFCFnc3), a_(_vynRtCallFCFnc4), a_(_vynRtCallFCFnc5), a_(_vynRtCallFCFncN)},
        {a_(_vynRtCallDCFnc0), a_(_vynRtCallDCFnc1), a_(_vynRtCallDCFnc2), a_(_vynRtCallDCFnc3), a_(_vynRtCallDCFnc4), a_(_vynRtCallDCFnc5), a_(_vynRtCallDCFncN)},
        {a_(_vynRtCallBCFnc0), a_(_vynRtCallBCFnc1), a_(_vynRtCallBCFnc2), a_(_vynRtCallBCFnc3), a_(_vynRtCallBCFnc4), a_(_vynRtCallBCFnc5), a_(_vynRtCallBCFncN)},
    };
    return table;
}

const NativeCallTable& native_call_method_table()
{
    // The rows match those of the function table, so one row number serves both: [6][0] is
    // _vynRtCallDCFnc0, shared with that table, while [6][1] is _vynRtCallDCMeth1.
    static const NativeCallTable table = {
        {a_(_vynRtCallCFnc0), a_(_vynRtCallCMeth1), a_(_vynRtCallCMeth2), a_(_vynRtCallCMeth3), a_(_vynRtCallCMeth4), a_(_vynRtCallCMeth5), a_(_vynRtCallCMethN)},
        {a_(_vynRtCallCCFnc0), a_(_vynRtCallCCMeth1), a_(_vynRtCallCCMeth2), a_(_vynRtCallCCMeth3), a_(_vynRtCallCCMeth4), a_(_vynRtCallCCMeth5), a_(_vynRtCallCCMethN)},
        {a_(_vynRtCallHCFnc0), a_(_vynRtCallHCMeth1), a_(_vynRtCallHCMeth2), a_(_vynRtCallHCMeth3), a_(_vynRtCallHCMeth4), a_(_vynRtCallHCMeth5), a_(_vynRtCallHCMethN)},
        {a_(_vynRtCallUCFnc0), a_(_vynRtCallUCMeth1), a_(_vynRtCallUCMeth2), a_(_vynRtCallUCMeth3), a_(_vynRtCallUCMeth4), a_(_vynRtCallUCMeth5), a_(_vynRtCallUCMethN)},
        {a_(_vynRtCallLCFnc0), a_(_vynRtCallLCMeth1), a_(_vynRtCallLCMeth2), a_(_vynRtCallLCMeth3), a_(_vynRtCallLCMeth4), a_(_vynRtCallLCMeth5), a_(_vynRtCallLCMethN)},
        {a_(_vynRtCallFCFnc0), a_(_vynRtCallFCMeth1), a_(_vynRtCallFCMeth2), a_(_vynRtCallFCMeth3), a_(_vynRtCallFCMeth4), a_(_vynRtCallFCMeth5), a_(_vynRtCallFCMethN)},
        {a_(_vynRtCallDCFnc0), a_(_vynRtCallDCMeth1), a_(_vynRtCallDCMeth2), a_(_vynRtCallDCMeth3), a_(_vynRtCallDCMeth4), a_(_vynRtCallDCMeth5), a_(_vynRtCallDCMethN)},
        {a_(_vynRtCallBCFnc0), a_(_vynRtCallBCMeth1), a_(_vynRtCallBCMeth2), a_(_vynRtCallBCMeth3), a_(_vynRtCallBCMeth4), a_(_vynRtCallBCMeth5), a_(_vynRtCallBCMethN)},
    };
    return table;
}

// NATIVE_ROW_64 (4) and NATIVE_ROW_DOUBLE (6) give 2 while NATIVE_ROW_FLOAT (5) gives 1, so three
// arguments in the double row take 6 cells. The row is not checked; a number outside the enum
// gives 1.
int native_row_factor(int row) { return row == NATIVE_ROW_64 || row == NATIVE_ROW_DOUBLE ? 2 : 1; }

}  // namespace vyn

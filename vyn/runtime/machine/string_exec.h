// Running a string as code: compiled and run statement by statement while the machine runs.
#pragma once

#include <cstdint>

namespace vyn {

struct StringExecState {
    int          executing = 0;   // the executing-string mark: strings being run, nested
    std::int32_t cells = 0;       // cells the last string left on the data stack (negative: taken)
};
StringExecState& string_exec_state();

// Compiles and runs the text (a String or C string; none is error -69) with compile_text_nested;
// its result. An error inside goes on to the enclosing guard once the mark is taken back.
int string_exec(std::uint32_t text);

}  // namespace vyn

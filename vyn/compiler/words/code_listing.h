// Assembly listing of compiled functions ("pr_asm").
#pragma once

#include <cstdint>
#include <vector>

#include "vyn/compiler/words/peephole.h"

namespace vyn {

// "name:", one line per instruction of each range, a blank line; through the console.
void list_function(const char* name, const CodeRange* ranges, int count);
// The name of a primitive or word whose code starts at address, or none.
const char* code_symbol_at(std::uint32_t address);

// A function's code is complete: the body pass over its segments (under "body", here kept; the
// data spans in skips passed over), then its listing under "pr_asm".
void function_code_finish(const char* name, const CodeRange* ranges, int count, bool saveable,
                          const std::vector<CodeRange>& skips = {});

}  // namespace vyn

// Functions with '...': who drops the rest arguments and their count.
#pragma once

#include <cstdint>

#include "vyn/runtime/type_records.h"

namespace vyn {

constexpr std::uint32_t FUNC_ELLIPSIS = 0x2000;   // function bit: '...' ends the parameters

// A script function with '...' and declared results drops its rest arguments and their count at
// its exit: every call of it pushes the count, none drops them. A native routine takes them
// itself; one of open results leaves them to its caller.
inline bool function_drops_rest_cells(std::uint32_t flags)
{
    return (flags & FUNC_ELLIPSIS) && !(flags & (FUNC_EXTERN | FUNC_ANY_RESULTS));
}

// Such a function without fixed parameters, run by exec with no arguments: its count 0 is pushed.
inline bool function_runs_with_empty_rest(const FunctionRecord* f)
{
    return function_drops_rest_cells(f->flags) && (!f->parameters || (f->parameters->flags & PARAM_REST));
}

}  // namespace vyn

// Functions with '...': who drops the rest arguments and their count.
#pragma once

#include <cstdint>

#include "vyn/runtime/script_values.h"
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

// The cells of a function's fixed parameters (those before a rest parameter, if it lists one).
inline std::uint32_t function_fixed_cells(const FunctionRecord* f)
{
    std::uint32_t cells = 0, n = 0;
    for (const ParameterRecord* p = f->parameters; p && n < 256 && !(p->flags & PARAM_REST); p = p->next, ++n)
        cells += vyn_type_size(type_kind(type_record(p->type))) == 8 ? 2 : 1;
    return cells;
}

}  // namespace vyn

// Functions with '...': who drops the rest arguments and their count; the array a Rest32 or
// Rest64 parameter receives.
#pragma once

#include <cstdint>

#include "vyn/runtime/script_values.h"
#include "vyn/runtime/type_records.h"

namespace vyn {

constexpr std::uint32_t FUNC_ELLIPSIS = 0x2000;   // function bit: '...' ends the parameters
constexpr std::uint32_t FUNC_REST_ARRAY = 0x1800;  // function bits: a Rest32 or Rest64 parameter ends them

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

// A function whose last parameter is a Rest32 or Rest64 takes its rest arguments as one array.
inline bool function_takes_rest_array(std::uint32_t flags) { return (flags & FUNC_REST_ARRAY) && !(flags & FUNC_ELLIPSIS); }

// The Rest32 or Rest64 parameter such a function lists, none when it has none.
inline const ParameterRecord* rest_array_parameter(const FunctionRecord* f)
{
    if (!function_takes_rest_array(f->flags)) return nullptr;
    const ParameterRecord* p = f->parameters;
    for (int n = 0; p && n < 256 && !(p->flags & PARAM_REST); ++n) p = p->next;
    return p && (p->flags & PARAM_REST) ? p : nullptr;
}

// The array of that parameter's type holding the count values given as (low, high) cell pairs,
// in order: made in the running call's function area and filled as a compiled call's rest
// aggregate is (each value's low cell, and its high cell for 8-byte elements).
std::uint32_t rest_array_new(std::uint32_t type, const std::uint32_t* cells, int count);

}  // namespace vyn

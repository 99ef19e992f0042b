// Choosing, among the overloads of a function, the one whose signature fits a wanted one best.
#pragma once

#include <cstdint>

namespace vyn {

struct FunctionRecord;

// The best candidate of the overload chain from first for the wanted signature, or none. owner:
// the required owner type or 0. *best_cost (optional) receives the largest compatibility result seen.
FunctionRecord* overload_select(const FunctionRecord* wanted, FunctionRecord* first, std::uint32_t owner,
                                std::uint32_t* best_cost);

// The score of one candidate (lower is better; 2147483648 and above: impossible), as overload_select
// computes it; *largest receives its largest compatibility result.
float overload_score(const FunctionRecord* wanted, const FunctionRecord* candidate, std::uint32_t* largest);

}  // namespace vyn

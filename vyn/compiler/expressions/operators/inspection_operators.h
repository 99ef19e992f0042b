// The inspection prefix operators `defined`, `univ`, `raw`, `weak` and `strong`.
#pragma once

namespace vyn {

// Puts their routines in the operator table (after vyExprInit).
void inspection_operators_install();

}  // namespace vyn

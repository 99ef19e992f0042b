// `using NAME;` of a module: a built-in module runs its import function once, else a script
// module or a dynamic module is loaded.
#pragma once

#include "vyn/compiler/declarations/declarations.h"

namespace vyn {

void using_modules_install();   // the declaration loop's step for `using`

}  // namespace vyn

// A function's body statements: the statement compiler's (statements.h).
#include "vyn/compiler/functions/function_internal.h"
#include "vyn/compiler/statements/statements.h"

namespace vyn {

void function_body_statements() { statements_until_brace(); }

}  // namespace vyn

// The assertion box: asks whether to stop, debug or continue after a reported failure.
#pragma once

#include "foundation/core/source_location.h"

namespace orvel {

// Answers of show_assertion_message.
enum AssertionAnswer : int { assertion_debug = 0, assertion_continue = 1, assertion_stop = 2 };

// Shows "Assertion failed!" with the text and the location; Abort gives 2, Retry 0, Ignore 1.
// A box asked for while one is open on the way to this call is only logged and answers 1.
int show_assertion_message(SourceLocation where, const char* text);

}  // namespace orvel

// System error codes of the calling thread and their message texts.
#pragma once

#include <cstddef>

namespace orvel::platform {

int    last_system_error();                  // the calling thread's last error code (errno)
void   set_last_system_error(int code);
// Writes the message text of code into buffer (at most capacity - 1 characters and a terminator)
// and returns its length; 0 with an empty text when the system has no text for the code.
size_t system_error_text(int code, char* buffer, size_t capacity);

}  // namespace orvel::platform

// The runtime's print routines over the formatted output engine: chained and bounded formatting,
// the real-number conversions, tab expansion and case-mapped copies.
#pragma once

#include "vyn/support/rx_format.h"

#include <cstddef>

extern "C" {

// Formats at buffer (null: the thread's message buffer) and returns the terminating zero, so
// that calls chain. Within the message buffer the text is cut at its end; a caller's own buffer
// must hold the whole text.
char* vyn_sprintf(char* buffer, const char* format, ...);
// At most size - 1 characters and a terminator (nothing with a null buffer or size 0); returns
// the length of the whole text.
int   vyn_snprintf(char* buffer, size_t size, const char* format, ...);
int   vyn_vsnprintf(char* buffer, size_t size, const char* format, const void* args);
// The real conversions e, f, g, r in either case; the floating-point hook of the engine.
int   vyn_format_real(RxFormatWork* work);

char* expand_tabs(char* destination, const char* source, int tab_width, size_t size);
char* str_copy_upper(char* destination, const char* source);
char* str_copy_lower(char* destination, const char* source);

}  // extern "C"

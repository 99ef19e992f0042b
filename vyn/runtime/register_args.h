// The calling convention of the runtime's busiest calls.
#pragma once

// Arguments in registers on i386: for functions called from C++ only (never from assembly or
// through a pointer) on every object's making.
#if defined(__i386__)
#define VYN_REGISTER_ARGS [[gnu::regparm(3)]]
#else
#define VYN_REGISTER_ARGS
#endif

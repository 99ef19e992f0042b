// Runtime services of the support library: log files with numbered fallback names, the
// replaceable input/output hooks and the memory limits of the process.
#pragma once

#include "vyn/support/rx_pool.h"
#include "vyn/support/support_file.h"

#include <cstdint>
#include <cstdio>

extern "C" {

enum { LOG_FILE_FALLBACKS = 9 };   // name0 .. name8 after the name itself

// A log file is created for writing and held exclusively: when another holder keeps the name,
// "dir/base0.ext" .. "dir/base8.ext" are tried in turn. A file already held is never emptied.
// Returns the stream, or null when no name could be created (nothing is raised).
FILE* log_file_open(const char* name);
int   log_file_write(FILE* file, const char* format, ...);   // under the log lock, then flushed
int   log_file_vwrite(FILE* file, const char* format, va_list args);

// Copies a table over the process-wide descriptor operations (null keeps the current ones) and
// remembers it; returns 0.
int                    set_io_hooks(const DescriptorHooks* hooks);
const DescriptorHooks* io_hooks_given(void);   // the table given last, or null

// Recorded once by memory_limits_init; all zero before.
struct MemoryLimits {
    uint32_t            page_size;
    uint32_t            allocation_granularity;
    uintptr_t           lowest_address;       // lowest application address
    uint64_t            highest_end;          // highest application address + 1
    const RxAllocHooks* process_heap;         // the process-wide allocation table
    uintptr_t           lowest_heap;          // lowest heap address seen; all bits set: none yet
    uintptr_t           stack_top;
};

void                memory_limits_init(void);
const MemoryLimits* memory_limits(void);

}  // extern "C"

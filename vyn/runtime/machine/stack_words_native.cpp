// Native help of the stack and memory words: the breakpoint decision and the address check.
#include <cstdint>

#include "platform/memory_probe.h"
#include "platform/process.h"
#include "vyn/runtime/runtime_errors.h"
#include "vyn/runtime/runtime_logs.h"
#include "vyn/runtime/script_heap.h"

extern "C" {

// "$int3": a breakpoint only with a debugger attached; without one it would end the process.
int vyn_int3_wanted_(void)
{
    if (orvel::platform::debugger_attached()) return 1;
    vyn::syslog_printf("$int3: no debugger attached, breakpoint skipped\n");
    return 0;
}

// The debug form of "chk_addr": an address neither at least 0x10000 and readable, nor 4-aligned
// inside the script heap, is thrown as a text exception (a try block may take it).
void vyn_chk_addr_native_(std::uint32_t address)
{
    bool readable = address >= 0x10000 && orvel::platform::memory_readable(reinterpret_cast<const void*>(address), 4);
    const vyn::HeapStats& heap = vyn::heap_stats();
    bool in_heap = (address & 3) == 0 && address >= heap.low && address < heap.high;
    if (!readable && !in_heap) vyn::vyn_throw_fmt("incorrect object address (0x%08x)", address);
}

}  // extern "C"

// Processor facts: the identification instruction and the time-stamp counter, guarded so that a
// processor or kernel that refuses them yields "absent" instead of a fault.
#pragma once

#include <cstdint>

namespace orvel::platform {

struct CpuidRegisters {
    uint32_t eax, ebx, ecx, edx;
};

// True when the AC (bit 18) and then the ID (bit 21) flag of EFLAGS can both be toggled.
bool cpuid_supported();
// Executes CPUID for the leaf; false when the instruction faulted.
bool cpuid(uint32_t leaf, CpuidRegisters& out);
// Reads the time-stamp counter once; false when the read faulted (for example when the kernel
// disabled it for this process).
bool read_time_stamp_guarded(uint64_t& ticks);

// Unguarded read for the hot path, once the guarded read has succeeded.
inline uint64_t read_time_stamp() {
    uint32_t lo, hi;
    __asm__ __volatile__("rdtsc" : "=a"(lo), "=d"(hi));
    return (uint64_t(hi) << 32) | lo;
}

}  // namespace orvel::platform

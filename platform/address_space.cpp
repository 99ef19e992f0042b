#include "platform/address_space.h"

#include "platform/virtual_memory.h"

#include <cinttypes>
#include <cstdio>

namespace orvel::platform {

namespace {

// The system's own lowest mapping address; the usual value when the setting cannot be read.
std::uintptr_t lowest_mapping_()
{
    std::uintptr_t lowest = 0x10000;
    if (std::FILE* f = std::fopen("/proc/sys/vm/mmap_min_addr", "r")) {
        unsigned long value = 0;
        if (std::fscanf(f, "%lu", &value) == 1) lowest = value;
        std::fclose(f);
    }
    return lowest < page_size() ? page_size() : lowest;
}

// The end of the highest mapping (the stack and the kernel's helper pages lie at the top of the
// user range); without the mapping list, the usual 3 GB split of a 32-bit process.
std::uint64_t highest_end_()
{
    const std::uint64_t limit = sizeof(void*) == 4 ? UINT64_C(0x100000000) : UINT64_MAX;
    std::uint64_t highest = 0;
    if (std::FILE* f = std::fopen("/proc/self/maps", "r")) {
        char line[512];
        while (std::fgets(line, sizeof line, f)) {
            std::uint64_t begin = 0, end = 0;
            if (std::sscanf(line, "%" SCNx64 "-%" SCNx64, &begin, &end) == 2 && end > highest &&
                end <= limit)
                highest = end;
        }
        std::fclose(f);
    }
    if (!highest) highest = sizeof(void*) == 4 ? 0xC0000000u : UINT64_C(0x800000000000);
    return highest;
}

}  // namespace

AddressSpaceLimits address_space_limits()
{
    return {lowest_mapping_(), highest_end_(), page_size()};
}

}  // namespace orvel::platform

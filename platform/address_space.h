// The process's address space: the range applications may map and the granularity of mappings.
#pragma once

#include <cstddef>
#include <cstdint>

namespace orvel::platform {

struct AddressSpaceLimits {
    std::uintptr_t lowest;        // lowest address a mapping may start at (never 0)
    std::uint64_t  highest_end;   // one past the highest address of the process's mappings
    std::size_t    granularity;   // mappings start on multiples of this
};

AddressSpaceLimits address_space_limits();

}  // namespace orvel::platform

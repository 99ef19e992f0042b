// Probing memory without touching it: whether a range can be read without a fault.
#pragma once

#include <cstddef>

namespace orvel::platform {

bool memory_readable(const void* address, size_t size);

}  // namespace orvel::platform

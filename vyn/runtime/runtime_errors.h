// Runtime errors: codes, reports and the unwinding to the runtime's error guards.
#pragma once

#include <cstdint>

namespace vyn {

enum : std::int32_t {
    VYN_ERR_NO_MEMORY = -2,
};

[[noreturn]] void vyn_no_memory();
void vyn_throw_fmt(const char* format, ...);

}  // namespace vyn

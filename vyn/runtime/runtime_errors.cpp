#include "vyn/runtime/runtime_errors.h"

#include "vyn/runtime/support/rx_context.h"

namespace vyn {

void vyn_no_memory()
{
    rx_raise(VYN_ERR_NO_MEMORY);
    __builtin_trap();
}

void vyn_throw_fmt(const char*, ...)
{
    rx_raise(-1);
}

}  // namespace vyn

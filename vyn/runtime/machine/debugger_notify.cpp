// The runtime's notify entries 16 (function entry) and 17 (function exit): the value goes to the
// first debugger event handler, whose answer comes back (1: abort the script). Without a handler
// the event is dropped and the answer is 0.
#include <cstdint>

#include "vyn/runtime/error_context.h"

namespace {

std::uint32_t notify_(std::uint32_t event, std::uint32_t value)
{
    auto handler = vyn::error_context().debugger_event;
    return handler ? handler(event, value) : 0;
}

}  // namespace

extern "C" {
std::uint32_t vyn_debugger_notify16(std::uint32_t value) { return notify_(16, value); }
std::uint32_t vyn_debugger_notify17(std::uint32_t value) { return notify_(17, value); }
}

/*
 * Keeps the single ErrorContext and sends debugger messages through it: the hook, when set, runs
 * first with its answer ignored, then an attached debugger gets the text.
 */
#include "vyn/runtime/error_context.h"

#include "platform/debug_output.h"
#include "platform/process.h"

namespace vyn {

namespace {
ErrorContext g_context;
}

ErrorContext& error_context() { return g_context; }

void debugger_notify(std::uint32_t event, const char* message)
{
    if (g_context.debugger_event) g_context.debugger_event(event, reinterpret_cast<std::uint32_t>(message));
    if (orvel::platform::debugger_attached()) {
        orvel::platform::debug_output(message);
        orvel::platform::debug_output("\n");
    }
}

}  // namespace vyn

/*
 * Passes codes and guarded work on to the device state's helpers; an error text breaks into the
 * debugger only when its answer asks for that.
 */
#include "sound/sources/source_errors.h"

#include "sound/device/device_state.h"
#include "vyn/support/rx_context.h"

namespace orvel::sound {

void source_report(int32_t code) { detail::report(code); }

void source_report_text(const char* text)
{
    if (support_report_error(RX_KIND_ERROR, text) == RX_ANSWER_DEBUG) rx_debug_break();
}

bool source_run_guarded(void (*work)(void*), void* argument) { return detail::run_guarded(work, argument); }

}  // namespace orvel::sound

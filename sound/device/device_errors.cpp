// The device's only RXLIB calls, kept here so that a build without RXLIB can replace this file.
#include "sound/device/device_state.h"
#include "vyn/support/rx_context.h"

namespace orvel::sound::detail {

void report(int32_t code)
{
    if (rx_raise(code) == RX_ANSWER_DEBUG) rx_debug_break();
}

bool run_guarded(void (*work)(void*), void* argument)
{
    RxContext* ctx = rx_context();
    RxErrorFrame frame;
    if (RX_TRY(ctx, frame)) {
        rx_catch(ctx, &frame);
        return false;
    }
    work(argument);
    rx_frame_pop(ctx, &frame);
    return true;
}

}  // namespace orvel::sound::detail

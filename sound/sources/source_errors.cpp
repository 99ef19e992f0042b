#include "sound/sources/source_errors.h"

#include "vyn/support/rx_context.h"

namespace orvel::sound {

void source_report(int32_t code)
{
    if (rx_raise(code) == RX_ANSWER_DEBUG) rx_debug_break();
}

void source_report_text(const char* text)
{
    if (support_report_error(RX_KIND_ERROR, text) == RX_ANSWER_DEBUG) rx_debug_break();
}

bool source_run_guarded(void (*work)(void*), void* argument)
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

}  // namespace orvel::sound

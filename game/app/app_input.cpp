/*
 * Passes one logic step's input through replay, sink and recorder in that order, and converts a
 * step's length from seconds to milliseconds.
 */
#include "game/app/app_input.h"

#include "game/app/app_hooks.h"

namespace orvel::ek {

void AppInput::process_input_messages()
{
    // The player overwrites the queue, so live input gathered for this step is dropped while a
    // replay runs.
    if (play) play = player.step(queue);
    if (const InputMessageSink& sink = input_message_sink()) {
        for (const InputMessage& m : queue) sink(m.message, m.wparam, m.lparam);
    }
    if (record) recorder.add(queue);
    queue.clear();
}

uint64_t step_length_of(float dt)
{
    return uint64_t(static_cast<long double>(dt) * 1000.0L) + 1;
}

}  // namespace orvel::ek

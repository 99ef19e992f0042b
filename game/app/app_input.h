// The application's input state that configuration and replay touch: the logic step length, the
// record and play flags, the input queue, the recorder and the player. The application object
// owns one and runs process_input_messages once per logic step.
#pragma once

#include <cstdint>

#include "game/app/input_player.h"
#include "game/app/message_auto_saver.h"

namespace orvel::ek {

struct AppInput {
    uint64_t         step_length = 25;  // milliseconds
    bool             record = false;
    bool             play = false;
    InputQueue       queue;
    MessageAutoSaver recorder;
    InputPlayer      player;

    // Replays the step's recorded messages while play is set (clearing play when the replay
    // ends), hands the queue to the input sink, records it when record is set, then empties it.
    void process_input_messages();
};

// The step length for a logic step of `dt` seconds: dt x 1000 in extended precision, truncated,
// plus 1 (0.032 gives 33 ms).
uint64_t step_length_of(float dt);

}  // namespace orvel::ek

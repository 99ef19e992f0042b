// The input player: reads a recording and hands each logic step its recorded messages.
#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include "game/app/input_message.h"

namespace orvel::ek {

class InputPlayer {
public:
    // Reads every complete step record of the file. A file that cannot be opened leaves the
    // player empty (logged). A record cut short, or whose count is below 1 or cannot fit in the
    // bytes left, ends the reading: the records before it stay and the cut is logged.
    void load(const std::string& path);

    // Fills the queue with the messages of the next step (empty when none were recorded); false
    // from the call that plays the last recorded step on, and then nothing changes.
    bool step(InputQueue& queue);

    const std::vector<InputStep>& steps() const { return steps_; }
    int32_t                       last_step() const { return last_step_; }
    bool                          finished() const { return finished_; }

private:
    int32_t                                current_ = -1;
    std::vector<InputStep>                 steps_;
    std::unordered_map<int32_t, uint32_t>  first_of_step_;  // step number -> first record of it
    int32_t                                last_step_ = 0;
    bool                                   finished_ = false;
};

}  // namespace orvel::ek

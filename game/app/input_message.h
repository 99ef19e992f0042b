// Input messages: window messages queued for one logic step, and the steps of a recording.
#pragma once

#include <cstdint>
#include <vector>

namespace orvel::ek {

struct InputMessage {
    uint32_t message = 0;  // the window message number
    uint32_t wparam = 0;
    int32_t  lparam = 0;   // mouse positions already in the virtual 1024 x 768 space

    bool operator==(const InputMessage&) const = default;
};

using InputQueue = std::vector<InputMessage>;  // oldest first

struct InputStep {
    int32_t    step = 0;
    InputQueue messages;
};

// A step record in a recording: step number, message count (at least 1), then per message its
// number, wparam and lparam, all int32.
inline constexpr int32_t input_message_bytes = 12;

}  // namespace orvel::ek

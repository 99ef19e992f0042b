// The keys the game's debug views read, as the window layer last reported them. Headless, no
// layer reports and every key stays up.
#pragma once

#include <functional>

namespace orvel::platform {

enum class Key { ctrl, b, v };

bool key_down(Key key);
// Called by the window layer as it handles its events.
void report_key(Key key, bool down);
// The window layer's event pump; polling runs it, so that a key held while waiting comes up.
void set_key_pump(std::function<void()> pump);
void poll_keys();

}  // namespace orvel::platform

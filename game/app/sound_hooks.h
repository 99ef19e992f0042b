// Fills the game core's sound seam with the sound library: the shell sits above both.
#pragma once

namespace orvel::ek {

// The game core's one-shot sound (a random variant of a file) goes to the sound library. Called
// once by the application after sound_init.
void sound_install_game_hooks();

}  // namespace orvel::ek

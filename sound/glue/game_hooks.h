// Fills the seams that lower layers declared for the sound they ask for.
#pragma once

namespace orvel::sound {

// The game core's one-shot sound (a random variant of a file) goes to the sound library. Called
// once by the application after sound_init.
void sound_install_game_hooks();

}  // namespace orvel::sound

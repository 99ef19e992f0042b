// The start of the script system: the game's exporters declare everything, "make.vyn" is
// compiled, the game's script routines are bound. A level that brings its own script restarts
// the whole system when another level script went in before.
#pragma once

#include <string>

// In the global namespace: the game core's hook of the same name (orvel::ek) dispatches to the
// loader installed, this one.

// Starts (or restarts) the script system; failures are orvel::Exceptions (a refused declaration,
// an error in "make.vyn", a routine the game calls that the scripts do not define).
void vyn_init();
// vyn_init unless it has run already.
void vyn_init_once();
bool vyn_init_done();

// Compiles the level script into the program; the one compiled last again costs nothing.
// Installed as the game core's level-script loader.
void load_level_script(const std::string& path);

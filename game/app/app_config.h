// Loading the configuration at start-up and writing it back at exit, the defaults the shell
// fills in, and the locale of the configured language.
#pragma once

#include <string>

namespace orvel::ek {

struct AppInput;

inline constexpr const char* config_file_path = "../CONFIG/config.xml";

// Makes `program_folder` the working folder (the executable's folder when empty), loads the
// configuration (a box and an empty document when it cannot), fills the defaults, sets the
// step length and the record and play flags, loads the replay and opens the recording, then
// applies the language's locale.
void load_configuration(AppInput& app, const std::string& program_folder = {});

// Applies every registered value's default, then fills the shell's keys that are missing.
void set_config_defaults();

// "de" and "en" select the first installed of "de_DE.UTF-8" and "de_DE" ("en_US" alike) for
// every category but LC_NUMERIC (files and scripts keep "."); another language keeps the
// locale. A language without an installed locale is logged.
void apply_language_locale();

// Writes the configuration back through a temporary; false (logged) when it cannot.
bool save_configuration();

}  // namespace orvel::ek

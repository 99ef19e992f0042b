/*
 * Sets the working folder, loads the configuration, completes it from a table of defaults and
 * hands the results to the data and script paths, the input state and the locale. The functions
 * here share the one document returned by game_config(). load_configuration fixes the order: the
 * folder comes before the file because the file's path is relative, and the defaults come before
 * the reads that rely on them. save_configuration writes the same document back to the path it was
 * loaded from.
 */
#include "game/app/app_config.h"

#include <unistd.h>

#include <clocale>
#include <cstring>

#include "foundation/config/ek_config.h"
#include "foundation/core/log_channel.h"
#include "foundation/io/data_path.h"
#include "game/app/app_input.h"
#include "game/app/shell_config_values.h"
#include "platform/files.h"
#include "platform/message_box.h"
#include "platform/process.h"

namespace orvel::ek {

namespace {

// Selects both the ShellKey field that holds the default and the type under which write_default_
// stores it.
enum class KeyType { string, boolean, integer, real };

// One row of the defaults table. Strings use text and leave number at 0; the other types use
// number and leave text null, so the screen/@lx row is stored as the integer 800.
struct ShellKey {
    const char* key;
    KeyType     type;
    const char* text;    // string default
    float       number;  // bool, int and float defaults
};

// In the order they are filled.
constexpr ShellKey shell_keys[] = {
    {"data_path", KeyType::string, "../DATA/", 0},
    {"vyn/@path", KeyType::string, "../vyn/", 0},
    {"profiles/@path", KeyType::string, "../saves/profiles.dat", 0},
    {"profiles/@selected", KeyType::string, "Unknown", 0},
    {"profiles/@auto-login", KeyType::boolean, nullptr, 0},
    {"screen/@is_full_screen", KeyType::boolean, nullptr, 1},
    {"app/@wnd_name", KeyType::string, "Game", 0},
    {"screen/@lx", KeyType::integer, nullptr, 800},
    {"screen/@ly", KeyType::integer, nullptr, 600},
    {"screen/@bpp", KeyType::integer, nullptr, 32},
    {"screen/@fov", KeyType::real, nullptr, 30},
    {"screen/@max_n_lights", KeyType::real, nullptr, 4},
    {"screen/@wait_for_present", KeyType::boolean, nullptr, 1},
    {"screen/@max_merge_meshes_distance", KeyType::real, nullptr, 10},
    {"debug/@fps", KeyType::boolean, nullptr, 0},
    {"debug/@sleep_after_tick", KeyType::integer, nullptr, 0},
    {"debug/@hide-interface", KeyType::boolean, nullptr, 0},
    {"game/@language", KeyType::string, "en", 0},
    {"game/@show-string-ids", KeyType::boolean, nullptr, 0},
    {"resource-loader/@resources-list-file", KeyType::string, "../data/resources-list.dat", 0},
    {"resource-loader/@loading-progress-infos-file", KeyType::string, "../data/loading-progress-infos.dat", 0},
    {"test_suites/@supported", KeyType::boolean, nullptr, 0},
    {"replay/@need_write", KeyType::boolean, nullptr, 1},
    {"replay/@need_play", KeyType::boolean, nullptr, 0},
    {"replay/@store_file", KeyType::string, "../saves/messages.res", 0},
    {"replay/@play_file", KeyType::string, "../saves/messages.res", 0},
};

void write_default_(EkConfig& config, const ShellKey& k)
{
    switch (k.type) {
    case KeyType::string: config.set(k.key, k.text); break;
    // Booleans share the float field: 0 is false and anything else is true.
    case KeyType::boolean: config.set(k.key, k.number != 0); break;
    case KeyType::integer: config.set(k.key, int(k.number)); break;
    case KeyType::real: config.set(k.key, k.number); break;
    }
}

// Sets every category but LC_NUMERIC; false when the locale is not installed.
bool set_locale_(const char* name)
{
    // LC_CTYPE serves as the probe. When it fails no category has been changed yet, so the caller
    // can go on to the next name.
    if (!std::setlocale(LC_CTYPE, name)) return false;
    // LC_PAPER and the categories after it, apart from LC_MEASUREMENT's neighbours in name only,
    // are glibc extensions to the standard C set.
    for (int category : {LC_COLLATE, LC_MONETARY, LC_TIME, LC_MESSAGES, LC_PAPER, LC_NAME, LC_ADDRESS,
                         LC_TELEPHONE, LC_MEASUREMENT, LC_IDENTIFICATION})
        std::setlocale(category, name);
    return true;
}

}  // namespace

void set_config_defaults()
{
    message_log().entry() << "set_config_defaults" << std::endl;
    EkConfig& config = game_config();
    // Registered defaults go first, so a row of the table fills only what is still missing after
    // them.
    config.apply_value_defaults();
    for (const ShellKey& k : shell_keys) {
        bool missing = !config.has_key(k.key);
        // An empty language counts as missing and becomes "en"; for the other keys an empty value
        // that is present is kept.
        if (!missing && std::strcmp(k.key, "game/@language") == 0) missing = config.get_string(k.key).empty();
        if (missing) write_default_(config, k);
        // The paths are handed over after the key was filled, so they receive the configured value
        // or the default, whichever holds.
        if (std::strcmp(k.key, "data_path") == 0) io::set_data_path(config.get_string(k.key));
        if (std::strcmp(k.key, "vyn/@path") == 0) io::set_vyn_path(config.get_string(k.key));
    }
}

void apply_language_locale()
{
    static const struct {
        const char* language;
        const char* names[2];
    } locales[] = {{"de", {"de_DE.UTF-8", "de_DE"}}, {"en", {"en_US.UTF-8", "en_US"}}};
    std::string language = game_config().get_string("game/@language");
    for (const auto& l : locales) {
        // A language that is not in the table runs through the loop without a match, leaving the
        // locale as it is and logging nothing.
        if (language != l.language) continue;
        for (const char* name : l.names) {
            if (set_locale_(name)) return;
        }
        message_log().entry() << "No locale for language '" << language << "' is installed; the default is kept"
                              << std::endl;
        return;
    }
}

void load_configuration(AppInput& app, const std::string& program_folder)
{
    std::string folder = program_folder.empty() ? platform::executable_folder() : program_folder;
    // A failed change of folder is only logged, and start-up goes on in the folder that was
    // current before.
    if (!folder.empty() && ::chdir(platform::native_path(folder.c_str()).c_str()) != 0) {
        message_log().entry() << "Cannot make '" << folder << "' the working folder" << std::endl;
    }
    EkConfig& config = game_config();
    // The path starts with "../", so it is resolved against the working folder chosen above.
    if (!config.load(config_file_path)) {
        std::string text = std::string("Cannot load configuration from file '") + config_file_path +
                           "'. Default values will be used.";
        platform::message_box(text.c_str(), "Cannot load configuration", platform::MessageButtons::ok,
                              platform::MessageIcon::warning);
    }
    // Has to follow the load: keys read from the file are then present and keep their values, and
    // after a failed load the table supplies them.
    set_config_defaults();
    app.step_length = step_length_of(logic_dt);
    app.record = config.get("replay/@need_write", false);
    app.play = config.get("replay/@need_play", false);
    // Replay and recording default to the same file, ../saves/messages.res. The player must
    // therefore read it into memory before the recorder creates it anew.
    if (app.play) app.player.load(config.get_string("replay/@play_file"));
    if (app.record) app.recorder.open(config.get_string("replay/@store_file"));
    apply_language_locale();
}

bool save_configuration()
{
    return game_config().save(config_file_path);
}

}  // namespace orvel::ek

/*
 * Runs a level whose behaviour lives in a script. Starting it goes through the level hooks to
 * pause the application, publish the dynamic data and compile the script, and then calls the
 * script's routines by name. Ending it calls one more routine without compiling, so the level's
 * script must still be the loaded one. The folder identifies the level and also supplies its name
 * and description when these were not set.
 */
#include "game/logic/level_vyn.h"

#include "foundation/io/data_path.h"
#include "foundation/io/object_record.h"
#include "foundation/time/profiler.h"
#include "game/logic/level_hooks.h"
#include "vyn/binding/program.h"

namespace orvel::ek {
namespace {

// Finds the routine by name and script signature when it is called, and runs it to its end:
// "void name(Game)" with the game's plain address, else "void name()".
void run_routine_(const char* name, bool takes_game, Game* game = nullptr)
{
    vyn::Program program;
    if (takes_game) {
        // Argument types come first and the return type last; the two counts passed to init split
        // the array, 1 and 1 here, 0 and 1 below.
        const char* types[2] = {"class orvel::ek::Game *", "void"};
        program.init(name, nullptr, types, 1, 1);
        // The script receives a bare address and no share in the game's ownership, so the game
        // must outlive any use the script makes of it.
        const uint32_t argv[1] = {vyn::to_word(game)};
        program.exec(nullptr, argv, 1);
    } else {
        const char* types[1] = {"void"};
        program.init(name, nullptr, types, 0, 1);
        program.exec(nullptr, nullptr, 0);
    }
}

}  // namespace

void LevelVyn::save(io::OStream& stream)
{
    stream.write_int8(0);
    stream.write_string(folder_);
    stream.write_bool(name_set_);
    stream.write_string(name_);
    stream.write_bool(info_set_);
    io::write_shared(stream, info_);
}

void LevelVyn::load(io::IStream& stream)
{
    int8_t      version = 0;
    std::string text;
    bool        flag = false;
    stream.read_int8(version);
    stream.read_string(text);
    if (stream.fail()) return;
    folder_ = std::move(text);
    stream.read_bool(flag);
    stream.read_string(text);
    // One check covers the flag and the name, so the two are replaced together or not at all.
    if (stream.fail()) return;
    name_set_ = flag;
    name_ = std::move(text);
    stream.read_bool(flag);
    if (stream.fail()) return;
    info_set_ = flag;
    SharedPtr<LevelInfo> info;
    io::read_shared(stream, info);
    if (!stream.fail()) info_ = info;
}

void LevelVyn::compile() { load_level_script(io::vyn_path(folder_) + "/level.vyn"); }

void LevelVyn::start_level(Game* game, const SharedPtr<LevelDynamicDataI>& data)
{
    ProfileBlock block("LevelVyn::start_level");
    app_pause();
    // Resumes from a destructor because compiling or running the script may throw. It is declared
    // after the pause, so a resume only follows a pause that returned.
    struct Resume {
        ~Resume() { app_resume(); }
    } resume;
    // Set before compiling, so the script can already ask for the data while it is being included.
    // It stays set after this function returns.
    set_dynamic_data(data);
    compile();
    run_routine_("create_level", true, game);
    // Nested in the outer block, so the profiler shows level_init apart from the whole start.
    ProfileBlock init_block("level_init");
    run_routine_("level_init", false);
}

void LevelVyn::end_level() { run_routine_("level_delete", false); }

void LevelVyn::complete_defaults_()
{
    // An info object that is present but not marked as set is filled in place, so copies of this
    // level that share the handle see the change. The flags are set too, so a later save stores
    // the defaults as if they had been chosen.
    if (!info_set_) {
        info_set_ = true;
        if (!info_) info_ = SharedPtr<LevelInfo>(new LevelInfo);
        info_->name = folder_;
        info_->text = folder_;
    }
    if (!name_set_) {
        name_set_ = true;
        name_ = folder_;
    }
}

SharedPtr<LevelInfo> LevelVyn::info()
{
    complete_defaults_();
    return info_;
}

std::string LevelVyn::name()
{
    complete_defaults_();
    return name_;
}

void LevelVyn::set_info(const SharedPtr<LevelInfo>& info)
{
    // A null info also counts as set: info() then returns null and builds no default.
    info_set_ = true;
    info_ = info;
}

void LevelVyn::set_name(const std::string& name)
{
    name_set_ = true;
    name_ = name;
}

}  // namespace orvel::ek

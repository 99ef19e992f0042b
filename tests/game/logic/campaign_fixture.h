// Characters, items and a script system for the campaign and level tests: the campaign's classes
// and functions declared, test natives exported, tests/data/game/levels compiled on demand, and
// a private working folder for "temp.sb".
#pragma once

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>

#include "foundation/io/object_stream.h"
#include "game/logic/campaign_script.h"
#include "game/logic/level_hooks.h"
#include "game/logic/obj.h"
#include "game/logic/subject_i.h"
#include "game/logic/world_i.h"
#include "game/logic/campaign_level_data.h"
#include "game/logic/campaign_property.h"
#include "game/logic/level_vyn.h"
#include "tests/game/logic/campaign_objects.h"
#include "tests/game/logic/save_identities.h"
#include "tests/game/logic/script_fixture.h"
#include "tests/test_files.h"

namespace orvel::ek::test {

// The test's own working folder, current while it lives.
class WorkingFolder {
public:
    // Remembers the starting folder, then moves into run, one level below the scratch root, so
    // that a relative path such as ../VYN/mission1 still lands inside the scratch folder.
    WorkingFolder() : previous_(std::filesystem::current_path())
    {
        std::filesystem::create_directories(folder_.path / "run");
        std::filesystem::current_path(folder_.path / "run");
    }
    // Goes back before the members are destroyed, so the process no longer stands in the scratch
    // folder when folder_ goes.
    ~WorkingFolder() { std::filesystem::current_path(previous_); }
    const std::filesystem::path& root() const { return folder_.path; }

private:
    orvel::test::ScratchFolder folder_;
    std::filesystem::path      previous_;
};

// What the level fixture's natives saw.
struct LevelNotes {
    std::vector<int> notes;
    void*            game = nullptr;
    int              raise = 0;
};
// One shared instance, because the natives below are static functions called by address and have
// no fixture object to write to.
inline LevelNotes& level_notes()
{
    static LevelNotes notes;
    return notes;
}

class CampaignFixture : public ScriptFixture {
protected:
    void SetUp() override
    {
        // The base starts the script system, so it comes first. It also declares Subject and Item,
        // hence declare_(false), which skips them.
        ScriptFixture::SetUp();
        declare_(false);
        forget_level_script();
        level_notes() = LevelNotes{};
    }
    void TearDown() override
    {
        // These hooks are not members and would outlive the test, so they are cleared here, before
        // the base's own teardown; a later test could otherwise meet this one's campaign getter or
        // level data.
        set_level_script_loader(nullptr);
        set_level_host(nullptr);
        set_campaign_getter(nullptr);
        set_dynamic_data({});
        forget_level_script();
        ScriptFixture::TearDown();
    }

    // Everything the fixtures use, declared into a (re)started script system (Subject and Item
    // are declared by the script fixture's start).
    static void declare_(bool restarted = true)
    {
        // A test that has called vyn::reinit needs these two declared again, ahead of the exports
        // that build on them.
        if (restarted) {
            vyn::declare_class(vyn::ClassDeclaration("class orvel::ek::Subject", 4));
            vyn::declare_class(vyn::ClassDeclaration("class orvel::ek::Item", 4));
        }
        declare_campaign_exports();
        const vyn::ArgDescriptor none = {"void", 0, 0, 0, 0, 0};
        const vyn::ArgDescriptor integer = {"Int", 0, 0, 0, 0, 0};
        const vyn::ArgDescriptor game = {"class orvel::ek::Game", 1, 0, 1, 0, 0};
        // A descriptor list holds the arguments and then the result, while the count passed covers
        // the arguments alone: test_note takes one Int and returns void, so it has two entries and
        // count 1. With count 0 the list is just the result.
        const vyn::ArgDescriptor note[2] = {integer, none};
        vyn::export_function(address_(test_note_), "test_note", 1, note);
        const vyn::ArgDescriptor seen[2] = {game, none};
        vyn::export_function(address_(test_game_), "test_game", 1, seen);
        vyn::export_function(address_(test_raise_), "test_raise", 0, &integer);
        vyn::export_function(address_(test_fail_), "test_fail", 0, &none);
    }
    static const char* level_data_class() { return "class orvel::ek::CampaignLevelData *"; }
    static std::string level_fixture(const char* name)
    {
        return std::string(ORVEL_TEST_DATA) + "/game/levels/" + name;
    }
    static void include_levels(const char* name) { vyn::include_file(level_fixture(name).c_str()); }

    // A routine name(Ptr-like word, ...) run to its end with script words; its result word.
    static uint32_t call(const char* name, std::initializer_list<const char*> types, std::initializer_list<uint32_t> args,
                         const char* result)
    {
        // The result type goes last in the list but is not counted: for types {Int} and result
        // void the list has two entries and init is told 1.
        std::vector<const char*> all(types);
        all.push_back(result);
        vyn::Program program;
        program.init(name, nullptr, all.data(), int(types.size()), 1);
        std::vector<uint32_t> argv(args);
        program.exec(nullptr, argv.data(), int(argv.size()));
        // A void routine leaves no result word to take, so nothing is popped for it. The
        // comparison is with the exact text void.
        return std::string(result) == "void" ? 0 : vyn::pop();
    }
    static void run(const char* name, std::initializer_list<const char*> types, std::initializer_list<uint32_t> args)
    {
        call(name, types, args, "void");
    }

private:
    template <class F>
    static uint32_t address_(F* function)
    {
        // Natives are exported as 32-bit words; this cast compiles only where a pointer fits into
        // one.
        return reinterpret_cast<uint32_t>(function);
    }
    static void    test_note_(int32_t code) { level_notes().notes.push_back(code); }
    static void    test_game_(uint32_t game) { level_notes().game = reinterpret_cast<void*>(game); }
    static int32_t test_raise_() { return level_notes().raise; }
    static void    test_fail_() { vyn::vyn_err_fnc("create_level failed"); }
};

// A memory stream pair over one buffer.
struct MemoryStream {
    // Must stay declared before out, which is built on its address.
    std::stringbuf buffer{std::ios_base::in | std::ios_base::out | std::ios_base::binary};
    io::OStream    out{&buffer};
    std::string    bytes() const { return buffer.str(); }
};

template <class T>
std::string saved(T& object)
{
    // Calls save directly, so the bytes are the bare record, with no stream header in front.
    MemoryStream memory;
    object.save(memory.out);
    return memory.bytes();
}

template <class T>
void load_from(T& object, const std::string& bytes, uint32_t exceptions = io::state_bad | io::state_fail)
{
    // Expects a bare record as saved() makes it. With the default mask a failed read throws and
    // may leave the object partly filled; with 0 the stream fails quietly.
    std::stringbuf buffer(bytes, std::ios_base::in | std::ios_base::binary);
    io::IStream    in(&buffer);
    in.exceptions(exceptions);
    object.load(in);
}

// Record ids are addresses: those of the level data's and the campaign's objects and their counts
// blocks become names of their places.
inline std::string level_data_identities(std::string bytes, const CampaignLevelData& data, const std::string& at = "D")
{
    int  n = 0;
    auto replace = [&](const SubjectRef& handle) {
        // Numbers follow the walking order and an empty handle takes none: subjects p0, p1 and
        // in-game (none), p1 become D0, D1 and D2. Two equal sets of level data thus get the same
        // names whatever their addresses.
        if (handle) replace_handle_(bytes, handle, at + std::to_string(n++));
    };
    for (const SubjectRef& subject : data.subjects()) replace(subject);
    for (const SubjectRef& subject : data.in_game()) replace(subject);
    return bytes;
}

inline std::string campaign_identities(std::string bytes, const CampaignProperty& campaign)
{
    int  n = 0;
    auto replace = [&](const auto& handle) {
        if (handle) replace_handle_(bytes, handle, "C" + std::to_string(n++));
    };
    for (const auto& level : campaign.levels()) {
        replace(level);
        replace(level->info_handle());
    }
    for (const auto* baggages : {&campaign.baggage(), &campaign.shop()})
        for (const auto& baggage : *baggages)
            for (const auto& item : baggage->items()) replace(item);
    if (const auto& data = campaign.level_data()) {
        replace(data);
        bytes = level_data_identities(bytes, *data);
    }
    return bytes;
}

}  // namespace orvel::ek::test

// The AI tests' script system: the game's classes declared, the AI's script operations exported
// as natives taking the AI first, and the fixtures ai.vyn and ai_persist.vyn compiled and bound.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/config/ek_config.h"
#include "foundation/io/object_stream.h"
#include "game/ai/ai_vyn.h"
#include "game/logic/game.h"
#include "tests/game/ai/test_subject.h"
#include "tests/game/logic/script_fixture.h"
#include "vyn/binding/exporters.h"
#include "vyn/runtime/script_values.h"

namespace orvel::ek::test {

inline void test_write_int(uint32_t stream, int32_t value)
{
    reinterpret_cast<io::OStream*>(stream)->write_int32(value);
}
inline int32_t test_read_int(uint32_t stream)
{
    int32_t value = 0;
    reinterpret_cast<io::IStream*>(stream)->read_int32(value);
    return value;
}

class AiFixture : public ScriptFixture {
protected:
    void SetUp() override
    {
        ScriptFixture::SetUp();
        export_("break_all", &ek::break_all);
        export_("event_break_action", &ek::event_break_action);
        export_("event_break_childs", &ek::event_break_childs);
        const vyn::ArgDescriptor push[3] = {ptr_, ptr_, none_};
        vyn::export_function(reinterpret_cast<uint32_t>(&ek::event_push_action), "event_push_action", 2, push);
        const vyn::ArgDescriptor out = {"class orvel::io::OStream", 1, 0, 1, 0, 0};
        const vyn::ArgDescriptor in = {"class orvel::io::IStream", 1, 0, 1, 0, 0};
        const vyn::ArgDescriptor write[3] = {out, int_, none_};
        vyn::export_function(reinterpret_cast<uint32_t>(&test_write_int), "test_write_int", 2, write);
        const vyn::ArgDescriptor read[2] = {in, int_};
        vyn::export_function(reinterpret_cast<uint32_t>(&test_read_int), "test_read_int", 1, read);
        include("mission_events.vyn");
        include("ai.vyn");
        include("ai_persist.vyn");
        vyn_bind_importers(vyn_importer_list());
        set_debug_keys(false, false);
    }
    void TearDown() override
    {
        set_debug_keys(false, false);
        ScriptFixture::TearDown();
    }

    // The read-once keys as a configuration read at start-up would set them.
    static void set_debug_keys(bool action, bool actions)
    {
        game_config().set("debug/@print_ai_action", action);
        game_config().set("debug/@print_ai_actions", actions);
        print_ai_action.apply_default();
        print_ai_actions.apply_default();
    }

    // A script routine of the fixture, run to its end; its result word (0 for none).
    static uint32_t call(const char* name, std::initializer_list<const char*> types, std::initializer_list<uint32_t> args,
                         const char* result = "void")
    {
        const char* list[11];
        int         n = 0;
        for (const char* t : types) list[n++] = t;
        list[n] = result;
        vyn::Program program;
        program.init(name, nullptr, list, n, 1);
        const uint32_t* argv = args.size() ? args.begin() : nullptr;
        program.exec(nullptr, argv, int(args.size()));
        return std::string(result) == "void" ? 0 : vyn::pop();
    }
    // A new action object of the fixture (suspends: -1 forever). The test keeps a reference of
    // its own (the first takes the creator's), so the object outlives the AI's release of it.
    static uint32_t make_action(const char* name, int32_t run_suspends = -1, int32_t term_suspends = 0)
    {
        uint32_t action = call("make_action", {"const CString", "Int", "Int"},
                               {uint32_t(vyn::string_data(name)), uint32_t(run_suspends), uint32_t(term_suspends)}, "Ptr");
        vyn::strong_incr(action);
        vyn::strong_incr(action);
        return action;
    }
    static void set_reactions(uint32_t action, int32_t on_event, int32_t on_command = 0, int32_t run_breaks_all = 0)
    {
        call("set_reactions", {"Ptr", "Int", "Int", "Int"},
             {action, uint32_t(on_event), uint32_t(on_command), uint32_t(run_breaks_all)});
    }
    // An action's counter or note: "act_runs", "act_terms", "act_events", "act_code" ...
    static int32_t of(const char* getter, uint32_t action) { return int32_t(call(getter, {"Ptr"}, {action}, "Int")); }

    // A subject in the game with a new AiVyn adopted, which the scripts reach as g_ai.
    AiVyn* adopt_ai(TestSubject& subject)
    {
        auto* ai = new AiVyn;
        subject.set_ai(SharedPtr<Ai>(ai));
        call("set_ai_object", {"Ptr"}, {reinterpret_cast<uint32_t>(ai)});
        return ai;
    }
    TestSubject* add_subject(int32_t team = 0)
    {
        auto* subject = new TestSubject(team);
        game.add_object(SharedPtr<Obj>(subject));
        return subject;
    }

    Game game;

private:
    template <class F>
    static void export_(const char* name, F* function)
    {
        const vyn::ArgDescriptor args[2] = {ptr_, none_};
        vyn::export_function(reinterpret_cast<uint32_t>(function), name, 1, args);
    }
    static constexpr vyn::ArgDescriptor none_ = {"void", 0, 0, 0, 0, 0};
    static constexpr vyn::ArgDescriptor ptr_ = {"Ptr", 0, 0, 0, 0, 0};
    static constexpr vyn::ArgDescriptor int_ = {"Int", 0, 0, 0, 0, 0};
};

}  // namespace orvel::ek::test

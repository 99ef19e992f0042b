// The activator and mission exporters run into a group of their own over a started script system,
// with the classes they name declared here, and script texts of tests/data/game/exports/b.
#pragma once

#include <string>
#include <vector>

#include "tests/game/logic/tick_length_scope.h"
#include "foundation/config/config_value.h"
#include "vyn/compiler/declarations/compile_entry.h"
#include "game/exports/activator_exporter.h"
#include "game/exports/adapters.h"
#include "game/exports/mission_exporter.h"
#include "game/logic/game.h"
#include "tests/game/logic/script_fixture.h"

namespace orvel::ek::test {

class ActivatorMissionFixture : public ScriptFixture {
protected:
    void SetUp() override
    {
        vyn::runtime_startup_install();
        vyn::vynDone();
        vyn::context_ensure();
        previous_compiler_ = vyn::set_declaration_compiler(&record_);
        for (const char* name : {"class orvel::ek::Subject", "class orvel::ek::Item", "class orvel::ek::Treasure",
                                 "class orvel::ek::Animated"}) {
            vyn::declare_class(vyn::ClassDeclaration(name, 4));
        }
        vyn::declare_class(class_declaration<Game>());
        const vyn::EnumItem events[8] = {{"ai_dead", 0},          {"ai_attacked", 1},      {"ai_detected", 2},
                                         {"ai_hidden", 3},        {"ai_alarm_fire", 5},    {"ai_attack_scream", 6},
                                         {"ai_vyn_action_over", 7}, {"ai_timer", 4}};
        vyn::declare_enum("enum orvel::ek::AiEvent", 8, events);
        declared_texts().clear();
        vyn::register_exporter(group_, &activators_);
        vyn::register_exporter(group_, &missions_);
        vyn::run_exporters(group_);
    }
    void TearDown() override
    {
        vyn::exporters_forget(group_);
        vyn::set_declaration_compiler(previous_compiler_);
        ScriptFixture::TearDown();
    }

    // A script text of this suite, or of the game core's tests ("../logic/...").
    static void include_b(const char* name)
    {
        std::string path = std::string(ORVEL_TEST_DATA) + "/game/exports/b/" + name;
        vyn::include_file(path.c_str());
    }

    // Runs a routine of the given argument words and types (the result type last); its result
    // word, 0 for void.
    static uint32_t call(const char* name, std::initializer_list<const char*> types,
                         std::initializer_list<uint32_t> args)
    {
        vyn::Program program;
        program.init(name, nullptr, types.begin(), int(args.size()), 1);
        program.exec(nullptr, args.begin(), int(args.size()));
        return std::string(types.end()[-1]) == "void" ? 0 : vyn::pop();
    }

    // Records each declaration text, then compiles it as the game does.
    static int record_(const char* text)
    {
        declared_texts().push_back(text);
        return vyn::vynExecStr(text);
    }

    // The texts the exporters under test declared, in order.
    static std::vector<std::string>& declared_texts()
    {
        static std::vector<std::string> texts;
        return texts;
    }

    vyn::DeclarationCompiler previous_compiler_ = nullptr;
    static constexpr const char* group_ = "activators and missions under test";
    ActivatorVynExporter activators_;
    MissionVynExporter   missions_;
};

}  // namespace orvel::ek::test

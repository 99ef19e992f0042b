// A started script system with the game's classes and enumerations declared, and fixtures of
// tests/data/game/logic compiled into it; getters read the globals the fixtures note.
#pragma once

#include <string>

#include <gtest/gtest.h>

#include "foundation/core/exception.h"
#include "vyn/binding/context.h"
#include "vyn/binding/exporters.h"
#include "vyn/binding/importers.h"
#include "vyn/binding/program.h"
#include "vyn/compiler/declarations/runtime_startup.h"
#include "vyn/runtime/startup/vyn_api.h"

namespace orvel::ek::test {

// Puts a fresh script system under each test: SetUp installs the runtime, ends whatever context is
// left, makes a new one and declares the names the scripts may use. A derived fixture calls this
// SetUp first, then exports its natives and compiles its scripts with include. Results come back
// through the getters, which run a script routine and take its result word off the stack.
class ScriptFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The end call comes before context_ensure, so the declarations below go into a new
        // context even if an earlier one was still open.
        vyn::runtime_startup_install();
        vyn::vynDone();
        vyn::context_ensure();
        // The classes and enumerations are declared here, ahead of any include, because the
        // scripts are compiled against these names.
        vyn::declare_class(vyn::ClassDeclaration("class orvel::ek::Subject", 4));
        vyn::declare_class(vyn::ClassDeclaration("class orvel::io::OStream", 4));
        vyn::declare_class(vyn::ClassDeclaration("class orvel::io::IStream", 4));
        vyn::declare_class(vyn::ClassDeclaration("class orvel::ek::Item", 4));
        vyn::declare_class(vyn::ClassDeclaration("class orvel::ek::Treasure", 4));
        vyn::declare_class(vyn::ClassDeclaration("class orvel::ek::Animated", 4));
        const vyn::EnumItem states[3] = {{"ms_in_progress", 0}, {"ms_succeeded", 1}, {"ms_failed", 2}};
        vyn::declare_enum("enum orvel::ek::MissionState", 3, states);
        const vyn::EnumItem objective[3] = {{"os_in_progress", 0}, {"os_succeeded", 1}, {"os_failed", 2}};
        vyn::declare_enum("enum orvel::ek::ObjectiveState", 3, objective);
        const vyn::EnumItem events[8] = {{"ai_dead", 0},       {"ai_attacked", 1},   {"ai_detected", 2},
                                         {"ai_hidden", 3},     {"ai_timer", 4},      {"ai_alarm_fire", 5},
                                         {"ai_attack_scream", 6}, {"ai_vyn_action_over", 7}};
        vyn::declare_enum("enum orvel::ek::AiEvent", 8, events);
    }
    void TearDown() override { vyn::vynDone(); }

    // The name is relative to the game/logic folder of the test data, whose root comes from the
    // ORVEL_TEST_DATA macro.
    static void include(const char* name)
    {
        std::string path = std::string(ORVEL_TEST_DATA) + "/game/logic/" + name;
        vyn::include_file(path.c_str());
    }

    // A getter routine of no arguments, run to its end; its result word.
    static uint32_t get_(const char* name, const char* type)
    {
        // The type list holds the arguments first and the result last; with no arguments the
        // result type is its single entry.
        const char* types[1] = {type};
        vyn::Program program;
        program.init(name, nullptr, types, 0, 1);
        program.exec(nullptr, nullptr, 0);
        return vyn::pop();
    }
    static int32_t     get_int(const char* name) { return int32_t(get_(name, "Int")); }
    static float       get_float(const char* name) { return vyn::from_word<float>(get_(name, "Float")); }
    static std::string get_text(const char* name)
    {
        // The result word is itself the address of the text, so this relies on 32-bit pointers. A
        // null pointer is reported as "(null)", since building a std::string from null is
        // undefined.
        const char* text = reinterpret_cast<const char*>(get_(name, "const CString"));
        return text ? text : "(null)";
    }

    // The text of the orvel::Exception the call throws, or "" when it throws none.
    template <class F>
    static std::string thrown(F call)
    {
        // Exceptions of other types pass through and fail the test. An exception with an empty
        // message would look the same as no exception.
        try {
            call();
        } catch (const orvel::Exception& e) {
            return e.what();
        }
        return "";
    }
};

}  // namespace orvel::ek::test

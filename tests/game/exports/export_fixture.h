// The script system started as the game starts it, from tests/data/game/exports/make.vyn, with
// the start-up progress hook counted; helpers run script text and read script globals.
#pragma once

#include <string>

#include <gtest/gtest.h>

#include "foundation/core/exception.h"
#include "foundation/io/data_path.h"
#include "game/app/app_hooks.h"
#include "game/exports/vyn_init.h"
#include "vyn/binding/context.h"
#include "vyn/binding/program.h"
#include "vyn/runtime/startup/vyn_api.h"

namespace orvel::ek::test {

inline std::string exports_data(const std::string& name = "")
{
    return std::string(ORVEL_TEST_DATA) + "/game/exports/" + name;
}

class ExportFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        io::set_vyn_path(exports_data());
        progress_ = 0;
        set_startup_progress([] { ++progress_; });
    }
    void TearDown() override
    {
        set_startup_progress(nullptr);
        vyn::vynDone();
    }

    // Runs the text at the top level of the program.
    static void run(const std::string& text) { vyn::execute_string(text.c_str()); }

    // A routine of no arguments run to its end; its result word.
    static uint32_t call(const char* name, const char* type = "void")
    {
        const char*   types[1] = {type};
        vyn::Program  program;
        program.init(name, nullptr, types, 0, 1);
        program.exec(nullptr, nullptr, 0);
        return std::string(type) == "void" ? 0 : vyn::pop();
    }
    // The routine name(Ptr) run with the word.
    static void call_ptr(const char* name, uint32_t word)
    {
        const char*  types[2] = {"Ptr", "void"};
        vyn::Program program;
        program.init(name, nullptr, types, 1, 1);
        program.exec(nullptr, &word, 1);
    }

    // The routine name(T) run with the word; T a script type or a native type name.
    static void call_with(const char* name, const char* type, uint32_t word)
    {
        const char*  types[2] = {type, "void"};
        vyn::Program program;
        program.init(name, nullptr, types, 1, 1);
        program.exec(nullptr, &word, 1);
    }
    // The routine name(T, U) run with the words.
    static void call_with(const char* name, const char* type1, uint32_t word1, const char* type2, uint32_t word2)
    {
        const char*    types[3] = {type1, type2, "void"};
        const uint32_t words[2] = {word1, word2};
        vyn::Program   program;
        program.init(name, nullptr, types, 2, 1);
        program.exec(nullptr, words, 2);
    }
    // Starts the system and compiles the test routines.
    static void start_with_routines()
    {
        vyn_init();
        vyn::include_file(exports_data("exports.vyn").c_str());
    }

    // The text of the orvel::Exception the call throws, or "" when it throws none.
    template <class F>
    static std::string thrown(F body)
    {
        try {
            body();
        } catch (const orvel::Exception& e) {
            return e.what();
        }
        return "";
    }

    static inline int progress_ = 0;
};

}  // namespace orvel::ek::test

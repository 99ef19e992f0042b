// Fixture of the declaration tests: the staged start-up in a scratch folder, reports and
// warnings collected, every declaration step idle again afterwards.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <unistd.h>
#include <vector>

#include "tests/test_files.h"
#include "vyn/compiler/declarations/compile_entry.h"
#include "vyn/compiler/source/compiler_context.h"
#include "vyn/compiler/declarations/declarations.h"
#include "vyn/compiler/declarations/runtime_startup.h"
#include "vyn/runtime/machine/task_engine.h"
#include "vyn/runtime/runtime_errors.h"
#include "vyn/runtime/word_maker.h"

namespace vyn::test {

// Runs each declaration test inside a freshly started runtime. SetUp moves into a scratch folder,
// starts the runtime, then routes errors and warnings into one shared list, which tests read whole
// or through last(). TearDown resets the steps, the start-up and the reporting functions, then
// returns to the old folder.
inline std::vector<std::string> g_reports;

class DeclTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(getcwd(old_, sizeof old_), old_);
        ASSERT_EQ(chdir(scratch_.path.c_str()), 0);
        runtime_startup_install();
        ASSERT_EQ(runtime_startup_run(), 0);
        g_reports.clear();
        set_error_function(take_);
        set_warning_function(take_);
    }
    void TearDown() override
    {
        // Steps are registered globally, not on the fixture, so one left installed would receive
        // the next test's declarations.
        for (int k = 0; k < DECL_STEP_COUNT; ++k) set_declaration_step(DeclarationKind(k), nullptr);
        runtime_startup_undo();
        set_error_function(nullptr);
        set_warning_function(nullptr);
        set_runtime_startup({});
        set_runtime_starter(nullptr);
        ASSERT_EQ(chdir(old_), 0);
    }

    static int take_(const char* message)
    {
        g_reports.push_back(message);
        return 1;
    }
    std::string last() const { return g_reports.empty() ? std::string() : g_reports.back(); }
    void write(const std::string& name, const std::string& text) const { orvel::test::write_file(scratch_ / name, text); }

    orvel::test::ScratchFolder scratch_;
    char old_[4096];
};

// The text argument is evaluated again for the message when the check fails, so pass an expression
// without side effects.
#define EXPECT_HAS(text, part) EXPECT_NE(std::string(text).find(part), std::string::npos) << (text)

}  // namespace vyn::test

// A started machine with the heap, the code space and the primitive words, and a word builder.
#pragma once

#include <string>
#include <vector>

#include "tests/vyn/runtime/machine/machine_fixture.h"
#include "tests/vyn/runtime/runtime_reset.h"
#include "tests/vyn/runtime/word_builder.h"
#include "vyn/runtime/runtime_errors.h"

namespace vyn::test {

class WordsTest : public MachineTest {
protected:
    void SetUp() override
    {
        MachineTest::SetUp();
        reset_runtime();
        heap_start();
        code_space_init(0x4000);
        ASSERT_EQ(primitive_words_start(), 0);
        reports_.clear();
        reports_now_ = &reports_;
        set_error_function([](const char* message) {
            reports_now_->push_back(message);
            return 1;
        });
    }
    void TearDown() override
    {
        set_error_function(nullptr);
        errors_shutdown();
        reset_runtime();
        MachineTest::TearDown();
    }

    // Builds and runs the tokens on an empty data stack: the machine result.
    int run(const std::string& tokens)
    {
        vyn_saved_dp = task_.dp_top;
        int result = builder_.run(tokens);
        EXPECT_NE(result, -1000) << builder_.error();
        return result;
    }

    WordBuilder              builder_;
    std::vector<std::string> reports_;
    static inline std::vector<std::string>* reports_now_ = nullptr;
};

}  // namespace vyn::test

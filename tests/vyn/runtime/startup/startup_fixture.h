// Each test starts from a stopped script system and stops it again.
#pragma once

#include <gtest/gtest.h>

#include "vyn/runtime/startup/vyn_api.h"
#include "vyn/support/rx_search_list.h"

namespace vyn::test {

class StartupTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        vynDone();
        // Modules are searched from the program's folder: bin/ holds VYN_DLL.
        module_path_override(ORVEL_TEST_BIN "/bin/host");
    }
    void TearDown() override
    {
        vynDone();
        module_path_override(nullptr);
    }
};

}  // namespace vyn::test

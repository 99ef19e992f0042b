#include <gtest/gtest.h>

#include "foundation/io/factory.h"
#include "game/ai/ai_vyn.h"

using namespace orvel;

// The AI's factory and read-once keys sit in files the tests do not otherwise need whole.
TEST(AiRegistrations, FactoryAndKeysArePresent)
{
    EXPECT_NE(find_factory("class orvel::ek::AiVyn"), nullptr);
    EXPECT_EQ(ek::print_ai_action.key(), "debug/@print_ai_action");
    EXPECT_EQ(ek::print_ai_actions.key(), "debug/@print_ai_actions");
    EXPECT_FALSE(ek::print_ai_actions.default_value());
}

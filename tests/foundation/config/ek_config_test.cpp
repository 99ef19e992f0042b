#include "foundation/config/config_value.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace orvel;

namespace {

// Program-wide values as modules declare them; none of these keys is set by anything else.
ConfigValueReadOnly<float>       test_float("test_ek_config/@float", 0.25f);
ConfigValueReadOnly<int>         test_int("test_ek_config/@int", 7);
ConfigValueReadOnly<bool>        test_bool("test_ek_config/@bool", true);
ConfigValueReadOnly<std::string> test_string("test_ek_config/@string", std::string("abc"));

}  // namespace

TEST(EkConfig, ValuesRegisterInOrderAtStartUp)
{
    const std::vector<BasicConfigValue*>& values = game_config().registered_values();
    auto at = [&](const BasicConfigValue* v) { return std::find(values.begin(), values.end(), v) - values.begin(); };
    ASSERT_LT(at(&test_string), ptrdiff_t(values.size()));
    EXPECT_LT(at(&test_float), at(&test_int));
    EXPECT_LT(at(&test_int), at(&test_bool));
    EXPECT_LT(at(&test_bool), at(&test_string));
}

// A read-only value answers its default until applied; applying writes a missing key and reads
// a present one; the cached value does not follow later changes until applied again.
TEST(EkConfig, ReadOnlyValueReadsItsKeyWhenApplied)
{
    EkConfig& config = game_config();
    EXPECT_FLOAT_EQ(test_float, 0.25f);
    EXPECT_FALSE(config.has_key("test_ek_config/@int"));
    config.set("test_ek_config/@float", 0.5f);
    config.apply_value_defaults();
    EXPECT_FLOAT_EQ(test_float, 0.5f);
    EXPECT_EQ(test_int.get(), 7);
    EXPECT_TRUE(config.has_key("test_ek_config/@int"));
    EXPECT_EQ(config.get("test_ek_config/@int", 0), 7);
    EXPECT_EQ(config.get("test_ek_config/@string", std::string()), "abc");
    EXPECT_TRUE(test_bool.get());

    config.set("test_ek_config/@int", 9);
    EXPECT_EQ(test_int.get(), 7);
    config.apply_value_defaults();
    EXPECT_EQ(test_int.get(), 9);
    EXPECT_EQ(test_int.default_value(), 7);
    EXPECT_EQ(test_int.key(), "test_ek_config/@int");
}

TEST(EkConfig, DestroyedValueLeavesTheList)
{
    size_t before = game_config().registered_values().size();
    {
        ConfigValueReadOnly<int> local("test_ek_config/@local", 1);
        EXPECT_EQ(game_config().registered_values().size(), before + 1);
        EXPECT_EQ(game_config().registered_values().back(), &local);
    }
    EXPECT_EQ(game_config().registered_values().size(), before);
    game_config().apply_value_defaults();
}

/*
 * Checks OptionsSettings against the shared game_config(), with recording lambdas in place of the
 * volume and screen mode setters. SetUp fills the config with the start-up defaults; each test
 * then builds its own OptionsSettings, which reads the config and sends the volumes out at once.
 * The tests compare what the lambdas recorded with what store() wrote back.
 */
#include <gtest/gtest.h>

#include <tuple>
#include <vector>

#include "foundation/config/config_value.h"
#include "game/app/app_config.h"
#include "game/app/app_hooks.h"
#include "game/app/options_settings.h"

namespace orvel::ek {
namespace {

// Options over the start-up defaults, with the sound and display seams recorded.
class ShellOptions : public ::testing::Test {
protected:
    void SetUp() override
    {
        game_config().load("/nonexistent/config.xml");
        set_config_defaults();
        effect_ = set_effect_volume_setter([this](int32_t v) { volumes.push_back({'e', v}); });
        music_ = set_music_volume_setter([this](int32_t v) { volumes.push_back({'m', v}); });
        mode_ = set_request_screen_mode(
            [this](int32_t w, int32_t h, int32_t b, bool f) { modes.push_back({w, h, b, f}); });
    }
    void TearDown() override
    {
        // The lambdas hold this fixture's address, so the former setters go back before the
        // fixture is destroyed.
        set_effect_volume_setter(effect_);
        set_music_volume_setter(music_);
        set_request_screen_mode(mode_);
    }

    std::vector<std::pair<char, int32_t>>              volumes;
    std::vector<std::tuple<int32_t, int32_t, int32_t, bool>> modes;

private:
    VolumeSetter      effect_, music_;
    ScreenModeRequest mode_;
};

TEST_F(ShellOptions, ReadsFallbacksAndAppliesVolumes)
{
    OptionsSettings options;
    EXPECT_EQ(options.graphics_quality(), 3);
    EXPECT_EQ(options.width(), 800);
    EXPECT_EQ(options.bits_per_pixel(), 32);
    EXPECT_TRUE(options.auto_camera_orientation());
    EXPECT_EQ(volumes, (std::vector<std::pair<char, int32_t>>{{'e', 100}, {'m', 70}}));
}

TEST_F(ShellOptions, DeclaredQualityWins)
{
    // Declared after SetUp has run, so the load and the defaults are run again to let the declared
    // 5 replace the fallback of 3.
    ConfigValue<int> quality("options/@gfx-quality", 5);
    game_config().load("/nonexistent/config.xml");
    set_config_defaults();
    OptionsSettings options;
    EXPECT_EQ(options.graphics_quality(), 5);
}

TEST_F(ShellOptions, OnlyDisplayChangesRequestAMode)
{
    OptionsSettings options;
    options.set_sound_volume(40);
    options.store();
    EXPECT_TRUE(modes.empty());
    EXPECT_EQ(game_config().get("options/@sound-volume", 0), 40);

    options.set_graphics_quality(options.graphics_quality() + 1);
    options.store();
    EXPECT_EQ(modes, (std::vector<std::tuple<int32_t, int32_t, int32_t, bool>>{{800, 600, 32, true}}));

    // A depth of 24 becomes 16, both in the request and in the stored key.
    options.set_bits_per_pixel(24);
    options.store();
    EXPECT_EQ(std::get<2>(modes.back()), 16);
    EXPECT_EQ(game_config().get("screen/@bpp", 0), 16);
}

TEST_F(ShellOptions, ReloadUndoesTriedVolumes)
{
    OptionsSettings options;
    // Drops the two volumes sent on construction. The exact list below then also shows that
    // set_music_volume(5) by itself sends nothing.
    volumes.clear();
    options.set_music_volume(5);
    options.reload_volumes();
    EXPECT_EQ(options.music_volume(), 70);
    EXPECT_EQ(volumes, (std::vector<std::pair<char, int32_t>>{{'e', 100}, {'m', 70}}));
}

}  // namespace
}  // namespace orvel::ek

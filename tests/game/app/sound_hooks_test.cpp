/*
 * Checks that a play request made through the game core's hook reaches the sound library and takes
 * a channel.
 */
#include "game/app/sound_hooks.h"

#include "game/logic/sound_hook.h"
#include "sound/library/sound_library.h"
#include "tests/sound/sound_testing.h"

namespace orvel::sound {
namespace {

class SoundGlue : public testing::SoundFixture {
protected:
    void open_() override { sound_init(nullptr); }
    void close_() override
    {
        // The hook is cleared before the sounds are freed, so no play request from the game core
        // arrives after that.
        ek::set_sound_play_hook(nullptr);
        sound_free_all();
    }
};

TEST_F(SoundGlue, GameCoreSoundPlaysAVariantOnce)
{
    std::string file = path("hit.wav");
    testing::write_file(file, testing::wav_bytes(1, 22050, 16, std::vector<uint8_t>(2000, 1)));
    ek::sound_install_game_hooks();
    ek::sound_play_random_variant(file);
    Sound* holder = sound_channel_holder(0);
    ASSERT_NE(holder, nullptr);
    EXPECT_EQ(holder->free_when_done, 1);
    EXPECT_EQ(sound_is_playing(holder), 1);
}

}  // namespace
}  // namespace orvel::sound

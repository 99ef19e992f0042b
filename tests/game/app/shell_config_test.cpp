/*
 * Checks how the shell loads, completes and saves its configuration, and how settings reach the
 * input state, the data path and the locale. The fixture puts a recording handler in place of the
 * message box, writes a config.xml where a test wants one, and loads with the scratch "bin" as the
 * program folder. Tests of saved values read the file back through a separate Config, so they see
 * what reached the disk and not what is in memory. The live configuration is shared through
 * game_config(), so tests set the keys they depend on.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <filesystem>

#include "foundation/config/config_value.h"
#include "foundation/io/data_path.h"
#include "game/app/app_config.h"
#include "game/app/app_input.h"
#include "platform/message_box.h"
#include "tests/foundation/io/test_objects.h"
#include "tests/game/app/shell_fixture.h"

namespace orvel::ek {
namespace {

struct Box {
    std::string            text, caption;
    platform::MessageIcon  icon = platform::MessageIcon::none;
    int                    shown = 0;
};
// The handler is a plain function that receives nothing but the request, so its findings go
// through this global. SetUp clears it, which makes the count of boxes start at 0 in each fixture
// test.
Box g_box;

platform::MessageAnswer record_box(const platform::MessageBoxRequest& request)
{
    // A std::string must not be built from a null pointer, so a missing text is recorded as empty.
    g_box.text = request.text ? request.text : "";
    g_box.caption = request.caption ? request.caption : "";
    g_box.icon = request.icon;
    ++g_box.shown;
    return platform::MessageAnswer::ok;
}

const std::string decl = "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n";

class ShellConfig : public test::ShellFolder {
protected:
    void SetUp() override
    {
        // The base goes first, so the scratch folder is already the working folder when the
        // handler is swapped. TearDown undoes both in reverse.
        ShellFolder::SetUp();
        g_box = Box{};
        previous_ = platform::set_message_box_handler(record_box);
    }
    void TearDown() override
    {
        platform::set_message_box_handler(previous_);
        ShellFolder::TearDown();
    }
    void write_config(const std::string& body)
    {
        std::filesystem::create_directories(above("CONFIG"));
        test::write_file(above("CONFIG/config.xml"), decl + "<root>" + body + "</root>");
    }
    // Loads with the scratch "bin" as the program folder.
    void load(AppInput& app) { load_configuration(app, (root.path / "bin").string()); }

    platform::MessageBoxHandler previous_ = nullptr;
};

TEST_F(ShellConfig, FirstRunUsesAndWritesDefaults)
{
    size_t mark = test::log_mark();
    {
        // The inner block ends the life of the input state, and with it the open recorder, before
        // the configuration is saved and read.
        AppInput app;
        load(app);
        EXPECT_EQ(app.step_length, 33u);
        EXPECT_TRUE(app.record);
        EXPECT_FALSE(app.play);
        EXPECT_TRUE(app.recorder.is_open());
    }
    EXPECT_EQ(g_box.shown, 1);
    EXPECT_EQ(g_box.text, "Cannot load configuration from file '../CONFIG/config.xml'. Default values will be used.");
    EXPECT_EQ(g_box.caption, "Cannot load configuration");
    EXPECT_EQ(g_box.icon, platform::MessageIcon::warning);
    EXPECT_NE(test::log_text(mark).find("set_config_defaults"), std::string::npos);
    EXPECT_EQ(io::data_path("x"), "../DATA/x");
    ASSERT_TRUE(save_configuration());

    Config written;
    ASSERT_TRUE(written.load(above("CONFIG/config.xml").c_str()));
    // The fallbacks passed here differ from the expected values, so a key missing from the file
    // cannot pass: without lx this would give 0, not 800.
    EXPECT_EQ(written.get("screen/@lx", 0), 800);
    EXPECT_EQ(written.get("replay/@need_write", false), true);
    EXPECT_EQ(written.get_string("data_path"), "../DATA/");
    EXPECT_EQ(written.get_string("debug/@fast_start_vyn_file"), "../VYN/test");
    EXPECT_EQ(written.get("screen/@max_n_lights", 0), 4);
    EXPECT_EQ(written.get_string("game/@language"), "en");
    EXPECT_EQ(written.get("camera/@max_tilt", 0.0f), 1.45f);
}

// The file written after a first run holds every key of the shell's two tables with its default,
// each read back through its own type (a fallback unlike the default shows a missing key).
TEST_F(ShellConfig, FirstRunWritesEveryShellKeyWithItsDefault)
{
    {
        AppInput app;
        load(app);
    }
    ASSERT_TRUE(save_configuration());
    Config written;
    ASSERT_TRUE(written.load(above("CONFIG/config.xml").c_str()));

    const struct {
        const char* key;
        const char* text;
    } strings[] = {
        {"data_path", "../DATA/"},
        {"vyn/@path", "../vyn/"},
        {"profiles/@path", "../saves/profiles.dat"},
        {"profiles/@selected", "Unknown"},
        {"app/@wnd_name", "Game"},
        {"game/@language", "en"},
        {"resource-loader/@resources-list-file", "../data/resources-list.dat"},
        {"resource-loader/@loading-progress-infos-file", "../data/loading-progress-infos.dat"},
        {"replay/@store_file", "../saves/messages.res"},
        {"replay/@play_file", "../saves/messages.res"},
        {"debug/@fast_start_vyn_file", "../VYN/test"},
    };
    for (const auto& c : strings) {
        EXPECT_TRUE(written.has_key(c.key)) << c.key;
        EXPECT_EQ(written.get_string(c.key), c.text) << c.key;
    }

    const struct {
        const char* key;
        bool        value;
    } bools[] = {
        {"profiles/@auto-login", false},
        {"screen/@is_full_screen", true},
        {"screen/@wait_for_present", true},
        {"debug/@fps", false},
        {"debug/@hide-interface", false},
        {"game/@show-string-ids", false},
        {"test_suites/@supported", false},
        {"replay/@need_write", true},
        {"replay/@need_play", false},
        {"options/@animated_menu_background", true},
        {"debug/@cheats-enabled", false},
        {"debug/@draw_fillrate", false},
        {"game/@fixed_rand_seed", false},
        {"debug/@cfg_exception_on_texture_not_found", false},
        {"debug/@camera_pos", false},
        {"debug/@cursor_pos", false},
        {"camera/@preserve_height", false},
        {"camera/@disable_auto_orientation", false},
        {"debug/@camera_control", false},
        {"debug/@fast_start", false},
        {"screen/@show_logo", true},
        {"screen/@cfg_show_3d_logo", true},
    };
    for (const auto& c : bools) {
        EXPECT_TRUE(written.has_key(c.key)) << c.key;
        // The opposite value is the fallback, so a missing key fails for defaults of either kind:
        // "debug/@fps" is expected false and would come back true.
        EXPECT_EQ(written.get(c.key, !c.value), c.value) << c.key;
    }

    const struct {
        const char* key;
        int         value;
    } ints[] = {
        {"screen/@lx", 800},
        {"screen/@ly", 600},
        {"screen/@bpp", 32},
        {"screen/@max_n_lights", 4},   // written as a real number, read as an integer
        {"debug/@sleep_after_tick", 0},
        {"game/@rand_seed", 0},
        {"debug/@break_on_alloc_n", 0},
    };
    for (const auto& c : ints) {
        EXPECT_TRUE(written.has_key(c.key)) << c.key;
        // The fallback is 12345 above the default. For lx that is 13145 against 800, so a value
        // that is missing cannot look right.
        EXPECT_EQ(written.get(c.key, c.value + 12345), c.value) << c.key;
    }

    const struct {
        const char* key;
        float       value;
    } floats[] = {
        {"screen/@fov", 30.0f},
        {"screen/@max_n_lights", 4.0f},
        {"screen/@max_merge_meshes_distance", 10.0f},
        {"game/@dt", 0.032f},
        {"debug/@game_speed", 1.0f},
        {"camera/@speed", 10.0f},
        {"camera/@rotate_speed", 0.25f},
        {"camera/@zoom_speed", 10.0f},
        {"camera/@max_tilt", 1.45f},
        {"camera/@min_tilt", 0.6f},
        {"camera/@min_distance", 20.0f},
        {"camera/@max_distance", 60.0f},
        {"camera/@min_height", 10.0f},
        {"camera/@max_height", 70.0f},
        {"input/@mouse_click_accuracy", 0.1f},
        {"camera/@move_speed_x", 0.1f},
        {"camera/@move_speed_y", 0.1f},
    };
    for (const auto& c : floats) {
        EXPECT_TRUE(written.has_key(c.key)) << c.key;
        // The comparison is exact: a default such as 0.032f must survive being written as text and
        // parsed again without changing. No default comes near the fallback of -1.0e9.
        EXPECT_EQ(written.get(c.key, -1.0e9f), c.value) << c.key;
    }

    // Read by the shell without a default: never written.
    EXPECT_FALSE(written.has_key("menu/@demo"));
    EXPECT_FALSE(written.has_key("saves/@results_manager_folder"));
}

TEST_F(ShellConfig, ExistingValuesAreKept)
{
    // The step is one above dt in milliseconds: 0.032 gives 33 and 0.025 gives 26. An empty
    // language is replaced by "en", but an empty data_path is kept and leaves the name "x" bare.
    // Text that is no number, such as "abc", stays in the document as it is. A data path without a
    // final slash gets one when a name is joined to it, so "../data" gives "../data/x".
    const struct {
        const char* body;
        uint64_t    step;
        const char* key;
        const char* text;
        const char* data_x;
    } cases[] = {
        {"<game dt=\"0.032\"/>", 33, "game/@dt", "0.032", "../DATA/x"},
        {"<game dt=\"0.025\"/>", 26, "game/@dt", "0.025", "../DATA/x"},
        {"<game language=\"\"/>", 33, "game/@language", "en", "../DATA/x"},
        {"<screen lx=\"abc\"/>", 33, "screen/@lx", "abc", "../DATA/x"},
        {"<data_path>../data</data_path>", 33, "data_path", "../data", "../data/x"},
        {"<data_path></data_path>", 33, "data_path", "", "x"},
    };
    for (const auto& c : cases) {
        write_config(c.body);
        AppInput app;
        load(app);
        // The count is not cleared between rows, so 0 here also covers the rows before: a
        // configuration file that is present brings up no warning, even with odd values in it.
        EXPECT_EQ(g_box.shown, 0) << c.body;
        EXPECT_EQ(app.step_length, c.step) << c.body;
        EXPECT_EQ(game_config().get_string(c.key), c.text) << c.body;
        EXPECT_EQ(io::data_path("x"), c.data_x) << c.body;
    }
}

// Replay settings from the file: play loads the recording, no write leaves the recorder closed.
TEST_F(ShellConfig, ReplayFlagsComeFromTheFile)
{
    write_config("<replay need_write=\"0\" need_play=\"1\" play_file=\"../m.res\"/>");
    // The five words after the header must play back as exactly one step, which is what the last
    // check of this test counts.
    test::write_file(above("m.res"), header() + test::le32(0) + test::le32(1) + test::le32(0x100) +
                                         test::le32(0x74) + test::le32(1));
    AppInput app;
    load(app);
    EXPECT_FALSE(app.record);
    EXPECT_TRUE(app.play);
    EXPECT_FALSE(app.recorder.is_open());
    EXPECT_EQ(app.player.steps().size(), 1u);
}

// "de" and "en" take an installed locale (or log that there is none); numbers keep ".".
TEST_F(ShellConfig, LanguageLocale)
{
    // Copied into strings because a later setlocale call may overwrite the buffer that the
    // returned pointer refers to.
    const std::string numeric = std::setlocale(LC_NUMERIC, nullptr);
    const std::string ctype = std::setlocale(LC_CTYPE, nullptr);
    for (const char* language : {"de", "en"}) {
        game_config().set("game/@language", language);
        size_t mark = test::log_mark();
        apply_language_locale();
        const std::string now = std::setlocale(LC_CTYPE, nullptr);
        const std::string prefix = std::string(language) + (language[0] == 'd' ? "_DE" : "_US");
        // Passes in either of two cases, since installed locales differ between machines. The name
        // may start with "de_DE" or "en_US", with any suffix such as an encoding after it, or the
        // log must say that none was found.
        EXPECT_TRUE(now.rfind(prefix, 0) == 0 ||
                    test::log_text(mark).find("No locale for language '" + std::string(language)) != std::string::npos)
            << language << " " << now;
        // A German LC_NUMERIC would make the decimal separator a comma and change how numbers are
        // read and written, so this category must not move.
        EXPECT_EQ(std::setlocale(LC_NUMERIC, nullptr), numeric);
    }
    // Returns to the starting locale first, so that the check for "fr" can tell "left unchanged"
    // from "still set by the loop above".
    std::setlocale(LC_ALL, ctype.c_str());
    game_config().set("game/@language", "fr");
    apply_language_locale();
    EXPECT_EQ(std::setlocale(LC_CTYPE, nullptr), ctype);
    // The locale belongs to the whole process, so it is set to "C" for the tests that run after
    // this one.
    std::setlocale(LC_ALL, "C");
}

// Uses no fixture, so the working folder and the message box handler stay as they are.
TEST(ShellConfigValue, ReadWriteValueSeesTheDocument)
{
    ConfigValue<int> value("test/@shell_rw", 7);
    game_config().document().load_xml("<root/>");
    game_config().load("/nonexistent/config.xml");
    value.apply_default();
    EXPECT_EQ(value.get(), 7);
    // The change goes in through the configuration, not through `value`. Reading 9 shows that the
    // object looks the key up again and holds no copy of the earlier 7.
    game_config().set("test/@shell_rw", 9);
    EXPECT_EQ(int(value), 9);
    // The other direction: a set through the object must be visible to a plain lookup, whose
    // fallback of 0 could not pass for 11.
    value.set(11);
    EXPECT_EQ(game_config().get("test/@shell_rw", 0), 11);
}

}  // namespace
}  // namespace orvel::ek

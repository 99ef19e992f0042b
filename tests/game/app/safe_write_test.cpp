/*
 * Checks what stays on disk when a file write is cut short, for profiles, save slots and the
 * configuration. The kill tests fork a child, install a hook there that kills it at the point of
 * the rename, and let the parent look at the folder afterwards. The remaining tests load a
 * truncated profile list and let a writer throw. The fixture's scratch "bin" folder starts empty,
 * so a test can compare whole directory listings.
 */
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <set>
#include <string>

#include "foundation/config/ek_config.h"
#include "foundation/io/safe_write.h"
#include "game/app/app_config.h"
#include "game/app/profile_list.h"
#include "game/app/save_slots.h"
#include "tests/game/app/profile_objects.h"
#include "tests/game/app/shell_fixture.h"

namespace orvel::ek {
namespace {

class SafeWrite : public orvel::test::ShellFolder {};

// SIGKILL cannot be caught, so no destructor or exit handler gets the chance to tidy up the
// temporary.
void kill_self(const char*)
{
    ::kill(::getpid(), SIGKILL);
}

// Runs `write` in a child that is killed just before its rename; true when it died that way.
bool killed_while_writing(const std::function<void()>& write)
{
    pid_t child = ::fork();
    if (child == 0) {
        // Set after the fork, so the hook exists in the child alone and writes made by the parent
        // still reach their rename.
        io::set_replace_file_hook(kill_self);
        write();
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // A child whose write returned leaves through _exit(0), which is no signal, so a write that
    // did not reach the hook gives false.
    return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

TEST_F(SafeWrite, KilledWriterLeavesTheOldFile)
{
    const struct {
        const char*           what;
        std::string           file;
        std::function<void()> write;
    } cases[] = {
        {"profiles", "p.dat",
         [] {
             ProfileList list("p.dat");
             list.add(SharedPtr<Profile>(new Profile("Dan")));
             list.save();
         }},
        {"slot", "../saves/save1.sav",
         [] {
             ek::SaveSlots("../saves/").write_slot(
                 "save1", "x", "y", [](io::OStream& out) { out.write_int32(7); }, nullptr);
         }},
        {"configuration", "../CONFIG/config.xml",
         [] {
             game_config().load("/nonexistent/config.xml");
             set_config_defaults();
             save_configuration();
         }},
    };
    std::filesystem::create_directories(above("saves"));
    std::filesystem::create_directories(above("CONFIG"));
    for (const auto& c : cases) {
        const std::string old = "old bytes of " + std::string(c.what);
        orvel::test::write_file(c.file, old);
        EXPECT_TRUE(killed_while_writing(c.write)) << c.what;
        EXPECT_EQ(orvel::test::read_file(c.file), old) << c.what;
    }
}

// What a killed writer left beside the file goes with the next write of that file.
TEST_F(SafeWrite, NextWriteSweepsAKilledWritersTemporary)
{
    auto write_profiles = [] {
        ProfileList list("p.dat");
        list.add(SharedPtr<Profile>(new Profile("Dan")));
        list.save();
    };
    auto names = [] {
        std::set<std::string> found;
        for (const auto& entry : std::filesystem::directory_iterator(".")) found.insert(entry.path().filename());
        return found;
    };
    ASSERT_TRUE(killed_while_writing(write_profiles));
    const std::set<std::string> first = names();
    ASSERT_EQ(first.size(), 1u);  // the temporary, no file yet
    ASSERT_TRUE(killed_while_writing(write_profiles));
    const std::set<std::string> second = names();
    ASSERT_EQ(second.size(), 1u);  // the first went, the second writer's own stays
    // Both sets hold one name, so their being unequal means the second writer chose a new
    // temporary name instead of reusing the first.
    EXPECT_NE(second, first);
    write_profiles();
    EXPECT_EQ(names(), std::set<std::string>{"p.dat"});
}

TEST_F(SafeWrite, DamagedProfilesAreKeptAsBad)
{
    test::write_three_profiles("profiles.dat");
    std::string bytes = orvel::test::read_file("profiles.dat");
    const size_t second = bytes.find("Bob");
    ASSERT_NE(second, std::string::npos);
    // Keeps the bytes up to and including "Bo": the first profile is whole and the second ends
    // inside its name.
    const std::string cut = bytes.substr(0, second + 2);
    orvel::test::write_file("profiles.dat", cut);
    {
        ProfileList list("profiles.dat");
        ASSERT_EQ(list.size(), 1u);
        EXPECT_EQ(list.at(0)->name(), "Ann");
    }  // saved at destruction
    // The .bad copy holds the damaged bytes as they were found, while profiles.dat is rewritten
    // with the one profile that could be read.
    EXPECT_EQ(orvel::test::read_file("profiles.dat.bad"), cut);
    ProfileList list("profiles.dat");
    EXPECT_EQ(list.size(), 1u);
}

TEST_F(SafeWrite, FailedWriterRemovesItsTemporary)
{
    orvel::test::write_file("f.dat", "old");
    EXPECT_THROW(io::replace_object_file("f.dat", [](io::OStream&) { throw io::Failure("stop"); }), io::Failure);
    EXPECT_EQ(orvel::test::read_file("f.dat"), "old");
    for (const auto& entry : std::filesystem::directory_iterator("."))
        EXPECT_EQ(entry.path().filename(), "f.dat");
}

}  // namespace
}  // namespace orvel::ek

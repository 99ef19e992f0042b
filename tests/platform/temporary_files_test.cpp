#include "platform/temporary_files.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "tests/test_files.h"

using namespace orvel::platform;

namespace {

// A process that has ended and been reaped: its pid names no process.
pid_t ended_pid()
{
    pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    ::waitpid(child, nullptr, 0);
    return child;
}

}  // namespace

TEST(TemporaryFiles, PathCarriesThisProcess)
{
    EXPECT_EQ(temporary_path("a/b.dat"), "a/b.dat." + std::to_string(::getpid()) + ".tmp");
}

// Only the temporaries of the target whose writer no longer runs go, whether the target is named
// with its folder or relative to the working folder.
TEST(TemporaryFiles, SweepTakesOnlyThoseOfEndedWriters)
{
    const std::string ended = std::to_string(ended_pid());
    const pid_t       running_pid = ::fork();
    if (running_pid == 0) {
        ::pause();
        ::_exit(0);
    }
    const std::string running = std::to_string(running_pid);
    const struct {
        std::string name;
        bool        swept;
    } cases[] = {
        {"p.dat." + ended + ".tmp", true},
        {"p.dat." + running + ".tmp", false},
        {"p.dat." + std::to_string(::getpid()) + ".tmp", false},  // this process: still writing
        {"p.dat.1.tmp", false},                                    // init runs (signalled or not)
        {"p.dat." + ended + ".tmp.old", false},
        {"p.dat." + ended + "x.tmp", false},
        {"p.dat.-" + ended + ".tmp", false},
        {"p.dat..tmp", false},
        {"p.dat.99999999999999999999.tmp", false},
        {"q.dat." + ended + ".tmp", false},   // another target
        {"xp.dat." + ended + ".tmp", false},
        {"p.dat", false},
    };
    orvel::test::ScratchFolder folder;
    const auto previous = std::filesystem::current_path();
    for (bool relative : {false, true}) {
        for (const auto& c : cases) orvel::test::write_file(folder.path / c.name, "x");
        if (relative) std::filesystem::current_path(folder.path);
        EXPECT_EQ(remove_stale_temporaries(relative ? "p.dat" : folder / "p.dat"), 1);
        std::filesystem::current_path(previous);
        for (const auto& c : cases)
            EXPECT_EQ(std::filesystem::exists(folder.path / c.name), !c.swept) << c.name << " relative " << relative;
    }
    EXPECT_EQ(remove_stale_temporaries(folder / "missing/p.dat"), 0);
    ::kill(running_pid, SIGKILL);
    ::waitpid(running_pid, nullptr, 0);
}

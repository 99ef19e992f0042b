// Runs a probe program in a fresh temporary folder, through the i386 launcher.
#pragma once

#include "tests/test_files.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

namespace orvel::test {

// A temporary folder with a copy of the probe, removed with the object.
class ProbeFolder {
public:
    explicit ProbeFolder(const std::string& probe)
    {
        // mkdtemp writes the chosen name over the X's, so this must be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/orvel_probe_XXXXXX";
        folder_ = ::mkdtemp(pattern);
        name_ = std::filesystem::path(probe).filename().string();
        std::filesystem::copy_file(probe, folder_ / name_);
    }
    ~ProbeFolder() { std::filesystem::remove_all(folder_); }

    const std::filesystem::path& folder() const { return folder_; }
    std::filesystem::path        path(const std::string& name) const { return folder_ / name; }
    const std::string&           name() const { return name_; }

    struct Result {
        // Stays -1 when the spawn fails. Its low seven bits are then all set, which is neither a
        // normal exit nor a signal, so exited() and signalled() both return false.
        int         status = -1;  // the wait status
        std::string out;
        std::string err;
        bool exited(int code) const { return WIFEXITED(status) && WEXITSTATUS(status) == code; }
        bool signalled(int sig) const { return WIFSIGNALED(status) && WTERMSIG(status) == sig; }
    };

    // Runs the probe with its folder as working folder.
    Result run(const std::vector<std::string>& args) const
    {
        std::string launcher = ORVEL_TEST_BIN "/run-i386";
        std::string probe = (folder_ / name_).string();
        std::string out = (folder_ / ".stdout").string(), err = (folder_ / ".stderr").string();
        std::vector<std::string> all = {launcher, probe};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        // argv points into the strings of all, so all must not be changed or resized from here
        // until the spawn.
        for (std::string& a : all) argv.push_back(a.data());
        argv.push_back(nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // Changes the folder in the child only; the test process keeps its own. The launcher is
        // started after this step, so a relative launcher path would be looked up in the probe's
        // folder.
        posix_spawn_file_actions_addchdir_np(&actions, folder_.c_str());
        // Output goes to files rather than pipes, so a probe that prints a lot cannot block on a
        // full pipe while the parent sits in waitpid.
        posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        Result r;
        pid_t pid;
        if (posix_spawn(&pid, launcher.c_str(), &actions, nullptr, argv.data(), environ) == 0)
            waitpid(pid, &r.status, 0);
        posix_spawn_file_actions_destroy(&actions);
        // Read only after the wait, when the probe has finished writing. Both files are then
        // removed, so a test that lists the folder does not find them.
        r.out = read_file(out);
        r.err = read_file(err);
        std::filesystem::remove(out);
        std::filesystem::remove(err);
        return r;
    }

private:
    std::filesystem::path folder_;
    std::string           name_;
};

}  // namespace orvel::test

// Temporaries beside a target file and the sweep of those killed writers left.
#include "platform/temporary_files.h"

#include <dirent.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

namespace orvel::platform {

namespace {

// The pid of "<digits>.tmp", or 0 when the text is not of that form.
pid_t pid_of_(const char* text)
{
    long long pid = 0;
    const char* at = text;
    for (; *at >= '0' && *at <= '9'; ++at) {
        pid = pid * 10 + (*at - '0');
        // Tested after each digit, so the sum cannot overflow however long the name is, and the
        // cast to pid_t keeps its value.
        if (pid > INT_MAX) return 0;
    }
    // "812.tmp" passes; ".tmp" has no digit and "812.tmp.bak" has the wrong ending.
    if (at == text || std::strcmp(at, ".tmp") != 0) return 0;
    return pid_t(pid);
}

bool process_ended_(pid_t pid)
{
    // Signal 0 delivers nothing; it only asks whether the pid exists.
    return ::kill(pid, 0) != 0 && errno == ESRCH;
}

}  // namespace

std::string temporary_path(const std::string& target)
{
    return target + "." + std::to_string(::getpid()) + ".tmp";
}

int remove_stale_temporaries(const std::string& target)
{
    const size_t      slash = target.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string(".") : target.substr(0, slash + 1);
    // For "out/a.txt" the folder is "out/" and the prefix "a.txt.", so the entry "a.txt.812.tmp"
    // leaves "812.tmp" to parse.
    const std::string prefix = (slash == std::string::npos ? target : target.substr(slash + 1)) + ".";
    DIR*              dir = ::opendir(folder.c_str());
    if (!dir) return 0;
    int removed = 0;
    while (const dirent* entry = ::readdir(dir)) {
        const char* name = entry->d_name;
        if (std::strncmp(name, prefix.c_str(), prefix.size()) != 0) continue;
        const pid_t pid = pid_of_(name + prefix.size());
        // The sign is tested before kill sees the pid, because 0 would address the whole process
        // group.
        if (pid <= 0 || pid == ::getpid() || !process_ended_(pid)) continue;
        // readdir gives bare names, so the folder is put back in front.
        const std::string path = slash == std::string::npos ? std::string(name) : folder + name;
        if (std::remove(path.c_str()) == 0) ++removed;
    }
    ::closedir(dir);
    return removed;
}

}  // namespace orvel::platform

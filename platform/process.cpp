/*
 * Looks each fact up again at every call, from /proc or the environment, and keeps nothing. The
 * folder and the stem are cut from what executable_path gives, so an unknown path makes them "./"
 * and "".
 */
#include "platform/process.h"

#include <cstdlib>
#include <fstream>
#include <unistd.h>

namespace orvel::platform {

std::string executable_path()
{
    char buf[4096];
    // readlink writes no terminator; the string is built from the count.
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return {};
    return std::string(buf, static_cast<size_t>(n));
}

std::string executable_folder()
{
    std::string path = executable_path();
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string("./") : path.substr(0, slash + 1);
}

std::string executable_stem()
{
    std::string path = executable_path();
    std::string name = path.substr(path.rfind('/') + 1);
    size_t dot = name.rfind('.');
    // "app.v2.bin" gives "app.v2"; ".tool" stays whole, since its only dot comes first.
    return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

std::string temp_folder()
{
    const char* dir = std::getenv("TMPDIR");
    std::string t = dir && *dir ? dir : "/tmp";
    if (t.back() != '/') t += '/';
    return t;
}

bool debugger_attached()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    // The number starts after the 10 characters of "TracerPid:"; atoi skips the blank before it.
    while (std::getline(status, line))
        if (line.rfind("TracerPid:", 0) == 0) return std::atoi(line.c_str() + 10) != 0;
    return false;
}

}  // namespace orvel::platform

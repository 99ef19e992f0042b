/*
 * Writes a crash dump directly into a temporary file, without raising a signal, and reads it back
 * as text. A second test sets up the alternate signal stack on a thread of its own.
 */
#include "platform/crash_handler.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <unistd.h>

using namespace orvel::platform;

TEST(CrashHandler, DumpWithoutAContextNamesTheSignalAndTheModules)
{
    char path[] = "/tmp/orvel_dump_XXXXXX";
    int fd = ::mkstemp(path);
    ASSERT_GE(fd, 0);
    siginfo_t info{};
    info.si_code = 1;
    info.si_addr = reinterpret_cast<void*>(0x1234);
    ASSERT_TRUE(write_crash_dump(fd, SIGBUS, &info, nullptr));
    ::close(fd);
    std::string text;
    if (FILE* f = std::fopen(path, "rb")) {
        char chunk[4096];
        while (size_t n = std::fread(chunk, 1, sizeof chunk, f)) text.append(chunk, n);
        std::fclose(f);
    }
    ::unlink(path);
    // rfind with position 0 can match only at the start, so a result of 0 means the dump begins
    // with this header. The address is padded to eight digits.
    EXPECT_EQ(text.rfind("crash dump 1\nsignal: 7 SIGBUS code: 1 address: 00001234\npid: " +
                         std::to_string(::getpid()) + "\nmodules:\n", 0), 0u) << text.substr(0, 200);
    EXPECT_NE(text.find("platform_tests\n"), std::string::npos);
    EXPECT_FALSE(write_crash_dump(-1, SIGSEGV, nullptr, nullptr));
}

TEST(CrashHandler, EveryThreadCanHaveAnAlternateStack)
{
    bool ok = false;
    // The second call on the same thread must succeed as well.
    std::thread([&] { ok = install_crash_stack_for_thread() && install_crash_stack_for_thread(); }).join();
    EXPECT_TRUE(ok);
}

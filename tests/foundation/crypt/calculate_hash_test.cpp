/*
 * Compares the file hashing function with the system's md5sum over generated files, then checks
 * that failures surface as exceptions whose text names the path. The fixture makes a temporary
 * folder per test and removes it afterwards. File contents come from a fixed generator, so a short
 * file equals the start of a longer one, which is how hashing a given number of bytes is checked.
 */
#include "foundation/crypt/md5.h"
#include "foundation/core/error_info.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

namespace orvel::crypt {
namespace {

std::string hex(const uint8_t* digest) {
    std::string s;
    char two[3];
    for (int i = 0; i < 16; ++i) {
        std::snprintf(two, sizeof two, "%02x", digest[i]);
        s += two;
    }
    return s;
}

// The system's md5sum of a file (the first field of its output).
std::string md5sum(const std::filesystem::path& file) {
    std::string command = "md5sum '" + file.string() + "'";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return "(md5sum failed)";
    char line[256] = {};
    // With no output the result is an empty string, which matches no digest, so a missing tool
    // fails the test.
    std::string out = std::fgets(line, sizeof line, pipe) ? line : "";
    pclose(pipe);
    return out.substr(0, out.find(' '));
}

class CalculateHash : public ::testing::Test {
protected:
    void SetUp() override {
        // An array and not a pointer to a literal, because mkdtemp writes the final name over the
        // X's.
        char templ[] = "/tmp/orvel_hash_XXXXXX";
        ASSERT_NE(mkdtemp(templ), nullptr);
        dir_ = templ;
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    std::filesystem::path make_file(const std::string& name, size_t size) {
        std::filesystem::path p = dir_ / name;
        std::ofstream out(p, std::ios::binary);
        // Restarting from the same seed in each call is what makes files of different sizes agree
        // byte for byte up to the shorter length.
        uint32_t x = 12345;
        for (size_t i = 0; i < size; ++i) {
            x = x * 1103515245u + 12345u;
            out.put(char(x >> 16));
        }
        return p;
    }

    std::filesystem::path dir_;
};

TEST_F(CalculateHash, WholeFilesEqualMd5sum) {
    const size_t sizes[] = {0, 4096, 4097, 1000000};
    for (size_t size : sizes) {
        std::filesystem::path p = make_file("f" + std::to_string(size), size);
        Md5 h;
        // h is passed without init and read without finish: calculate_hash has to do both, since
        // value() throws on an unfinished hash.
        calculate_hash(p.c_str(), h);
        EXPECT_EQ(hex(h.value()), md5sum(p)) << size << " bytes";
    }
}

TEST_F(CalculateHash, ExactSizeHashesThatPrefix) {
    std::filesystem::path whole = make_file("whole", 10000);
    const size_t sizes[] = {1, 4096, 4097, 10000};
    for (size_t size : sizes) {
        std::filesystem::path prefix = make_file("prefix", size);  // same generator: a prefix
        Md5 h;
        calculate_hash(whole.c_str(), h, size);
        EXPECT_EQ(hex(h.value()), md5sum(prefix)) << size << " bytes";
    }
}

template <typename F>
std::string thrown_message(F f) {
    try {
        f();
    } catch (const orvel::Exception& e) {
        return e.what();
    }
    return "(nothing thrown)";
}

TEST_F(CalculateHash, FailuresAreThrownNotHashed) {
    std::filesystem::path p = make_file("short", 5000);
    Md5 h;
    // More bytes than the file holds: a failure, not the digest of the 5000 there are.
    std::string beyond = thrown_message([&] { calculate_hash(p.c_str(), h, 5001); });
    EXPECT_NE(beyond.find("shorter"), std::string::npos) << beyond;
    EXPECT_NE(beyond.find(p.string()), std::string::npos) << beyond;
    // The same text as for 5001 bytes, so the message does not depend on the requested size; h is
    // also reused here after a failure.
    EXPECT_EQ(thrown_message([&] { calculate_hash(p.c_str(), h, 9000); }), beyond);

    // A file that cannot be opened: the system's text for the cause, then the path.
    std::string missing = (dir_ / "missing").string();
    std::string open_failure = thrown_message([&] { calculate_hash(missing.c_str(), h); });
    char        cause[512];
    SystemErrorInfo(ENOENT).write(cause, sizeof cause);
    EXPECT_EQ(open_failure, std::string(cause) + " ('" + missing + "')");

    std::string folder = thrown_message([&] { calculate_hash(dir_.c_str(), h); });
    EXPECT_NE(folder.find(dir_.string()), std::string::npos) << folder;
}

TEST_F(CalculateHash, ReadFailureIsAFailure) {
    // This file opens, but reading its start fails (nothing is mapped at address 0).
    Md5 h;
    // Neither size may end in a digest; size 0 must attempt a read too.
    for (uint64_t size : {uint64_t(0), uint64_t(100)}) {
        std::string failure = thrown_message([&] { calculate_hash("/proc/self/mem", h, size); });
        // Searching backwards from position 0 can match only there, so this tests how the message
        // starts.
        EXPECT_EQ(failure.rfind("Cannot read file: ", 0), 0u) << failure;
        EXPECT_NE(failure.find("/proc/self/mem"), std::string::npos) << failure;
    }
}

}  // namespace
}  // namespace orvel::crypt

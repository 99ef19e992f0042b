// Fixed-seed fuzzing of the scanners and the formatter: arbitrary input never crashes, never
// writes past a buffer and never reads past a text.
#include "vyn/support/number_scan.h"
#include "vyn/support/vyn_print.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>

namespace {

TEST(SupportFuzz, ScannersStayInsideTheText)
{
    std::mt19937 rng(20261214);
    const char alphabet[] = "0123456789abcdefxzXZ+-.eE tT\r\n\x80\xff";
    for (int round = 0; round < 3000; ++round) {
        std::string text;
        int n = static_cast<int>(rng() % 40);
        for (int i = 0; i < n; ++i) text += alphabet[rng() % (sizeof alphabet - 1)];
        if (rng() % 8 == 0) text += std::string(rng() % 400, '9');
        int32_t offset = 0;
        uint32_t flags = 0;
        int base = static_cast<int>((round % 4) == 0 ? 0 : (round % 4) == 1 ? 10 : (round % 4) == 2 ? 16 : 36);
        scan_text_int(text.c_str(), base, &offset, &flags);
        ASSERT_LE(offset, static_cast<int32_t>(text.size())) << text;
        int64_t v64;
        offset = 0;
        scan_text_int64(text.c_str(), base, &offset, &flags, &v64);
        ASSERT_LE(offset, static_cast<int32_t>(text.size())) << text;
        offset = 0;
        flags = SCAN_SIGN_ALLOWED;
        double d = scan_text_real(text.c_str(), &offset, &flags);
        ASSERT_LE(offset, static_cast<int32_t>(text.size())) << text;
        ASSERT_FALSE(d != d) << text;
        ASSERT_TRUE(scan_error == 0 || scan_error == -4 || scan_error == -70);
    }
}

TEST(SupportFuzz, FormatterNeverOverrunsItsBuffer)
{
    std::mt19937 rng(7);
    // Every argument word points at a small writable record {pointer to its own text, 0, "abc"},
    // so that direct, indirect, wide and count conversions all find valid memory.
    alignas(4) static char scratch[64][16];
    uint32_t args[64];
    auto reset = [&] {
        for (int i = 0; i < 64; ++i) {
            std::memset(scratch[i], 0, sizeof scratch[i]);
            uint32_t text = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(scratch[i] + 8));
            std::memcpy(scratch[i], &text, 4);
            std::strcpy(scratch[i] + 8, "abc");
            args[i] = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(scratch[i]));
        }
    };
    const char alphabet[] = "%%%%-+ #0=.'\"123456789lLINFwrB&cCdiuboxXzZpPnsSeEfFgGrRk\\nt ab\t";
    for (int round = 0; round < 2000; ++round) {
        std::string format;
        int n = static_cast<int>(rng() % 24);
        for (int i = 0; i < n; ++i) format += alphabet[rng() % (sizeof alphabet - 1)];
        char buf[48];
        std::memset(buf, 'Q', sizeof buf);
        reset();
        int total = vyn_vsnprintf(buf, 32, format.c_str(), args);
        ASSERT_GE(total, 0) << format;
        ASSERT_LE(std::strlen(buf), 31u) << format;
        for (size_t i = 32; i < sizeof buf; ++i) ASSERT_EQ(buf[i], 'Q') << format;
        // Unbounded, the same call gives the whole text: the bounded one is its start, and the
        // count is the same.
        auto append = [](void* d, int c) { static_cast<std::string*>(d)->push_back(char(c)); };
        reset();
        std::string whole;
        int counted = rx_vformat(&whole, append, format.c_str(), 0, args);
        ASSERT_EQ(counted, total) << format;
        ASSERT_EQ(std::string(buf, std::min<size_t>(whole.size(), 31)), whole.substr(0, 31)) << format;

        // Under any mode the count covers every character delivered but the unnumbered "%B"
        // blanks, and no argument record is written past its end.
        reset();
        for (auto& record : scratch) std::memset(record + 12, 'K', 4);
        rx_format_set_mode(static_cast<uint32_t>(rng() % 0x80));
        std::string out;
        counted = rx_vformat(&out, append, format.c_str(), 0, args);
        rx_format_set_mode(0);
        auto blanks = size_t(std::count(format.begin(), format.end(), 'B'));   // at most one each
        ASSERT_GE(out.size(), size_t(counted)) << format;
        ASSERT_LE(out.size() - size_t(counted), blanks) << format;
        for (auto& record : scratch) ASSERT_EQ(std::string(record + 12, 4), "KKKK") << format;
    }
}

}  // namespace

// The word families' fixture: words built from tokens and run, results read top first, variables
// with guard bytes around them.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "tests/vyn/runtime/machine/words_fixture.h"

namespace vyn::test {

using Cells = std::vector<std::uint32_t>;

// A value's cells as a two-cell word leaves them, top (the low half) first.
inline Cells wide(std::uint64_t v) { return {std::uint32_t(v), std::uint32_t(v >> 32)}; }
// The tokens that push a two-cell value.
inline std::string wide_tokens(std::uint64_t v)
{
    return std::to_string(std::uint32_t(v >> 32)) + " " + std::to_string(std::uint32_t(v));
}
inline std::string float_tokens(float f)
{
    std::uint32_t bits;
    std::memcpy(&bits, &f, 4);
    return std::to_string(bits);
}
inline std::string double_tokens(double d)
{
    std::uint64_t bits;
    std::memcpy(&bits, &d, 8);
    return wide_tokens(bits);
}
inline std::string address_token(const void* p) { return std::to_string(reinterpret_cast<std::uintptr_t>(p)); }

// Debug events as the hook receives them; the hook's answer is event_answer.
using Events = std::vector<std::pair<std::uint32_t, std::uint32_t>>;
inline Events        events;
inline std::uint32_t event_answer = 0;
inline std::uint32_t record_event(std::uint32_t event, std::uint32_t argument)
{
    events.push_back({event, argument});
    return event_answer;
}

// The x87 stack top (0 to 7) from the status word.
inline int x87_top()
{
    std::uint16_t status;
    asm volatile("fnstsw %0" : "=m"(status));
    return (status >> 11) & 7;
}

class FamiliesTest : public WordsTest {
protected:
    static std::uint32_t code_of(const char* primitive)
    {
        const PrimitiveDescriptor* d = primitive_find(primitive);
        EXPECT_NE(d, nullptr) << primitive;
        return d ? d->code : 0;
    }

    void SetUp() override
    {
        WordsTest::SetUp();
        events.clear();
        event_answer = 0;
    }

    // Runs the tokens on an empty data stack; the stack afterwards, top first (empty on an error).
    Cells eval(const std::string& tokens)
    {
        result_ = run(tokens);
        return result_ ? Cells{} : stack();
    }

    // 16 bytes of 0xA5 around an 8-byte variable at var().
    void clear_variable() { std::memset(memory_, 0xA5, sizeof memory_); }
    std::uint8_t* var() { return memory_ + 8; }
    template <class T> T var_as() const
    {
        T v;
        std::memcpy(&v, memory_ + 8, sizeof v);
        return v;
    }
    template <class T> void var_set(T v)
    {
        clear_variable();
        std::memcpy(memory_ + 8, &v, sizeof v);
    }
    // The bytes after a variable of the width are untouched.
    bool guard_intact(int width) const
    {
        for (int i = 8 + width; i < int(sizeof memory_); ++i)
            if (memory_[i] != 0xA5) return false;
        for (int i = 0; i < 8; ++i)
            if (memory_[i] != 0xA5) return false;
        return true;
    }

    int                        result_ = 0;
    alignas(8) std::uint8_t    memory_[24]{};
};

}  // namespace vyn::test

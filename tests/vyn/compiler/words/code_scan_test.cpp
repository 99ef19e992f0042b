// Instructions read at a glance agree with the decoder wherever they are read, and leave the rest
// to it.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "vyn/compiler/words/code_scan.h"
#include "vyn/x86/x86_decoder.h"

namespace vyn::test {
namespace {

std::uint32_t address_(const std::uint8_t* p) { return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(p)); }

// Every first byte with every second one and a few third ones (SIB, disp32, nop forms): where the
// quick read takes the bytes, length, flags and target are the decoder's.
TEST(QuickInstruction, AgreesWithTheDecoderWhereverItReads)
{
    std::uint8_t code[16];
    X86Decoder decoder;
    decoder.mode = x86_silent;
    int read = 0;
    for (int op = 0; op < 256; ++op)
        for (int second = 0; second < 256; ++second)
            for (std::uint8_t third : {0x05, 0x24, 0x44, 0xF8}) {
                std::memset(code, 0x90, sizeof code);
                code[0] = std::uint8_t(op);
                code[1] = std::uint8_t(second);
                code[2] = third;
                code[3] = 0x12;
                QuickInstruction q;
                if (!quick_instruction(address_(code), q)) continue;
                ++read;
                std::uint32_t length = decoder.decode(address_(code)) & 0xFF;
                SCOPED_TRACE(testing::Message() << std::hex << op << " " << second << " " << int(third));
                ASSERT_EQ(q.length, length);
                ASSERT_EQ(q.flags, decoder.flags);
                if (q.flags & x86_relative) {
                    ASSERT_EQ(q.target, decoder.target);
                }
            }
    EXPECT_GT(read, 0);
}

struct Form {
    std::vector<std::uint8_t> bytes;
    bool read;
    std::uint32_t length, flags;
};

// Forms generated code holds, and those left to the decoder (far and interrupt forms, x87, the
// groups' other members).
TEST(QuickInstruction, ReadsTheCommonFormsOnly)
{
    const Form forms[] = {
        {{0x8B, 0x45, 0x08}, true, 3, 0},                                   // mov eax, [ebp+8]
        {{0x89, 0x84, 0x24, 0, 1, 0, 0}, true, 7, 0},                       // mov [esp+256], eax
        {{0xC7, 0x05, 1, 2, 3, 4, 5, 6, 7, 8}, true, 10, 0},                 // mov dword [abs], imm32
        {{0x83, 0xEB, 0x04}, true, 3, 0},                                   // sub ebx, 4
        {{0x0F, 0x1F, 0x44, 0x00, 0x00}, true, 5, 0},                       // nop dword [eax+eax]
        {{0xC3}, true, 1, x86_return},
        {{0xFF, 0x15, 0, 0, 0, 0}, true, 6, x86_call | x86_indirect | x86_near_indirect},
        {{0xFF, 0xE0}, true, 2, x86_jump | x86_unconditional | x86_indirect | x86_near_indirect},
        {{0xE8, 0xFB, 0xFF, 0xFF, 0xFF}, true, 5, x86_call | x86_relative},
        {{0x75, 0x02}, true, 2, x86_jump | x86_relative | x86_short | x86_forward},
        {{0x0F, 0x84, 0, 0, 0, 0}, true, 6, x86_jump | x86_relative | x86_forward},
        {{0xFF, 0x2D, 0, 0, 0, 0}, false, 0, 0},   // jmp far
        {{0xFF, 0x1D, 0, 0, 0, 0}, false, 0, 0},   // call far
        {{0xEA, 0, 0, 0, 0, 0, 0}, false, 0, 0},   // jmp ptr16:32
        {{0xC2, 0x04, 0x00}, false, 0, 0},         // ret imm16
        {{0xCD, 0x80}, false, 0, 0},               // int
        {{0xC6, 0x48, 0x00, 0x01}, false, 0, 0},   // C6 with reg 1
        {{0xD1, 0xF0}, false, 0, 0},               // shift group reg 6
        {{0xDD, 0x45, 0x08}, false, 0, 0},         // fld qword
        {{0x0F, 0x1F, 0x48, 0x00}, false, 0, 0},   // 0F 1F with reg 1
        {{0x66, 0x89, 0xC0}, false, 0, 0},         // operand-size prefix
    };
    for (const Form& f : forms) {
        std::uint8_t code[16];
        std::memset(code, 0x90, sizeof code);
        std::memcpy(code, f.bytes.data(), f.bytes.size());
        QuickInstruction q;
        SCOPED_TRACE(testing::Message() << std::hex << int(f.bytes[0]) << " " << int(f.bytes.size() > 1 ? f.bytes[1] : 0));
        ASSERT_EQ(quick_instruction(address_(code), q), f.read);
        if (!f.read) continue;
        EXPECT_EQ(q.length, f.length);
        EXPECT_EQ(q.flags, f.flags);
        if (q.flags & x86_relative) {
            std::int32_t d = 0;
            if (f.length == 2) d = static_cast<std::int8_t>(code[1]);
            else std::memcpy(&d, code + f.length - 4, 4);
            EXPECT_EQ(q.target, address_(code) + f.length + std::uint32_t(d));
        }
    }
}

// A skip steps over exactly the instructions the quick read gives with no flags (no transfer, no
// return), each by its quick length, and stops at any other; a SIB byte with base 5 (0x25) under
// mod 0 adds a displacement.
TEST(QuickSkipPlain, StepsOverTheQuickFormsWithoutFlags)
{
    std::uint8_t code[16];
    for (int op = 0; op < 256; ++op)
        for (int second = 0; second < 256; ++second)
            for (std::uint8_t third : {0x24, 0x25}) {
                std::memset(code, 0x90, sizeof code);
                code[0] = std::uint8_t(op);
                code[1] = std::uint8_t(second);
                code[2] = third;
                QuickInstruction q;
                bool plain = quick_instruction(address_(code), q) && q.flags == 0;
                std::uint32_t at = address_(code);
                SCOPED_TRACE(testing::Message() << std::hex << op << " " << second << " " << int(third));
                // End right after the instruction: a plain one is passed, any other is where it stops.
                ASSERT_EQ(quick_skip_plain(at, at + (plain ? q.length : 1)), plain ? at + q.length : at);
            }
}

// Runs of several instructions and where the end falls.
TEST(QuickSkipPlain, StopsAtTheFirstOtherFormOrTheEnd)
{
    struct Case {
        std::vector<std::uint8_t> bytes;
        std::uint32_t end, stop;
    };
    const Case cases[] = {
        {{0x8B, 0x45, 0x08, 0x53, 0x83, 0xEB, 0x04, 0x75, 0x02}, 9, 7},   // mov, push, sub; jne
        {{0x53, 0x5B, 0xC3, 0x53}, 4, 2},                                 // push, pop; ret
        {{0x53, 0x5B, 0xDD, 0x45, 0x08}, 5, 2},                           // fld left to the decoder
        {{0x53, 0x89, 0x84, 0x24, 0, 1, 0, 0}, 8, 8},                     // all plain: the end
        {{0x53, 0x89, 0x84, 0x24, 0, 1, 0, 0}, 3, 8},                     // the last one runs past the end
        {{0xE8, 0, 0, 0, 0}, 0, 0},                                       // empty range
    };
    for (const Case& c : cases) {
        std::uint8_t code[16];
        std::memset(code, 0xCC, sizeof code);
        std::memcpy(code, c.bytes.data(), c.bytes.size());
        std::uint32_t at = address_(code);
        SCOPED_TRACE(testing::Message() << c.bytes.size() << " bytes, end " << c.end);
        EXPECT_EQ(quick_skip_plain(at, at + c.end), at + c.stop);
    }
}

}  // namespace
}  // namespace vyn::test

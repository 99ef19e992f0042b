#include "vyn/x86/x86_decoder.h"

#include <cstdint>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <utility>
#include <vector>

using namespace vyn;

namespace {

using Bytes = std::vector<std::uint8_t>;

std::uint32_t addr_(const void* p) { return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(p)); }

// Code placed in a buffer with room after it, so that a wrong length never reads outside.
struct Code {
    explicit Code(const Bytes& b) : bytes(b) { bytes.resize(b.size() + 16, 0x90); }
    std::uint32_t at(std::size_t offset = 0) const { return addr_(bytes.data() + offset); }
    Bytes bytes;
};

struct Seen {
    std::vector<std::pair<std::uint32_t, std::uint32_t>> calls;  // address, far bit
    const char* name = nullptr;
    std::uint32_t named = 0, offset = 0;
};

const char* hook_(void* data, std::uint32_t address, std::uint32_t far, std::uint32_t* offset)
{
    Seen* seen = static_cast<Seen*>(data);
    seen->calls.push_back({address, far});
    if (!seen->name || address < seen->named || address > seen->named + 16) return nullptr;
    *offset = address - seen->named;
    return seen->name;
}

// Reads only the first `readable` bytes of the code.
struct Window {
    std::uint32_t start, readable;
};

int window_read_(void* data, void* buffer, std::uint32_t address, std::uint32_t n)
{
    const Window* w = static_cast<const Window*>(data);
    if (address < w->start || address + n > w->start + w->readable) return 1;
    std::memcpy(buffer, reinterpret_cast<const void*>(static_cast<std::uintptr_t>(address)), n);
    return 0;
}

}  // namespace

TEST(X86Decoder, ControlTransferClassification)
{
    constexpr std::int32_t none = 0x7FFFFFFF;  // no relative target
    struct Case {
        Bytes         bytes;
        std::uint32_t length, flags;
        std::int32_t  target_offset;
    } cases[] = {
        {{0xEB, 0xFE}, 2, 0x223, 0},                               // jmp to itself: not forward
        {{0xEB, 0x05}, 2, 0x263, 7},
        {{0x74, 0x10}, 2, 0x261, 0x12},
        {{0x7F, 0xF0}, 2, 0x221, 2 - 16},
        {{0xE0, 0x00}, 2, 0x261, 2}, {{0xE1, 0x00}, 2, 0x261, 2},
        {{0xE2, 0xFE}, 2, 0x221, 0}, {{0xE3, 0x01}, 2, 0x261, 3},
        {{0x0F, 0x84, 0x10, 0x00, 0x00, 0x00}, 6, 0x61, 0x16},
        {{0x0F, 0x8C, 0xFA, 0xFF, 0xFF, 0xFF}, 6, 0x21, 0},
        {{0xE9, 0x00, 0x00, 0x00, 0x00}, 5, 0x63, 5},            // displacement 0: forward, next instruction
        {{0xE9, 0xFB, 0xFF, 0xFF, 0xFF}, 5, 0x23, 0},
        {{0xE8, 0x00, 0x01, 0x00, 0x00}, 5, 0x64, 0x105},
        {{0xE8, 0xF0, 0xFF, 0xFF, 0xFF}, 5, 0x24, 5 - 16},
        {{0x9A, 0x78, 0x56, 0x34, 0x12, 0x23, 0x00}, 7, 0x84, none},
        {{0xEA, 0x78, 0x56, 0x34, 0x12, 0x23, 0x00}, 7, 0x83, none},
        {{0xFF, 0x15, 0x40, 0x30, 0x20, 0x10}, 6, 0x504, none},
        {{0xFF, 0xD0}, 2, 0x504, none},
        {{0xFF, 0x1D, 0x40, 0x30, 0x20, 0x10}, 6, 0x484, none},
        {{0xFF, 0x24, 0x85, 0x40, 0x30, 0x20, 0x10}, 7, 0x503, none},
        {{0xFF, 0xE0}, 2, 0x503, none},
        {{0xFF, 0x28}, 2, 0x483, none},
        {{0xC3}, 1, 0x10, none}, {{0xC2, 0x08, 0x00}, 3, 0x10, none},
        {{0xCB}, 1, 0x10, none}, {{0xCA, 0x04, 0x00}, 3, 0x10, none}, {{0xCF}, 1, 0x10, none},
        {{0xCC}, 1, 0x08, none}, {{0xCD, 0x80}, 2, 0x08, none}, {{0xCE}, 1, 0x08, none},
        {{0x8B, 0x03}, 2, 0, none}, {{0x90}, 1, 0, none}, {{0xFF, 0x30}, 2, 0, none},
        {{0xC7, 0xF8, 0x10, 0x00, 0x00, 0x00}, 6, 0x61, 0x16},   // xbegin: a branch taken on abort
        {{0xC6, 0xF8, 0x05}, 3, 0, none},                       // xabort imm8
        {{0xC7, 0xC0, 0x05, 0x00, 0x00, 0x00}, 6, 0, none},      // mov eax, imm32 beside them
        {{0xC6, 0xC0, 0x05}, 3, 0, none},
    };
    X86Decoder d;
    for (const Case& c : cases) {
        Code code(c.bytes);
        SCOPED_TRACE(::testing::PrintToString(c.bytes));
        EXPECT_EQ(d.decode(code.at()), c.length);
        EXPECT_EQ(d.flags, c.flags);
        EXPECT_EQ(d.target, c.target_offset == none ? 0 : code.at() + static_cast<std::uint32_t>(c.target_offset));
    }
}

TEST(X86Decoder, SixteenBitBranchOfTransactionBeginIsFiveBytes)
{
    Code code({0x66, 0xC7, 0xF8, 0x10, 0x00});
    X86Decoder d;
    EXPECT_EQ(d.decode(code.at()), 5u);
    EXPECT_EQ(d.flags & 0x21u, 0x21u);
}

TEST(X86Decoder, SixteenBitDisplacementWrapsTheTarget)
{
    Code code({0x66, 0xE9, 0x10, 0x00});
    X86Decoder d;
    EXPECT_EQ(d.decode(code.at()), 4u);
    EXPECT_EQ(d.flags, 0x63u);
    EXPECT_EQ(d.target, (code.at() + 4 + 0x10) & 0xFFFF);
}

TEST(X86Decoder, SilentModeReportsEveryAddressOperandAndWritesNoText)
{
    struct Case {
        Bytes                                                 bytes;
        std::vector<std::pair<std::uint32_t, std::uint32_t>> reported;  // absolute ones; 0 = relative target
    } cases[] = {
        {{0xFF, 0x15, 0x40, 0x30, 0x20, 0x10}, {{0x10203040, 0}}},      // call [addr]
        {{0xA1, 0x44, 0x33, 0x22, 0x11}, {{0x11223344, 0}}},            // mov eax, [moffs]
        {{0xC7, 0x05, 0x10, 0x00, 0x20, 0x00, 0x2A, 0, 0, 0}, {{0x200010, 0}}},
        {{0x9A, 0x78, 0x56, 0x34, 0x12, 0x23, 0x00}, {{0x12345678, 0x80}}},
        {{0xE8, 0x00, 0x00, 0x00, 0x00}, {{0, 0}}},
        {{0x8B, 0x43, 0x08}, {}},                                        // based: not an address
        {{0x8B, 0x04, 0x85, 0x00, 0x10, 0x00, 0x00}, {}},                // indexed: not an address
        {{0x90}, {}},
    };
    X86Decoder d;
    Seen seen;
    d.mode = x86_silent;
    d.address_hook = hook_;
    d.hook_data = &seen;
    for (const Case& c : cases) {
        Code code(c.bytes);
        SCOPED_TRACE(::testing::PrintToString(c.bytes));
        seen.calls.clear();
        EXPECT_EQ(d.decode(code.at()), c.bytes.size());
        auto want = c.reported;
        for (auto& w : want)
            if (w.first == 0) w.first = d.target;
        EXPECT_EQ(seen.calls, want);
        EXPECT_STREQ(d.text, "");
        EXPECT_STREQ(d.bytes_text, "");
    }
}

TEST(X86Decoder, IntelText)
{
    struct Case {
        Bytes       bytes;
        const char* text;
    } cases[] = {
        {{0xB8, 0x2A, 0x00, 0x00, 0x00}, "mov    eax, 02Ah"},
        {{0x83, 0xC4, 0xFC}, "add    esp, 0FFFFFFFCh"},
        {{0x8B, 0x44, 0xB5, 0xF0}, "mov    eax, [ebp+esi*4-16]"},
        {{0x89, 0x4D, 0x0C}, "mov    [ebp+12], ecx"},
        {{0xC7, 0x00, 0x05, 0x00, 0x00, 0x00}, "mov    DWO [eax], 05h"},
        {{0x0F, 0xB6, 0x03}, "movzx  eax, BY [ebx]"},
        {{0x66, 0xC7, 0x03, 0x07, 0x00}, "mov    WO [ebx], 07h"},
        {{0xDD, 0x1B}, "fstp   QWO [ebx]"},
        {{0xDB, 0x2B}, "fld    TBY [ebx]"},
        {{0x0F, 0x29, 0x03}, "movaps [ebx], xmm0"},
        {{0xD8, 0xC1}, "fadd   st(0), st(1)"},
        {{0xDE, 0xF9}, "fdivp  st(1), st(0)"},
        {{0x64, 0x8B, 0x00}, "mov    eax, fs:[eax]"},
        {{0x67, 0x8B, 0x00}, "addr16 mov    eax, [bx+si]"},
        {{0xF0, 0x0F, 0xB1, 0x0B}, "lock cmpxchg [ebx], ecx"},
        {{0xF3, 0xA5}, "repz movsd"},
        {{0xF2, 0xAE}, "repnz scasb"},
        {{0x66, 0x98}, "cbw"},
        {{0x98}, "cwde"},
        {{0x9B, 0xDF, 0xE0}, "fstsw  ax"},
        {{0xDF, 0xE0}, "fnstsw ax"},
        {{0xF2, 0x0F, 0xC2, 0xC1, 0x01}, "cmpltsd xmm0, xmm1"},
        {{0x0F, 0xC2, 0xC1, 0x09}, "cmpps  xmm0, xmm1, 09h"},
        {{0xF2, 0x0F, 0x58, 0x03}, "addsd  xmm0, [ebx]"},
        {{0x0F, 0x6F, 0xC1}, "movq   mm0, mm1"},
        {{0x0F, 0x20, 0xC0}, "mov    eax, cr0"},
        {{0x0F, 0x21, 0xC8}, "mov    eax, db1"},
        {{0xEA, 0x78, 0x56, 0x34, 0x12, 0x23, 0x00}, "jmp    023h:012345678h"},
        {{0xD1, 0xE0}, "shl    eax, 1"},
        {{0xC6, 0xF8, 0x05}, "xabort 05h"},
        {{0xC7, 0xC1, 0x05, 0x00, 0x00, 0x00}, "mov    ecx, 05h"},
        {{0xC3}, "ret"},
        {{0x8D, 0xC0}, "(bad)"},       // lea needs a memory operand
        {{0x0F, 0x0B}, "ud2"},
        {{0x8E, 0xF8}, "(bad)"},       // no segment register 7
        // The pattern primitives of the junction rules, the emitter's own forms and their neighbours.
        {{0x8B, 0x03}, "mov    eax, [ebx]"},
        {{0x8B, 0x0B}, "mov    ecx, [ebx]"},
        {{0x8B, 0x13}, "mov    edx, [ebx]"},
        {{0x8B, 0x33}, "mov    esi, [ebx]"},
        {{0x89, 0x03}, "mov    [ebx], eax"},
        {{0x83, 0xEB, 0x04}, "sub    ebx, 04h"},
        {{0x83, 0xC3, 0x04}, "add    ebx, 04h"},
        {{0xD9, 0x03}, "fld    DWO [ebx]"},
        {{0xD9, 0x1B}, "fstp   DWO [ebx]"},
        {{0xDD, 0x03}, "fld    QWO [ebx]"},
        {{0xDD, 0x1B}, "fstp   QWO [ebx]"},
        {{0x0B, 0xC0}, "or     eax, eax"},
        {{0x3B, 0x05, 0x44, 0x33, 0x22, 0x11}, "cmp    eax, 11223344h"},
        {{0xB9, 0x10, 0x00, 0x00, 0x00}, "mov    ecx, 010h"},
        {{0x33, 0xC0}, "xor    eax, eax"},
        {{0x40}, "inc    eax"},
        {{0x8B, 0x45, 0xFC}, "mov    eax, [ebp-4]"},
        {{0x8B, 0x44, 0x25, 0x08}, "mov    eax, [ebp+8]"},
        {{0x8B, 0x04, 0xB5, 0x00, 0x01, 0x00, 0x00}, "mov    eax, [esi*4+256]"},
        {{0x8B, 0x84, 0x8B, 0x80, 0xFF, 0xFF, 0xFF}, "mov    eax, [ebx+ecx*4-128]"},
        {{0x88, 0x03}, "mov    [ebx], al"},
        {{0x66, 0x89, 0x03}, "mov    [ebx], ax"},
        {{0x0F, 0xB7, 0x03}, "movzx  eax, WO [ebx]"},
        {{0x0F, 0xBE, 0x43, 0x02}, "movsx  eax, BY [ebx+2]"},
        {{0x83, 0x7D, 0x08, 0x00}, "cmp    DWO [ebp+8], 00h"},
        {{0xF7, 0xD8}, "neg    eax"},
        {{0x6A, 0x00}, "push   00h"},
        {{0x68, 0x78, 0x56, 0x34, 0x12}, "push   012345678h"},
        {{0xC2, 0x08, 0x00}, "ret    08h"},
        {{0xDE, 0xC9}, "fmulp  st(1), st(0)"},
        {{0xD9, 0xE0}, "fchs"},
        {{0xDF, 0x2B}, "fild   QWO [ebx]"},
        {{0xDB, 0x1B}, "fistp  DWO [ebx]"},
        {{0x2E, 0x8B, 0x03}, "mov    eax, cs:[ebx]"},
        {{0xF3, 0xAB}, "repz stosd"},
        {{0x0F, 0x22, 0xC0}, "mov    cr0, eax"},
        {{0x0F, 0x10, 0xC1}, "movups xmm0, xmm1"},
        {{0xD6}, "(bad)"},
    };
    X86Decoder d;
    d.mode = 0;
    for (const Case& c : cases) {
        Code code(c.bytes);
        EXPECT_EQ(d.decode(code.at()), c.bytes.size()) << c.text;
        EXPECT_STREQ(d.text, c.text);
    }
}

// The nops the compiler leaves where a jump shrank: one instruction each, no address operand.
TEST(X86Decoder, MultiByteNopsAreOneInstruction)
{
    struct Case {
        Bytes       bytes;
        const char* text;
    } cases[] = {
        {{0x90}, "nop"},
        {{0x66, 0x90}, "nop"},
        {{0x0F, 0x1F, 0x00}, "nop    DWO [eax]"},
        {{0x0F, 0x1F, 0x40, 0x00}, "nop    DWO [eax]"},
        {{0x0F, 0x1F, 0x44, 0x00, 0x00}, "nop    DWO [eax+eax*1]"},
        {{0x66, 0x0F, 0x1F, 0x44, 0x00, 0x00}, "nop    WO [eax+eax*1]"},
    };
    X86Decoder d;
    for (const Case& c : cases) {
        Code code(c.bytes);
        d.mode = 0;
        EXPECT_EQ(d.decode(code.at()), c.bytes.size()) << c.text;
        EXPECT_STREQ(d.text, c.text);
        d.mode = x86_silent;
        EXPECT_EQ(d.decode(code.at()), c.bytes.size()) << c.text;
        EXPECT_EQ(d.flags & (x86_jump | x86_call | x86_read_failed), 0u) << c.text;
        EXPECT_EQ(d.wide_count, 0u) << c.text;
    }
}

TEST(X86Decoder, ListingColumns)
{
    X86Decoder d;
    d.mode = x86_show_address | x86_show_bytes;
    Code mov({0xB8, 0x2A, 0x00, 0x00, 0x00});
    d.decode(mov.at());
    char address[16];
    std::snprintf(address, sizeof address, "%08X", mov.at());
    EXPECT_STREQ(d.address_text, address);
    EXPECT_STREQ(d.bytes_text, "B82A000000       ");
    // Past 17 columns one blank still separates the bytes from the text.
    Code long_one({0x81, 0x84, 0x88, 0x00, 0x01, 0x00, 0x00, 0x78, 0x56, 0x34, 0x12});
    EXPECT_EQ(d.decode(long_one.at()), 11u);
    EXPECT_STREQ(d.bytes_text, "8184880001000078563412 ");
    EXPECT_STREQ(d.text, "add    DWO [eax+ecx*4+256], 012345678h");
    // Without the column bits they stay empty.
    d.mode = 0;
    d.decode(mov.at());
    EXPECT_STREQ(d.address_text, "");
    EXPECT_STREQ(d.bytes_text, "");
}

TEST(X86Decoder, AddressPrinterNamesTargetsAndIndirectCalls)
{
    X86Decoder d;
    Seen seen;
    d.mode = 0;
    d.address_hook = hook_;
    d.hook_data = &seen;

    // call [word]: the hook knows the cell, so its name is shown in brackets.
    Code call({0xFF, 0x15, 0x40, 0x30, 0x20, 0x10});
    seen.name = "counter_word";
    seen.named = 0x10203040;
    d.decode(call.at());
    std::string text = d.text;
    EXPECT_EQ(text.substr(0, 40), "call   [counter_word]                   ");
    EXPECT_EQ(text.substr(40), "; \x1E (10203040)");

    // A named forward jump with an offset from the name.
    Code jump({0xE9, 0x10, 0x00, 0x00, 0x00});
    seen.named = jump.at() + 5 + 0x10 - 8;
    seen.name = "label";
    d.decode(jump.at());
    text = d.text;
    char tail[32];
    std::snprintf(tail, sizeof tail, "; \x1F (%X)", jump.at() + 0x15);
    EXPECT_EQ(text.substr(0, 40), "jmp    label+8                          ");
    EXPECT_EQ(text.substr(40), tail);

    // Unnamed: the address in hex, and for a backward jump the up arrow.
    seen.name = nullptr;
    Code back({0xEB, 0xFE});
    d.decode(back.at());
    char head[32];
    std::snprintf(head, sizeof head, "jmp    %08Xh", back.at());
    text = d.text;
    EXPECT_EQ(text.substr(0, 16), head);
    EXPECT_EQ(text.substr(40), "; \x1E");
    // An unnamed address is written bare, without brackets, also as a memory operand; a data
    // address is no transfer: no comment.
    Code load({0xA1, 0x44, 0x33, 0x22, 0x11});
    d.decode(load.at());
    EXPECT_STREQ(d.text, "mov    eax, 11223344h");
    Code store({0xC7, 0x05, 0x10, 0x00, 0x20, 0x00, 0x2A, 0x00, 0x00, 0x00});
    d.decode(store.at());
    EXPECT_STREQ(d.text, "mov    DWO 00200010h, 02Ah");
    Code indirect({0xFF, 0x15, 0x40, 0x30, 0x20, 0x10});
    d.decode(indirect.at());
    text = d.text;
    EXPECT_EQ(text.substr(0, 40), "call   10203040h                        ");
    EXPECT_EQ(text.substr(40), "; \x1E");
}

TEST(X86Decoder, UnusedPrefixStandsAlone)
{
    struct Case {
        Bytes       bytes;
        const char* first;
        const char* second;
    } cases[] = {
        {{0xF3, 0xC3}, "repz", "ret"},
        {{0x2E, 0x90}, "cs", "nop"},
        {{0x66, 0xA4}, "data16", "movsb"},
        {{0xF0, 0x40}, "lock", "inc    eax"},
        {{0x9B, 0xD9, 0xC0}, "fwait", "fld    st(0)"},
        {{0x67, 0x90}, "addr16", "nop"},
    };
    X86Decoder d;
    d.mode = 0;
    for (const Case& c : cases) {
        Code code(c.bytes);
        EXPECT_EQ(d.decode(code.at()), 1u) << c.first;
        EXPECT_STREQ(d.text, c.first);
        EXPECT_EQ(d.flags, 0u);
        EXPECT_EQ(d.decode(code.at(1)), c.bytes.size() - 1);
        EXPECT_STREQ(d.text, c.second);
    }
}

TEST(X86Decoder, ReadFailures)
{
    X86Decoder d;
    Window w{};
    d.mode = 0;
    d.read_hook = window_read_;
    d.hook_data = &w;

    // A lone prefix at the end of readable memory.
    Code prefix({0x66, 0x8B, 0x03});
    w = {prefix.at(), 1};
    EXPECT_EQ(d.decode(prefix.at()) & 0xFF, 1u);
    EXPECT_EQ(d.flags, x86_read_failed);
    EXPECT_STREQ(d.text, "data16");

    // Cut inside the displacement: only the first byte is reported.
    Code call({0xE8, 0x00, 0x01, 0x00, 0x00});
    w = {call.at(), 3};
    EXPECT_EQ(d.decode(call.at()) & 0xFF, 1u);
    EXPECT_EQ(d.flags, x86_read_failed);
    EXPECT_EQ(d.target, 0u);
    EXPECT_STREQ(d.text, "db      0E8h");
    // The byte is written two columns wide, blank-padded: a byte below 10h keeps its blank.
    struct Cut {
        Bytes       bytes;
        const char* text;
    } cuts[] = {
        {{0x0F, 0x84, 0x00, 0x00, 0x00, 0x00}, "db      0 Fh"},
        {{0x05, 0x01, 0x00, 0x00, 0x00}, "db      0 5h"},
        {{0x81, 0xC0, 0x01, 0x00, 0x00, 0x00}, "db      081h"},
    };
    for (const Cut& c : cuts) {
        Code cut(c.bytes);
        w = {cut.at(), 2};
        EXPECT_EQ(d.decode(cut.at()) & 0xFF, 1u) << c.text;
        EXPECT_EQ(d.flags, x86_read_failed);
        EXPECT_STREQ(d.text, c.text);
    }

    // Nothing readable at all.
    w = {call.at(), 0};
    EXPECT_EQ(d.decode(call.at()) & 0xFF, 0xFFu);
    EXPECT_EQ(d.flags, x86_read_failed);

    // The same window read in full decodes normally, and flags are cleared before each decode.
    w = {call.at(), 5};
    EXPECT_EQ(d.decode(call.at()), 5u);
    EXPECT_EQ(d.flags, 0x64u);
}

TEST(X86Decoder, SharedInstance)
{
    Code code({0xEB, 0xFE});
    x86_decoder().mode = x86_silent;
    EXPECT_EQ(x86_decode(code.at()), 2u);
    EXPECT_EQ(x86_decoder().target, code.at());
    EXPECT_EQ(x86_decoder().flags, 0x223u);
}

TEST(X86Decoder, RandomBytesDecodeAlikeInBothModesAndReadNoFurther)
{
    std::uint32_t seed = 0x2545F491;
    auto random = [&] { return seed = seed * 1664525u + 1013904223u, static_cast<std::uint8_t>(seed >> 24); };
    X86Decoder silent, text, exact, short_by_one;
    silent.mode = x86_silent;
    text.mode = x86_show_address | x86_show_bytes;
    Window w{};
    for (X86Decoder* d : {&exact, &short_by_one}) {
        d->read_hook = window_read_;
        d->hook_data = &w;
    }
    Bytes buffer(32);
    for (int round = 0; round < 20000; ++round) {
        // Favour prefixes and escapes so that the rarer paths are walked too.
        for (std::uint8_t& b : buffer) b = random();
        static const std::uint8_t lead[] = {0x0F, 0x66, 0xF3, 0xF2, 0x67, 0xD9, 0xDD, 0xFF};
        if (buffer[0] & 1) buffer[0] = lead[buffer[1] & 7];
        if (buffer[0] == 0x0F && (buffer[2] & 3) == 0) buffer[1] = (buffer[2] & 4) ? 0x38 : 0x3A;
        std::uint32_t at = addr_(buffer.data());
        std::uint32_t length = silent.decode(at);
        ASSERT_EQ(text.decode(at), length);
        ASSERT_GE(length, 1u);
        ASSERT_LE(length, 15u);
        ASSERT_EQ(text.flags, silent.flags);
        ASSERT_EQ(text.target, silent.target);
        ASSERT_EQ(text.registers, silent.registers);
        ASSERT_EQ(text.memory.disp, silent.memory.disp);
        ASSERT_NE(text.text[0], 0);
        // The decoder reads exactly the instruction's bytes; a lone prefix is known to be unused
        // only from the bytes after it.
        static const std::uint8_t prefixes[] = {0x26, 0x2E, 0x36, 0x3E, 0x64, 0x65, 0x66, 0x67, 0x9B, 0xF0, 0xF2, 0xF3};
        if (length == 1 && std::memchr(prefixes, buffer[0], sizeof prefixes)) continue;
        w = {at, length};
        ASSERT_EQ(exact.decode(at), length) << ::testing::PrintToString(buffer);
        ASSERT_EQ(exact.flags, silent.flags) << ::testing::PrintToString(buffer) << " " << text.text;
        if (length > 1) {
            w = {at, length - 1};
            short_by_one.decode(at);
            EXPECT_EQ(short_by_one.flags, x86_read_failed) << ::testing::PrintToString(buffer);
        }
    }
}

// The registers the compiler's body checks read (ESI kept as the task, ESP moved, task words
// addressed), over the forms its code generator emits and the string and stack forms that use
// registers they do not name.
TEST(X86Decoder, RegistersAndMemoryOperand)
{
    constexpr int none = -1;
    struct Case {
        Bytes         bytes;
        std::uint8_t  registers;
        int           base, index;
        std::int32_t  disp;
    } cases[] = {
        {{0x8B, 0x35, 0x44, 0x33, 0x22, 0x11}, x86_esi, none, none, 0},        // mov esi, [abs]
        {{0x8B, 0x4E, 0x40}, x86_ecx | x86_esi, 6, none, 64},                  // mov ecx, [esi+64]
        {{0x0B, 0x4E, 0x44}, x86_ecx | x86_esi, 6, none, 68},                  // or ecx, [esi+68]
        {{0x8B, 0x8E, 0x84, 0, 0, 0}, x86_ecx | x86_esi, 6, none, 132},        // mov ecx, [esi+132]
        {{0xC7, 0x86, 0x84, 0, 0, 0, 0, 0, 0, 0}, x86_esi, 6, none, 132},      // mov dword [esi+132], 0
        {{0xC7, 0x46, 0x04, 1, 2, 3, 4}, x86_esi, 6, none, 4},
        {{0xFF, 0x76, 0x40}, x86_esi | x86_esp, 6, none, 64},                  // push dword [esi+64]
        {{0x8D, 0x46, 0x40}, x86_eax | x86_esi, 6, none, 64},                  // lea eax, [esi+64]
        {{0x8B, 0x43, 0x40}, x86_eax | x86_ebx, 3, none, 64},                  // mov eax, [ebx+64]
        {{0x8B, 0x44, 0x0B, 0x40}, x86_eax | x86_ebx | x86_ecx, 3, 1, 64},     // mov eax, [ebx+ecx+64]
        {{0x8B, 0x04, 0xB3}, x86_eax | x86_ebx | x86_esi, 3, 6, 0},            // mov eax, [ebx+esi*4]
        {{0x8B, 0x04, 0xB5, 0x40, 0, 0, 0}, x86_eax | x86_esi, none, 6, 64},   // mov eax, [esi*4+64]
        {{0x89, 0x03}, x86_eax | x86_ebx, 3, none, 0},                         // mov [ebx], eax
        {{0x8B, 0xF0}, x86_esi | x86_eax, none, none, 0},                      // mov esi, eax
        {{0x87, 0xDE}, x86_esi | x86_ebx, none, none, 0},                      // xchg esi, ebx
        {{0x96}, x86_esi | x86_eax, none, none, 0},                            // xchg esi, eax
        {{0x83, 0xC3, 0x04}, x86_ebx, none, none, 0},                          // add ebx, 4
        {{0x39, 0xCB}, x86_ebx | x86_ecx, none, none, 0},                      // cmp ebx, ecx
        {{0x0F, 0xBE, 0xC0}, x86_eax, none, none, 0},                          // movsx eax, al
        {{0x0F, 0xBF, 0xC0}, x86_eax, none, none, 0},                          // movsx eax, ax
        {{0x0F, 0xB6, 0x46, 0x08}, x86_eax | x86_esi, 6, none, 8},             // movzx eax, byte [esi+8]
        {{0x88, 0xC6}, x86_eax | x86_edx, none, none, 0},                      // mov dh, al: not ESI
        {{0x66, 0x89, 0xC6}, x86_esi | x86_eax, none, none, 0},                // mov si, ax
        {{0x67, 0x8B, 0x04}, x86_eax | x86_esi, none, none, 0},                // mov eax, [si]
        {{0xDD, 0x03}, x86_ebx, 3, none, 0},                                   // fld qword [ebx]
        {{0xDD, 0x5E, 0x40}, x86_esi, 6, none, 64},                            // fstp qword [esi+64]
        {{0xF7, 0xF9}, x86_ecx, none, none, 0},                                // idiv ecx (fixed EAX, EDX unlisted)
        {{0xA5}, x86_esi | x86_edi, none, none, 0},                            // movsd
        {{0xF3, 0xA5}, x86_esi | x86_edi | x86_ecx, none, none, 0},            // rep movsd
        {{0xA6}, x86_esi | x86_edi, none, none, 0},                            // cmpsb
        {{0xAD}, x86_esi, none, none, 0},                                      // lodsd
        {{0x6E}, x86_esi, none, none, 0},                                      // outsb
        {{0xF3, 0xAB}, x86_edi | x86_ecx, none, none, 0},                      // rep stosd: no ESI
        {{0xAE}, x86_edi, none, none, 0},                                      // scasb
        {{0x61}, 0xFF, none, none, 0},                                         // popad
        {{0x60}, 0xFF, none, none, 0},                                         // pushad
        {{0x53}, x86_ebx | x86_esp, none, none, 0},                            // push ebx
        {{0x5E}, x86_esi | x86_esp, none, none, 0},                            // pop esi
        {{0x6A, 0x00}, x86_esp, none, none, 0},                                // push 0
        {{0x68, 1, 2, 3, 4}, x86_esp, none, none, 0},                          // push imm32
        {{0x8F, 0x03}, x86_ebx | x86_esp, 3, none, 0},                         // pop dword [ebx]
        {{0x9C}, x86_esp, none, none, 0}, {{0x9D}, x86_esp, none, none, 0},   // pushfd, popfd
        {{0x0F, 0xA0}, x86_esp, none, none, 0}, {{0x0F, 0xA9}, x86_esp, none, none, 0},   // push fs, pop gs
        {{0x06}, x86_esp, none, none, 0},                                      // push es
        {{0xC8, 0x10, 0x00, 0x00}, x86_esp, none, none, 0},                    // enter
        {{0xC9}, x86_esp, none, none, 0},                                      // leave
        {{0x8D, 0x6C, 0x24, 0x18}, x86_ebp | x86_esp, 4, none, 24},            // lea ebp, [esp+24]
        {{0x29, 0xE1}, x86_ecx | x86_esp, none, none, 0},                      // sub ecx, esp
        {{0xF3, 0x0F, 0xB8, 0xC6}, x86_eax | x86_esi, none, none, 0},          // popcnt eax, esi: no stack
        {{0xF2, 0x0F, 0x10, 0x46, 0x08}, x86_esi, 6, none, 8},                 // movsd xmm0, [esi+8]
        {{0xF2, 0x0F, 0x10, 0xC1}, 0, none, none, 0},                          // movsd xmm0, xmm1
        {{0xE8, 0, 0, 0, 0}, 0, none, none, 0},                                // call: ESP in flags
        {{0xFF, 0x56, 0x08}, x86_esi, 6, none, 8},                             // call [esi+8]
        {{0xC3}, 0, none, none, 0},
        {{0xF3, 0xC3}, 0, none, none, 0},                                      // the rep alone
        {{0x0F, 0x0B}, 0, none, none, 0},                                      // ud2
    };
    for (int mode : {int(x86_silent), 0}) {
        X86Decoder d;
        d.mode = std::uint16_t(mode);
        for (const Case& c : cases) {
            Code code(c.bytes);
            SCOPED_TRACE(::testing::PrintToString(c.bytes));
            d.decode(code.at());
            EXPECT_EQ(d.registers, c.registers) << d.text;
            EXPECT_EQ(d.memory.base, c.base);
            EXPECT_EQ(d.memory.index, c.index);
            EXPECT_EQ(d.memory.disp, c.disp);
        }
    }
}

namespace {

// Every first and second byte with SIB bytes of every base (5 too, which adds a displacement under
// mod 0) and displacement bytes of both signs: silent decoding without hooks gives the same
// results as the same decoding made through a read hook.
TEST(X86Decoder, SilentDecodingWithoutHooksMatchesTheHookedDecoding)
{
    X86Decoder plain, hooked;
    Window w{};
    hooked.read_hook = window_read_;
    hooked.hook_data = &w;
    Bytes buffer(32, 0x90);
    std::uint32_t at = addr_(buffer.data());
    w = {at, std::uint32_t(buffer.size())};
    for (int op = 0; op < 256; ++op)
        for (int second = 0; second < 256; ++second)
            for (std::uint8_t third : {0x24, 0x25, 0x8D, 0xF5}) {
                buffer[0] = std::uint8_t(op);
                buffer[1] = std::uint8_t(second);
                buffer[2] = third;
                buffer[3] = std::uint8_t(third ^ 0x80);
                std::uint32_t length = plain.decode(at);
                SCOPED_TRACE(testing::Message() << std::hex << op << " " << second << " " << int(third));
                ASSERT_EQ(hooked.decode(at), length);
                ASSERT_EQ(plain.flags, hooked.flags);
                ASSERT_EQ(plain.target, hooked.target);
                ASSERT_EQ(plain.registers, hooked.registers);
                ASSERT_EQ(plain.memory.base, hooked.memory.base);
                ASSERT_EQ(plain.memory.index, hooked.memory.index);
                ASSERT_EQ(plain.memory.scale, hooked.memory.scale);
                ASSERT_EQ(plain.memory.disp, hooked.memory.disp);
                ASSERT_EQ(plain.wide_count, hooked.wide_count);
                for (int i = 0; i < plain.wide_count; ++i) ASSERT_EQ(plain.wide_fields[i], hooked.wide_fields[i]);
            }
}

}  // namespace

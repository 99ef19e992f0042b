#include "tests/vyn/compiler/back_end_fixture.h"

#include <map>

#include "vyn/compiler/words/peephole.h"

namespace vyn::test {
namespace {

// A function's code: instructions placed at offsets, nops between, threaded by the body pass.
class BodyPass : public BackEndTest {
protected:
    using Layout = std::map<std::uint32_t, Bytes>;

    std::uint32_t place(const Layout& layout, std::uint32_t size)
    {
        CodeBuffer c(size + 16);
        base_ = c.start();
        std::uint8_t* p = reinterpret_cast<std::uint8_t*>(base_);
        std::memset(p, 0x90, size);
        for (const auto& [offset, bytes] : layout) std::memcpy(p + offset, bytes.data(), bytes.size());
        size_ = size;
        return base_;
    }
    Bytes at(std::uint32_t offset, std::uint32_t n) const
    {
        const std::uint8_t* p = reinterpret_cast<const std::uint8_t*>(base_ + offset);
        return Bytes(p, p + n);
    }
    void pass(bool saveable = false) { thread_jumps(base_, base_ + size_, saveable); }

    // A ret beyond the reach of a short jump from code placed after it.
    static std::uint32_t far_return()
    {
        CodeBuffer c(1024);
        *reinterpret_cast<std::uint8_t*>(c.start() + 8) = 0xC3;
        return c.start() + 8;
    }

    std::uint32_t base_ = 0;
    std::uint32_t size_ = 0;
};

TEST_F(BodyPass, CallToAJmpCallsItsTarget)
{
    place({{0, {0xE8, 0x0B, 0x00, 0x00, 0x00}}, {16, {0xEB, 0x04}}, {22, {0xC3}}}, 23);
    pass();
    EXPECT_EQ(at(0, 5), (Bytes{0xE8, 0x11, 0x00, 0x00, 0x00}));
}

TEST_F(BodyPass, ChainsFollowOnlyJumpsOfTheirKind)
{
    struct Case {
        const char* what;
        Layout      layout;
        Bytes       first;   // the first instruction afterwards
    } cases[] = {
        {"je to jne stays", {{0, {0x74, 0x08}}, {10, {0x75, 0x04}}, {16, {0xC3}}}, {0x74, 0x08}},
        {"je to je follows", {{0, {0x74, 0x08}}, {10, {0x74, 0x04}}, {16, {0xC3}}}, {0x74, 0x0E}},
        {"jne to near jne follows", {{0, {0x75, 0x08}}, {10, {0x0F, 0x85, 0x04, 0, 0, 0}}, {20, {0xC3}}}, {0x75, 0x12}},
        {"jmp to je stays", {{0, {0xEB, 0x08}}, {10, {0x74, 0x04}}, {16, {0xC3}}}, {0xEB, 0x08}},
        {"jmp to itself stays", {{0, {0xEB, 0x08}}, {10, {0xEB, 0xFE}}, {16, {0xC3}}}, {0xEB, 0x08}},
        {"jump to a forward stub stays", {{0, {0xEB, 0x08}}, {10, {0xE9, 0, 0, 0, 0}}, {16, {0xC3}}}, {0xEB, 0x08}},
        {"backward short jump stays", {{2, {0xEB, 0x08}}, {12, {0xC3}}, {14, {0xEB, 0xF2}}}, {0x90, 0x90}},
    };
    for (const Case& c : cases) {
        place(c.layout, 24);
        pass();
        EXPECT_EQ(at(0, 2), c.first) << c.what;
        if (std::string(c.what) == "backward short jump stays") {
            EXPECT_EQ(at(14, 2), (Bytes{0xEB, 0xF2}));
        }
    }
}

// A forward stub's record lies in the body, behind a jump over it: its bytes are no code and stay
// as they are (a link that read as a je to a jmp was rewritten), while code after it is threaded.
TEST_F(BodyPass, DataSpansArePassedOver)
{
    const Layout layout = {{0, {0xE9, 0x0B, 0x00, 0x00, 0x00}}, {8, {0x74, 0x0A}}, {16, {0x74, 0x02}}, {20, {0xEB, 0x02}}, {24, {0xC3}}};
    place(layout, 25);
    const CodeRange span{base_, base_ + 16};
    thread_jumps(base_, base_ + size_, false, &span, 1);
    EXPECT_EQ(at(8, 2), (Bytes{0x74, 0x0A}));
    EXPECT_EQ(at(16, 2), (Bytes{0x74, 0x06}));
    place(layout, 25);
    pass();
    EXPECT_EQ(at(8, 2), (Bytes{0x74, 0x0E}));   // what the span keeps it from
}

// A near jump threaded to a target in short reach takes the short form; the bytes it leaves are
// single-byte nops; out of reach it stays near. A call stays a call.
TEST_F(BodyPass, NearJumpsInReachBecomeShortFollowedByNops)
{
    struct Case {
        const char* what;
        Layout      layout;
        Bytes       first;
    } cases[] = {
        {"jmp", {{0, {0xE9, 0x0B, 0, 0, 0}}, {16, {0xEB, 0x04}}, {22, {0xC3}}}, {0xEB, 0x14, 0x90, 0x90, 0x90}},
        {"je", {{0, {0x0F, 0x84, 0x0A, 0, 0, 0}}, {16, {0xE9, 0x01, 0, 0, 0}}, {22, {0xC3}}},
         {0x74, 0x14, 0x90, 0x90, 0x90, 0x90}},
        {"jne", {{0, {0x0F, 0x85, 0x0A, 0, 0, 0}}, {16, {0x75, 0x04}}, {22, {0xC3}}},
         {0x75, 0x14, 0x90, 0x90, 0x90, 0x90}},
        {"call stays near", {{0, {0xE8, 0x0B, 0, 0, 0}}, {16, {0xEB, 0x04}}, {22, {0xC3}}}, {0xE8, 0x11, 0, 0, 0}},
    };
    for (bool saveable : {false, true}) {
        for (const Case& c : cases) {
            place(c.layout, 23);
            pass(saveable);
            EXPECT_EQ(at(0, std::uint32_t(c.first.size())), c.first) << c.what << (saveable ? " saveable" : "");
        }
    }

    // Beyond short reach the near form gets the new target.
    place({{0, {0xE9, 0x0B, 0, 0, 0}}, {16, {0xE9, 0xF0, 0, 0, 0}}, {261, {0xC3}}}, 262);
    pass();
    EXPECT_EQ(at(0, 5), (Bytes{0xE9, 0x00, 0x01, 0, 0}));
}

// Two jumps that lead to each other, reached by a third.
TEST_F(BodyPass, LoopsOfJumpsReachedFromOutsideStay)
{
    place({{0, {0xE9, 0x05, 0, 0, 0}}, {10, {0xEB, 0x02}}, {14, {0xEB, 0xFA}}}, 16);
    pass();
    EXPECT_EQ(at(0, 5), (Bytes{0xE9, 0x05, 0, 0, 0}));
    EXPECT_EQ(follow_jumps(base_ + 10), base_ + 10);
    EXPECT_EQ(jump_final_target(base_), base_);   // a word whose code leads into the loop stays
}

// A short jump whose new target needs a near form cannot grow: it keeps its old target.
TEST_F(BodyPass, ShortJumpThatCannotReachKeepsItsTarget)
{
    std::uint32_t outside = far_return();
    std::uint32_t base = place({{0, {0x74, 0x08, 0x42}}, {10, {0xE9, 0, 0, 0, 0}}, {15, {0xC3}}}, 16);
    std::uint32_t d = outside - (base + 15);
    std::memcpy(reinterpret_cast<void*>(base + 11), &d, 4);
    pass(false);
    EXPECT_EQ(at(0, 3), (Bytes{0x74, 0x08, 0x42}));
    pass(true);
    EXPECT_EQ(at(0, 3), (Bytes{0x74, 0x08, 0x42}));
}

TEST_F(BodyPass, OnlyUnderTheBodyBit)
{
    back_end_pragmas().optimize = OPT_ON & ~OPT_BODY;
    place({{0, {0xE9, 0x0B, 0x00, 0x00, 0x00}}, {16, {0xEB, 0x04}}, {22, {0xC3}}}, 23);
    pass();
    EXPECT_EQ(at(0, 5), (Bytes{0xE9, 0x0B, 0x00, 0x00, 0x00}));
}

TEST_F(BodyPass, FinalTargetOfWordAddresses)
{
    place({{0, {0xEB, 0x08}}, {10, {0xE9, 0x01, 0, 0, 0}}, {16, {0xC3}}, {18, {0xE9, 0, 0, 0, 0}}}, 24);
    EXPECT_EQ(jump_final_target(base_), base_ + 16);
    EXPECT_EQ(jump_final_target(base_ + 18), base_ + 18);   // a forward stub is not followed
    back_end_pragmas().optimize = OPT_ON & ~OPT_JMP;
    EXPECT_EQ(jump_final_target(base_), base_);
}

}  // namespace
}  // namespace vyn::test

// Constants, shuffles, stack introspection, return-stack moves, loads and stores, built from
// tokens into made words.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <sys/mman.h>

#include "tests/vyn/runtime/machine/words_fixture.h"

namespace vyn::test {
namespace {

using Cells = std::vector<std::uint32_t>;

class StackWords : public WordsTest {
protected:
    // Spells an address as a token that a test can place in the text it runs. The longest result,
    // "0x" with eight digits and the closing zero, takes 11 of the 16 bytes.
    static std::string hex_(std::uint32_t v)
    {
        char buffer[16];
        std::snprintf(buffer, sizeof buffer, "0x%X", v);
        return buffer;
    }
};

struct Case {
    const char* tokens;
    Cells       top_first;
};

TEST_F(StackWords, ConstantsAndShuffles)
{
    // StkRoll takes its count off the stack, then lifts the cell that many places below the new
    // top: "1 2 3 2 StkRoll" lifts 1 over 3. A count of 0 or -1 moves nothing. In the StkSetTop
    // case, rot brings the mark left by top above 4 and 5, and cutting back to it drops both.
    // Halving rounds down, so -7 gives -4 (0xFFFFFFFC), not -3. The $RSTK_TOP case drops both its
    // cells, so it checks the balance and not their value.
    const Case cases[] = {
        {"7 0 StkRoll", {7}},
        {"1 2 1 StkRoll", {1, 2}},
        {"1 2 3 2 StkRoll", {1, 3, 2}},
        {"1 2 3 4 3 StkRoll", {1, 4, 3, 2}},
        {"5 -1 StkRoll", {5}},
        {"1 2 3 2 dropn", {1}},
        {"1 2 0 dropn", {2, 1}},
        {"1 2 2 $DROPN", {}},
        {"top StkDiff", {0}},
        {"top 1 2 3 3 StkRoll StkDiff", {3, 3, 2, 1}},
        {"true", {0xFFFFFFFF}},
        {"TRUE on ON", {1, 1, 0xFFFFFFFF}},
        {"false off NULL 0 1 2 3 4", {4, 3, 2, 1, 0, 0, 0, 0}},
        {"9 nop push pop", {9}},
        {"1 2 drop", {1}},
        {"1 2 3 $DROP2", {1}},
        {"1 2 3 4 $DROP3", {1}},
        {"1 2 3 4 5 $DROP4", {1}},
        {"1 $DUP", {1, 1}},
        {"1 2 over", {1, 2, 1}},
        {"1 2 $SWAP", {1, 2}},
        {"1 2 StkSwap", {1, 2}},
        {"1 2 Nip", {2}},
        {"1 2 3 rot", {1, 3, 2}},
        {"1 2 3 RevRot", {2, 1, 3}},
        {"1 2 StkLDup", {2, 1, 2, 1}},
        {"1 2 3 4 StkLOver", {2, 1, 4, 3, 2, 1}},
        {"1 2 3 4 StkLSwap", {2, 1, 4, 3}},
        {"7 8 StkDepth", {2, 8, 7}},
        {"StkDepth", {0}},
        {"5 $_vy_CELL $_vy_TO_CELLS", {16, 5}},
        {"5 $_vy_I_INCR 5 $_vy_C_INCR 5 $_vy_I_DECR 5 $_vy_I_SUB_2", {3, 4, 6, 6}},
        {"0 $_vy_I_INV -7 $_vy_I_DIV_2 -7 $_vy_I_MUL_2", {0xFFFFFFF2, 0xFFFFFFFC, 0xFFFFFFFF}},
        {"5 $TO_RSTK 6 $FROM_RSTK", {5, 6}},
        {"$RSTK_TOP $RSTK_TOP $_vy_I_SWAP $_vy_I_DROP $_vy_I_DROP", {}},
        {"1 2 3 top 4 5 rot StkSetTop", {3, 2, 1}},
    };
    for (const Case& c : cases) {
        // Each run has to start on an empty stack, since whole stacks are compared and a bare
        // StkDepth must give 0. A failed run ends the test before its leftovers are compared.
        ASSERT_EQ(run(c.tokens), 0) << c.tokens;
        EXPECT_EQ(stack(), c.top_first) << c.tokens;
    }
}

// A count beyond the depth (or negative for dropn) raises "stack empty" and moves nothing.
TEST_F(StackWords, CountsBeyondTheDepthRaiseStackEmpty)
{
    // Rolling by n needs n + 1 cells under the count, dropping n needs only n: "1 2 2 StkRoll"
    // fails where "1 2 2 $DROPN" passes. The count itself must still be on top afterwards, as in
    // {2, 2, 1}.
    const Case cases[] = {
        {"1 2 2 StkRoll", {2, 2, 1}},
        {"5 StkRoll", {5}},
        {"1 2 3 dropn", {3, 2, 1}},
        {"1 -1 dropn", {0xFFFFFFFF, 1}},
    };
    for (const Case& c : cases) {
        reports_.clear();
        EXPECT_EQ(run(c.tokens), ERR_STACK_EMPTY) << c.tokens;
        EXPECT_EQ(stack(), c.top_first) << c.tokens;
        ASSERT_EQ(reports_.size(), 1u) << c.tokens;
        EXPECT_NE(reports_[0].find("stack empty"), std::string::npos) << reports_[0];
    }
}

// A load wider than its word would run into the unmapped page and fault, so C@ at end - 1 passes
// only if it fetches one byte.
TEST_F(StackWords, LoadsReadOnlyTheirOwnBytes)
{
    // The last bytes of a readable page, the next page unmapped.
    void* pages = mmap(nullptr, 8192, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(pages, MAP_FAILED);
    munmap(static_cast<char*>(pages) + 4096, 4096);
    std::uint32_t end = CodeBuffer::address(pages) + 4096;
    // Read little-endian, these give 0x807F8000 at end - 4, 0x807F at end - 2 and 0x80 at end - 1.
    // The short loads all meet a set top bit, so sign extension would show: C@ would leave
    // 0xFFFFFF80 instead of 128.
    const std::uint8_t tail[4] = {0x00, 0x80, 0x7F, 0x80};   // the page's last four bytes
    std::memcpy(reinterpret_cast<void*>(end - 4), tail, 4);
    struct Load {
        const char*   word;
        std::uint32_t at;
        std::uint32_t value;
    } loads[] = {
        {"C@", end - 3, 128}, {"C@", end - 1, 128}, {"W@", end - 2, 0x807F},
        {"$_vyChk_C_DEREF", end - 1, 128}, {"$_vyDeb_C_DEREF", end - 1, 128},
        {"$_vyChk_H_DEREF", end - 2, 0x807F}, {"$_vyDeb_H_DEREF", end - 2, 0x807F},
        {"@", end - 4, 0x807F8000},
    };
    for (const Load& l : loads) {
        std::string tokens = hex_(l.at) + " " + l.word;
        ASSERT_EQ(run(tokens), 0) << tokens;
        EXPECT_EQ(stack(), Cells{l.value}) << tokens;
    }
    munmap(pages, 4096);
}

TEST_F(StackWords, StoresWriteTheirWidth)
{
    // The first two cells take the stores, the second showing a spill past the first. The third is
    // the target of the double loads at the end.
    alignas(4) std::uint32_t cells[3] = {0xAAAAAAAA, 0xAAAAAAAA, 0xAAAAAAAA};
    std::string at = hex_(CodeBuffer::address(cells));
    struct Store {
        const char*   word;
        std::uint32_t first, second;
    } stores[] = {
        {"!W32", 0x12345678, 0xAAAAAAAA}, {"!W16", 0xAAAA5678, 0xAAAAAAAA}, {"!W08", 0xAAAAAA78, 0xAAAAAAAA},
        {"!STR", 0x12345678, 0xAAAAAAAA}, {"$_vyChk_W16_AS", 0xAAAA5678, 0xAAAAAAAA},
        {"$_vyDeb_W08_AS", 0xAAAAAA78, 0xAAAAAAAA},
    };
    for (const Store& s : stores) {
        cells[0] = cells[1] = 0xAAAAAAAA;
        std::string tokens = std::string("0x12345678 ") + at + " " + s.word;
        ASSERT_EQ(run(tokens), 0) << tokens;
        EXPECT_TRUE(stack().empty()) << tokens;
        EXPECT_EQ(cells[0], s.first) << tokens;
        EXPECT_EQ(cells[1], s.second) << tokens;
    }
    // The upper stack cell goes to the lower address: 0x22 lands in cells[0] and 0x11 in cells[1].
    ASSERT_EQ(run("0x11 0x22 " + at + " !W64"), 0);
    EXPECT_EQ(cells[0], 0x22u);
    EXPECT_EQ(cells[1], 0x11u);
    // With the address of cells[2] in cells[0], a double load goes from cells[0] to cells[2] and
    // leaves 99.
    cells[0] = CodeBuffer::address(&cells[2]);
    cells[2] = 99;
    ASSERT_EQ(run(at + " @@ " + at + " $_vyChk_II_DEREF " + at + " $_vyDeb_II_DEREF"), 0);
    EXPECT_EQ(stack(), (Cells{99, 99, 99}));
}

// Below 1 MB the checked and debug forms raise -69; 0x100000 itself passes. A double load traps
// at its second step when the first yields a bad address.
TEST_F(StackWords, CheckedFormsRaiseNullPointer)
{
    // Readable but holding 0, so the first step of a double load succeeds and hands the second a
    // null address.
    alignas(4) std::uint32_t cell = 0;
    std::string at = hex_(CodeBuffer::address(&cell));
    const char* words[] = {"$_vyChk_I_DEREF", "$_vyDeb_I_DEREF", "$_vyChk_C_DEREF", "$_vyDeb_H_DEREF",
                           "$_vyChk_II_DEREF", "$_vyDeb_II_DEREF"};
    for (const char* w : words) {
        for (const std::string& address : {std::string("0xFFFFF"), std::string("0")}) {
            reports_.clear();
            std::string tokens = address + " " + w;
            EXPECT_EQ(run(tokens), ERR_NULL_POINTER) << tokens;
            ASSERT_EQ(reports_.size(), 1u) << tokens;
            EXPECT_NE(reports_[0].find("NULL pointer"), std::string::npos) << reports_[0];
        }
    }
    for (const char* w : {"$_vyChk_II_DEREF", "$_vyDeb_II_DEREF"}) {
        std::string tokens = at + " " + w;
        EXPECT_EQ(run(tokens), ERR_NULL_POINTER) << tokens;
    }
    // The value lies under the address. !STR is held to the same check although its name marks no
    // checked form.
    for (const char* w : {"$_vyChk_W32_AS", "$_vyDeb_W32_AS", "!STR"})
        EXPECT_EQ(run(std::string("1 0xFFFFF ") + w), ERR_NULL_POINTER) << w;
}

// The debug form names the calling statement: the current location is the address just after
// its call.
TEST_F(StackWords, DebugFormsRecordTheirCaller)
{
    std::uint32_t code = builder_.build("0 $_vyDeb_I_DEREF");
    ASSERT_NE(code, 0u);
    // Cleared first, so a location left by earlier code cannot pass for the one recorded here.
    vyn_current_location = 0;
    vyn_saved_dp = task_.dp_top;
    EXPECT_EQ(run_word(code), ERR_NULL_POINTER);
    EXPECT_EQ(vyn_current_location, code + 9 + 5);   // the literal, then the call
}

TEST_F(StackWords, ChkAddrDebugFormRejectsUnreadableAddresses)
{
    alignas(4) static std::uint32_t cell = 0;
    // The plain form only takes the address off the stack, even one the debug form below refuses.
    EXPECT_EQ(run("0x1234 chk_addr"), 0);
    EXPECT_TRUE(stack().empty());
    EXPECT_EQ(run(hex_(CodeBuffer::address(&cell)) + " $_vyDeb_CHK_ADDR"), 0);
    EXPECT_TRUE(stack().empty());
    reports_.clear();
    EXPECT_NE(run("0x1234 $_vyDeb_CHK_ADDR"), 0);
    ASSERT_EQ(reports_.size(), 1u);
    EXPECT_NE(reports_[0].find("incorrect object address (0x00001234)"), std::string::npos) << reports_[0];
}

// Without a debugger "$int3" is logged and passed over.
TEST_F(StackWords, Int3WithoutADebuggerGoesOn)
{
    // The 2 on top of the 1 shows that the code after the breakpoint ran.
    EXPECT_EQ(run("1 $int3 2"), 0);
    EXPECT_EQ(stack(), (Cells{2, 1}));
}

}  // namespace
}  // namespace vyn::test

// Checked and debug variants, and the division faults of the plain words: each raises its machine
// error and the machine runs on.
#include <sys/mman.h>

#include "tests/vyn/runtime/machine/families_fixture.h"

namespace vyn::test {
namespace {

class CheckedWords : public FamiliesTest {};

// Matches what CodeBuffer::literal writes: 3 bytes for the subtraction, 2 for the opcode and 4 for
// the value.
constexpr std::uint32_t literal_bytes = 9;   // sub ebx, 4; mov dword ptr [ebx], imm32
constexpr std::uint32_t call_bytes = 5;

// The limit itself is still rejected, while the addresses 1 and 4 bytes above it are accepted.
// Three operand cells lie under the address, enough for one-cell and two-cell values alike, which
// makes the expected depth 4.
TEST_F(CheckedWords, AddressesUpToOneMegabyteAreNullPointers)
{
    // Mapping the page makes the limit address readable, so its rejection must come from the
    // word's own test. MAP_FIXED_NOREPLACE refuses to displace an existing mapping; the accepting
    // checks are then skipped.
    void* page = mmap(reinterpret_cast<void*>(MACHINE_LOW_ADDRESS), 4096, PROT_READ | PROT_WRITE,
                      MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
    bool mapped = page == reinterpret_cast<void*>(MACHINE_LOW_ADDRESS);
    for (const char* word : {"$_vyChk_I_ADDA", "$_vyDeb_I_ADDA", "$_vyChk_C_BXORA", "$_vyChk_P_ADDA",
                             "$_vyDeb_HSDIVA", "$_vyChk_F_ADDA", "$_vyDeb_D_MULA"}) {
        SCOPED_TRACE(word);
        for (std::uint32_t address : {0u, 0xFFFFFu, std::uint32_t(MACHINE_LOW_ADDRESS)}) {
            EXPECT_EQ(run("0 0 1 " + std::to_string(address) + " " + word), ERR_NULL_POINTER);
            EXPECT_EQ(depth(), 4u) << "the cells stay when the test fails";
        }
    }
    if (mapped) {
        auto* cell = reinterpret_cast<std::uint32_t*>(MACHINE_LOW_ADDRESS + 4);
        *cell = 5;
        EXPECT_EQ(run("3 " + std::to_string(MACHINE_LOW_ADDRESS + 4) + " $_vyChk_I_ADDA"), 0);
        EXPECT_EQ(*cell, 8u);
        std::uint32_t odd = MACHINE_LOW_ADDRESS + 1;
        // An unaligned address is accepted. The addition of 0x100 changes the second byte of the
        // little-endian value, from 0 to 1; the 8 stored just before lies in its fourth byte.
        EXPECT_EQ(run("0x100 " + std::to_string(odd) + " $_vyChk_I_ADDA"), 0);
        EXPECT_EQ(*reinterpret_cast<const std::uint8_t*>(odd + 1), 1u);
        munmap(page, 4096);
    }
}

// The dividend is the top cell and the divisor lies under it, so "2 7" is 7 / 2 = 3. After a trap
// the 7 is gone and the divisor 0 remains.
TEST_F(CheckedWords, CheckedDivisionTrapsAfterTakingTheTopCell)
{
    EXPECT_EQ(run("0 7 $_vyChk_ISDIV"), ERR_DIVISION_BY_ZERO);
    EXPECT_EQ(stack(), Cells{0});
    EXPECT_EQ(run("0 7 $_vyChk_IUMOD"), ERR_DIVISION_BY_ZERO);
    EXPECT_EQ(eval("2 7 $_vyChk_ISDIV"), Cells{3});
    EXPECT_EQ(eval("2 -7 $_vyDeb_ISMOD"), Cells{std::uint32_t(-1)});
}

// The plain signed words give 0 for a divisor of 0 and agree with the checked words otherwise.
TEST_F(CheckedWords, PlainSignedDivisionOfZeroIsZero)
{
    // Quotients are cut toward zero and remainders take the sign of the dividend: -7 by 2 gives -3
    // and -1, 7 by -2 gives -3 and 1.
    const struct {
        const char*   tokens;
        std::uint32_t out;
    } cases[] = {
        {"0 7 $_vy_ISDIV", 0},  {"0 -7 $_vy_ISDIV", 0}, {"0 7 $_vy_ISMOD", 0},   {"0 -7 $_vy_ISMOD", 0},
        {"2 -7 $_vy_ISDIV", std::uint32_t(-3)}, {"-2 7 $_vy_ISDIV", std::uint32_t(-3)}, {"2 -7 $_vy_ISMOD", std::uint32_t(-1)},
        {"-2 7 $_vy_ISMOD", 1}, {"7 7 $_vy_ISMOD", 0},  {"1 -2147483648 $_vy_ISDIV", 0x80000000u},
    };
    for (const auto& c : cases) EXPECT_EQ(eval(c.tokens), Cells{c.out}) << c.tokens;
}

TEST_F(CheckedWords, DebugDivisionNamesItsCallSite)
{
    var_set<std::int32_t>(9);
    std::uint32_t word = builder_.build("0 " + address_token(var()) + " $_vyDeb_ISMODA");
    ASSERT_NE(word, 0u);
    // Cleared first, so that a location left by an earlier run cannot satisfy the check.
    vyn_current_location = 0;
    EXPECT_EQ(run_word(word), ERR_DIVISION_BY_ZERO);
    // The built word is two literals and a call, so the recorded location is 2 * 9 + 5 = 23 bytes
    // in, the return address of that call.
    EXPECT_EQ(vyn_current_location, word + 2 * literal_bytes + call_bytes);
    EXPECT_EQ(var_as<std::int32_t>(), 9);
}

// Plain words that do not test their divisor, and -2147483648 / -1 in every 32-bit form: the
// processor's fault becomes "division by zero", and the machine runs on, time after time.
TEST_F(CheckedWords, DivisionFaultsOfPlainWordsAreMachineErrors)
{
    const std::string v = " " + address_token(var()) + " ";
    // Two kinds of fault are listed. A divisor can be zero in the operand's width, as 0x100 is for
    // a byte word, or the quotient can be too large: -2147483648 / -1 would be 2147483648.
    const std::string words[] = {
        "0 7 $_vy_IUDIV",
        "0 7 $_vy_IUMOD",
        "-1 -2147483648 $_vy_ISDIV",
        "-1 -2147483648 $_vy_ISMOD",
        "-1 -2147483648 $_vyChk_ISDIV",
        "-1 -2147483648 $_vyDeb_ISDIV",
        "0" + v + "$_vy_ISDIVA",
        "0" + v + "$_vy_IUMODA",
        "0" + v + "$_vy_CSDIVA",
        "0" + v + "$_vy_HUDIVA",
        "0x100" + v + "$_vy_CUMODA",
        "-1" + v + "$_vy_ISDIVA",
        "-1" + v + "$_vyChk_ISMODA",
        "-1" + v + "$_vyDeb_ISDIVA",
    };
    for (int round = 0; round < 3; ++round) {
        for (const std::string& tokens : words) {
            SCOPED_TRACE(tokens);
            // The smallest 32-bit value is what makes the -1 cases overflow. It is set anew for
            // each word and must be unchanged after the fault.
            var_set<std::int32_t>(std::int32_t(0x80000000));
            EXPECT_EQ(run(tokens), ERR_DIVISION_BY_ZERO);
            EXPECT_EQ(var_as<std::int32_t>(), std::int32_t(0x80000000));
            EXPECT_EQ(vyn_execute_depth, 0u);
        }
    }
    EXPECT_EQ(vyn_entry_level, 0u);
    // An ordinary division still works after three rounds of faults.
    EXPECT_EQ(eval("2 7 $_vy_IUDIV"), Cells{3});
}

}  // namespace
}  // namespace vyn::test

// The native-call words, reached as the compiler reaches them: a routine's 10-byte stub loads EDX
// with the routine cell and jumps to the word; the test's C functions are the routines.
#include <cstring>
#include <deque>

#include "tests/vyn/runtime/machine/words_fixture.h"
#include "vyn/runtime/machine/native_call_tables.h"

extern "C" {
std::uint32_t g_native_entry_esp = 0;
// Generated code in the callee-pop test stores ESP here just before it calls a stub, and in the
// next variable just after. Both stores happen at the same call depth, so the two values must
// match.
std::uint32_t g_native_esp_before = 0;
std::uint32_t g_native_esp_after = 0;
// The probe has no frame setup, so the ESP it stores still points at its return address.
void native_esp_probe_();
}
// Records ESP at its entry; returns nothing.
asm(".text\n.globl native_esp_probe_\nnative_esp_probe_:\n"
    "  movl %esp, g_native_entry_esp\n  ret\n");

namespace vyn::test {
namespace {

// The routines are plain functions that cannot reach the fixture, so they leave their arguments
// here. SetUp empties the list because it outlives a test.
std::vector<std::uint32_t> g_args;

// The routines the words call; each keeps its arguments.
void r_void0() { g_args.push_back(0xAA); }
// Keeps the halves of both arguments as low then high, so swapped halves or swapped arguments show
// up as a different order in g_args.
std::int64_t r_add64(std::int64_t a, std::int64_t b)
{
    g_args.push_back(std::uint32_t(a));
    g_args.push_back(std::uint32_t(a >> 32));
    g_args.push_back(std::uint32_t(b));
    g_args.push_back(std::uint32_t(b >> 32));
    return a + b;
}
double r_half(int x) { return x / 2.0; }
std::uint32_t r_method3(std::uint32_t self, std::uint32_t a, std::uint32_t b)
{
    g_args.assign({self, a, b});
    return self + a + b;
}
std::uint32_t r_all_ones() { return 0xFFFFFFFFu; }
// The low 16 bits are 0x8000, which tells the two extensions apart: zero extension gives 32768,
// sign extension would give 0xFFFF8000.
std::uint32_t r_high_short() { return 0xFFFF8000u; }
std::uint32_t r_true_byte() { return 0x12345601u; }    // AL 1, the rest undefined
std::uint32_t r_false_byte() { return 0x12345600u; }   // AL 0
// As a stdcall function this removes its 8 bytes of arguments itself, while r_caller_pop leaves
// them to its caller. The subtraction makes the argument order visible in the result.
__attribute__((stdcall)) std::uint32_t r_callee_pop(std::uint32_t a, std::uint32_t b) { return a - b; }
std::uint32_t r_caller_pop(std::uint32_t a, std::uint32_t b) { return a - b; }
// Pushes a script cell through the saved data-stack pointer.
std::uint32_t r_pushes()
{
    // The data stack grows downwards, so a push lowers the pointer by one 4-byte cell before
    // storing.
    vyn_saved_dp -= 4;
    *reinterpret_cast<std::uint32_t*>(vyn_saved_dp) = 77;
    return 5;
}
float r_quarter(std::uint32_t x) { return float(x) / 4.0f; }

class NativeCallWords : public WordsTest {
protected:
    void SetUp() override
    {
        WordsTest::SetUp();
        g_args.clear();
    }

    // The stub of a routine: mov edx, cell; jmp word.
    std::uint32_t stub(const char* word, const void* routine)
    {
        // The stub embeds the address of this cell, not that of the routine, so the cell must stay
        // where it is. A deque keeps its elements in place on push_back, where a vector could move
        // them.
        cells_.push_back(std::uint32_t(reinterpret_cast<std::uintptr_t>(routine)));
        const PrimitiveDescriptor* d = primitive_find(word);
        EXPECT_TRUE(d) << word;
        // The address is taken before anything is emitted, so it is the start of this stub even
        // when the buffer already holds earlier ones.
        std::uint32_t at = code_.here();
        code_.mov(EDX, CodeBuffer::address(&cells_.back())).jmp(d ? d->code : 0);
        return at;
    }
    // Runs the routine through the word with the cells pushed first to last (the last on top).
    int call(const char* word, const void* routine, std::initializer_list<std::uint32_t> cells)
    {
        for (std::uint32_t c : cells) push_cell(c);
        return run_word(stub(word, routine));
    }

    CodeBuffer                code_{1024};
    std::deque<std::uint32_t> cells_;
};

TEST_F(NativeCallWords, NoArgumentsNoResultLeavesTheStack)
{
    // The cells 1 and 2 are no arguments of the routine; they must survive the call in place, and
    // stack() lists them top first.
    EXPECT_EQ(call("_vynRtCallCFnc0", reinterpret_cast<const void*>(&r_void0), {1, 2}), 0);
    EXPECT_EQ(g_args, std::vector<std::uint32_t>{0xAA});
    EXPECT_EQ(stack(), (std::vector<std::uint32_t>{2, 1}));
}

TEST_F(NativeCallWords, TwoInt64ArgumentsGiveTheLowHalfOnTop)
{
    // b = 0x0000000500000006 deepest, a = 0x0000000300000004 on top
    EXPECT_EQ(call("_vynRtCallLCFnc2", reinterpret_cast<const void*>(&r_add64), {5, 6, 3, 4}), 0);
    EXPECT_EQ(g_args, (std::vector<std::uint32_t>{4, 3, 6, 5}));
    // The sum is 0x000000080000000A: its low half 10 is on top and its high half 8 lies below, the
    // same layout as the arguments.
    EXPECT_EQ(stack(), (std::vector<std::uint32_t>{10, 8}));
}

TEST_F(NativeCallWords, CountedDoubleWithAnIntArgument)
{
    // The count 1 is on top of the argument 7. Both are consumed, and the two cells left are the
    // halves of 7 / 2.0 = 3.5.
    EXPECT_EQ(call("_vynRtCallDCFncN", reinterpret_cast<const void*>(&r_half), {7, 1}), 0);
    ASSERT_EQ(depth(), 2u);
    double d;
    // The top cell has the lowest address and holds the low half, so the two cells in memory order
    // are a little-endian double.
    std::memcpy(&d, reinterpret_cast<const void*>(vyn_saved_dp), 8);
    EXPECT_EQ(d, 3.5);
}

TEST_F(NativeCallWords, FloatResultIsOneSingleCell)
{
    EXPECT_EQ(call("_vynRtCallFCFnc1", reinterpret_cast<const void*>(&r_quarter), {3}), 0);
    ASSERT_EQ(depth(), 1u);
    float f;
    std::memcpy(&f, reinterpret_cast<const void*>(vyn_saved_dp), 4);
    EXPECT_EQ(f, 0.75f);
}

TEST_F(NativeCallWords, CountedMethodPassesTheObjectFirst)
{
    // ( b a count object ): the count 3 includes the object
    EXPECT_EQ(call("_vynRtCallUCMethN", reinterpret_cast<const void*>(&r_method3), {30, 20, 3, 0x1000}), 0);
    // A count of 3 with the object included leaves two cells to take from below it: 20, the nearer
    // one, becomes a, and 30 becomes b.
    EXPECT_EQ(g_args, (std::vector<std::uint32_t>{0x1000, 20, 30}));
    EXPECT_EQ(stack(), std::vector<std::uint32_t>{0x1000 + 50});
}

TEST_F(NativeCallWords, NarrowResultsAreZeroExtended)
{
    // The two calls share one stack, so the result of the second is on top: 0xFFFFFFFF cut to a
    // byte is 255, and 0xFFFF8000 cut to 16 bits is 32768.
    EXPECT_EQ(call("_vynRtCallCCFnc0", reinterpret_cast<const void*>(&r_all_ones), {}), 0);
    EXPECT_EQ(call("_vynRtCallHCFnc0", reinterpret_cast<const void*>(&r_high_short), {}), 0);
    EXPECT_EQ(stack(), (std::vector<std::uint32_t>{32768, 255}));
}

// A native truth value is its low byte (a C++ bool leaves the rest of EAX undefined); the script
// gets all bits set for true.
TEST_F(NativeCallWords, TruthResultsAreAllBitsSet)
{
    EXPECT_EQ(call("_vynRtCallBCFnc0", reinterpret_cast<const void*>(&r_true_byte), {}), 0);
    EXPECT_EQ(call("_vynRtCallBCFnc0", reinterpret_cast<const void*>(&r_false_byte), {}), 0);
    // AL is 0xFF here, so a low byte other than 1 must count as true as well.
    EXPECT_EQ(call("_vynRtCallBCFnc0", reinterpret_cast<const void*>(&r_all_ones), {}), 0);
    EXPECT_EQ(stack(), (std::vector<std::uint32_t>{0xFFFFFFFFu, 0, 0xFFFFFFFFu}));
}

TEST_F(NativeCallWords, CalleePopAndCallerPopLeaveEspAsBefore)
{
    for (const void* routine : {reinterpret_cast<const void*>(&r_callee_pop), reinterpret_cast<const void*>(&r_caller_pop)}) {
        // The result of the previous round is still on the stack; emptying it lets the check below
        // expect exactly one cell.
        vyn_saved_dp = task_.dp_top;
        std::uint32_t s = stub("_vynRtCallUCFnc2", routine);
        CodeBuffer word(64);
        std::uint32_t start = word.here();
        // The bytes 0x89 0x25 and a 32-bit address encode the store of ESP. The literals put b = 3
        // below a = 10, so both routines return 7. Removing a fixed 8 bytes after the call would
        // suit r_caller_pop but shift ESP after r_callee_pop.
        word.bytes({0x89, 0x25}).cell(CodeBuffer::address(&g_native_esp_before))   // mov [before], esp
            .literal(3).literal(10)
            .call(s)
            .bytes({0x89, 0x25}).cell(CodeBuffer::address(&g_native_esp_after))
            .ret();
        EXPECT_EQ(run_word(start), 0);
        EXPECT_EQ(g_native_esp_after, g_native_esp_before);
        EXPECT_EQ(stack(), std::vector<std::uint32_t>{7});
    }
}

TEST_F(NativeCallWords, CellPushedByTheRoutineEndsBelowTheResult)
{
    EXPECT_EQ(call("_vynRtCallUCFnc0", reinterpret_cast<const void*>(&r_pushes), {1}), 0);
    // The 77 was pushed while the routine ran, so the word has to take up the changed data-stack
    // pointer after the call. Going on from the old pointer would overwrite the 77 with the result
    // 5.
    EXPECT_EQ(stack(), (std::vector<std::uint32_t>{5, 77, 1}));
}

TEST_F(NativeCallWords, RoutineIsEnteredWithTheStackAligned)
{
    // Zero to three argument cells cover each remainder of the argument size modulo 16, and so
    // each amount of padding the word may need.
    for (std::uint32_t cells = 0; cells < 4; ++cells) {
        vyn_saved_dp = task_.dp_top;
        for (std::uint32_t i = 0; i < cells; ++i) push_cell(i);
        push_cell(cells);
        // The value 1 can't pass the check below, so a probe that never ran is noticed.
        g_native_entry_esp = 1;
        EXPECT_EQ(run_word(stub("_vynRtCallCFncN", reinterpret_cast<const void*>(&native_esp_probe_))), 0);
        // ESP is a multiple of 16 before the call instruction, which then pushes a 4-byte return
        // address: 16 - 4 = 12.
        EXPECT_EQ(g_native_entry_esp % 16, 12u) << cells << " cells";
        EXPECT_EQ(depth(), 0u);
    }
}

TEST_F(NativeCallWords, TheSavedNativeStackPointerIsRestored)
{
    std::uint32_t before = vyn_native_sp;
    EXPECT_EQ(call("_vynRtCallCFnc0", reinterpret_cast<const void*>(&r_void0), {}), 0);
    EXPECT_EQ(vyn_native_sp, before);
}

using NativeCallTables = WordsTest;

// The order is that of the table rows, because the test below uses one index for both. The list
// must have an entry for each of the NATIVE_ROWS rows.
const char* const kRows[] = {"C", "CC", "HC", "UC", "LC", "FC", "DC", "BC"};

std::uint32_t code_of_(const std::string& name)
{
    const PrimitiveDescriptor* d = primitive_find(name.c_str());
    return d ? d->code : 0;
}

TEST_F(NativeCallTables, HoldTheRowsWords)
{
    const NativeCallTable& functions = native_call_function_table();
    const NativeCallTable& methods = native_call_method_table();
    std::uint32_t constructor = code_of_("_vynRtCallCCtor1");
    ASSERT_NE(constructor, 0u);
    for (int row = 0; row < NATIVE_ROWS; ++row) {
        std::string prefix = std::string("_vynRtCall") + kRows[row];
        for (int column = 0; column < NATIVE_COLUMNS; ++column) {
            // Columns 0 to 5 are the fixed argument counts; column 6 holds the word that takes its
            // count from the stack.
            std::string n = column == 6 ? "N" : std::to_string(column);
            EXPECT_EQ(functions[row][column], code_of_(prefix + "Fnc" + n)) << prefix << column;
            // A method has at least its object as an argument, so there is no Meth0 word and
            // column 0 holds the plain function word.
            std::string m = column == 0 ? prefix + "Fnc0" : prefix + "Meth" + n;
            EXPECT_EQ(methods[row][column], code_of_(m)) << m;
            // The constructor word is reached by its name and must not appear in either table.
            EXPECT_NE(functions[row][column], constructor);
            EXPECT_NE(methods[row][column], constructor);
        }
    }
    // The factors agree with the cells seen in the tests above: a 64-bit or double value takes
    // two, a float one.
    EXPECT_EQ(native_row_factor(NATIVE_ROW_64), 2);
    EXPECT_EQ(native_row_factor(NATIVE_ROW_DOUBLE), 2);
    EXPECT_EQ(native_row_factor(NATIVE_ROW_FLOAT), 1);
}

TEST_F(NativeCallTables, WordsCarryTheirDescriptorFlags)
{
    int count = 0;
    for (const char* row : kRows)
        for (const char* form : {"Fnc0", "Fnc1", "Fnc2", "Fnc3", "Fnc4", "Fnc5", "FncN", "Meth1", "Meth2", "Meth3",
                                 "Meth4", "Meth5", "MethN"}) {
            const PrimitiveDescriptor* d = primitive_find((std::string("_vynRtCall") + row + form).c_str());
            // A fatal check, because the next line reads through the pointer.
            ASSERT_TRUE(d) << row << form;
            EXPECT_EQ(d->flags, 0x170u);
            ++count;
        }
    EXPECT_EQ(primitive_find("_vynRtCallCCtor1")->flags, 0x170u);
    // 8 rows with 13 forms each make 104 words, and the constructor word is the last one.
    EXPECT_EQ(count + 1, 105);
}

}  // namespace
}  // namespace vyn::test

// Local-variable words: compiled through their compile-time words by a stand-in compiler that maps
// names to slots, run against a frame of locals.
#include <deque>
#include <map>

#include "tests/vyn/runtime/machine/families_fixture.h"
#include "vyn/runtime/machine/code_emitters.h"

namespace vyn::test {
namespace {

// Names to slots, and the input of the compile-time words.
struct LocalCompiler final : BootCompilerServices {
    std::map<std::string, int> slots;
    // Names are taken from the front, one for each read. Once the queue is empty, name_read falls
    // back to the base class.
    std::deque<std::string>    input;
    std::uint32_t              optimize = 0x1F0;

    int name_read(char* buffer, int size) override
    {
        if (input.empty()) return BootCompilerServices::name_read(buffer, size);
        std::string name = input.front();
        input.pop_front();
        std::snprintf(buffer, std::size_t(size), "%s", name.c_str());
        return int(name.size());
    }
    int local_find(const char* name, int length) override
    {
        auto it = slots.find(std::string(name, std::size_t(length)));
        // -1 means not found, while other negative slots are valid ("c" is at -2). No test name
        // can therefore be given slot -1.
        return it == slots.end() ? -1 : it->second;
    }
    const char*   function_name() override { return "f"; }
    std::uint32_t optimize_option() override { return optimize; }
};

class LocalWords : public FamiliesTest {
protected:
    void SetUp() override
    {
        FamiliesTest::SetUp();
        saved_ = set_compiler_services(&compiler_);
        // "w" and "z" are also used as 64-bit locals, which occupy the following slot too: 2 with
        // 3, and 5 with 6.
        compiler_.slots = {{"a", 0}, {"b", 1}, {"c", -2}, {"w", 2}, {"z", 5}};
        compiler_.esi_record() = ESI_NONE;
        std::memset(frame_, 0, sizeof frame_);
        // The frame pointer is set to the middle of the array so that negative slots also have
        // room: slots -8 to 7 fall inside frame_.
        vyn_saved_fp = CodeBuffer::address(&frame_[8]);
    }
    void TearDown() override
    {
        // The tests switch debug on for their second pass and leave it on, so it is cleared here
        // for the next test.
        machine().flags &= ~MACHINE_DEBUG;
        set_compiler_services(saved_);
        FamiliesTest::TearDown();
    }
    std::uint32_t& local(int slot) { return frame_[8 + slot]; }

    // Pushes a literal in the code being compiled.
    void literal(std::uint32_t value)
    {
        // A literal takes 9 bytes: sub ebx, 4 in three, then mov dword [ebx] with two bytes of
        // opcode and four of value. TheDebugDivisionNamesItsCallSite counts on this length.
        code_reserve(9);
        code_emit_bytes("\x83\xEB\x04\xC7\x03", 5);
        code_emit_u32(value);
    }
    // Runs the compile-time word of the token with the name as its input: the machine result.
    int compile(const std::string& token, const std::string& name)
    {
        WordRecord* w = WordBuilder::lookup(token);
        EXPECT_NE(w, nullptr) << token;
        if (!w) return -1000;
        // The name must be queued before the run, since the compile-time word reads it through
        // name_read and then emits the code for that local.
        compiler_.input.push_back(name);
        return run_word(w->code);
    }
    // A word of literals, then the token's form for the local: its code address.
    std::uint32_t word_of(const Cells& literals, const std::string& token, const std::string& name)
    {
        compiler_.esi_record() = ESI_NONE;   // a new word: nothing known of ESI
        code_reserve(64);
        std::uint32_t start = here();
        for (std::uint32_t v : literals) literal(v);
        EXPECT_EQ(compile(token, name), 0);
        code_reserve(1);
        // The closing ret makes the emitted bytes callable by run_word.
        code_emit_byte(0xC3);
        return start;
    }
    int run_on_stack(std::uint32_t word)
    {
        vyn_saved_dp = task_.dp_top;
        return run_word(word);
    }

    LocalCompiler      compiler_;
    CompilerServicesI* saved_ = nullptr;
    std::uint32_t      frame_[16];
};

TEST_F(LocalWords, StoresAndUpdatesInPlainAndDebugForms)
{
    const std::uint32_t fs = 0x40400000;   // 3.0f
    struct Case {
        const char*   token;
        std::uint32_t before;
        Cells         operands;
        std::uint32_t after;
    };
    // Plain stores, additions and subtractions are cut to the named width and zero-extended over
    // the whole cell: 5 - 10 in a byte gives 251. Multiplication and left shift keep the full
    // cell, so 100 * 3 stays 300. Division, remainder and right shift also work on all 32 bits.
    // The TIP forms scale the local instead of the operand: 10 * 4 + 3 = 43.
    const Case cases[] = {
        {"$C_TO", 7, {0x1FF}, 255},
        {"$H_TO", 7, {0x12345}, 0x2345},
        {"$K_TO", 7, {0x12345}, 0x12345},
        {"$C_-=T", 5, {10}, 251},
        {"$C_+=T", 250, {10}, 4},
        {"$H_+=T", 0xFFFF, {2}, 1},
        {"$C_*=T", 100, {3}, 300},
        {"$H_<<T", 0xFFFF, {4}, 0xFFFF0},
        {"$I_+=T", 1, {2}, 3},
        {"$I_-=T", 1, {2}, std::uint32_t(-1)},
        {"$I_|=T", 5, {2}, 7},
        {"$H_&=T", 6, {3}, 2},
        {"$C_^=T", 6, {3}, 5},
        {"$Is/=T", std::uint32_t(-7), {2}, std::uint32_t(-3)},
        {"$Cs%=T", std::uint32_t(-7), {2}, std::uint32_t(-1)},
        {"$Iu/=T", std::uint32_t(-8), {2}, 0x7FFFFFFC},
        {"$Hu%=T", 17, {5}, 2},
        {"$Is>>T", std::uint32_t(-8), {1}, std::uint32_t(-4)},
        {"$Cu>>T", std::uint32_t(-8), {1}, 0x7FFFFFFC},
        {"$F_*=T", 0x40000000, {fs}, 0x40C00000},   // 2.0f * 3.0f = 6.0f
        {"$F_-=T", 0x40000000, {fs}, 0xBF800000},   // 2.0f - 3.0f = -1.0f
        {"$P_+=T", 4096, {3}, 4108},
        {"$I_-=TPI", 4096, {3}, 4084},
        {"$P_+=TIP", 10, {3}, 43},
        {"$I_-=TIP", 10, {3}, 37},
    };
    // The plain pass has to come first, because the debug flag stays set once it is on and selects
    // the form when the word is compiled.
    for (bool debug : {false, true}) {
        if (debug) machine().flags |= MACHINE_DEBUG;
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.token) + (debug ? " debug" : ""));
            local(1) = c.before;
            // A marker in the slot next to "b" reveals a store that is wider than one cell.
            local(2) = 0xA5A5A5A5;
            std::uint32_t word = word_of(c.operands, c.token, "b");
            EXPECT_EQ(run_on_stack(word), 0);
            EXPECT_EQ(local(1), c.after);
            EXPECT_EQ(local(2), 0xA5A5A5A5u);
            EXPECT_EQ(depth(), 0u);
        }
    }
}

TEST_F(LocalWords, SixtyFourBitAndDoubleLocals)
{
    struct Case {
        const char*   token;
        std::uint64_t before;
        Cells         operands;   // pushed in this order (the top last)
        std::uint64_t after;
    };
    // These are the bit patterns of 3.0 and 2.0. Their low halves are zero, so an operand is
    // written as the high half followed by 0.
    const std::uint64_t three = 0x4008000000000000ull, two = 0x4000000000000000ull;
    // A 64-bit operand has its high half pushed first and its low half on top. The shifts are the
    // exception and take a single count cell: 1 shifted by 40 is 0x10000000000. The addition and
    // subtraction cases carry and borrow across the two halves.
    const Case cases[] = {
        {"$L_TO", 0, {0x11111111, 0x22222222}, 0x1111111122222222ull},
        {"$D_TO", 0, {0x11111111, 0x22222222}, 0x1111111122222222ull},
        {"$L_+=T", 0xFFFFFFFF, {0, 1}, 0x100000000ull},
        {"$L_-=T", 0x100000000ull, {0, 1}, 0xFFFFFFFF},
        {"$L_^=T", 3, {0, 1}, 2},
        {"$L_*=T", 0x100000000ull, {0, 3}, 0x300000000ull},
        {"$Ls/=T", std::uint64_t(-9), {0, 2}, std::uint64_t(-4)},
        {"$Lu%=T", 10, {0, 3}, 1},
        {"$L_<<T", 1, {40}, 0x10000000000ull},
        {"$Ls>>T", std::uint64_t(-256), {4}, std::uint64_t(-16)},
        {"$D_*=T", two, {std::uint32_t(three >> 32), 0}, 0x4018000000000000ull},   // 6.0
        {"$D_/=T", three, {std::uint32_t(two >> 32), 0}, 0x3FF8000000000000ull},   // 1.5
    };
    for (bool debug : {false, true}) {
        if (debug) machine().flags |= MACHINE_DEBUG;
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.token) + (debug ? " debug" : ""));
            // The low half lives in the lower slot and the high half in the one after it.
            local(2) = std::uint32_t(c.before);
            local(3) = std::uint32_t(c.before >> 32);
            std::uint32_t word = word_of(c.operands, c.token, "w");
            EXPECT_EQ(run_on_stack(word), 0);
            EXPECT_EQ(std::uint64_t(local(3)) << 32 | local(2), c.after);
            EXPECT_EQ(depth(), 0u);
        }
    }
}

TEST_F(LocalWords, DivisionByZeroLeavesTheLocal)
{
    for (bool debug : {false, true}) {
        if (debug) machine().flags |= MACHINE_DEBUG;
        for (const char* token : {"$Is/=T", "$Is%=T", "$Iu/=T", "$Hu%=T", "$Ls/=T"}) {
            SCOPED_TRACE(std::string(token) + (debug ? " debug" : ""));
            local(2) = 9;
            local(3) = 0;
            // The 64-bit form takes a two-cell divisor, so zero has to be pushed twice for it.
            bool wide = token[2] == 's' && token[1] == 'L';
            std::uint32_t word = wide ? word_of({0, 0}, token, "w") : word_of({0}, token, "w");
            EXPECT_EQ(run_on_stack(word), ERR_DIVISION_BY_ZERO);
            EXPECT_EQ(local(2), 9u);
        }
    }
    // The quotient of -2147483648 by -1 is 2147483648, which does not fit in 32 bits. It ends with
    // the same error as a zero divisor, and the local is kept.
    local(2) = 0x80000000;
    EXPECT_EQ(run_on_stack(word_of({std::uint32_t(-1)}, "$Is/=T", "w")), ERR_DIVISION_BY_ZERO);
    EXPECT_EQ(local(2), 0x80000000u);
}

TEST_F(LocalWords, TheDebugDivisionNamesItsCallSite)
{
    machine().flags |= MACHINE_DEBUG;
    struct Case {
        const char* token;
        Cells       operand;
    };
    const Case cases[] = {{"$Is/=T", {0}}, {"$Ls/=T", {0, 0}}, {"$Ls%=T", {0, 0}}, {"$Lu/=T", {0, 0}},
                          {"$Lu%=T", {0, 0}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.token);
        local(0) = 9;
        local(1) = 0;
        std::uint32_t word = word_of(c.operand, c.token, "a");   // literals, xor esi,esi, call
        // Clearing the location first ensures that the value checked below was set by this run.
        vyn_current_location = 0;
        EXPECT_EQ(run_on_stack(word), ERR_DIVISION_BY_ZERO);
        // The expected location is the call's return address. Slot 0 is loaded by a 2-byte xor, so
        // one literal gives word + 9 + 2 + 5 = word + 16, and two give word + 25.
        EXPECT_EQ(vyn_current_location, word + 9 * c.operand.size() + 2 + 5);
        EXPECT_EQ(local(0), 9u);
    }
}

// Bytes of the ESI loads of a slot: MOV ESI, 5.
int esi_loads(std::uint32_t from, std::uint32_t to)
{
    int n = 0;
    for (std::uint32_t p = from; p + 5 <= to; ++p)
        if (std::memcmp(reinterpret_cast<const void*>(p), "\xBE\x05\x00\x00\x00", 5) == 0) ++n;
    return n;
}

TEST_F(LocalWords, TheSlotStaysInEsiAcrossWordsThatKeepIt)
{
    // The two settings differ in bit 0x20 alone.
    for (std::uint32_t optimize : {0x1F0u, 0x1D0u}) {
        SCOPED_TRACE(optimize);
        compiler_.optimize = optimize;
        // Each pass emits a fresh word, which starts with ESI unknown. A record left from the
        // previous pass could suppress a load that this word needs.
        compiler_.esi_record() = ESI_NONE;
        local(5) = 3;
        local(6) = 0;
        code_reserve(64);
        std::uint32_t start = here();
        // High half 0, low half 5: the local goes from 3 to 15 here and to 16 with the addition
        // below.
        literal(0);
        literal(5);
        ASSERT_EQ(compile("$L_*=T", "z"), 0);
        literal(0);
        literal(1);
        ASSERT_EQ(compile("$L_+=T", "z"), 0);
        code_emit_byte(0xC3);
        // With reuse on, the second update relies on the slot number already in ESI, so one load
        // serves both. Otherwise each update loads it again.
        EXPECT_EQ(esi_loads(start, here()), optimize & OPTIMIZE_REUSE_ESI ? 1 : 2);
        EXPECT_EQ(run_on_stack(start), 0);
        EXPECT_EQ(local(5), 16u);
        EXPECT_EQ(local(6), 0u);
    }
}

TEST_F(LocalWords, AnUnknownNameIsReportedAndNothingEmitted)
{
    std::uint32_t before = here();
    EXPECT_NE(compile("$I_TO", "nosuch"), 0);
    // The code pointer has not moved, so a failed compile leaves no partial code behind.
    EXPECT_EQ(here(), before);
    ASSERT_FALSE(reports_.empty());
    EXPECT_NE(reports_.back().find("undefined variable \"nosuch\" in f"), std::string::npos) << reports_.back();
    // names that cannot be locals are not looked up
    compiler_.slots["1x"] = 3;
    // Both names get a real slot, so a lookup would succeed. The error therefore shows that the
    // name itself was refused.
    compiler_.slots["x@"] = 3;
    for (const char* name : {"1x", "x@"}) {
        EXPECT_NE(compile("$I_TO", name), 0) << name;
        EXPECT_EQ(here(), before);
    }
}


TEST_F(LocalWords, DebugAccessesReportTheSlot)
{
    hook_set(record_event);
    local(-2) = 41;
    CodeBuffer c;
    // ESI is loaded once for both calls, so the first word must preserve it for the second.
    c.mov(ESI, std::uint32_t(-2)).call(code_of("_vynRtDebLoc32Val")).call(code_of("_vynRtDebLocP")).ret();
    EXPECT_EQ(run_on_stack(c.start()), 0);
    EXPECT_EQ(stack(), (Cells{CodeBuffer::address(&local(-2)), 41}));
    EXPECT_EQ(events, (Events{{61, std::uint32_t(-2)}, {61, std::uint32_t(-2)}}));
    // The second report leaves its own return address, which lies after the 5-byte mov and two
    // 5-byte calls.
    EXPECT_EQ(vyn_current_location, c.start() + 5 + 5 + 5);
}

// A debug read pushes what it read before the report, even when the debugger changes the local.
std::uint32_t* g_changed_local = nullptr;
// Overwrites two slots in the middle of the report, then records the event as usual and passes on
// its answer.
std::uint32_t change_local(std::uint32_t event, std::uint32_t argument)
{
    g_changed_local[0] = 0xDEAD;
    g_changed_local[1] = 0xBEEF;
    return record_event(event, argument);
}

TEST_F(LocalWords, DebugReadsPushTheValueReadBeforeTheReport)
{
    hook_set(change_local);
    g_changed_local = &local(2);
    local(2) = 7;
    local(3) = 8;
    CodeBuffer c;
    c.mov(ESI, 2).call(code_of("_vynRtDebLoc64Val")).ret();
    EXPECT_EQ(run_on_stack(c.start()), 0);
    // The stack holds the old 7 and 8, low half on top, although the hook has replaced both slots
    // by now.
    EXPECT_EQ(stack(), (Cells{7, 8}));
    EXPECT_EQ(vyn_current_location, c.start() + 5 + 5);
    // The hook left 0xDEAD in this slot during the first run, so it needs a new known value.
    local(2) = 9;
    CodeBuffer d;
    d.mov(ESI, 2).call(code_of("_vynRtDebLoc32Val")).ret();
    EXPECT_EQ(run_on_stack(d.start()), 0);
    EXPECT_EQ(stack(), Cells{9});
    EXPECT_EQ(events, (Events{{61, 2}, {61, 2}}));
}

// "&L" while compiling: the slot load and the address word, debug or plain.
TEST_F(LocalWords, LocalAddressesCompileTheirAccess)
{
    hook_set(record_event);
    for (bool debug : {false, true}) {
        if (debug) machine().flags |= MACHINE_DEBUG;
        compiler_.esi_record() = ESI_NONE;
        code_reserve(32);
        std::uint32_t word = here();
        local_address_compile("c");
        code_emit_byte(0xC3);
        EXPECT_EQ(run_on_stack(word), 0);
        EXPECT_EQ(stack(), Cells{CodeBuffer::address(&local(-2))});
    }
    // Both passes ran, but only the debug form reports the access, hence a single event.
    EXPECT_EQ(events.size(), 1u);
    std::uint32_t before = here();
    // A direct call outside a running word needs run_guarded, which turns the raised error into a
    // result the test can check.
    EXPECT_NE(run_guarded([] { local_address_compile("nosuch"); }), 0);
    EXPECT_EQ(here(), before);
}

TEST_F(LocalWords, ReadsAndCompares)
{
    local(0) = 5;
    local(1) = 6;
    CodeBuffer c;
    c.mov(ESI, 0).call(code_of("_vynRtLoc32Val")).call(code_of("_vynRtLoc64Val")).call(code_of("_vynRtLocP")).ret();
    EXPECT_EQ(run_on_stack(c.start()), 0);
    // From the top: the address of slot 0, then 5 and 6 as the low and high halves of the 64-bit
    // read, and at the bottom the 5 of the 32-bit read. All three words use the same ESI.
    EXPECT_EQ(stack(), (Cells{CodeBuffer::address(&local(0)), 5, 6, 5}));
}

}  // namespace
}  // namespace vyn::test

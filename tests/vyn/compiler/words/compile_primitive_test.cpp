#include "tests/vyn/compiler/back_end_fixture.h"

#include "vyn/runtime/dictionary.h"

namespace vyn::test {
namespace {

class CompilePrimitive : public BackEndTest {
protected:
    // EAX := value, as the number loader writes it.
    static void load(std::uint32_t value)
    {
        // Five bytes are reserved for the whole instruction, the opcode B8 and its 32-bit
        // immediate, before the first of them is written.
        code_reserve(5);
        code_emit_byte(0xB8);
        code_emit_u32(value);
    }
    static Bytes nops(std::size_t n, std::uint8_t fill = 0x90) { return Bytes(n, fill); }
    Bytes call_to(std::uint32_t at, std::uint32_t target, std::uint8_t opcode = 0xE8)
    {
        // The displacement counts from the end of the five-byte instruction, so the same target
        // gives different bytes at different addresses.
        return with_rel32({opcode}, target - (at + 5));
    }
    std::uint32_t compile_address(std::uint32_t code, const WordRecord* word = nullptr)
    {
        // The start is taken before compiling because callers need it twice: to read back only
        // this piece of code and to work out the displacement of a call in it.
        std::uint32_t a = here();
        compile_word_address(code, word);
        return a;
    }
};

TEST_F(CompilePrimitive, InlineOffCallsEvenShortPrimitives)
{
    PrimitiveDescriptor* p = primitive(nops(3), PD_INLINE);
    back_end_pragmas().inline_ = 0;
    compile_primitive(p, 0);
    EXPECT_EQ(emitted(), call_to(start_, p->code));
}

TEST_F(CompilePrimitive, VariantsFollowReleaseDebugAndChecks)
{
    // Each variant's single byte tells which one was inlined. The debug variants lack PD_INLINE
    // and therefore appear as calls. Both plain variants use 01, so a release result looks the
    // same for either group.
    PrimitiveDescriptor* plain = primitive({0x01}, PD_INLINE);
    PrimitiveDescriptor* debug = primitive({0x02}, 0);
    PrimitiveDescriptor* null_checked = primitive({0x03}, PD_INLINE | PD_CHK_NULL);
    PrimitiveDescriptor* plain_y = primitive({0x01}, PD_INLINE);
    PrimitiveDescriptor* debug_y = primitive({0x02}, 0);
    PrimitiveDescriptor* zero_checked = primitive({0x04}, PD_INLINE | PD_CHK_ZERO);
    group(plain, null_checked, debug);
    group(plain_y, zero_checked, debug_y);
    WordRecord wx{}, wy{};   // words named after the plain members
    wx.action = address(plain);
    wy.action = address(plain_y);

    struct Case {
        const char*          what;
        PragmaBlock          pragmas;
        const WordRecord*    word;
        Bytes                expected;   // empty: a call to the debug variant
    };
    // The default block is copied after a reset, and each case's block then differs from it only
    // in the fields set here.
    pragmas_reset();
    PragmaBlock defaults = back_end_pragmas();
    PragmaBlock release = defaults, debugging = defaults, no_null = defaults, no_checks = defaults;
    release.release = 1;
    debugging.debug = 1;
    no_null.chk_null = 0;
    no_checks.chk_null = no_checks.chk_zero = 0;
    const Case cases[] = {
        {"defaults: null-checked", defaults, &wx, {0x03}},
        {"defaults: zero-checked", defaults, &wy, {0x04}},
        {"release", release, &wx, {0x01}},
        {"debug", debugging, &wx, {}},
        {"null checks off", no_null, &wx, {0x01}},
        {"zero checks still on", no_null, &wy, {0x04}},
        {"no checks", no_checks, &wy, {0x01}},
    };
    for (const Case& c : cases) {
        back_end_pragmas() = c.pragmas;
        std::uint32_t a = compile_address(c.word == &wx ? plain->code : plain_y->code, c.word);
        // A call's displacement depends on where the case landed, so the table leaves it empty and
        // the expected bytes are built here from the address.
        EXPECT_EQ(emitted(a), c.expected.empty() ? call_to(a, (c.word == &wx ? debug : debug_y)->code) : c.expected)
            << c.what;
    }
    // The word's own record need not be given: the address finds the group.
    back_end_pragmas() = release;
    // The lookup starts from the checked member, and release still leads to the plain one, whose
    // byte is 01.
    std::uint32_t a = compile_address(null_checked->code);
    EXPECT_EQ(emitted(a), Bytes{0x01});
}

TEST_F(CompilePrimitive, ScriptFunctionsAreCalledWithTheirWordsFlags)
{
    // This address is not the action's code, so the call goes to the function while the state
    // comes from the action's flags: PD_ACC_1 sets acc to 1, and flt drops from 1 to 0. The local
    // cache is forgotten even though the action carries PD_KEEP_CACHE.
    std::uint32_t function = 0x12345678;
    PrimitiveDescriptor* action = primitive({0x90}, PD_ACC_1 | PD_KEEP_CACHE);
    WordRecord w{};
    w.action = address(action);
    emission().local_cache = 3;
    emission().flt = 1;
    std::uint32_t a = compile_address(function, &w);
    EXPECT_EQ(emitted(a), call_to(a, function));
    EXPECT_EQ(emission().acc, 1);
    EXPECT_EQ(emission().flt, 0);
    EXPECT_EQ(emission().local_cache, LOCAL_CACHE_NONE);
}

TEST_F(CompilePrimitive, StatesFollowTheEffectiveFlags)
{
    // Where flags compete, PD_ACC_0 and PD_STATES_0 win over PD_ACC_1. PD_KEEP preserves acc and
    // flt but not the cache, which survives only in the case with PD_KEEP_CACHE.
    struct Case {
        std::uint32_t flags;
        int acc, flt, cache;
    } cases[] = {
        {PD_ACC_0 | PD_ACC_1, 0, 0, LOCAL_CACHE_NONE},
        {PD_ACC_1 | PD_KEEP_CACHE, 1, 0, 7},
        {PD_KEEP, 1, 2, LOCAL_CACHE_NONE},
        {PD_STATES_0 | PD_ACC_1, 0, 0, LOCAL_CACHE_NONE},
        {PD_FLT_1, 0, 1, LOCAL_CACHE_NONE},
        {PD_FLT_2, 0, 2, LOCAL_CACHE_NONE},
        {PD_FLT_3 | PD_ACC_1, 1, 3, LOCAL_CACHE_NONE},
        {PD_FLT_2 | PD_KEEP, 1, 2, LOCAL_CACHE_NONE},
    };
    PrimitiveDescriptor* p = primitive({0x90}, PD_INLINE);
    for (const auto& c : cases) {
        // The state is seeded again for every case with values that a reset would change, so a
        // kept value can be told from a cleared one.
        emission().acc = 1;
        emission().flt = 2;
        emission().local_cache = 7;
        compile_primitive(p, c.flags);
        EXPECT_EQ(emission().acc, c.acc) << std::hex << c.flags;
        EXPECT_EQ(emission().flt, c.flt) << std::hex << c.flags;
        EXPECT_EQ(emission().local_cache, c.cache) << std::hex << c.flags;
    }
}

TEST_F(CompilePrimitive, InlinedPushThenPopVanish)
{
    // The pop directly undoes the push, so both are taken out of the code and acc ends at 1.
    compile_push();
    compile_pop();
    EXPECT_TRUE(emitted().empty());
    EXPECT_EQ(emission().acc, 1);
}

TEST_F(CompilePrimitive, FloatStoreAndReloadStayWithSomethingBetween)
{
    // fld dword [ebx]; fchs; fstp dword [ebx]
    PrimitiveDescriptor* neg = primitive({0xD9, 0x03, 0xD9, 0xE0, 0xD9, 0x1B}, PD_INLINE | PD_CONSUMES | PD_FLT_2);
    compile_primitive(neg, 0);
    // The nop parts the first copy's closing fstp from the second copy's opening fld. Nothing is
    // removed, and the size is 6 + 1 + 6 = 13 bytes.
    code_reserve(1);
    code_emit_byte(0x90);
    compile_primitive(neg, 0);
    EXPECT_EQ(emitted().size(), 13u);
}

TEST_F(CompilePrimitive, CompiledPushesAndPopsRun)
{
    std::uint32_t entry = here();
    load(5);
    compile_push();
    load(6);
    compile_push();
    compile_pop();   // EAX = 6, one cell left
    compile_push();
    compile_push();  // 5 6 6
    code_reserve(1);
    // The ret ends the word, so that run_word gets control back.
    code_emit_byte(0xC3);
    EXPECT_EQ(run_word(entry), 0);
    // The stack reads from the top down: the two pushed sixes come before the 5 pushed first.
    EXPECT_EQ(stack(), (std::vector<std::uint32_t>{6, 6, 5}));
}

TEST_F(CompilePrimitive, ClassifySetsThePatternBits)
{
    // Start patterns must match whole at the first byte, except that the add to ebx also counts
    // right after the load of eax. End patterns must be the very last bytes. For example, 83 C3 05
    // after the load does not count as the add, because its third byte is not 04.
    struct Case {
        Bytes         code;
        std::uint32_t bits;
    } cases[] = {
        {{0x8B, 0x03, 0x83, 0xC3, 0x04}, PD_LD_AX_START | PD_ADD_SP_START},
        {{0x83, 0xC3, 0x04}, PD_ADD_SP_START},
        {{0x83, 0xEB, 0x04, 0x89, 0x03}, PD_SUB_SP_START | PD_ST_AX_END},
        {{0x8B, 0x13, 0x90}, PD_READS_TOP},
        {{0xD9, 0x03, 0xD9, 0x1B}, PD_F_LD_START | PD_F_ST_END},
        {{0xDD, 0x03, 0xDD, 0x1B}, PD_D_LD_START | PD_D_ST_END},
        {{0x8B}, 0},   // shorter than the pattern
        {{0x83}, 0},
        {{0x8B, 0x03}, PD_LD_AX_START},                     // the pattern alone, no room for more
        {{0x89, 0x03}, PD_ST_AX_END},
        {{0x8B, 0x03, 0x83, 0xC3}, PD_LD_AX_START},         // the second pattern cut short
        {{0x8B, 0x03, 0x83, 0xC3, 0x05}, PD_LD_AX_START},   // its first two bytes only
        {{0x83, 0xEB, 0x05}, 0},
        {{0x90, 0x03}, 0},                                  // the end's last byte only
        {{0x90, 0x89, 0x03, 0x90}, 0},                      // the end pattern short of the end
    };
    for (const Case& c : cases) EXPECT_EQ(primitive(c.code, 0)->flags, c.bits);
    // This primitive loads esi from the top cell. Its flags must equal PD_READS_TOP alone, so
    // classifying also takes away the PD_KEEP_CACHE it was given.
    PrimitiveDescriptor* si = primitive({0x8B, 0x33}, PD_KEEP_CACHE);
    EXPECT_EQ(si->flags, std::uint32_t(PD_READS_TOP));
}

}  // namespace
}  // namespace vyn::test

/*
 * Assembles short code words that call the vocabulary primitives, runs them on the machine and
 * reads the search order back from C++. The dictionary outlives a single test, so the fixture
 * drops its table and names both before dict_init and after the test.
 */
#include "tests/vyn/runtime/machine/machine_fixture.h"

#include "vyn/runtime/dictionary.h"
#include "vyn/runtime/name_tables.h"
#include "vyn/runtime/script_heap.h"

namespace vyn::test {
namespace {

class SearchOrderWords : public MachineTest {
protected:
    void SetUp() override
    {
        MachineTest::SetUp();
        dict_forget_table();
        names_free();
        dict_init();
    }
    void TearDown() override
    {
        dict_forget_table();
        names_free();
        MachineTest::TearDown();
    }
};

TEST_F(SearchOrderWords, PrimitivesReorderTheSearchOrder)
{
    Vocabulary** order = search_order();
    Vocabulary* root = static_vocabulary(VOC_ROOT);
    Vocabulary* system = static_vocabulary(VOC_SYSTEM);
    Vocabulary* compiler = static_vocabulary(VOC_COMPILER);
    static std::uint32_t vocabulary_cell = 0;
    // Assigned here because a static initializer runs only once, even if the test is repeated. The
    // primitive gets the cell's address in EDX, not the vocabulary itself.
    vocabulary_cell = CodeBuffer::address(compiler);

    CodeBuffer c;
    c.mov(EDX, CodeBuffer::address(&vocabulary_cell)).call(&_vynRtXtSetVocP).ret();
    EXPECT_EQ(run_word(c.start()), 0);
    EXPECT_EQ(order[0], compiler);

    CodeBuffer user;
    user.call(&_vy_USER).call(&_vy_SET_CURRENT).ret();
    EXPECT_EQ(run_word(user.start()), 0);
    EXPECT_EQ(order[0], system);
    EXPECT_EQ(current_vocabulary(), system);

    CodeBuffer r;
    r.call(&_vy_ROOT).ret();
    EXPECT_EQ(run_word(r.start()), 0);
    EXPECT_EQ(order[0], root);
    // ROOT goes in ahead of SYSTEM, which was in front, instead of replacing it.
    EXPECT_EQ(order[1], system);
}

TEST_F(SearchOrderWords, ResetEmptiesTheDataStackAndBringsSystemFront)
{
    // With ROOT in front first, the last check passes only if the reset moves SYSTEM.
    search_order_front(static_vocabulary(VOC_ROOT));
    CodeBuffer c;
    // The 1 and 2 are dropped by the reset; the 3 shows that the word runs on after it.
    c.literal(1).literal(2).call(&vyn_machine_reset_word).literal(3).ret();
    EXPECT_EQ(run_word(c.start()), 0);
    EXPECT_EQ(stack(), std::vector<std::uint32_t>{3});
    EXPECT_EQ(search_order()[0], static_vocabulary(VOC_SYSTEM));
}

}  // namespace
}  // namespace vyn::test

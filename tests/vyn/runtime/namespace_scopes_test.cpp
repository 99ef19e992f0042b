#include "vyn/runtime/namespace_scopes.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include "vyn/runtime/code_space.h"
#include "vyn/runtime/machine_state.h"
#include "vyn/runtime/name_tables.h"
#include "vyn/runtime/script_heap.h"
#include "vyn/runtime/word_maker.h"

using namespace vyn;

namespace {

class NamespaceScopes : public ::testing::Test {
protected:
    void SetUp() override { reset_(); }
    void TearDown() override { reset_(); }
    static void reset_()
    {
        code_space_free();
        dict_forget_table();
        names_free();
        heap_stop();
        machine() = MachineState{};
    }
};

}  // namespace

TEST_F(NamespaceScopes, EntriesAreKeyedByRecord)
{
    ScopeBlock* scope = scope_block_new("geo", 0, nullptr);
    EXPECT_STREQ(scope->name, "geo");
    // Keys 8 apart fall in neighbouring buckets; keys 0x800 apart share one.
    for (std::uint32_t key : {0x10000000u, 0x10000008u, 0x10000800u})
        EXPECT_TRUE(scope_add(scope->buckets, key, nullptr, SCOPE_TYPE));
    EXPECT_FALSE(scope_add(scope->buckets, 0x10000800u, nullptr, SCOPE_MEMBER));   // already there
    EXPECT_EQ(scope_find(scope, 0x10000800u)->kind, SCOPE_TYPE);
    EXPECT_TRUE(scope_contains(scope, 0x10000000u));
    EXPECT_TRUE(scope_remove(scope->buckets, 0x10000000u));
    EXPECT_FALSE(scope_remove(scope->buckets, 0x10000000u));
    EXPECT_FALSE(scope_contains(scope, 0x10000000u));
    EXPECT_TRUE(scope_contains(scope, 0x10000800u));
}

TEST_F(NamespaceScopes, UnloadingAModuleHidesItsWords)
{
    WordRecord* open = add_word("area", 1, 1, 0, 4, 4);
    WordRecord* secret = add_word("inner", 1 | WORD_PRIVATE, 2, 0, 4, 4);
    ScopeBlock* scope = scope_block_new("mod", 0, nullptr);
    scope_add(scope->buckets, 0x10000010u, open, SCOPE_MEMBER);
    scope_add(scope->buckets, 0x10000020u, secret, SCOPE_MEMBER);

    scope_hide_words(scope);
    EXPECT_TRUE(open->flags & WORD_HIDDEN);
    EXPECT_TRUE(secret->flags & WORD_HIDDEN);
    scope_show_words(scope);
    EXPECT_FALSE(open->flags & WORD_HIDDEN);
    EXPECT_TRUE(secret->flags & WORD_HIDDEN);   // private words stay hidden

    module_unload(scope, "mod");
    EXPECT_EQ(word_lookup("area"), nullptr);
    machine().flags |= MACHINE_SEE_HIDDEN;
    EXPECT_EQ(word_lookup("area"), open);   // still in the dictionary
}

TEST_F(NamespaceScopes, AModuleWithoutAnExitFunctionIsStillFreed)
{
    void* self = dlopen(nullptr, RTLD_NOW);
    ASSERT_NE(self, nullptr);
    EXPECT_FALSE(module_call_exit(self, "nothing"));
    EXPECT_FALSE(module_call_exit(nullptr, "nothing"));
}

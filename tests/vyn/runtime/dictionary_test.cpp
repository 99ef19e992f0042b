/*
 * Exercises the runtime dictionary: name hashing and interning, name records, static and run-time
 * words, vocabularies and their search order, directives and noted positions. Two static word
 * tables are registered once for the suite; before a test runs, the runtime is reset and dict_init
 * builds the dictionary from those tables again. Tests then add words with make_ or
 * static_words_add and look them up by name, chain or search order. Addresses are kept in 32-bit
 * fields, so the code only compiles where a pointer fits in 32 bits.
 */
#include "vyn/runtime/dictionary.h"

#include <cstring>
#include <gtest/gtest.h>

#include "tests/vyn/runtime/runtime_reset.h"

#include "vyn/runtime/machine_state.h"
#include "vyn/runtime/name_hash.h"
#include "vyn/runtime/name_tables.h"
#include "vyn/runtime/script_heap.h"

using namespace vyn;

namespace {

// Machine code for the static words: a jump stub that leads to a ret.
alignas(4) unsigned char g_code[16] = {0xEB, 0x03, 0x90, 0x90, 0x90, 0xE9, 0x01, 0, 0, 0, 0x90, 0xC3};
// Points at the start of g_code, not at the ret. The set-up test expects the finished word to
// point at g_code + 11, so the stub has to be followed first.
PrimitiveDescriptor g_dup = {0, reinterpret_cast<std::uint32_t>(g_code), 12, 0, 0};
// Holds the address of another descriptor where g_dup holds code, so resolving $DUP takes one step
// more than resolving the other words.
PrimitiveDescriptor g_indirect = {1, reinterpret_cast<std::uint32_t>(&g_dup), 0, 0, 0};

// Order matters: later entries end up nearer the head of the vocabulary's chain, so printf becomes
// the latest word and $DEFINED the oldest.
const StaticWord kCompilerWords[] = {
    {"$DEFINED", KIND_PRIMITIVE | WORD_HASH_ONLY | WORD_IMMEDIATE, &g_dup, name_hash_of("$DEFINED")},   // oldest
    {"$DUP", KIND_PRIMITIVE, &g_indirect, name_hash_of("$DUP")},
    {"$SECRET", KIND_PRIMITIVE | WORD_HASH_ONLY, &g_dup, name_hash_of("$SECRET")},
    {"printf", KIND_PRIMITIVE, &g_dup, name_hash_of("printf")},
};
// Same name as in the compiler table but immediate, so the result of word_find tells which of the
// two was found.
const StaticWord kSystemWords[] = {
    {"printf", KIND_PRIMITIVE | WORD_IMMEDIATE, &g_dup, name_hash_of("printf")},
};

class Dictionary : public ::testing::Test {
protected:
    // Runs once, while reset_runtime runs around the tests. The registered tables therefore have
    // to outlast a reset, or dict_init would find no static words from the second test on.
    static void SetUpTestSuite()
    {
        // The last argument is the number of entries and has to follow the size of the array.
        static_words_add(VOC_COMPILER, kCompilerWords, 4);
        static_words_add(VOC_SYSTEM, kSystemWords, 1);
    }
    void SetUp() override
    {
        // The reset comes before dict_init, so that the dictionary is built on a fresh runtime
        // whatever ran earlier.
        vyn::test::reset_runtime();
        dict_init();
    }
    void TearDown() override
    {
        vyn::test::reset_runtime();
    }
    // A run-time word in the given vocabulary.
    WordRecord* make_(const char* name, std::uint32_t flags, Vocabulary* v)
    {
        // The 4 extra bytes hold the word's code right behind the record, at w + 1. The zeroed
        // block leaves the fields not set below at zero.
        WordRecord* w = static_cast<WordRecord*>(mem_alloc_zero(sizeof(WordRecord) + 4));
        w->flags = flags;
        w->code = reinterpret_cast<std::uint32_t>(w + 1);
        *reinterpret_cast<unsigned char*>(w + 1) = 0xC3;
        // Linked last, when flags and code are already in place. The name record is found or made
        // by dict_name_get, so two words of one name share it.
        dict_word_link(w, dict_name_get(name), v);
        return w;
    }
};

}  // namespace

TEST_F(Dictionary, NameHash)
{
    EXPECT_EQ(name_hash("", 0), 0u);
    EXPECT_EQ(name_hash("", -1), 0u);
    // Length -1 means up to the NUL, so "abc" with -1 and the first 3 characters of "abcdef" hash
    // alike.
    EXPECT_EQ(name_hash("abc", -1), name_hash("abcdef", 3));
    EXPECT_NE(name_hash("abc", -1), name_hash("acb", -1));
    // Above 20 bytes the hash also stops at a NUL.
    char longer[32] = "twenty-one-characters";
    EXPECT_EQ(name_hash(longer, 25), name_hash(longer, 25));
    EXPECT_EQ(std::strlen(longer), 21u);
    char with_tail[32];
    std::memcpy(with_tail, longer, 22);
    // The NUL is at index 21 in both buffers; indices 22 to 24 hold zeros in one and "xyz" in the
    // other. Hashing 25 bytes gives equal results only if the hash stops at index 21.
    std::memcpy(with_tail + 22, "xyz", 4);
    EXPECT_EQ(name_hash(longer, 25), name_hash(with_tail, 25));
}

// Entries made in reserved room keep their own characters, NUL and fields whatever their lengths,
// and entries past the room are made as before.
TEST_F(Dictionary, NamesInReservedRoomStayApart)
{
    const char* names[] = {"a", "bcde", "fghijkl", "mnopqrstuvwxyz0123456789", "", "xy", "past_the_room"};
    const int in_room = 6;
    std::uint32_t chars = 0;
    // The lengths 1, 4, 7, 24, 0 and 2 add up to 38. The terminating NULs are not part of the
    // number handed to dict_names_reserve.
    for (int i = 0; i < in_room; ++i) chars += std::uint32_t(std::strlen(names[i]));
    dict_names_reserve(in_room, chars);
    DictName* made[7];
    for (int i = 0; i < 7; ++i) {
        made[i] = dict_name_get(names[i]);
        // The values run from 0x11111111 to 0x77777777, with no zero byte. They are checked in a
        // second loop, after all entries exist, so an entry written over its neighbour shows up.
        made[i]->count = 0x11111111u * std::uint32_t(i + 1);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(made[i]) % 4, 0u) << names[i];
    }
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(made[i]->length, std::strlen(names[i]));
        EXPECT_STREQ(made[i]->chars, names[i]);
        EXPECT_EQ(made[i]->count, 0x11111111u * std::uint32_t(i + 1));
        EXPECT_EQ(made[i]->first, nullptr);
        EXPECT_EQ(dict_name_find(names[i]), made[i]);
    }
}

TEST_F(Dictionary, SetUpNamesTheStaticWordsAndUnlinksTheHashOnlyOnes)
{
    Vocabulary* compiler = static_vocabulary(VOC_COMPILER);
    // Chain newest first: printf, $DUP, $DEFINED ($SECRET unlinked; $DEFINED is the oldest and stays).
    WordRecord* w = compiler->latest;
    ASSERT_NE(w, nullptr);
    EXPECT_STREQ(word_name(w), "printf");
    EXPECT_STREQ(word_name(w->next), "$DUP");
    EXPECT_STREQ(word_name(w->next->next), "$DEFINED");
    EXPECT_EQ(w->next->next->next, nullptr);
    // Jumps at the start are followed into the code; the indirect descriptor's target learns its word.
    EXPECT_EQ(w->next->code, reinterpret_cast<std::uint32_t>(g_code + 11));
    EXPECT_NE(g_dup.word, 0u);
    DictName* printf_name = dict_name_find("printf");
    ASSERT_NE(printf_name, nullptr);
    // One name record serves both vocabularies: the count is 2 because each static table has a
    // printf.
    EXPECT_EQ(printf_name->count, 2u);
    // $SECRET is missing from the chain above, yet the lookup by name still reaches it.
    EXPECT_EQ(word_lookup("$SECRET")->flags & WORD_HASH_ONLY, WORD_HASH_ONLY);
    EXPECT_EQ(word_lookup("nothing"), nullptr);
}

// Static words added once the dictionary is set up join it at once; words made before stay linked.
TEST_F(Dictionary, StaticWordsAddedAfterTheSetUpJoinAtOnce)
{
    static const StaticWord late[] = {
        {"late_word", KIND_PRIMITIVE, &g_dup, name_hash_of("late_word")},
        {"$late_hidden", KIND_PRIMITIVE | WORD_HASH_ONLY, &g_dup, name_hash_of("$late_hidden")},
    };
    Vocabulary* user = static_vocabulary(VOC_USER);
    WordRecord* made = make_("made_before", 3, user);
    static_words_add(VOC_USER, late, 2);
    WordRecord* found = word_lookup("late_word");
    ASSERT_NE(found, nullptr);
    EXPECT_TRUE(in_static_image(found));
    EXPECT_EQ(user->latest, found);
    // The newcomer takes the head of the chain and the word made earlier moves behind it.
    EXPECT_EQ(found->next, made);
    EXPECT_EQ(word_lookup("made_before"), made);
    WordRecord* hidden = word_lookup("$late_hidden");
    ASSERT_NE(hidden, nullptr);
    EXPECT_EQ(hidden->next, nullptr);   // found by hash only, out of the chain
    EXPECT_EQ(dict_name_find("late_word")->count, 1u);
}

TEST_F(Dictionary, TheSearchOrderDecidesBetweenEqualNames)
{
    std::uint32_t code = 0;
    // SYSTEM comes before COMPILER: its immediate printf wins.
    EXPECT_EQ(word_find("printf", -1, &code), 1);
    EXPECT_EQ(word_lookup("printf"), static_vocabulary(VOC_SYSTEM)->latest);
    // Only the order changes here, not the words: the non-immediate printf of COMPILER now comes
    // first and word_find turns from 1 to -1.
    search_order_front(static_vocabulary(VOC_COMPILER));
    EXPECT_EQ(word_find("printf", 6, &code), -1);
    EXPECT_EQ(word_lookup("printf"), static_vocabulary(VOC_COMPILER)->latest);
}

TEST_F(Dictionary, PrivateAndHiddenWords)
{
    Vocabulary* user = static_vocabulary(VOC_USER);
    Vocabulary* system = static_vocabulary(VOC_SYSTEM);
    // SYSTEM is in the search order all along, so being private is what keeps this word from being
    // found until SYSTEM is the current vocabulary.
    WordRecord* priv = make_("mine", 3 | WORD_PRIVATE, system);
    WordRecord* hidden = make_("shy", 3 | WORD_HIDDEN, user);
    EXPECT_EQ(word_lookup("mine"), nullptr);   // the current vocabulary is USER
    set_current_vocabulary(system);
    EXPECT_EQ(word_lookup("mine"), priv);
    set_current_vocabulary(user);

    EXPECT_EQ(word_lookup("shy"), nullptr);
    // The flag holds for one lookup only and has to be set again before the next.
    machine().flags |= MACHINE_SEE_HIDDEN;
    EXPECT_EQ(word_lookup("shy"), hidden);
    EXPECT_EQ(machine().flags & MACHINE_SEE_HIDDEN, 0u);   // cleared by the lookup
    EXPECT_EQ(word_lookup("shy"), nullptr);
    machine().flags |= MACHINE_SEE_HIDDEN;
    EXPECT_EQ(word_lookup("nothing"), nullptr);
    EXPECT_EQ(machine().flags & MACHINE_SEE_HIDDEN, 0u);   // also after a failed lookup
}

TEST_F(Dictionary, SearchOrderFrontMovesInsertsAndDrops)
{
    // This is the live array, so the slots read below change with each call that alters the order.
    Vocabulary** order = search_order();
    Vocabulary* root = static_vocabulary(VOC_ROOT);
    Vocabulary* system = static_vocabulary(VOC_SYSTEM);
    Vocabulary* compiler = static_vocabulary(VOC_COMPILER);
    Vocabulary* user = static_vocabulary(VOC_USER);
    // From root, system, compiler, user to compiler, root, system, user: user stood behind the
    // moved entry and keeps slot 3.
    search_order_front(compiler);   // moves: slots before its place shift up
    EXPECT_EQ(order[0], compiler);
    EXPECT_EQ(order[1], root);
    EXPECT_EQ(order[2], system);
    EXPECT_EQ(order[3], user);
    EXPECT_EQ(order[4], nullptr);
    search_order_front(compiler);   // already first: nothing changes
    EXPECT_EQ(order[1], root);

    Vocabulary extra[40] = {};
    search_order_front(&extra[0]);   // absent: inserted, all shift up
    EXPECT_EQ(order[0], &extra[0]);
    EXPECT_EQ(order[1], compiler);
    EXPECT_EQ(order[4], user);
    EXPECT_EQ(order[5], nullptr);
    // Four static vocabularies and extra[0] make 5; these 31 bring the order to its full 36, with
    // user in slot 35.
    for (int i = 1; i < 32; ++i) search_order_front(&extra[i]);
    EXPECT_EQ(order[35], user);   // 36 slots in use
    search_order_front(&extra[32]);
    // Inserting a 37th pushes user out, and system moves from slot 34 to 35.
    EXPECT_EQ(order[35], system);   // the last one dropped
    EXPECT_EQ(order[0], &extra[32]);

    // Selecting does two things: it makes user current and puts it back at the front, although it
    // had just been dropped.
    vocabulary_select(user);
    EXPECT_EQ(current_vocabulary(), user);
    EXPECT_EQ(order[0], user);
}

TEST_F(Dictionary, InternedNames)
{
    const char* a = name_intern("speed");
    // The length cuts "speedy" to "speed", so both calls give the same pointer.
    const char* b = name_intern("speedy", 5);
    EXPECT_EQ(a, b);
    EXPECT_STREQ(a, "speed");
    EXPECT_TRUE(name_is_interned(a));
    EXPECT_EQ(name_intern(a), a);   // already interned: returned as it is
    // Equal text is not enough: this copy lives on the stack, not among the interned names.
    char copy[] = "speed";
    EXPECT_FALSE(name_is_interned(copy));
    EXPECT_EQ(name_intern(""), name_intern("", 0));
    // The characters start 8 bytes into their heap block, so the block's own address is 8 less.
    EXPECT_EQ(obj_pool_id(reinterpret_cast<std::uint32_t>(a) - 8), static_cast<std::uint32_t>(names_pool()));
}

TEST_F(Dictionary, DirectivesAndPositions)
{
    directives_add_standard();
    ASSERT_NE(directive_find("include"), nullptr);
    EXPECT_EQ(directive_find("include")->value, 169);
    // Only the first 5 characters count, so this looks up "debug".
    EXPECT_EQ(directive_find("debugger", 5)->value, 176);
    EXPECT_EQ(directive_find("nothing"), nullptr);
    directive_table_free();

    const char* s = name_intern("literal");
    position_note(reinterpret_cast<std::uint32_t>(s));
    ASSERT_NE(position_find(reinterpret_cast<std::uint32_t>(s)), nullptr);
    EXPECT_EQ(position_find(reinterpret_cast<std::uint32_t>(s))->position, 0u);
    // A position belongs to the exact address noted; one 16 bytes further on has none.
    EXPECT_EQ(position_find(reinterpret_cast<std::uint32_t>(s) + 16), nullptr);
    positions_free();
}

TEST_F(Dictionary, WordNameMatchesTheMangledMemberForm)
{
    WordRecord* plain = make_("run", 3, static_vocabulary(VOC_USER));
    // Zero means a match, as with strcmp, so testing the result as a truth value would read the
    // wrong way round.
    EXPECT_EQ(word_name_matches("run", plain), 0);
    EXPECT_EQ(word_name_matches("walk", plain), -4);
}

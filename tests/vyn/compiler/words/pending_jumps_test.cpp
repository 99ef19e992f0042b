// Pending jumps and label records: label words, lookups newest first, dropping, patching.
#include <gtest/gtest.h>

#include <cstring>

#include "tests/vyn/compiler/decl_fixture.h"
#include "vyn/compiler/declarations/ident_records.h"
#include "vyn/compiler/words/pending_jumps.h"
#include "vyn/runtime/machine/machine.h"
#include "vyn/runtime/machine_state.h"
#include "vyn/runtime/name_tables.h"

namespace vyn::test {
namespace {

class PendingJumps : public DeclTest {
protected:
    void TearDown() override
    {
        // Labels go first, then whatever else is pending. The loop always drops the head, and a
        // record that shares no bit with the mask would stay there, so the mask has all bits set;
        // a narrower one could loop forever.
        drop_all_labels();
        while (pending_jumps()) pending_jump_drop(pending_jumps(), 0xFFFFFFFFu);
        DeclTest::TearDown();
    }
};

TEST_F(PendingJumps, LabelWordsAreNumberedPerFunctionAndGlobally)
{
    // Starting a function resets the L counter, so the numbers below do not depend on labels made
    // earlier.
    label_function_begin();
    IdentRecord* l1 = label_word_new(TK_LAB_ID, LABEL_LOCAL | 1, 0);
    IdentRecord* l2 = label_word_new(TK_LAB_ID, LABEL_LOCAL | 1, 1234);
    IdentRecord* g1 = label_word_new(TK_LAB_ID, 0x201, 0);
    ASSERT_TRUE(l1 && l2 && g1);
    EXPECT_STREQ(l1->name, "L$1");
    EXPECT_STREQ(l2->name, "L$2");
    EXPECT_STREQ(g1->name, "G$1");
    // Among the low twelve flag bits, the local and the global label differ only in 0x20.
    EXPECT_EQ(l1->flags & 0xFFF, 0x631u);
    EXPECT_EQ(g1->flags & 0xFFF, 0x611u);
    // The word's value holds the address of its pending record. The record's data is the given
    // position, or vyn_here when that is 0.
    auto* r1 = reinterpret_cast<PendingJump*>(l1->value);
    auto* r2 = reinterpret_cast<PendingJump*>(l2->value);
    EXPECT_EQ(r1->data, vyn_here);
    EXPECT_EQ(r2->data, 1234u);
    EXPECT_EQ(r2->kind, 0x101u);
    // This compares pointers, not text: the record must hold the interned name itself.
    EXPECT_EQ(r1->name, name_intern("L$1"));
    EXPECT_EQ(ident_lookup(name_intern("L$2"), TK_LAB_ID), l2);
    // A new function restarts L; G goes on.
    label_function_begin();
    EXPECT_STREQ(label_word_new(TK_LAB_ID, LABEL_LOCAL | 1, 0)->name, "L$1");
    EXPECT_STREQ(label_word_new(TK_LAB_ID, 0x201, 0)->name, "G$2");
}

TEST_F(PendingJumps, PlaceholdersOfOneLabelAreFoundNewestFirst)
{
    PendingJump* first = pending_jump_add("target", 0x102, 10);
    PendingJump* second = pending_jump_add("target", 0x102, 20);
    pending_jump_add("other", 0x102, 30);
    EXPECT_EQ(pending_jump_find("target", 0x102), second);
    // Sharing bit 0x100 is not enough for a lookup, so kind 0x103 does not find the 0x102 records.
    // Dropping below is looser and needs just one bit in common with the mask.
    EXPECT_EQ(pending_jump_find("target", 0x103), nullptr);
    pending_jump_drop(second, 0x100);
    EXPECT_EQ(pending_jump_find("target", 0x102), first);
    pending_jump_drop(first, 0x200);   // no shared bit: kept
    EXPECT_EQ(pending_jump_find("target", 0x102), first);
    // A null name matches by kind alone, and the newest 0x102 record left is the one for "other".
    EXPECT_EQ(pending_jump_find(nullptr, 0x102)->data, 30u);
}

// The placeholders pending under a name are counted (labels are not), so that a resolve by name
// stops once it has met them all; dropping one way or another counts them off.
TEST_F(PendingJumps, PlaceholdersPendingUnderANameAreCounted)
{
    const char* a = name_intern("counted_a");
    PendingJump* p1 = pending_jump_add(a, 0x104, 10);
    pending_jump_add(a, 0x102, 20);
    pending_jump_add(a, 0x101, 30);   // the label itself
    // The name is passed as plain text here and counted below through its interned pointer, so
    // both must lead to the same name.
    pending_jump_add("counted_b", 0x103, 40);
    EXPECT_EQ(pending_placeholders_named(a), 2);
    EXPECT_EQ(pending_placeholders_named(name_intern("counted_b")), 1);
    EXPECT_EQ(pending_placeholders_named(name_intern("counted_c")), 0);
    pending_jump_drop(p1, 0x100);
    EXPECT_EQ(pending_placeholders_named(a), 1);
    // The remaining placeholder kinds, 0x102 and 0x103, are dropped whatever their name, which
    // brings both counts to 0.
    drop_goto_labels();
    EXPECT_EQ(pending_placeholders_named(a), 0);
    EXPECT_EQ(pending_placeholders_named(name_intern("counted_b")), 0);
}

TEST_F(PendingJumps, DroppingLabelsRemovesTheirWordsByKindBits)
{
    label_function_begin();
    IdentRecord* local = label_word_new(TK_LAB_ID, LABEL_LOCAL | 1, 0);
    IdentRecord* outer = label_word_new(TK_LAB_ID, 0x201, 0);
    // The names are saved before anything is dropped, because the lookups below need them after
    // the words are gone.
    const char* local_name = local->name;
    const char* outer_name = outer->name;
    // This drops the 0x101 label together with its word and keeps the 0x201 one, which goes only
    // with drop_all_labels.
    drop_goto_labels();
    EXPECT_EQ(ident_lookup(local_name, TK_LAB_ID), nullptr);
    EXPECT_NE(ident_lookup(outer_name, TK_LAB_ID), nullptr);
    EXPECT_EQ(pending_jump_find(local_name, 0x101), nullptr);
    ASSERT_NE(pending_jump_find(outer_name, 0x201), nullptr);
    drop_all_labels();
    EXPECT_EQ(ident_lookup(outer_name, TK_LAB_ID), nullptr);
    EXPECT_EQ(pending_jumps(), nullptr);
}

TEST_F(PendingJumps, TheMachinePatchesARecordedJump)
{
    // A jump instruction (e9 rel32) in plain memory, recorded as a pending placeholder.
    alignas(4) static unsigned char code[16];
    std::memset(code, 0x90, sizeof code);
    code[0] = 0xE9;
    // The record stores the address of the jump instruction itself, not of its displacement field.
    // Bit 0x800 is set on top of kind 3, and after the patch the kind reads 0x103.
    PendingJump* r = pending_jump_add(nullptr, 0x800 | 3, reinterpret_cast<std::uint32_t>(code));
    std::uint32_t saved_here = vyn_here;
    // The jump is to land 12 bytes past its own start. It is five bytes long, so the patched
    // displacement is 12 - 5 = 7.
    vyn_here = reinterpret_cast<std::uint32_t>(code) + 12;
    vyn_pending_jump = reinterpret_cast<std::uint32_t>(r);
    code_resolve_pending();
    // vyn_here is shared with the compiler, so it is put back before the checks and the teardown.
    vyn_here = saved_here;
    std::int32_t distance;
    // The displacement starts at the odd offset 1, so it is copied out instead of being read
    // through an int pointer.
    std::memcpy(&distance, code + 1, 4);
    EXPECT_EQ(distance, 7);
    EXPECT_EQ(r->kind, 0x103u);
    EXPECT_EQ(vyn_pending_jump, 0u);
}

}  // namespace
}  // namespace vyn::test

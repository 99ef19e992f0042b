// The primitive table from the word list: aliases, groups, the address index, inline bodies, and
// the actions of made words.
#include <algorithm>
#include <cstring>
#include <set>
#include <iterator>
#include <string>

#include "tests/vyn/runtime/machine/words_fixture.h"
#include "vyn/runtime/code_space.h"
#include "vyn/runtime/name_hash.h"
#include "vyn/runtime/name_tables.h"
#include "vyn/runtime/word_maker.h"

namespace vyn::test {
namespace {

class PrimitiveTable : public WordsTest {
protected:
    static void expect_one_alias_each_();
};

const PrimitiveDescriptor* descriptor_(const char* name)
{
    const PrimitiveWordList& list = primitive_word_list();
    for (int i = 0; i < list.named_count; ++i)
        if (std::strcmp(list.named[i].name, name) == 0) return list.named[i].descriptor;
    return nullptr;
}

// A dictionary made again (a restart) gets its aliases again, once.
TEST_F(PrimitiveTable, EveryPrimitiveHasOneAliasAfterTwoStarts)
{
    for (bool restart : {false, true}) {
        if (restart) {
            reset_runtime();
            heap_start();
            code_space_init(0x4000);
            ASSERT_EQ(primitive_words_start(), 0);
        }
        ASSERT_EQ(primitive_words_start(), 0);
        expect_one_alias_each_();
    }
}

void PrimitiveTable::expect_one_alias_each_()
{
    const PrimitiveWordList& list = primitive_word_list();
    ASSERT_GT(list.named_count, 0);
    for (int i = 0; i < list.named_count; ++i) {
        std::string alias = std::string("$") + list.named[i].name;
        const PrimitiveDescriptor* d = list.named[i].descriptor;
        DictName* entry = dict_name_find(alias.c_str());
        ASSERT_NE(entry, nullptr) << alias;
        EXPECT_EQ(entry->count, 1u) << alias;
        WordRecord* w = primitive_alias(d);
        ASSERT_NE(w, nullptr) << alias;
        EXPECT_EQ(w->flags, PRIMITIVE_ALIAS_KIND) << alias;
        EXPECT_EQ(w->code, d->code) << alias;
        EXPECT_EQ(w->value, d->code) << alias;
        EXPECT_EQ(w->data, reinterpret_cast<std::uint32_t>(d)) << alias;
    }
}

// Names and descriptors find each other both ways; a descriptor outside the list has no name.
TEST_F(PrimitiveTable, NamesAndDescriptorsFindEachOther)
{
    const PrimitiveWordList& list = primitive_word_list();
    for (int i = 0; i < list.named_count; ++i) {
        const PrimitiveDescriptor* d = list.named[i].descriptor;
        EXPECT_STREQ(primitive_name(d), list.named[i].name);
        EXPECT_EQ(primitive_find(list.named[i].name), d) << list.named[i].name;
    }
    PrimitiveDescriptor outside{};
    const auto* inside = reinterpret_cast<const PrimitiveDescriptor*>(
        reinterpret_cast<const char*>(list.named[1].descriptor) + 4);   // not the start of one
    const PrimitiveDescriptor* unnamed[] = {&outside, inside, nullptr};
    for (const PrimitiveDescriptor* d : unnamed) EXPECT_EQ(primitive_name(d), nullptr);
    EXPECT_EQ(primitive_find("_vy_no_such_primitive"), nullptr);
    EXPECT_EQ(primitive_find(""), nullptr);
}

// The start-up step starts the compiler's emitter with the no-operation word as the last one.
TEST_F(PrimitiveTable, TheEmitterStartsAtTheNoOperationWord)
{
    struct Emitter final : BootCompilerServices {
        const PrimitiveDescriptor* last = nullptr;
        void emitter_start(const PrimitiveDescriptor* nop) override { last = nop; }
    } emitter;
    set_compiler_services(&emitter);
    EXPECT_EQ(primitive_words_start(), 0);
    set_compiler_services(nullptr);
    EXPECT_EQ(emitter.last, descriptor_("_vy_NOP"));
    ASSERT_NE(emitter.last, nullptr);
    EXPECT_EQ(emitter.last->size, 0u);
}

TEST_F(PrimitiveTable, AliasesAreHiddenWords)
{
    EXPECT_EQ(word_lookup("$_vy_EXECUTE"), nullptr);
    EXPECT_NE(WordBuilder::lookup("$_vy_EXECUTE"), nullptr);
}

TEST_F(PrimitiveTable, GroupMembersLinkBackAndSinglesAreIndexed)
{
    const PrimitiveWordList& list = primitive_word_list();
    for (int i = 0; i < list.entry_count; ++i) {
        const PrimitiveEntry& e = list.entries[i];
        if (e.group) {
            for (PrimitiveDescriptor* m : e.group->member) {
                if (!m) continue;
                EXPECT_EQ(primitive_group_of(m), e.group);
            }
        } else {
            const PrimitiveDescriptor* at = primitive_at(e.single->code);
            ASSERT_NE(at, nullptr);
            EXPECT_EQ(at->code, e.single->code);
        }
    }
    EXPECT_EQ(primitive_at(0x12345), nullptr);
}

// The x87 load and store fragments have no ret: they are only ever copied.
bool is_fragment_(const std::string& name)
{
    return name == "_vy_F_LD" || name == "_vy_F_ST" || name == "_vy_D_LD" || name == "_vy_D_ST";
}

TEST_F(PrimitiveTable, InlineBodiesEndInTheirOneFinalRet)
{
    const PrimitiveWordList& list = primitive_word_list();
    for (int i = 0; i < list.named_count; ++i) {
        const PrimitiveDescriptor* d = list.named[i].descriptor;
        if (!(d->flags & (PRIM_INLINE_FIT | PRIM_INLINE_ALWAYS))) {
            EXPECT_EQ(d->size, 0u) << list.named[i].name;
            continue;
        }
        if (is_fragment_(list.named[i].name)) continue;
        EXPECT_EQ(*reinterpret_cast<const std::uint8_t*>(d->code + d->size), 0xC3) << list.named[i].name;
    }
}

// The aliases are the newest words of COMPILER, in the table's order (the last entry's members
// newest), each in its own record at the code space; the start-up leaves no definition area open
// and the current vocabulary where it was.
TEST_F(PrimitiveTable, AliasesFollowTheTableInCompilersChain)
{
    reset_runtime();
    heap_start();
    code_space_init(0x4000);
    Vocabulary* before = current_vocabulary();
    ASSERT_EQ(primitive_words_start(), 0);
    EXPECT_EQ(definition_depth(), 0);
    EXPECT_EQ(current_vocabulary(), before);
    const PrimitiveWordList& list = primitive_word_list();
    WordRecord* w = static_vocabulary(VOC_COMPILER)->latest;
    for (int i = list.entry_count; i-- > 0;) {
        const PrimitiveEntry& e = list.entries[i];
        PrimitiveDescriptor* const* members = e.group ? e.group->member : &e.single;
        for (int k = e.group ? 2 : 0; k >= 0; --k) {
            if (!members[k]) continue;
            ASSERT_NE(w, nullptr);
            EXPECT_EQ(w, primitive_alias(members[k])) << primitive_name(members[k]);
            EXPECT_FALSE(in_static_image(w));
            w = w->next;
        }
    }
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(in_static_image(w));   // the static words of COMPILER come next
}

// "$DEFINED" is the oldest word of COMPILER: found by hash only, it keeps its place in the chain.
TEST_F(PrimitiveTable, DefinedStaysTheOldestWordOfCompiler)
{
    WordRecord* oldest = static_vocabulary(VOC_COMPILER)->latest;
    ASSERT_NE(oldest, nullptr);
    while (oldest->next) oldest = oldest->next;
    EXPECT_STREQ(word_name(oldest), "$DEFINED");
    EXPECT_EQ(oldest->flags, KIND_PRIMITIVE | WORD_HASH_ONLY | WORD_IMMEDIATE);
    EXPECT_EQ(word_lookup("$DEFINED"), oldest);
}

TEST_F(PrimitiveTable, StaticWordsNameTheirPrimitives)
{
    WordRecord* w = word_lookup("errno");
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->flags & WORD_KIND_MASK, KIND_PRIMITIVE);
    EXPECT_EQ(w->action, reinterpret_cast<std::uint32_t>(descriptor_("_vy_errNo")));
    EXPECT_EQ(w->code, descriptor_("_vy_errNo")->code);
}

// The generated tables carry each name's hash as the runtime computes it: the primitives, the
// static words and the aliases are found by name, and their stored hashes are the runtime's.
TEST_F(PrimitiveTable, GeneratedHashesAreTheRuntimes)
{
    const PrimitiveWordList& list = primitive_word_list();
    const StaticWord* sets[2] = {list.system, list.compiler};
    const int counts[2] = {list.system_count, list.compiler_count};
    for (int s = 0; s < 2; ++s)
        for (int i = 0; i < counts[s]; ++i) {
            const StaticWord& w = sets[s][i];
            ASSERT_EQ(w.hash, name_hash(w.name, -1)) << w.name;
            EXPECT_NE(dict_name_find(w.name), nullptr) << w.name;
        }
    for (int i = 0; i < list.named_count; ++i) {
        ASSERT_EQ(list.named_hashes[i], primitive_name_hash(list.named[i].name)) << list.named[i].name;
        EXPECT_EQ(primitive_find(list.named[i].name), list.named[i].descriptor) << list.named[i].name;
        const PrimitiveAliasName& a = list.aliases[i];
        ASSERT_EQ(a.length, std::strlen(a.text)) << a.text;
        ASSERT_EQ(a.hash, name_hash(a.text, int(a.length))) << a.text;
        const DictName* e = dict_name_find(a.text);
        ASSERT_NE(e, nullptr) << a.text;
        EXPECT_EQ(e->first->data, reinterpret_cast<std::uint32_t>(list.named[i].descriptor)) << a.text;
    }
}

// The name index made ahead is the one primitive_find would make of the list alone: at most half
// full, every name once, in a slot its probe reaches from its hash before any empty slot, with
// that hash beside it.
TEST_F(PrimitiveTable, NameIndexMadeAheadHoldsEveryNameOnItsProbe)
{
    const PrimitiveWordList& list = primitive_word_list();
    const PrimitiveNameIndex& index = *list.name_index;
    ASSERT_GE(index.size, 64u);
    ASSERT_EQ(index.size & (index.size - 1), 0u);
    EXPECT_LE(2u * std::uint32_t(list.named_count), index.size);
    std::set<const NamedPrimitive*> seen;
    std::uint32_t mask = index.size - 1;
    for (std::uint32_t at = 0; at < index.size; ++at) {
        const PrimitiveSlot& slot = index.slots[at];
        if (!slot.entry) continue;
        ASSERT_GE(slot.entry, list.named);
        ASSERT_LT(slot.entry, list.named + list.named_count);
        EXPECT_TRUE(seen.insert(slot.entry).second) << slot.entry->name;
        EXPECT_EQ(slot.hash, primitive_name_hash(slot.entry->name)) << slot.entry->name;
        for (std::uint32_t probe = slot.hash & mask; probe != at; probe = (probe + 1) & mask)
            ASSERT_NE(index.slots[probe].entry, nullptr) << slot.entry->name << " is past an empty slot";
    }
    EXPECT_EQ(seen.size(), std::size_t(list.named_count));
}

// The static words come from the image laid out ahead by the generator: each word record sits
// behind its pointer back to {length, name NUL-padded to whole cells}, with its hash in front, and
// holds the listed flags, action and code.
TEST_F(PrimitiveTable, StaticWordsLaidOutAheadMatchTheirList)
{
    const PrimitiveWordList& list = primitive_word_list();
    struct Set {
        StaticVocabulary   vocabulary;
        const StaticWord*  words;
        int                count;
    } sets[] = {{VOC_SYSTEM, list.system, list.system_count}, {VOC_COMPILER, list.compiler, list.compiler_count}};
    bool thread = compiler_services().option_byte() & 0x80;
    for (const Set& set : sets)
        for (int i = 0; i < set.count; ++i) {
            const StaticWord& s = set.words[i];
            WordRecord* w = nullptr;
            for (WordRecord* at = static_vocabulary(set.vocabulary)->latest; at && !w; at = at->next)
                if (in_static_image(at) && std::strcmp(word_name(at), s.name) == 0) w = at;
            if (!w && (s.flags & WORD_HASH_ONLY)) w = dict_name_find(s.name)->first;
            ASSERT_NE(w, nullptr) << s.name;
            ASSERT_TRUE(in_static_image(w)) << s.name;
            const std::uint32_t* counted = *(reinterpret_cast<std::uint32_t* const*>(w) - 1);
            std::uint32_t n = std::uint32_t(std::strlen(s.name));
            EXPECT_EQ(counted[-1], s.hash) << s.name;
            ASSERT_EQ(counted[0], n) << s.name;
            EXPECT_EQ(std::memcmp(counted + 1, s.name, n), 0) << s.name;
            const char* pad = reinterpret_cast<const char*>(counted + 1);
            for (std::uint32_t b = n; b < (n / 4 + 1) * 4; ++b) EXPECT_EQ(pad[b], 0) << s.name;
            EXPECT_EQ(reinterpret_cast<const std::uint32_t*>(w) - 1, counted + 1 + n / 4 + 1) << s.name;
            EXPECT_EQ(w->action, reinterpret_cast<std::uint32_t>(s.action)) << s.name;
            EXPECT_EQ(w->flags, s.flags) << s.name;
            EXPECT_EQ(w->code, thread ? follow_jumps(s.action->code) : s.action->code) << s.name;
        }
}

// Every inline word copied as its size bytes behaves as a call of it: the same result, data
// stack and memory, over four cells holding a buffer's address, and over four zero cells.
TEST_F(PrimitiveTable, InlineCopiesActAsCalls)
{
    alignas(16) static std::uint32_t buffer[16];
    const PrimitiveWordList& list = primitive_word_list();
    int copied = 0;
    for (int i = 0; i < list.named_count; ++i) {
        const PrimitiveDescriptor* d = list.named[i].descriptor;
        if (!(d->flags & (PRIM_INLINE_FIT | PRIM_INLINE_ALWAYS))) continue;
        // The fragments and the result check pop or lack their return, the accumulator and member
        // words read EAX (the built word's own address here): WordDescriptors tests them. The random
        // words step the shared generator: StringRandomWords tests them. The data-pointer moves to
        // and from the return stack come in pairs around an exec statement: VynTasks tests them.
        const std::string name = list.named[i].name;
        static const std::set<std::string> in_context = {
            "_vy_DP_TO_RSTK", "_vy_DP_FROM_RSTK",
            "_vynRtChkRet", "_vy_ST_AX", "_vynRtPush", "_vy_I_LNOT_ACC", "_vynRtInstStatGlobP",
            "_vynRtInstStatLocP", "_vynRtInstTskLocP", "_vynRtInstAddrP", "_vynRtClsAddrP",
            "_vynRtDebClsAddrP", "_vynRtInstOwn", "_vynRtDebInstOwn", "_vynRtInstHas", "_vynRtDebInstHas",
            "_vy_URand", "_vy_Rand", "_vy_RandN", "_vy_rRand"};
        if (is_fragment_(name) || in_context.count(name)) continue;
        ++copied;
        for (std::uint32_t cell : {reinterpret_cast<std::uint32_t>(buffer), 0u}) {
            struct Outcome {
                int                        result;
                std::uint32_t              dp;
                std::vector<std::uint32_t> stack_block, memory;
            } outcome[2];
            for (int form = 0; form < 2; ++form) {
                std::fill(std::begin(buffer), std::end(buffer), 0u);
                std::fill(block_.begin(), block_.end(), 0u);
                std::string c = std::to_string(cell) + " ";
                std::string tokens = c + c + c + c + (form ? "call:$" : "$") + list.named[i].name;
                outcome[form].result = run(tokens);
                outcome[form].dp = vyn_saved_dp;
                outcome[form].stack_block = block_;
                outcome[form].memory.assign(std::begin(buffer), std::end(buffer));
            }
            std::string what = std::string(list.named[i].name) + " over " + std::to_string(cell);
            EXPECT_EQ(outcome[0].result, outcome[1].result) << what;
            EXPECT_EQ(outcome[0].dp, outcome[1].dp) << what;
            EXPECT_EQ(outcome[0].stack_block, outcome[1].stack_block) << what;
            EXPECT_EQ(outcome[0].memory, outcome[1].memory) << what;
        }
    }
    EXPECT_GT(copied, 0);
}

// The word maker finds the data actions in the registered table: a global reads its value
// through its stub.
TEST_F(PrimitiveTable, AGlobalReadsItsValueThroughItsStub)
{
    WordRecord* v = add_variable_word("global_int", 1, 0, 0, 4, 4);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->action, reinterpret_cast<std::uint32_t>(descriptor_("_vynRtXtGlob32Val")));
    std::uint32_t cell = word_data_cell(v);
    *reinterpret_cast<std::uint32_t*>(cell) = 4242;
    vyn_saved_dp = task_.dp_top;
    ASSERT_EQ(run_word(v->code), 0);
    EXPECT_EQ(stack(), (std::vector<std::uint32_t>{4242}));
}

}  // namespace
}  // namespace vyn::test

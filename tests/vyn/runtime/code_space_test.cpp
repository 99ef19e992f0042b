/*
 * Checks how dictionary words are made, run, found, replaced and forgotten in the code space, and
 * where their data cells lie. Words are made through the public calls, and their code is then run
 * directly and its result compared. SetUp starts from a reset runtime, makes a code space of small
 * segments, and only then copies the action primitives into the heap. Later tests cover nested
 * compilation, startup from module entries, and the rule that data never shares a page with code.
 */
#include "vyn/runtime/code_space.h"

#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>

#include "tests/vyn/runtime/runtime_reset.h"
#include <vector>

#include "vyn/runtime/compiler_services.h"
#include "vyn/runtime/data_space.h"
#include "vyn/runtime/dictionary.h"
#include "vyn/runtime/machine_state.h"
#include "vyn/runtime/name_tables.h"
#include "vyn/runtime/object_areas.h"
#include "vyn/runtime/runtime_errors.h"
#include "vyn/runtime/script_heap.h"
#include "vyn/runtime/word_maker.h"

using namespace vyn;

namespace {

// Stand-ins for the machine's action primitives, copied into the heap (whose pages run code):
// EDX holds the word's first data cell.
const unsigned char kAddr[] = {0x89, 0xD0, 0xC3};    // mov eax, edx; ret
const unsigned char kValue[] = {0x8B, 0x02, 0xC3};   // mov eax, [edx]; ret
// The code addresses are 0 until SetUp fills them in, because every reset discards the heap that
// held the last copies.
PrimitiveDescriptor g_addr = {0, 0, 3, 0, 0};
PrimitiveDescriptor g_value = {0, 0, 3, 0, 0};
PrimitiveDescriptor g_call = {0, 0, 3, 0, 0};

// Both primitives are three bytes long, hence the fixed size.
std::uint32_t code_copy_(const unsigned char* bytes)
{
    void* p = mem_alloc_chk(3);
    std::memcpy(p, bytes, 3);
    return reinterpret_cast<std::uint32_t>(p);
}
const NamedPrimitive kPrimitives[] = {
    {"_vynRtXtAddrP", &g_addr},
    {"_vynRtXtGlob32Val", &g_value},
    {"_vynRtCallCFnc0", &g_call},
    {"_vynRtXtTypeP", &g_value},
    {"_vynRtXtSetVocP", &g_value},
};

// A word's stub loads EDX itself, so it can be called like a C function without arguments, with
// the result in EAX.
std::uint32_t call_(std::uint32_t code) { return reinterpret_cast<std::uint32_t (*)()>(code)(); }

class CodeSpace : public ::testing::Test {
protected:
    // Registered once for the suite. The descriptors stay at the same address while SetUp changes
    // the code they point to.
    static void SetUpTestSuite() { primitives_register(kPrimitives, 5); }
    void SetUp() override
    {
        reset_();
        code_space_init(2048);
        g_addr.code = code_copy_(kAddr);
        // The call primitive uses the same bytes as the value one, so running a native function
        // word gives back the address it holds and does not call it.
        g_value.code = g_call.code = code_copy_(kValue);
    }
    void TearDown() override { reset_(); }
    static void reset_()
    {
        vyn::test::reset_runtime();
    }
};

}  // namespace

TEST_F(CodeSpace, AGlobalIsARecordAStubAndAnAlignedCell)
{
    std::uint32_t start = here();
    WordRecord* w = add_variable_word("counter", 3 | WORD_SELF_CELL, 0, 0, 4, 4);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(reinterpret_cast<std::uint32_t>(w), start);
    // The word's record takes 28 bytes and its stub follows directly.
    EXPECT_EQ(w->code, start + 28);
    const unsigned char* stub = reinterpret_cast<const unsigned char*>(w->code);
    std::uint32_t cell = word_data_cell(w);
    // The stub is ten bytes: 0xBA loads EDX with the address of the cell, and 0xE9 at offset 5
    // jumps to the action primitive.
    EXPECT_EQ(stub[0], 0xBA);
    EXPECT_EQ(cell % 4, 0u);
    EXPECT_EQ(stub[5], 0xE9);
    std::int32_t disp;
    std::memcpy(&disp, stub + 6, 4);
    // A relative jump counts from its own end, which is 10 bytes into the stub.
    EXPECT_EQ(w->code + 10 + disp, g_addr.code);
    EXPECT_EQ(w->action, reinterpret_cast<std::uint32_t>(&g_addr));
    // The first cell points at the storage that follows it.
    EXPECT_EQ(*reinterpret_cast<std::uint32_t*>(cell), cell + 4);
    // Four bytes for the pointer and four for the storage it points at.
    EXPECT_EQ(data_cells_size(cell), 8u);
    // The ten bytes of the stub are rounded up to 12.
    EXPECT_EQ(here(), w->code + 12);   // the stub, then alignment for the next record
    // Running the word leaves the address of its first cell.
    EXPECT_EQ(call_(w->code), cell);
    EXPECT_EQ(word_lookup("counter"), w);
    EXPECT_STREQ(word_name(w), "counter");
}

TEST_F(CodeSpace, WordKinds)
{
    WordRecord* value = add_word("answer", 1, 42, 0, 4, 4);
    EXPECT_EQ(call_(value->code), 42u);
    WordRecord* wide = add_variable_word("wide", 1, 7, 0, 16, 16);
    EXPECT_EQ(data_cells_size(word_data_cell(wide)), 16u);   // first cell and 12 more bytes
    std::uint32_t cells[] = {99};
    WordRecord* constant = add_constant_word("limit", 1, 0, 4, 4, 0, cells);
    EXPECT_EQ(call_(constant->code), 99u);

    std::uint32_t object = obj_alloc(16, 0);   // a strong constant takes the creator's reference
    // The constant holds a handle, 8 bytes past the payload.
    std::uint32_t strong[] = {object + 8};
    add_constant_word("shared", 1, 0, 4, 4, 0x40, strong);
    EXPECT_EQ(obj_words(object)[0], OBJ_STRONG | 1u);
    std::uint32_t name[] = {reinterpret_cast<std::uint32_t>(name_intern("label"))};
    add_constant_word("label_constant", 1, 0, 4, 4, 0x40, name);   // names are not counted objects
    // An interned name has its chain link where an object has its count. Counting it would change
    // the link, so the word must still equal the record's next pointer.
    EXPECT_EQ(obj_words(name[0] - 8)[0], reinterpret_cast<std::uint32_t>(name_intern_record("label")->next));

    WordRecord* native = add_word("host", KIND_NATIVE_FUNCTION, 0x12345678, 0, 4, 4);
    EXPECT_EQ(native->flags, std::uint32_t(KIND_NATIVE_FUNCTION) | WORD_FUNCTION);
    // The primitive used here only reads the cell, so the address comes back and is never called.
    EXPECT_EQ(call_(native->code), 0x12345678u);

    WordRecord* type = add_word("Thing", 13, 0, 0, 4, 4);
    std::uint32_t block = type->data;
    EXPECT_EQ(call_(type->code), block | 0x80000000u);   // a heap block is flagged
    const std::uint32_t* b = reinterpret_cast<const std::uint32_t*>(block);
    EXPECT_EQ(b[0], 0x83010000u);
    EXPECT_STREQ(reinterpret_cast<const char*>(b[2]), "Thing");
    EXPECT_EQ(b[-2], 2u);

    Vocabulary* before = latest_vocabulary();
    WordRecord* voc = add_word("tools", KIND_VOCABULARY, 0, 0, 4, 4);
    EXPECT_EQ(voc->flags, 0x409u);
    Vocabulary* v = latest_vocabulary();
    // The vocabulary lies right behind its word's record, and the stub comes after the vocabulary.
    EXPECT_EQ(reinterpret_cast<std::uint32_t>(v), reinterpret_cast<std::uint32_t>(voc + 1));
    EXPECT_EQ(v->word, voc);
    EXPECT_EQ(v->link, before);
    EXPECT_EQ(voc->code, reinterpret_cast<std::uint32_t>(v + 1));
}

// Every length around the in-place copies' bounds (none, bytes, overlapping words, a library copy)
// writes exactly its bytes and moves here by as many.
TEST_F(CodeSpace, EmittedBytesOfEveryLength)
{
    std::uint8_t source[24];
    for (std::uint32_t i = 0; i < sizeof source; ++i) source[i] = std::uint8_t(0xA0 + i);
    for (std::uint32_t n = 0; n <= 20; ++n) {
        // Reserving first keeps the 24 filled bytes and the emitted ones in one segment.
        code_reserve(32);
        std::uint32_t at = here();
        // The filler makes a byte written past the end visible.
        std::memset(reinterpret_cast<void*>(at), 0xCC, 24);
        code_emit_bytes(source, n);
        SCOPED_TRACE(n);
        ASSERT_EQ(here(), at + n);
        EXPECT_EQ(std::memcmp(reinterpret_cast<const void*>(at), source, n), 0);
        EXPECT_EQ(*reinterpret_cast<const std::uint8_t*>(at + n), 0xCC);   // nothing past them
    }
}

TEST_F(CodeSpace, CodeRunsAcrossASegmentChange)
{
    CodeSpaceState& st = code_state();
    CodeSegment* first = st.current;
    std::uint32_t entry = here();
    static const unsigned char load[] = {0xB8, 0x2A, 0, 0, 0};        // mov eax, 42
    static const unsigned char add[] = {0x83, 0xC0, 0x01, 0xC3};     // add eax, 1; ret
    code_emit_bytes(load, sizeof load);
    // Fill the segment up to its end, jumping over the filler.
    std::uint32_t end = reinterpret_cast<std::uint32_t>(first) + st.capacity;
    std::uint32_t jump_at = here();
    // Leaves five bytes for a jump whose target is not known yet; emit_jump fills them in below.
    here_set(here() + 5);
    while (here() + 5 + 16 < end) code_emit_byte(0xCC);
    emit_jump(jump_at, here());
    // At most 21 bytes are left in the segment, so reserving 16 opens a new one.
    code_reserve(16);
    ASSERT_NE(code_state().current, first);
    EXPECT_EQ(first->next, code_state().current);
    EXPECT_EQ(code_state().last, code_state().current);
    EXPECT_EQ(here(), reinterpret_cast<std::uint32_t>(code_state().current + 1));
    code_emit_bytes(add, sizeof add);
    // Execution starts in the first segment with 42, jumps over the filler, reaches the second
    // segment and adds 1.
    EXPECT_EQ(call_(entry), 43u);

    // A word never spans two segments either.
    while (here() + 40 < reinterpret_cast<std::uint32_t>(code_state().current) + code_state().capacity)
        code_emit_byte(0xCC);
    // At most 40 bytes are left now, so the word must go whole to a third segment, record and stub
    // together.
    CodeSegment* second = code_state().current;
    WordRecord* w = add_word("late", 1, 5, 0, 4, 4);
    EXPECT_NE(code_state().current, second);
    EXPECT_EQ(call_(w->code), 5u);
}

TEST_F(CodeSpace, WordsMadeDuringTemporaryCodeGoToTheDictionary)
{
    temporary_code_begin();
    std::uint32_t temp_here = here();
    code_emit_byte(0x90);
    WordRecord* w = add_word("inner", 1, 1, 0, 4, 4);
    EXPECT_EQ(here(), temp_here + 1);   // the temporary code goes on where it was
    // The record must lie in the dictionary's current segment, before its next free byte.
    EXPECT_TRUE(reinterpret_cast<std::uint32_t>(w) >= reinterpret_cast<std::uint32_t>(dictionary_code_state().current));
    EXPECT_LT(reinterpret_cast<std::uint32_t>(w), code_state_here(dictionary_code_state()));
    temporary_code_end();
}

TEST_F(CodeSpace, ForgetAndReuseSlots)
{
    WordRecord* a = add_word("alpha", 1, 1, 0, 8, 4);
    // Nothing has been forgotten yet, so there is no slot to reuse.
    EXPECT_EQ(reuse_word_slot("beta", 1, 2, 0, 4, 4), nullptr);
    std::uint32_t at = here();
    forget_word(a);
    EXPECT_EQ(word_lookup("alpha"), nullptr);
    // The name itself stays in the dictionary, with no words under it.
    EXPECT_EQ(dict_name_find("alpha")->count, 0u);
    EXPECT_EQ(code_word_find(a->code), nullptr);                    // a free slot names no code
    EXPECT_EQ(reuse_word_slot("beta", 1, 2, 0, 16, 4), nullptr);   // no slot large enough
    // The slot was made for a size of 8: the request for 16 is refused, the one for 4 fits. The
    // new word takes the old record's address, so here does not move.
    WordRecord* b = reuse_word_slot("beta", 1, 2, 0, 4, 4);
    EXPECT_EQ(b, a);
    EXPECT_EQ(here(), at);
    EXPECT_EQ(call_(b->code), 2u);
    EXPECT_EQ(word_lookup("beta"), b);
    EXPECT_EQ(code_word_find(b->code), b);
}

TEST_F(CodeSpace, WordTables)
{
    // The class mark makes the entries after it methods of that class, so health becomes
    // $health$$Unit$. A null name ends the table.
    const WordTableEntry table[] = {
        {"clamp", 0x1000, KIND_NATIVE_FUNCTION},
        {"Unit", 0, KIND_CLASS_MARK},
        {"health", 0x2000, KIND_METHOD_REQUEST},
        {nullptr, 0, 0},
    };
    EXPECT_EQ(add_words_run_new(table, nullptr), 0);
    ASSERT_NE(word_lookup("clamp"), nullptr);
    WordRecord* method = word_lookup("$health$$Unit$");
    ASSERT_NE(method, nullptr);
    // The request kind is replaced by the native method kind in the finished word.
    EXPECT_EQ(method->flags, std::uint32_t(KIND_NATIVE_METHOD) | WORD_FUNCTION);
    // Again: every name exists already.
    EXPECT_EQ(add_word_table(table, static_vocabulary(VOC_USER), 1), WORDS_ALL_SKIPPED);
    // A table with nothing new is no failure here: add_words_run_new gives 0 where add_word_table
    // reports that all were skipped.
    EXPECT_EQ(add_words_run_new(table, nullptr), 0);
    // "Class:member" names the same word as a method of that class.
    EXPECT_EQ(vynAddWords(nullptr, 1, "Unit:armor", 3), 0);
    EXPECT_EQ(vynAddWords("Unit", KIND_METHOD_REQUEST, "speed", 4), 0);
    EXPECT_NE(word_lookup("$armor$$Unit$"), nullptr);
    EXPECT_NE(word_lookup("$speed$$Unit$"), nullptr);
    set_error_function([](const char*) { return 1; });
    // A method request needs a class, either as the argument or as a prefix of the name; with
    // neither, the error names the method.
    EXPECT_EQ(vynAddWords(nullptr, KIND_METHOD_REQUEST, "speed", 4), WORDS_NO_CLASS);
    EXPECT_STREQ(error_message_text(), "error R0101: vynAddWords: cannot add method \"speed\" to class NULL");
    set_error_function(nullptr);
    errors_shutdown();
}

TEST_F(CodeSpace, ResolvingAForwardWordPatchesItsCode)
{
    WordRecord* forward = word_make_at_here("later", 3 | WORD_RAW_CODE, false);
    // A raw word has no stub, so the test itself keeps eight bytes at its code address, enough for
    // the five of a jump.
    code_reserve(8);
    here_set(here() + 8);   // room for the jump
    std::uint32_t old_code = forward->code;
    // The last argument asks for the earlier forward word of this name to be resolved to the new
    // one.
    WordRecord* real = word_make_at_here("later", 3, true);
    static const unsigned char ret7[] = {0xB8, 7, 0, 0, 0, 0xC3};
    code_emit_bytes(ret7, sizeof ret7);
    EXPECT_EQ(forward->flags, 3u);
    // Code compiled against the old address still works, as it now jumps to the new code and
    // returns 7. The forward word has also lost its raw flag.
    EXPECT_EQ(call_(old_code), 7u);
    EXPECT_EQ(follow_jumps(old_code), real->code);
}

TEST_F(CodeSpace, MadeWordsAreFoundByTheirCode)
{
    WordRecord* value = add_word("mapped", 1, 5, 0, 4, 4);
    WordRecord* vocabulary = add_vocabulary_word("mapped_voc");
    EXPECT_EQ(code_word_find(value->code), value);
    EXPECT_EQ(code_word_find(vocabulary->code), vocabulary);
    // The map knows entry addresses alone, not addresses inside a stub.
    EXPECT_EQ(code_word_find(value->code + 1), nullptr);

    static std::vector<std::uint32_t> seen;
    seen.clear();
    // The register takes the place of the map's own, so a word made meanwhile is reported here and
    // stays unknown to code_word_find.
    CodeWordRegister old = set_code_word_register([](std::uint32_t code, WordRecord*) { seen.push_back(code); });
    WordRecord* other = add_word("elsewhere", 1, 6, 0, 4, 4);
    set_code_word_register(old);
    EXPECT_EQ(seen, (std::vector<std::uint32_t>{other->code}));
    EXPECT_EQ(code_word_find(other->code), nullptr);

    code_space_free();   // the map goes with the code space
    EXPECT_EQ(code_word_find(value->code), nullptr);
}

TEST_F(CodeSpace, AMapMadeOnTheHeapIsForgottenWhenTheHeapStops)
{
    heap_start();
    // Made again after heap_start, so that the map lies on the heap that is stopped below.
    code_space_init(2048);
    WordRecord* w = add_word("short_lived", 1, 1, 0, 4, 4);
    ASSERT_EQ(code_word_find(w->code), w);
    // Saved now, since the record cannot be read once the heap has stopped.
    std::uint32_t code = w->code;
    heap_stop();                                  // its memory is gone with the heap
    EXPECT_EQ(code_word_find(code), nullptr);
    code_space_free();                            // and nothing is freed twice
}

namespace {

// At namespace scope because the startup lambdas capture nothing.
int g_starts = 0;
bool g_started = false;
int g_start_result = 0;

}  // namespace

TEST_F(CodeSpace, ModuleEntriesStartTheRuntimeFirst)
{
    const WordTableEntry table[] = {{"from_module", 0x1000, KIND_NATIVE_FUNCTION}, {nullptr, 0, 0}};
    RuntimeStartup old = set_runtime_startup({[] { return g_started; }, [] {
                                                  ++g_starts;
                                                  // Only a result of 0 counts as started.
                                                  g_started = g_start_result == 0;
                                                  return g_start_result;
                                              }});
    struct Case {
        bool started, starting;
        int  result;
        int  starts, expected;
    };
    // A failed start is passed on as -2, a good one lets the words be added, and a runtime that is
    // already started or still starting is not started again, so the -2 set for those cases never
    // shows.
    for (Case c : {Case{false, false, -2, 1, -2}, Case{false, false, 0, 1, 0}, Case{true, false, -2, 0, 0},
                   Case{false, true, -2, 0, 0}}) {
        g_starts = 0;
        g_started = c.started;
        g_start_result = c.result;
        error_state().starting = c.starting;
        EXPECT_EQ(add_words_run(table, nullptr), c.expected) << c.started << c.starting << c.result;
        EXPECT_EQ(g_starts, c.starts);
    }
    // Both are global, so they are put back for the tests that follow.
    error_state().starting = false;
    set_runtime_startup(old);
}

namespace {

// A compiler whose compilation of any text ends with a fixed result and changes the machine flags.
struct ResultCompiler final : BootCompilerServices {
    int compile_text(const char*) override
    {
        // Changes a flag so that the test can see the nested call restore it.
        machine().flags |= MACHINE_DEBUG;
        ++calls;
        return result;
    }
    int result = 0;
    int calls = 0;
};

}  // namespace

TEST_F(CodeSpace, NestedTextPassesRequestsToTheEnclosingGuard)
{
    ResultCompiler compiler;
    CompilerServicesI* saved = set_compiler_services(&compiler);
    struct Case {
        int  result;
        int  propagate;
        int  guard_sees;
        int  returned;
    };
    // Results 3 and 1 go to the enclosing guard and the nested call does not return, which leaves
    // returned at -1. An error of -8 is returned to the caller unless propagate is set, in which
    // case it goes to the guard too. A result of 0 returns normally even with propagate set.
    for (Case c : {Case{3, 0, 3, -1}, Case{1, 0, 1, -1}, Case{-8, 0, 0, -8}, Case{-8, -8, -8, -1}, Case{0, -8, 0, 0}}) {
        compiler.result = c.result;
        error_state().propagate = c.propagate;
        volatile int returned = -1;
        int seen = run_guarded([&] { returned = compile_text_nested("x"); });
        EXPECT_EQ(seen, c.guard_sees) << c.result;
        EXPECT_EQ(returned, c.returned) << c.result;
        EXPECT_EQ(machine().flags & MACHINE_DEBUG, 0u);   // the flags are back
        EXPECT_EQ(machine().builtin_text, 0);
        // A passed result leaves propagate untouched, so it is checked after the other results
        // only.
        if (c.result) {
            EXPECT_EQ(error_state().propagate, 0);
        }
        machine().result = 0;
    }
    error_state().propagate = 0;
    set_compiler_services(saved);
}

namespace {

// Page ranges of every code segment of a chain.
struct Pages {
    std::vector<std::pair<std::uint32_t, std::uint32_t>> ranges;
    void add_chain(const CodeSegment* s)
    {
        for (; s; s = s->next) ranges.push_back({reinterpret_cast<std::uint32_t>(s), code_segment_end(s)});
    }
    // The range is widened to whole pages before the comparison. With code from 0x5000 to 0x5100,
    // a cell at 0x5800 does not overlap it but widens to 0x5000-0x6000 and counts as a hit.
    bool hit(std::uint32_t low, std::uint32_t high) const   // [low, high) shares a page with code
    {
        for (auto [a, b] : ranges)
            if ((low & ~4095u) < b && ((high + 4095) & ~4095u) > a) return true;
        return false;
    }
};

}  // namespace

TEST_F(CodeSpace, NoCellOfAMadeWordSharesAPageWithCode)
{
    std::vector<WordRecord*> words;
    std::uint32_t cells[] = {5, 6, 7, 8};
    for (int i = 0; i < 300; ++i) {   // enough for several segments of code and chunks of cells
        char name[32];
        std::snprintf(name, sizeof name, "global%d", i);
        // Sizes run from 4 to 160 bytes, so that cells of many sizes are placed.
        words.push_back(add_variable_word(name, 3 | WORD_SELF_CELL, 0, 0, 4, 4 + 4 * (i % 40)));
        std::snprintf(name, sizeof name, "constant%d", i);
        words.push_back(add_constant_word(name, 1, 0, 4, 16, 0, cells));
        if (i % 50 == 0) {
            std::snprintf(name, sizeof name, "voc%d", i);
            words.push_back(add_vocabulary_word(name));
            words.push_back(add_word("host", KIND_NATIVE_FUNCTION, 0x12345678, 0, 4, 4));
        }
        mem_alloc_chk(8 + i % 100);   // heap data in between
    }
    // With a single segment the test would not show what happens where code and data alternate, so
    // several are required.
    ASSERT_NE(dictionary_code_state().first, dictionary_code_state().current);
    Pages code;
    code.add_chain(dictionary_code_state().first);
    for (auto [low, high] : code.ranges) EXPECT_EQ(low % 4096, 0u);
    for (WordRecord* w : words) {
        std::uint32_t cell = word_data_cell(w);
        EXPECT_FALSE(code.hit(cell, cell + data_cells_size(cell))) << word_name(w);
    }
    // Whole blocks of the data space are checked, not just the cells in use. The callback captures
    // nothing, so the ranges travel as its context pointer.
    data_space_blocks([](std::uint32_t low, std::uint32_t high, void* pages) {
        EXPECT_FALSE(static_cast<Pages*>(pages)->hit(low, high));
    }, &code);
    for (int i = 0; i < 200; ++i) {   // nor does any later heap block
        std::uint32_t p = reinterpret_cast<std::uint32_t>(mem_alloc_chk(16 + 64 * (i % 20)));
        // The 8 bytes before the payload are the block's header, which must stay off code pages as
        // well.
        EXPECT_FALSE(code.hit(p - 8, p + block_payload_size(p)));
    }
}

TEST_F(CodeSpace, TheTemporaryCodeGivesBackOnlyWholePages)
{
    temporary_code_begin();
    CodeSegment* first = code_state().current;
    code_emit_byte(0x90);
    code_space_next_segment();   // the first segment is closed and shrunk
    Pages code;
    // The used end is rounded up to a page, since the rest of its last page must not go back to
    // the heap.
    code.ranges.push_back({reinterpret_cast<std::uint32_t>(first), (first->used_end + 4095) & ~4095u});
    // Blocks of 8 to 1168 bytes are given the chance to land in the space that the shrunk segment
    // returned.
    for (int i = 0; i < 400; ++i) {
        std::uint32_t p = reinterpret_cast<std::uint32_t>(mem_alloc_chk(8 + 40 * (i % 30)));
        EXPECT_FALSE(code.hit(p - 8, p + block_payload_size(p)));
    }
    temporary_code_end();
}

TEST_F(CodeSpace, ForgettingAWordFreesItsCell)
{
    WordRecord* a = add_variable_word("first", 1, 7, 0, 4, 12);
    std::uint32_t cell = word_data_cell(a);
    forget_word(a);
    WordRecord* b = add_variable_word("second", 1, 9, 0, 4, 12);
    // A cell of the same size is taken from the one just freed.
    EXPECT_EQ(word_data_cell(b), cell);
    EXPECT_EQ(call_(b->code), 9u);
    // A word made without a stub has no cell to free.
    WordRecord* raw = word_make_at_here("raw", 3 | WORD_RAW_CODE, false);
    // These bytes begin with 0xBA like a stub, but with 0 where a cell address would be.
    // Forgetting the word must not take that for a cell to free.
    static const unsigned char ret[] = {0xBA, 0, 0, 0, 0, 0xC3};
    code_emit_bytes(ret, sizeof ret);
    forget_word(raw);
    EXPECT_EQ(call_(b->code), 9u);
    // A large cell has a heap block of its own, which goes with the word.
    auto blocks = [] {
        // Counts the data space's blocks, passing the counter through the context pointer.
        int n = 0;
        data_space_blocks([](std::uint32_t, std::uint32_t, void* count) { ++*static_cast<int*>(count); }, &n);
        return n;
    };
    int before = blocks();
    WordRecord* large = add_variable_word("large", 1, 0, 0, 4, 400);
    EXPECT_EQ(data_cells_size(word_data_cell(large)), 400u);
    EXPECT_EQ(blocks(), before + 1);
    forget_word(large);
    EXPECT_EQ(blocks(), before);
}

// Native-call thunks: the template, a bound member function called through a native-call word,
// and the deletion of every thunk.
#include <cstring>
#include <deque>

#include "tests/vyn/runtime/machine/words_fixture.h"
#include "vyn/runtime/machine/native_thunks.h"

namespace vyn::test {
namespace {

using namespace orvel::runtime_compiler;

struct Target {
    std::uint32_t got(std::uint32_t a, std::uint32_t b)
    {
        // The process is 32-bit, so the object address fits one cell. The method writes only
        // static members, which lets a test call it with the address of plain storage.
        self = std::uint32_t(reinterpret_cast<std::uintptr_t>(this));
        args[0] = a;
        args[1] = b;
        // The result depends on the argument order: a = 3, b = 4 gives 34, and swapped arguments
        // would give 43.
        return a * 10 + b;
    }
    virtual std::uint32_t twice(std::uint32_t a) { return 2 * a + base; }
    bool flip(bool on)
    {
        seen = on;
        return !on;
    }
    double mix(std::int64_t a, double b) { return double(a) * b + base; }
    std::int64_t wide(std::int64_t a) { return a + std::int64_t(base); }
    float half(float f) { return f / 2; }
    unsigned char narrow(unsigned char c) { return std::uint8_t(c + base); }
    static inline bool seen = false;
    virtual ~Target() = default;
    static inline std::uint32_t self = 0;
    static inline std::uint32_t args[2] = {};
    // mix, wide and narrow add this member, so their results also show that the right object
    // address arrived.
    std::uint32_t base = 1;
};

class Thunks : public WordsTest {
protected:
    void TearDown() override
    {
        // Thunks go before the base teardown, and the next test can count kept_functions() from
        // zero.
        delete_functions();
        WordsTest::TearDown();
    }
    // Runs the native routine at entry through the word: a routine cell and a 10-byte stub.
    int call(const char* word, std::uint32_t entry, std::initializer_list<std::uint32_t> cells)
    {
        cells_.push_back(entry);
        std::uint32_t stub = code_.here();
        // EDX receives the address of the cell that holds the entry, not the entry itself; the
        // word fetches the routine through it.
        code_.mov(EDX, CodeBuffer::address(&cells_.back())).jmp(primitive_find(word)->code);
        // Empties the data stack, so that afterwards stack() shows just what this call left. The
        // cells are then pushed in list order, the last one ending on top.
        vyn_saved_dp = task_.dp_top;
        for (std::uint32_t c : cells) push_cell(c);
        return run_word(stub);
    }

    CodeBuffer                code_{256};
    // A deque keeps its elements in place when it grows at the end, so the cell addresses built
    // into earlier stubs stay valid. A vector could move them.
    std::deque<std::uint32_t> cells_;
};

TEST_F(Thunks, TemplateDescriptorFindsBothWords)
{
    // On x86 the checked bytes are mov ebx, imm32 at 0, mov eax, imm32 at 5 and jmp eax at 10. The
    // two offsets, 1 and 6, are those of the 4-byte operands that each thunk fills in, and 5 + 5 +
    // 2 gives the length of 12.
    const ThunkTemplate& t = thunk_template();
    EXPECT_EQ(t.length, 12u);
    EXPECT_EQ(t.entry, 0u);
    EXPECT_EQ(t.data_offset, 1u);
    EXPECT_EQ(t.target_offset, 6u);
    EXPECT_EQ(t.code[0], 0xBB);
    EXPECT_EQ(t.code[5], 0xB8);
    EXPECT_EQ(t.code[10], 0xFF);
    EXPECT_EQ(t.code[11], 0xE0);
}

TEST_F(Thunks, EachThunkHasItsOwnExecutableCodeBelowTwoGigabytes)
{
    // Binding the same method twice must give two thunks, not one shared entry.
    auto* a = bind_method(&Target::got);
    auto* b = bind_method(&Target::got);
    EXPECT_NE(a->entry(), b->entry());
    EXPECT_GE(a->entry(), 0x100000u);
    EXPECT_LT(a->entry(), 0x80000000u);
    EXPECT_EQ(kept_functions(), 2u);
}

TEST_F(Thunks, AdjustmentIsAddedToTheObject)
{
    alignas(16) static std::uint8_t storage[128];
    // The object lies in the middle of the storage, so that the adjusted address, 32 bytes lower,
    // is still inside it.
    std::uint32_t object = CodeBuffer::address(storage) + 64;
    auto* f = bind_method(&Target::got, -32);
    // ( b a object ): the object first, then a and b
    EXPECT_EQ(call("_vynRtCallUCMeth3", f->entry(), {4, 3, object}), 0);
    EXPECT_EQ(Target::self, object - 32);
    EXPECT_EQ(Target::args[0], 3u);
    EXPECT_EQ(Target::args[1], 4u);
    EXPECT_EQ(stack(), std::vector<std::uint32_t>{34});
}

TEST_F(Thunks, MethodWithOneCellThroughTheMethodWord)
{
    Target t;
    // Here the proxy gets a plain code address instead of a member pointer. The lambda takes the
    // object as its first parameter and leaves the other two unnamed, because the call supplies
    // the object cell alone.
    auto* f = new Function<vyn::rt::MethodProxy<std::uint32_t (Target::*)(std::uint32_t, std::uint32_t)>>(
        std::uint32_t(reinterpret_cast<std::uintptr_t>(+[](std::uintptr_t self, std::uint32_t, std::uint32_t) -> std::uint32_t {
            Target::self = std::uint32_t(self);
            return 9;
        })),
        -32);
    std::uint32_t object = CodeBuffer::address(&t);
    EXPECT_EQ(call("_vynRtCallUCMeth1", f->entry(), {object}), 0);
    EXPECT_EQ(Target::self, object - 32);
    EXPECT_EQ(stack(), std::vector<std::uint32_t>{9});
}

TEST_F(Thunks, CodeAddressesAreCalledAtAnyAlignment)
{
    // A bound code address is called as it is, an odd one too: the routine returns its object.
    for (std::uint32_t odd : {0u, 1u}) {
        while ((code_.here() & 1) != odd) code_.bytes({0x90});
        // The loop above has padded with at most one nop, so the routine starts at an address of
        // the wanted parity.
        std::uint32_t routine = code_.here();
        code_.bytes({0x8B, 0x44, 0x24, 0x04, 0xC3});   // mov eax, [esp+4]; ret
        auto* f = new Function<vyn::rt::MethodProxy<std::uint32_t (Target::*)()>>(routine, -32);
        alignas(16) static std::uint8_t storage[128];
        std::uint32_t object = CodeBuffer::address(storage) + 64;
        EXPECT_EQ(call("_vynRtCallUCMeth1", f->entry(), {object}), 0) << odd;
        EXPECT_EQ(stack(), std::vector<std::uint32_t>{object - 32}) << odd;
    }
}

TEST_F(Thunks, VirtualMembersAreFoundThroughTheObject)
{
    struct Derived : Target {
        std::uint32_t twice(std::uint32_t a) override { return 3 * a; }
    } d;
    auto* f = bind_method(&Target::twice);
    // The override gives 3 * 5 = 15; a call bound directly to Target::twice would give 2 * 5 + 1 =
    // 11.
    EXPECT_EQ(call("_vynRtCallUCMeth2", f->entry(), {5, CodeBuffer::address(&d)}), 0);
    EXPECT_EQ(stack(), std::vector<std::uint32_t>{15});
}

// A flag argument is true for any non-zero word (256 too, whose low byte is 0); a truth value
// comes back as 0 or all bits set.
TEST_F(Thunks, TruthValuesPassAsWholeWords)
{
    Target t;
    auto* f = bind_method(&Target::flip);
    struct Case {
        std::uint32_t word;
        bool          seen;
        std::uint32_t result;
    };
    for (const Case& c : {Case{0, false, 0xFFFFFFFFu}, Case{1, true, 0}, Case{2, true, 0}, Case{256, true, 0},
                          Case{0xFFFFFFFFu, true, 0}}) {
        SCOPED_TRACE(c.word);
        // Starts from the opposite value, so a method that was not reached cannot pass the check.
        Target::seen = !c.seen;
        EXPECT_EQ(call("_vynRtCallUCMeth2", f->entry(), {c.word, CodeBuffer::address(&t)}), 0);
        EXPECT_EQ(Target::seen, c.seen);
        EXPECT_EQ(stack(), std::vector<std::uint32_t>{c.result});
    }
}

// Two-cell arguments and results keep their widths: the low half is the upper cell on the stack.
TEST_F(Thunks, WideAndNarrowValuesKeepTheirWidths)
{
    Target t;
    std::uint32_t object = CodeBuffer::address(&t);
    // Splits an 8-byte value into its low and high cell, in the little-endian order of memory:
    // 0x100000003 becomes 3 and 1.
    auto cells_of = [](auto v) {
        std::uint32_t c[2];
        std::memcpy(c, &v, 8);
        return std::pair{c[0], c[1]};
    };
    auto [a_lo, a_hi] = cells_of(std::int64_t(0x100000003));
    auto [b_lo, b_hi] = cells_of(0.5);
    auto* mix = bind_method(&Target::mix);
    // The N words take a cell count under the object: two cells for a, two for b and one for the
    // object make 5. For wide below it is 2 + 1 = 3.
    EXPECT_EQ(call("_vynRtCallDCMethN", mix->entry(), {b_hi, b_lo, a_hi, a_lo, 5, object}), 0);
    auto [r_lo, r_hi] = cells_of(double(0x100000003) * 0.5 + 1);
    EXPECT_EQ(stack(), (std::vector<std::uint32_t>{r_lo, r_hi}));
    auto* wide = bind_method(&Target::wide);
    EXPECT_EQ(call("_vynRtCallLCMethN", wide->entry(), {a_hi, a_lo, 3, object}), 0);
    EXPECT_EQ(stack(), (std::vector<std::uint32_t>{4, 1}));
    auto* half = bind_method(&Target::half);
    float f = 3;
    std::uint32_t fc;
    std::memcpy(&fc, &f, 4);
    EXPECT_EQ(call("_vynRtCallFCMeth2", half->entry(), {fc, object}), 0);
    float h = 1.5f;
    std::uint32_t hc;
    std::memcpy(&hc, &h, 4);
    EXPECT_EQ(stack(), (std::vector<std::uint32_t>{hc}));
    auto* narrow = bind_method(&Target::narrow);
    // Only the low byte 0xFF reaches the method; adding 1 gives 0x100, which narrows to 0, and the
    // upper bits of the result cell must be clear too.
    EXPECT_EQ(call("_vynRtCallCCMeth2", narrow->entry(), {0x1FF, object}), 0);
    EXPECT_EQ(stack(), (std::vector<std::uint32_t>{0}));
}

TEST_F(Thunks, DeletingEveryThunkEmptiesTheOwnedList)
{
    bind_method(&Target::got);
    bind_method(&Target::twice);
    EXPECT_EQ(kept_functions(), 2u);
    delete_functions();
    EXPECT_EQ(kept_functions(), 0u);
    auto* again = bind_method(&Target::got);   // the freed code is reused
    EXPECT_EQ(kept_functions(), 1u);
    EXPECT_GE(again->entry(), 0x100000u);
}

}  // namespace
}  // namespace vyn::test

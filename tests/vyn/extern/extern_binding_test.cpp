// Binding declarations to natives: the word calls go to, the thunk that moves the arguments, the
// object of a method as the first argument, overloads and renamings.
#include <cstring>
#include <deque>
#include <vector>
#include <string>

#include "tests/vyn/compiler/decl_fixture.h"
#include "vyn/compiler/calls/calls.h"
#include "vyn/compiler/externs/extern_binding.h"
#include "vyn/compiler/declarations/ident_records.h"
#include "vyn/compiler/source/token_kinds.h"
#include "vyn/compiler/types/type_makers.h"
#include "vyn/runtime/machine/machine.h"
#include "vyn/runtime/name_tables.h"
#include "vyn/runtime/type_records.h"

// Exported by this program.
extern "C" int ext_sub(int a, int b) { return a - b; }
extern "C" int ext_seven(int a, int b, int c, int d, int e, int f, int g)
{
    return a + 2 * b + 3 * c + 4 * d + 5 * e + 6 * f + 7 * g;
}
extern "C" double ext_half(int a) { return a / 2.0; }
extern "C" long long ext_wide(long long a, long long b) { return a * b; }

namespace vyn::test {

namespace {

// A native class whose member functions scripts call with the object first.
class Counter {
public:
    int add(int x) { return base + x; }
    int base = 100;
};

class ExternBindingCalls : public DeclTest {
protected:
    // A descriptor with one result of the kind (none for KIND_VOID) and the count of results.
    FunctionRecord* descriptor_(int result_kind, int results = 1)
    {
        records_.push_back({});
        Record& r = records_.back();
        r.function.kind = KIND_FNC_PTR;
        r.function.flags = FUNC_EXTERN;
        if (result_kind != KIND_VOID) {
            r.result[0] = {&r.result[1], 0, builtin_type_address(result_kind), nullptr};
            r.result[1] = {nullptr, 0, builtin_type_address(result_kind), nullptr};
            r.function.results = r.result;
            r.function.result_count = std::uint32_t(results);
            if (results == 1) r.result[0].next = nullptr;
        }
        return &r.function;
    }
    ExternDeclaration declaration_(const char* name, int result_kind, int parameters, int words)
    {
        ExternDeclaration d = extern_declaration(name_intern(name), descriptor_(result_kind));
        d.parameters = parameters;
        d.parameter_words = words;
        return d;
    }
    // Runs the word with the cells pushed in order (the last one on top); the cells it leaves.
    static std::vector<std::uint32_t> call_(const WordRecord* w, std::vector<std::uint32_t> cells, int results)
    {
        for (std::uint32_t c : cells) push_cell(c);
        EXPECT_EQ(run_word(w->code), 0);
        std::vector<std::uint32_t> out;
        for (int i = 0; i < results; ++i) out.push_back(pop_cell());
        return out;
    }

    // A binding that fails: reported, unwound to the guard, nothing bound.
    template <class F>
    static void fails_(F bind)
    {
        WordRecord* volatile w = nullptr;
        EXPECT_NE(run_guarded([&] { w = bind(); }), 0);
        EXPECT_EQ(w, nullptr);
    }

    struct Record {
        FunctionRecord  function;
        ParameterRecord result[2];
    };
    std::deque<Record> records_;
};

TEST_F(ExternBindingCalls, ProgramExportTakesTheArgumentsInOrder)
{
    ExternDeclaration d = declaration_("ext_sub", KIND_INT32, 2, 2);
    WordRecord* w = bind_extern(d);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(d.word, w);
    EXPECT_EQ(d.thunk_index, 2);
    EXPECT_STREQ(d.descriptor->name, "ext_sub");
    EXPECT_EQ(w->data, reinterpret_cast<std::uint32_t>(d.descriptor));
    // The first argument is on top.
    EXPECT_EQ(call_(w, {3, 10}, 1), std::vector<std::uint32_t>{7});
}

TEST_F(ExternBindingCalls, SevenParametersTakeTheCountedThunk)
{
    ExternDeclaration d = declaration_("ext_seven", KIND_INT32, 7, 7);
    WordRecord* w = bind_extern(d);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(d.thunk_index, 6);
    EXPECT_TRUE(d.descriptor->flags & FN_PASS_SIZE);   // calls push the count of cells
    EXPECT_EQ(reinterpret_cast<const PrimitiveDescriptor*>(w->action), primitive_find("_vynRtCallUCFncN"));
    // g .. a, then the count.
    EXPECT_EQ(call_(w, {7, 6, 5, 4, 3, 2, 1, 7}, 1), std::vector<std::uint32_t>{1 + 4 + 9 + 16 + 25 + 36 + 49});
}

TEST_F(ExternBindingCalls, DoubleResultOfOneInt32)
{
    ExternDeclaration d = declaration_("ext_half", KIND_DOUBLE, 1, 1);
    WordRecord* w = bind_extern(d);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(reinterpret_cast<const PrimitiveDescriptor*>(w->action), primitive_find("_vynRtCallDCFncN"));
    std::vector<std::uint32_t> cells = call_(w, {5, 1}, 2);
    std::uint32_t bits[2] = {cells[0], cells[1]};   // the low half on top
    double value;
    std::memcpy(&value, bits, sizeof value);
    EXPECT_EQ(value, 2.5);
}

TEST_F(ExternBindingCalls, WideParametersAndResult)
{
    ExternDeclaration d = declaration_("ext_wide", KIND_INT64, 2, 4);
    WordRecord* w = bind_extern(d);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(reinterpret_cast<const PrimitiveDescriptor*>(w->action), primitive_find("_vynRtCallLCFnc2"));
    long long b = 3, a = -5000000000LL;
    std::uint32_t bc[2], ac[2];
    std::memcpy(bc, &b, 8);
    std::memcpy(ac, &a, 8);
    std::vector<std::uint32_t> cells = call_(w, {bc[1], bc[0], ac[1], ac[0]}, 2);
    std::uint32_t bits[2] = {cells[0], cells[1]};
    long long value;
    std::memcpy(&value, bits, sizeof value);
    EXPECT_EQ(value, a * b);
}

TEST_F(ExternBindingCalls, TwoResultsAreRefused)
{
    ExternDeclaration d = extern_declaration(name_intern("ext_sub"), descriptor_(KIND_INT32, 2));
    d.parameters = d.parameter_words = 2;
    fails_([&] { return bind_extern(d); });
    EXPECT_HAS(last(), "extern C function \"ext_sub\" has 2 return values (must be 1)");
}

TEST_F(ExternBindingCalls, MethodsGetTheirObjectFirst)
{
    TypeRecord* cls = make_type_record(ident_make(name_intern("Counter"), TK_TY_ID, IDENT_TYPE_FLAGS), KIND_CLASS, RECORD_CLASS);
    ASSERT_NE(cls, nullptr);
    int (Counter::*member)(int) = &Counter::add;
    std::uint32_t parts[2];
    std::memcpy(parts, &member, sizeof parts);
    ASSERT_EQ(parts[0] & 1, 0u);   // not virtual: the code address
    ASSERT_EQ(vynAddWords("Counter", KIND_METHOD_REQUEST, "add", parts[0]), 0);
    ExternDeclaration d = declaration_("add", KIND_INT32, 2, 2);
    d.header = EXTERN_METHOD;
    d.cls = reinterpret_cast<std::uint32_t>(cls);
    d.has_this = true;
    WordRecord* w = bind_extern(d);
    ASSERT_NE(w, nullptr);
    EXPECT_STREQ(word_name(w), "$add$$Counter$");
    EXPECT_EQ(reinterpret_cast<const PrimitiveDescriptor*>(w->action), primitive_find("_vynRtCallUCMeth2"));
    Counter counter;
    counter.base = 1000;
    EXPECT_EQ(call_(w, {23, reinterpret_cast<std::uint32_t>(&counter)}, 1), std::vector<std::uint32_t>{1023});
    // Without a registered entry a method is reported with its class.
    ExternDeclaration missing = declaration_("reset", KIND_VOID, 1, 1);
    missing.header = EXTERN_METHOD;
    missing.cls = d.cls;
    fails_([&] { return bind_extern(missing); });
    EXPECT_HAS(last(), "extern native method 'Counter::reset' is not found");
}

TEST_F(ExternBindingCalls, SecondOverloadOfAnEntryGetsAWordOfItsOwn)
{
    ExternDeclaration first = declaration_("ext_sub", KIND_INT32, 2, 2);
    WordRecord* entry = bind_extern(first);
    ASSERT_NE(entry, nullptr);
    ExternDeclaration second = declaration_("ext_sub", KIND_INT32, 2, 2);
    WordRecord* own = bind_extern(second);
    ASSERT_NE(own, nullptr);
    EXPECT_NE(own, entry);
    EXPECT_EQ(own->data, reinterpret_cast<std::uint32_t>(second.descriptor));
    EXPECT_EQ(entry->data, reinterpret_cast<std::uint32_t>(first.descriptor));   // the entry stays the first's
    EXPECT_EQ(call_(own, {1, 9}, 1), std::vector<std::uint32_t>{8});
    // The same descriptor again: the entry it is bound to.
    EXPECT_EQ(bind_extern(first), entry);
}

TEST_F(ExternBindingCalls, Renamings)
{
    // To the entry of an old name: a plain function takes the entry as its word.
    ExternDeclaration to_old = declaration_("minus", KIND_INT32, 2, 2);
    to_old.renamed_name = name_intern("ext_sub");
    WordRecord* w = bind_renamed(to_old);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(to_old.old_name, w);
    EXPECT_EQ(call_(w, {2, 12}, 1), std::vector<std::uint32_t>{10});
    // A second renaming to that entry, with another signature: a raw word and thunk of its own.
    ExternDeclaration again = declaration_("minus", KIND_VOID, 2, 2);
    again.renamed_name = to_old.renamed_name;
    WordRecord* own = bind_renamed(again);
    ASSERT_NE(own, nullptr);
    EXPECT_NE(own, w);
    EXPECT_STRNE(word_name(own), word_name(w));
    EXPECT_EQ(reinterpret_cast<const PrimitiveDescriptor*>(own->action), primitive_find("_vynRtCallCFnc2"));
    // To an address: a word of its own for each binding.
    ExternDeclaration a1 = declaration_("sub", KIND_INT32, 2, 2), a2 = declaration_("sub", KIND_INT32, 2, 2);
    a1.renamed_address = a2.renamed_address = std::uint32_t(reinterpret_cast<std::uintptr_t>(&ext_sub));
    WordRecord* w1 = bind_renamed(a1);
    WordRecord* w2 = bind_renamed(a2);
    ASSERT_TRUE(w1 && w2);
    EXPECT_STRNE(word_name(w1), word_name(w2));
    EXPECT_EQ(call_(w2, {5, 6}, 1), std::vector<std::uint32_t>{1});
    // To a name nothing has.
    ExternDeclaration none = declaration_("f3", KIND_VOID, 1, 1);
    none.renamed_name = name_intern("nosuch3");
    fails_([&] { return bind_renamed(none); });
    EXPECT_HAS(last(), "old name of renamed C function \"nosuch3\" is not found");
}

}  // namespace

}  // namespace vyn::test

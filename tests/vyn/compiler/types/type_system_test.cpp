// The type system's questions about two types: type letters and word names, the conversion table,
// argument compatibility, conversion and store words, operation kinds, template instance names,
// overload selection and the printing of function signatures.
#include "tests/vyn/compiler/decl_fixture.h"

#include <cstring>

#include "tests/vyn/runtime/record_builder.h"
#include "vyn/compiler/source/compiler_context.h"
#include "vyn/compiler/types/conversion_table.h"
#include "vyn/compiler/types/overload_select.h"
#include "vyn/compiler/types/type_conversions.h"
#include "vyn/compiler/types/type_letters.h"
#include "vyn/runtime/name_printing.h"

namespace vyn::test {
namespace {

TEST(TypeLetters, WordNamesFollowTheTemplatesAndTheLetters)
{
    // Token and kind are what op_word_name takes, and name is the exact text expected. Both inputs
    // are printed on failure, because every row fails from the same line.
    struct Case {
        int         token;
        int         kind;
        const char* name;
    };
    // Token 1 shows how the letters fill a template: Int32 gives $IsGT, UInt32 gives $IuGT and
    // Double gives $D_GT, so the second letter tells signed from unsigned and is '_' for a real.
    // Equality does not depend on the sign, so token 3 on Int32 gives $I_EQ.
    const Case cases[] = {
        {1, KIND_INT32, "$IsGT"}, {1, KIND_UINT32, "$IuGT"}, {1, KIND_DOUBLE, "$D_GT"}, {10, KIND_UINT32, "/Iu"},
        {7, KIND_DOUBLE, "+D_"}, {3, KIND_INT32, "$I_EQ"}, {12, KIND_FLOAT, "$F_NEG"},
        {211, KIND_FLOAT, "$F_TAN"}, {39, KIND_INT32, "-E_"}, {41, KIND_INT32, "+E_"}, {48, KIND_INT32, "$COMP_LT"},
        {25, KIND_INT32, ""}, {99, KIND_INT32, ""},
    };
    for (const Case& c : cases) EXPECT_STREQ(op_word_name(c.token, c.kind), c.name) << c.token << " " << c.kind;
    EXPECT_STREQ(op_word_name(13, KIND_INT64), "$Ls>>");
    EXPECT_STREQ(op_word_name(209, KIND_DOUBLE), "$D_SIN");
    EXPECT_STREQ(op_word_name(209, KIND_FLOAT), "$F_SIN");
    EXPECT_STREQ(iter_word_name(0, KIND_TABLE), "$T_FIRST");
    EXPECT_STREQ(iter_word_name(1, KIND_LIST), "$K_NEXT");
    // With two kinds the left operand's letter comes first: Int32 with Double gives ID.
    EXPECT_STREQ(op_word_name2(7, KIND_INT32, KIND_DOUBLE), "+ID");
    EXPECT_STREQ(assign_word_name(29, KIND_INT32), "$Is/=");
    EXPECT_STREQ(assign_word_name_typed(34, KIND_UINT32), "$Iu>>T");
    EXPECT_STREQ(assign_word_name_typed(25, KIND_FLOAT), "$F_TO");
    EXPECT_STREQ(op_word_name(1, 46), "");
}

TEST(TypeLetters, BasicTypesMacrosAliasesAndAttributes)
{
    int n = 0;
    const BasicTypeEntry* t = basic_type_table(&n);
    EXPECT_EQ(n, 44);
    // Kinds must rise strictly, which also rules out duplicates. Gaps are allowed: kind 42 has no
    // entry and the lookup returns null for it.
    for (int i = 1; i < n; ++i) EXPECT_LT(t[i - 1].kind, t[i].kind);
    EXPECT_EQ(basic_type_entry(42), nullptr);
    EXPECT_STREQ(basic_type_entry(KIND_DOUBLE)->name, "Double");
    EXPECT_TRUE(basic_type_entry(KIND_INT64)->flags & TYPE_TWO_WORD);
    EXPECT_FALSE(basic_type_entry(KIND_INT32)->flags & TYPE_TWO_WORD);
    EXPECT_STREQ(basic_type_entry(KIND_LOG_VAR)->short_name, "Lv");
    const MacroEntry* m = predefined_macro_table(&n);
    // The lambda captures n by reference, so it has to be called while n still holds the macro
    // count. The alias query further down overwrites n, and a later call would walk the macros
    // with the wrong bound.
    auto macro = [&](const char* name) -> std::string {
        for (int i = 0; i < n; ++i)
            if (!std::strcmp(m[i].name, name)) return m[i].body;
        // A missing macro gives a text that matches no expected body, so the check fails with a
        // readable value.
        return "<none>";
    };
    EXPECT_EQ(macro("VYN"), "1");
    EXPECT_EQ(macro("err_DIV_ZERO"), "-71");
    EXPECT_EQ(macro("IntList"), "Int32List");
    const AliasEntry* a = type_alias_table(&n);
    // One matching row anywhere in the table is enough to set each flag, so the order of the
    // aliases is free to change.
    bool long_double = false, raw = false;
    for (int i = 0; i < n; ++i) {
        long_double |= !std::strcmp(a[i].alias, "LongDouble") && !std::strcmp(a[i].type, "Double");
        raw |= !std::strcmp(a[i].alias, "Raw") && !std::strcmp(a[i].type, "Univ");
    }
    EXPECT_TRUE(long_double && raw);
    const AttributeEntry* at = operator_attribute_table(&n);
    EXPECT_EQ(n, 23);
    // The last value has just the top bit set, so the literal is unsigned.
    EXPECT_EQ(at[n - 1].value, 0x80000000u);
}

TEST(ConversionsTable, GivenRows)
{
    // Target comes before source, as in conversion_entry. The next three numbers are the
    // compatibility bits, the word that converts the value and the word that stores it.
    struct Row {
        int           target, source;
        std::uint32_t compat, conversion, store;
        bool          implicit;
    };
    // An Int16 going into an Int32 is compatible (0x20), is converted by word 74 and stored by
    // word 50. A Double going into an Int32 has conversion word 88 but store 0: it can be
    // converted on request, yet a plain store is refused, as StoresRefuseWhatCannotBeAssigned
    // checks through store_word.
    const Row rows[] = {
        {KIND_INT32, KIND_INT32, 0, 1, 50, false},       {KIND_INT32, KIND_UINT32, 0x1, 1, 50, false},
        {KIND_INT32, KIND_BOOL, 0x1, 1, 50, false},      {KIND_INT32, KIND_UINT8, 0x20, 64, 50, false},
        {KIND_INT32, KIND_UCHAR, 0x20, 64, 50, false},   {KIND_INT32, KIND_INT8, 0x20, 68, 50, false},
        {KIND_INT32, KIND_BIT, 0x20, 68, 50, false},     {KIND_INT32, KIND_UINT16, 0x20, 70, 50, false},
        {KIND_INT32, KIND_INT16, 0x20, 74, 50, false},   {KIND_INT32, KIND_INT64, 0x400, 82, 0, false},
        {KIND_INT32, KIND_FLOAT, 0x400, 85, 0, false},   {KIND_INT32, KIND_DOUBLE, 0x400, 88, 0, false},
        {KIND_INT32, KIND_CSTRING, 0x400, 113, 50, true}, {KIND_INT32, KIND_STRING, 0x400, 113, 50, true},
        {KIND_INT32, KIND_VOID, 0x80000000, 0, 0, false}, {KIND_INT32, KIND_TABLE, 0x80000000, 0, 0, false},
        {KIND_INT32, KIND_FNC_PTR, 0x80000000, 0, 0, false}, {KIND_INT32, KIND_METH_PTR, 0x80000000, 0, 0, false},
        {KIND_FLOAT, KIND_UINT8, 0x400, 66, 50, false},  {KIND_FLOAT, KIND_INT32, 0x400, 79, 50, false},
        {KIND_FLOAT, KIND_ENUM, 0x400, 79, 50, false},   {KIND_FLOAT, KIND_INT64, 0x400, 83, 50, false},
        {KIND_FLOAT, KIND_DOUBLE, 0x400, 90, 50, false}, {KIND_FLOAT, KIND_STRING, 0x400, 115, 50, true},
        {KIND_FLOAT, KIND_ARRAY, 0x80000000, 0, 0, false}, {KIND_CSTRING, KIND_INT8, 0x400, 92, 50, true},
        {KIND_CSTRING, KIND_DOUBLE, 0x400, 106, 50, true}, {KIND_CSTRING, KIND_STRING, 0x20, 108, 50, false},
        {KIND_STRING, KIND_INT32, 0x400, 95, 52, false}, {KIND_STRING, KIND_DOUBLE, 0x400, 105, 52, false},
        {KIND_STRING, KIND_CSTRING, 0x20, 107, 52, false}, {KIND_PTR, KIND_INT32, 0x400, 1, 50, true},
        {KIND_PTR, KIND_TASK, 0x20, 1, 50, false},       {KIND_CLASS, KIND_PTR, 0x20, 1, 50, false},
        {KIND_CLASS, KIND_INT32, 0x80000000, 1, 50, true}, {30, KIND_STRING, 0x400, 109, 50, true},
    };
    for (const Row& r : rows) {
        const ConversionEntry& e = conversion_entry(r.target, r.source);
        EXPECT_EQ(e.compatibility, r.compat) << r.target << " <- " << r.source;
        EXPECT_EQ(e.conversion, r.conversion) << r.target << " <- " << r.source;
        // In these rows a cast uses the same word as an implicit conversion; what differs is the
        // warning, which conversion_word leaves out for CONVERT_ALTERNATE.
        EXPECT_EQ(e.alternate, e.conversion);
        EXPECT_EQ(e.store, r.store) << r.target << " <- " << r.source;
        // The masked flag is turned into a bool first, since the bit itself need not equal 1.
        EXPECT_EQ(bool(e.flags & CONVERSION_IMPLICIT), r.implicit) << r.target << " <- " << r.source;
    }
    for (int k = 1; k <= 19; ++k) EXPECT_NE(conversion_entry(43, k).compatibility, COMPAT_INCOMPATIBLE) << k;
    // Operation holds the kind in which an operation on the pair runs: Int32 with Double runs as
    // Double. The Int32 and Void pair holds '-' instead, and operation_kind reports an error for
    // it.
    EXPECT_EQ(conversion_entry(KIND_INT32, KIND_FLOAT).operation, KIND_FLOAT);
    EXPECT_EQ(conversion_entry(KIND_INT32, KIND_DOUBLE).operation, KIND_DOUBLE);
    EXPECT_EQ(conversion_entry(KIND_INT32, KIND_INT64).operation, KIND_INT64);
    EXPECT_EQ(conversion_entry(KIND_INT32, KIND_VOID).operation, '-');
    IoWords io = io_words(KIND_INT32);
    EXPECT_EQ(io.bin_write, 130u);
    EXPECT_EQ(io.bin_read, 137u);
    EXPECT_EQ(io.text_write, 146u);
    EXPECT_EQ(io.text_read, 158u);
    EXPECT_EQ(io.string_write, 170u);
    EXPECT_EQ(conversion_entry(46, 0).compatibility, COMPAT_INCOMPATIBLE);
    // The first argument is the file kind and selects the column, the second is the value's kind.
    // A String can stand in for a file when writing.
    EXPECT_EQ(file_write_word(KIND_BIN_FILE, KIND_DOUBLE), 131u);
    EXPECT_EQ(file_read_word(KIND_TEXT_FILE, KIND_STRING), 163u);
    EXPECT_EQ(file_write_word(KIND_STRING, KIND_FLOAT), 173u);
    // No word exists for reading out of a String, and an Int32 is no file at all; both answer 0
    // instead of reporting an error.
    EXPECT_EQ(file_read_word(KIND_STRING, KIND_INT32), 0u);
    EXPECT_EQ(file_write_word(KIND_INT32, KIND_INT32), 0u);
}

// Supplies hand-built type records for the tests below, so type questions can be asked without
// compiling a script. OverloadSelect reuses the same types.
class Conversions : public DeclTest {
protected:
    void SetUp() override
    {
        // GoogleTest does not chain an overridden SetUp, so the base fixture has to be set up
        // explicitly, before any type is made.
        DeclTest::SetUp();
        int8_ = type_new("Int8", KIND_INT8);
        int32_ = type_new("Int32", KIND_INT32);
        float_ = type_new("Float", KIND_FLOAT);
        double_ = type_new("Double", KIND_DOUBLE, 0, 8);
        table_ = type_new("Table", KIND_TABLE, TYPE_OBJECT | TYPE_CLASS);
        void_ = type_new("Void", KIND_VOID, 0, 0);
        cstring_ = type_new("CString", KIND_CSTRING, TYPE_ARRAY, 4);
        string_ = type_new("String", KIND_STRING, TYPE_OBJECT | TYPE_ARRAY, 16);
        any_ = type_new("Any", KIND_CLASS, TYPE_OBJECT | TYPE_CLASS);
        b_ = type_new("B", KIND_CLASS, TYPE_OBJECT | TYPE_CLASS);
        d_ = type_new("D", KIND_CLASS, TYPE_OBJECT | TYPE_CLASS);
        other_ = type_new("O", KIND_CLASS, TYPE_OBJECT | TYPE_CLASS);
        // The derived class is the first argument. Any is the base of B and O, and B is the base
        // of D, so D reaches Any in two steps while B and O are only siblings.
        base_add(b_, any_);
        base_add(d_, b_);
        base_add(other_, any_);
    }
    // The result of work, 0 when it reported an error (the error's report is the last one).
    template <class F>
    std::uint32_t guarded(F work)
    {
        // Static and volatile keep the value out of this call's frame and out of registers, so it
        // can still be read when work is left midway by an error.
        static volatile std::uint32_t result;
        // The variable outlives the call, so without this reset a failing work would return the
        // result of an earlier one.
        result = 0;
        run_guarded([&] { result = work(); });
        return result;
    }
    // The compiler's functions take types as 32-bit addresses, not pointers; 0 stands for no type.
    static std::uint32_t a(const TypeRecord* t) { return address(t); }
    TypeRecord *int8_{}, *int32_{}, *float_{}, *double_{}, *table_{}, *void_{}, *cstring_{}, *string_{}, *any_{};
    TypeRecord *b_{}, *d_{}, *other_{};
};

TEST_F(Conversions, ArgumentsCountTheirMatches)
{
    MatchCounters c{};
    EXPECT_EQ(argument_compatibility(&c, a(int32_), a(int8_), 0, 0), COMPAT_COMPATIBLE);
    EXPECT_EQ(c.compatible, 1u);
    EXPECT_EQ(c.conversions, 0u);
    // Counters are cleared before each pair whose counts are checked, so that counts from earlier
    // calls cannot mix in. The checks on return values alone skip this.
    c = {};
    EXPECT_EQ(argument_compatibility(&c, a(int32_), a(float_), 0, 0), COMPAT_CONVERSION);
    EXPECT_EQ(c.conversions, 1u);
    EXPECT_EQ(c.compatible, 0u);
    c = {};
    EXPECT_EQ(argument_compatibility(&c, a(int32_), a(table_), 0, 0), COMPAT_INCOMPATIBLE);
    // The parameter's type comes first. A derived D fits a parameter of its base B, but a B does
    // not fit a parameter of type D.
    EXPECT_EQ(argument_compatibility(&c, a(b_), a(d_), 0, 0), COMPAT_COMPATIBLE);
    EXPECT_EQ(argument_compatibility(&c, a(d_), a(b_), 0, 0), COMPAT_INCOMPATIBLE);
    EXPECT_EQ(argument_compatibility(&c, a(b_), a(b_), 0, 0), COMPAT_EXACT);
    // A qualified copy is the same type as its origin.
    TypeRecord* copy = type_new("Int32$X", KIND_INT32, TYPE_DERIVED | TYPE_EXTERN);
    // The copy is then tried on both sides, so its origin has to be followed for the parameter and
    // for the argument alike.
    copy->origin = a(int32_);
    EXPECT_EQ(argument_compatibility(&c, a(int32_), a(copy), 0, 0), COMPAT_EXACT);
    EXPECT_EQ(argument_compatibility(&c, a(copy), a(int32_), 0, 0), COMPAT_EXACT);
    c = {};
    // The types are identical and const stands on one side only; the return value is ignored
    // because just the count matters here.
    argument_compatibility(&c, a(int32_), a(int32_), ELEM_CONST, 0);
    EXPECT_EQ(c.const_mismatches, 1u);
    // A raw parameter refuses a counted object; a raw argument costs a conversion.
    EXPECT_EQ(argument_compatibility(&c, a(b_), a(d_), 0, ELEM_RAW), COMPAT_INCOMPATIBLE);
    c = {};
    // The result is a set of bits: the match of derived to base stays compatible and the
    // conversion bit is added to it.
    EXPECT_EQ(argument_compatibility(&c, a(b_), a(d_), ELEM_RAW, 0), COMPAT_COMPATIBLE | COMPAT_CONVERSION);
    EXPECT_EQ(c.raw, 1u);
}

TEST_F(Conversions, StoresRefuseWhatCannotBeAssigned)
{
    // A refused store is reported as an error and does not return, so it runs under guarded. Since
    // 0 could also be an ordinary result, the report's text is checked too.
    EXPECT_EQ(guarded([&] { return store_word(a(int32_), a(double_)); }), 0u);
    EXPECT_HAS(last(), "cannot assign value of type \"Double\" to variable of type \"Int32\"");
    g_reports.clear();
    EXPECT_EQ(guarded([&] { return store_word(a(d_), a(b_)); }), 0u);
    EXPECT_HAS(last(), "assigning value of base class \"B\" to variable of derived class \"D\" is forbidden");
    // O and B share the base Any, but neither derives from the other, so the message differs from
    // the one for base to derived.
    EXPECT_EQ(guarded([&] { return store_word(a(other_), a(b_)); }), 0u);
    EXPECT_HAS(last(), "can't assign value of class \"B\" to variable of class \"O\"");
    // Emptied here so that the check after the four accepted stores proves they reported nothing.
    g_reports.clear();
    EXPECT_EQ(store_word(a(b_), a(d_)), 50u);
    EXPECT_EQ(store_word(a(any_), a(d_)), 50u);
    EXPECT_EQ(store_word(a(string_), a(cstring_)), 52u);
    EXPECT_EQ(store_word(a(int32_), a(int8_)), 50u);
    EXPECT_TRUE(g_reports.empty());
    // The pair refused by store_word above still has a conversion word: an explicit conversion is
    // allowed where a direct store is not.
    EXPECT_EQ(conversion_word(a(int32_), a(double_), 0), 88u);
}

TEST_F(Conversions, OperationKindsAndImplicitConversions)
{
    EXPECT_EQ(guarded([&] { return std::uint32_t(operation_kind(KIND_INT32, KIND_VOID)); }), 0u);
    EXPECT_HAS(last(), "incorrect types 'Int32' and 'Void'");
    g_reports.clear();
    // Mixing Int32 with text runs as Int32, and silently: the implicit conversion warning comes
    // from conversion_word, not from here.
    EXPECT_EQ(operation_kind(KIND_INT32, KIND_CSTRING), int(KIND_INT32));
    EXPECT_TRUE(g_reports.empty());
    // The default "warn" has the conversion bit.
    EXPECT_EQ(conversion_word(a(int32_), a(string_), 0), 113u);
    EXPECT_HAS(last(), "implicit type convertion from 'String' to 'Int32'");
    g_reports.clear();
    cctx().pragmas.warn = 0;
    EXPECT_EQ(conversion_word(a(int32_), a(cstring_), 0), 113u);
    EXPECT_TRUE(g_reports.empty());
    // Bit 0x200 alone is enough to bring the warning back.
    cctx().pragmas.warn = 0x200;
    EXPECT_EQ(conversion_word(a(int32_), a(cstring_), 0), 113u);
    EXPECT_HAS(last(), "implicit type convertion from 'CString' to 'Int32'");
    g_reports.clear();
    // The alternate form (a cast) converts without the warning.
    EXPECT_EQ(conversion_word(a(int32_), a(cstring_), CONVERT_ALTERNATE), 113u);
    EXPECT_TRUE(g_reports.empty());
    EXPECT_EQ(guarded([&] { return conversion_word(a(float_), a(table_), 0); }), 0u);
    EXPECT_HAS(last(), "cannot convert type from 'Table' to 'Float'");
    // With no source type the answer is word 1, the same as for two equal types. An error would
    // have left 0.
    EXPECT_EQ(guarded([&] { return conversion_word(a(float_), 0, 0); }), 1u);
    TypeRecord* uint8 = type_new("UInt8", KIND_UINT8);
    EXPECT_EQ(conversion_word(a(uint8), a(int32_), 0), 1u);
    // Int32 to UInt8 gives word 1 by default; this flag asks for the narrowing word 76 instead.
    EXPECT_EQ(conversion_word(a(uint8), a(int32_), CONVERT_WORD_MAPPING), 76u);
    EXPECT_EQ(conversion_word(a(int32_), a(int32_), 0, true), 1u);
}

TEST_F(Conversions, TemplateInstanceNamesTellTheirArgumentsApart)
{
    // The vector gives the contiguous array and the count that the function wants, and the
    // std::string makes the comparisons below go by text, not by pointer.
    auto name = [](std::initializer_list<const char*> args) {
        std::vector<const char*> v(args);
        return std::string(template_instance_name("f", int(v.size()), v.data()));
    };
    EXPECT_EQ(name({"Int32", "Float"}), "f$Int32$Float");
    // Replacing every character that cannot stand in a name by '_' would make these two equal.
    EXPECT_NE(name({"\"a b\""}), name({"\"a_b\""}));
    EXPECT_NE(name({"1+2"}), name({"1-2"}));
    // Pointer and reference marks are deliberately one: both arguments name the same instance.
    EXPECT_EQ(name({"A*"}), name({"A&"}));
    // The place of the mark counts as well: the boundary between two arguments must survive in the
    // name.
    EXPECT_NE(name({"A*", "B"}), name({"A", "*B"}));
    // '$' separates arguments, so one inside an argument must be written differently, or both
    // calls would give f$a$b.
    EXPECT_NE(name({"a$b"}), name({"a", "b"}));
    std::string name_chars = name({"T<Int32*>", "x_y"});
    // The cast is needed because std::isalnum is undefined for negative char values.
    for (char c : name_chars) EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(c)) || c == '$' || c == '_') << name_chars;
    // Long arguments are not cut: they stay apart.
    std::string long_a(600, 'a'), long_b = std::string(599, 'a') + "b";
    // The two texts differ only in their 600th character, so any shorter cut would make the names
    // equal.
    EXPECT_NE(name({long_a.c_str()}), name({long_b.c_str()}));
    const char* args[] = {"A", nullptr, "B"};
    // A count of -1 reads up to the null pointer, so "B" behind it takes no part.
    EXPECT_EQ(std::string(template_instance_name("g", -1, args)), "g$A");
    EXPECT_EQ(template_instance_name("f", 1, args), template_instance_name("f", 1, args));
}

class OverloadSelect : public Conversions {
protected:
    // Makes a function returning Int32 and puts it in front of next in the overload chain.
    // Candidates are therefore built last to first, and the walk starts at the one built last.
    FunctionRecord* fn(const char* name, std::initializer_list<TypeRecord*> params, FunctionRecord* next = nullptr, std::uint32_t flags = 0)
    {
        FunctionRecord* f = function_new(name, int32_, flags);
        // Tail points at the link to fill next, so the first parameter needs no special case and
        // an empty list leaves the record without parameters.
        ParameterRecord** tail = &f->parameters;
        for (TypeRecord* t : params) {
            *tail = parameter_new(t);
            tail = &(*tail)->next;
        }
        f->overload = next;
        return f;
    }
};

TEST_F(OverloadSelect, BestFitWins)
{
    FunctionRecord* wanted = fn("f", {int32_, int32_});
    // Equal fits keep the earlier candidate.
    FunctionRecord* second = fn("f", {int8_, int32_});
    // Both candidates hold the same two pairings in swapped places, so their scores tie and the
    // head of the chain wins.
    FunctionRecord* first = fn("f", {int32_, int8_}, second);
    EXPECT_EQ(overload_select(wanted, first, 0, nullptr), first);
    // An impossible conversion is never chosen, whatever its other arguments.
    FunctionRecord* fits = fn("f", {float_, float_});
    FunctionRecord* impossible = fn("f", {int32_, table_}, fits);
    EXPECT_EQ(overload_select(wanted, impossible, 0, nullptr), fits);
    FunctionRecord* only_impossible = fn("f", {table_, int32_});
    std::uint32_t cost = 0;
    EXPECT_EQ(overload_select(wanted, only_impossible, 0, &cost), nullptr);
    // The cost is written even when nothing is chosen; it starts at 0, so this value can only come
    // from the call.
    EXPECT_GE(cost, 0x80000000u);
    // A score of 0 ends the walk: the exact match is taken before a later one.
    FunctionRecord* later = fn("f", {int32_, int32_});
    FunctionRecord* exact = fn("f", {int32_, int32_}, later);
    // The chain runs worse, exact, later: the walk has to improve on its first candidate once and
    // then stop before the equally exact last one.
    FunctionRecord* worse = fn("f", {int8_, int8_}, exact);
    EXPECT_EQ(overload_select(wanted, worse, 0, nullptr), exact);
    // Counts and names.
    FunctionRecord* other_name = fn("g", {int32_, int32_});
    EXPECT_EQ(overload_select(wanted, other_name, 0, nullptr), nullptr);
    FunctionRecord* three = fn("f", {int32_, int32_, int32_});
    EXPECT_EQ(overload_select(wanted, three, 0, nullptr), nullptr);
    // Three parameters against two wanted were refused just above; the variadic flag lifts that
    // count check.
    FunctionRecord* open = fn("f", {int32_, int32_, int32_}, nullptr, FUNC_VARIADIC);
    EXPECT_EQ(overload_select(wanted, open, 0, nullptr), open);
    // Two exact arguments cost 0 and the open argument list adds 0.25, so a closed exact match
    // would still be preferred.
    EXPECT_FLOAT_EQ(overload_score(wanted, open, nullptr), 0.25f);
}

TEST_F(OverloadSelect, ResultsAndOwners)
{
    FunctionRecord* wanted = fn("f", {int32_});
    FunctionRecord* two_results = fn("f", {int32_});
    two_results->result_count = 2;
    EXPECT_EQ(overload_select(wanted, two_results, 0, nullptr), nullptr);
    // The same record is refused and then accepted, so this flag alone makes the differing result
    // count acceptable.
    two_results->flags |= FUNC_OPEN_RESULTS;
    EXPECT_EQ(overload_select(wanted, two_results, 0, nullptr), two_results);
    FunctionRecord* table_result = fn("f", {int32_});
    // Parameters match exactly here; the Table result against the wanted Int32 is what rules the
    // function out.
    table_result->results = parameter_new(table_);
    EXPECT_EQ(overload_select(wanted, table_result, 0, nullptr), nullptr);
    // A required owner without an owner in the signature gives no match.
    EXPECT_EQ(overload_select(wanted, fn("f", {int32_}), address(b_), nullptr), nullptr);
}

TEST_F(Conversions, PrintersShowFullSignatures)
{
    char text[256];
    FunctionRecord* printf_ = function_new("printf", void_, FUNC_VARIADIC);
    // The inner parameter is created first and passed as the next link. It has no type: PARAM_REST
    // is what prints as "...", and it appears once although the function is also flagged variadic.
    printf_->parameters = parameter_new(cstring_, ELEM_CONST, parameter_new(nullptr, PARAM_REST));
    // The buffer is given as its start and one past its end, and each call overwrites the text
    // before.
    print_function(text, text + sizeof text, address(printf_));
    EXPECT_STREQ(text, "void printf(const CString, ...)");
    FunctionRecord* f = function_new("f", int32_);
    f->parameters = parameter_new(int32_, 0, parameter_new(float_));
    print_function(text, text + sizeof text, address(f));
    EXPECT_STREQ(text, "Int32 f(Int32, Float)");
    // An empty parameter list prints as (void), not as empty parentheses.
    print_function(text, text + sizeof text, address(function_new("g", void_)));
    EXPECT_STREQ(text, "void g(void)");
}

}  // namespace
}  // namespace vyn::test

// Type records made by declarations and at start-up: arrays, tables, pointers, enumerations,
// array instances, the built-in types and aliases, and the storage of redeclared globals.
#include "tests/vyn/compiler/decl_fixture.h"

#include "vyn/compiler/declarations/ident_records.h"
#include "vyn/compiler/source/token_kinds.h"
#include "vyn/compiler/types/type_declarations.h"
#include "vyn/compiler/types/type_makers.h"
#include "vyn/runtime/compiler_services.h"
#include "vyn/runtime/error_context.h"
#include "vyn/runtime/machine/machine.h"
#include "vyn/runtime/name_printing.h"
#include "vyn/runtime/name_tables.h"

namespace vyn::test {
namespace {

// Each test compiles a piece of source with vynExecStr and then reads the identifier and type
// records it left behind. What one text declares is still there for the next text of the same
// test, so the order of the calls matters.
class TypeRecords : public DeclTest {
protected:
    static IdentRecord* ident(const char* name, int kind = IDENT_KIND_ANY) { return ident_lookup(name_intern(name), kind); }
    // Gives null when the name is no type identifier. Tests that dereference the result without a
    // check rely on a declaration just before that was asserted to succeed.
    static TypeRecord* type(const char* name)
    {
        IdentRecord* r = ident(name, TK_TY_ID);
        return r ? type_record(r->data) : nullptr;
    }
    static std::string printed(std::uint32_t t)
    {
        char text[256];
        print_type(text, text + sizeof text, t);
        return text;
    }
    // Records refer to each other by 32-bit address, so pointers are turned into numbers for
    // comparison. The cast compiles only where a pointer fits in 32 bits.
    static std::uint32_t a(const void* p) { return reinterpret_cast<std::uint32_t>(p); }
    static std::uint32_t u32(std::uint32_t k) { return k; }
    // Walks the list of direct bases only; a base of a base is not found.
    static bool derives_from_builtin(int kind, int base)
    {
        for (const BaseEntry* b = builtin_type(kind)->bases; b; b = b->next)
            if (b->base == builtin_type_address(base)) return true;
        return false;
    }
};

TEST_F(TypeRecords, ArraysTablesAndPointers)
{
    // The two adjacent literals form one text, so all six types are declared in a single run. A
    // result of 0 is success; the refused declarations below give negative codes.
    ASSERT_EQ(vynExecStr("array D[] of Int32; array T[String] of Int32; pointer P of Double; array F[10] of Int32;"
                         "array B[5] of Bit; pointer Q;"), 0) << last();
    TypeRecord* d = type("D");
    ASSERT_NE(d, nullptr);
    // An array without a bound has a fixed size of 24 whatever its element, while F below takes
    // its size from its elements: 10 * 4 = 40.
    EXPECT_EQ(d->size, 24u);
    EXPECT_EQ(d->flags, 0x3010018u);
    ASSERT_NE(d->bases, nullptr);
    EXPECT_EQ(d->bases->base, builtin_type_address(KIND_ARRAY));
    EXPECT_EQ(d->element_type, builtin_type_address(KIND_INT32));
    TypeRecord* t = type("T");
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(type_kind(t), u32(KIND_TABLE));
    // The mask drops the low byte, which carries the kind already checked in the line above.
    EXPECT_EQ(t->flags & 0xFFFFFF00u, 0x1010000u);
    EXPECT_EQ(t->key_type, builtin_type_address(KIND_STRING));
    EXPECT_EQ(t->bases->base, builtin_type_address(KIND_TABLE));
    TypeRecord* p = type("P");
    // The pointer type's own size is separate from that of its target: 12 for P, whose Double
    // elements take 8. Q names no target and gets an element size of 4.
    EXPECT_EQ(p->size, 12u);
    EXPECT_EQ(p->element_size, 8u);
    EXPECT_EQ(p->bases->base, builtin_type_address(KIND_PTR));
    EXPECT_EQ(type("Q")->element_size, 4u);
    EXPECT_EQ(type("F")->size, 40u);
    // Bits are packed: 5 of them round up to one byte.
    EXPECT_EQ(type("B")->size, 1u);
    ASSERT_EQ(vynExecStr("array R[raw String] of Int32; array S[raw String] of Int32;"), 0) << last();
    TypeRecord* raw_key = type_record(type("R")->key_type);
    ASSERT_NE(raw_key, nullptr);
    // A raw key cannot set its flag on the shared String record, so a derived copy carries it and
    // points back through origin. The copy is named after R, the first array that needed it, and S
    // takes the same copy instead of making a second.
    EXPECT_EQ(raw_key->flags & (TYPE_RAW | TYPE_DERIVED), TYPE_RAW | TYPE_DERIVED);
    EXPECT_EQ(raw_key->origin, builtin_type_address(KIND_STRING));
    EXPECT_STREQ(raw_key->name, "String$R");
    EXPECT_EQ(type("S")->key_type, type("R")->key_type);
    EXPECT_EQ(vynExecStr("array D[] of Int32;"), -101);
    EXPECT_HAS(last(), "redefinition of identifier \"D\"");
    EXPECT_EQ(vynExecStr("#pragma can_redef(2)\narray D[4] of Int32;"), 0) << last();
    EXPECT_EQ(type("D")->size, 16u);
    EXPECT_EQ(vynExecStr("array X[10 of Int32;"), -129);
    EXPECT_EQ(vynExecStr("array Y[] of Nothing;"), -131);
    EXPECT_HAS(last(), "expected name of type, found 'Nothing'");
}

TEST_F(TypeRecords, EnumerationsCountFromZeroOrTheGivenValue)
{
    ASSERT_EQ(vynExecStr("enum E { a, b, c } enum G { x, y = 5, z }"), 0) << last();
    const char* names[] = {"a", "b", "c", "x", "y", "z"};
    const int values[] = {0, 1, 2, 0, 5, 6};
    // Members are looked up under identifier kind 241. A given value restarts the count, so in G x
    // is 0, y is 5 and z goes on with 6.
    for (int i = 0; i < 6; ++i) {
        IdentRecord* m = ident(names[i], 241);
        ASSERT_NE(m, nullptr) << names[i];
        EXPECT_EQ(enum_value(m), values[i]) << names[i];
    }
    EXPECT_EQ(ident("a", 241)->data, a(type("E")));
    EXPECT_EQ(type_kind(type("E")), u32(KIND_ENUM));
    // An enumeration without a name makes no type for its members to point at, so their data is
    // the built-in enumeration type.
    EXPECT_EQ(vynExecStr("enum { p, q }"), 0) << last();
    EXPECT_EQ(ident("q", 241)->data, builtin_type_address(KIND_ENUM));
    // A missing opening brace and a missing closing brace have different codes.
    EXPECT_EQ(vynExecStr("enum H a, b }"), -114);
    EXPECT_EQ(vynExecStr("enum J { j1, j2 ;"), -115);
}

TEST_F(TypeRecords, ArrayInstancesAreMadeOnce)
{
    std::uint32_t int32 = builtin_type_address(KIND_INT32);
    // The arguments start with key type, element type and count; a key of 0 means a plain array.
    // Asking again with the same values must return the very same record, which is why the
    // pointers are compared and not just the sizes.
    TypeRecord* ten = array_instance(0, int32, 10, 0);
    ASSERT_NE(ten, nullptr);
    EXPECT_EQ(ten->size, 40u);
    EXPECT_EQ(array_instance(0, int32, 10, 0), ten);
    EXPECT_NE(array_instance(0, int32, 11, 0), ten);
    EXPECT_EQ(array_instance(0, builtin_type_address(KIND_BIT), 5, 0)->size, 1u);
    // A count of 0 does not mean an empty array but one without a bound, so the size is 24 and not
    // 0.
    EXPECT_EQ(array_instance(0, int32, 0, 0)->size, 24u);
    EXPECT_EQ(printed(a(array_instance(0, int32, 0, 0))), "Int32[]");
    EXPECT_EQ(printed(a(array_instance(builtin_type_address(KIND_STRING), int32, 0, 0))), "Int32[String]");
    // Written after a type in a declaration: the later bracket applies to the element.
    ASSERT_EQ(vynExecStr("Int32[3][String] m;"), 0) << last();
    TypeRecord* m = type_record(ident("m", 226)->data);
    ASSERT_NE(m, nullptr);
    // The outer type is the array of 3, and its element is the table Int32[String], not the other
    // way round.
    EXPECT_EQ(m->count, 3u);
    EXPECT_EQ(type_kind(type_record(m->element_type)), u32(KIND_TABLE));
}

TEST_F(TypeRecords, ForwardClassesAndAnonymousArrays)
{
    IdentRecord* later = ident_make(name_intern("Later"), TK_TY_ID, IDENT_TYPE_FLAGS);
    // Making the forward class fills in the identifier's data and adds the class to the pending
    // ones. Taking it removes it, so a second take of the same address fails and the count returns
    // to 0.
    TypeRecord* f = forward_class(later);
    EXPECT_EQ(f->flags, 0x1010000u | KIND_CLASS);
    EXPECT_EQ(later->data, a(f));
    EXPECT_EQ(forward_class_count(), 1);
    EXPECT_TRUE(forward_class_take(a(f)));
    EXPECT_FALSE(forward_class_take(a(f)));
    EXPECT_EQ(forward_class_count(), 0);
    TypeRecord* anon = make_anon_array_type(KIND_INT16, 3);
    EXPECT_EQ(anon->size, 6u);
    EXPECT_EQ(anon->element_type, builtin_type_address(KIND_INT16));
    // Unlike array_instance, equal arguments give a new name on every call here. The size is still
    // count times element: 3 * 2 = 6.
    EXPECT_NE(make_anon_array_type(KIND_INT16, 3)->name, anon->name);
}

TEST_F(TypeRecords, BuiltInTypesAliasesAndErrorCells)
{
    // An alias is a second name for one record, so these comparisons are of pointers, not of
    // contents.
    EXPECT_EQ(type("LongDouble"), type("Double"));
    EXPECT_EQ(type("Raw"), type("Univ"));
    EXPECT_EQ(type("int"), type("Int32"));
    EXPECT_EQ(type("Class"), builtin_type(KIND_CLASS));
    EXPECT_EQ(vyn_error_type, builtin_type_address(KIND_INT32));
    EXPECT_EQ(error_context().string_error_type, builtin_type_address(KIND_CSTRING));
    EXPECT_EQ(type("Double")->size, 8u);
    EXPECT_EQ(type("Double")->flags & 0x2000u, 0x2000u);
    EXPECT_EQ(type("CString")->size, 0xFFFFFFFFu);
    EXPECT_EQ(type("CString")->flags & TYPE_OBJECT, 0u);
    EXPECT_EQ(type("Int32List")->element_type, builtin_type_address(KIND_INT32));
    EXPECT_EQ(type("Int32Ptr"), builtin_pointer(KIND_INT32));
    EXPECT_EQ(type("CharPtr"), type("CString"));
    // Asking for a pointer to the function pointer type gives that type back, without a further
    // level.
    EXPECT_EQ(builtin_pointer(KIND_FNC_PTR), builtin_type(KIND_FNC_PTR));
    EXPECT_TRUE(derives_from_builtin(KIND_BITSET, KIND_SET));
    EXPECT_EQ(type("String")->bases->base, builtin_type_address(KIND_ARRAY));
    IdentRecord* vyn = ident("VYN", TK_DEFINE_ID);
    ASSERT_NE(vyn, nullptr);
    // A define keeps the address of its replacement text in value, so even numbers such as -71 are
    // compared as strings.
    EXPECT_STREQ(reinterpret_cast<const char*>(vyn->value), "1");
    EXPECT_STREQ(reinterpret_cast<const char*>(ident("err_DIV_ZERO", TK_DEFINE_ID)->value), "-71");
    EXPECT_EQ(operator_attribute("cvt_to_left"), 0x200000u);
    EXPECT_EQ(compiler_services().type_named("LongDouble"), builtin_type_address(KIND_DOUBLE));
    EXPECT_EQ(compiler_services().type_named("NoType"), 0u);
    // A type address of 0 is printed as the default type, and the quote in the format adds the
    // quotation marks.
    vyn_warning("default %'T", 0u);
    EXPECT_HAS(last(), "default \"Int32\"");
}

TEST_F(TypeRecords, GlobalsAndConstants)
{
    ASSERT_EQ(vynExecStr("Int32 g; Double w, v;"), 0) << last();
    IdentRecord* g = ident("g", 226);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->data, builtin_type_address(KIND_INT32));
    EXPECT_NE(g->value, 0u);
    EXPECT_NE(ident("v", 226), nullptr);
    // g already exists as Int32. The message names Float, so the repeated declaration with the
    // same type passed and only the second one was refused.
    EXPECT_EQ(vynExecStr("Int32 g; Float g;"), -101);
    EXPECT_HAS(last(), "redefinition of global variable 'Int32 g' with different type 'Float'");
    EXPECT_EQ(vynExecStr("Int32 g; Int32[] g;"), -101);
    EXPECT_HAS(last(), "with different type 'Int32[]'");
    EXPECT_EQ(vynExecStr("Int32 h; Int32[String] h;"), -101);
    EXPECT_HAS(last(), "with different type 'Int32[String]'");
    EXPECT_EQ(vynExecStr("extern Int32 e = 1;"), -101);
    EXPECT_HAS(last(), "external variable \"e\" cannot have initial value");
    EXPECT_EQ(vynExecStr("const Int32 K;"), -113);
    EXPECT_EQ(vynExecStr("inline Int32 x;"), -101);
    EXPECT_HAS(last(), "Object of type \"Int32\" can't be 'inline', 'strong', 'weak'");
    EXPECT_EQ(vynExecStr("typedef Foo Bar;"), -101);
    EXPECT_HAS(last(), "undefined type definition in 'typedef'");
    // Names differ by case: T is the type and t a variable of that type. Both are then taken, and
    // each later use of either name for something else is refused.
    EXPECT_EQ(vynExecStr("array T[] of Int32; T t;"), 0) << last();
    EXPECT_EQ(vynExecStr("Int32 t;"), -101);
    EXPECT_EQ(vynExecStr("Int32 T;"), -101);
    EXPECT_HAS(last(), "redefinition of type identifier 'T' as global variable");
    EXPECT_EQ(vynExecStr("const Int32 T = 1;"), -101);
    EXPECT_HAS(last(), "redefinition of type identifier 'T' as constant");
    // With redefinition allowed, the last declaration decides the type of g.
    EXPECT_EQ(vynExecStr("#pragma can_redef(2)\nInt32 g; Float g;"), 0) << last();
    EXPECT_EQ(ident("g", 226)->data, builtin_type_address(KIND_FLOAT));
}

// The first `virtual` form marks the global's word with 0x8000000 (the second form would mark it
// 0x10000000); a plain global has neither mark.
TEST_F(TypeRecords, VirtualGlobalsMarkTheirWord)
{
    ASSERT_EQ(vynExecStr("virtual Int32 w; Int32 p;"), 0) << last();
    // A global's value holds the address of its word record, so this is valid only for names found
    // under kind 226.
    auto flags = [&](const char* name) { return reinterpret_cast<WordRecord*>(ident(name, 226)->value)->flags; };
    // The mask covers both marks, so the check also proves that the second form's mark is absent;
    // decl_bits is tested the same way below.
    EXPECT_EQ(flags("w") & 0x18000000u, 0x8000000u);
    EXPECT_EQ(flags("p") & 0x18000000u, 0u);
    EXPECT_EQ(ident("w", 226)->decl_bits & 0x600u, 0x200u);
}

TEST_F(TypeRecords, ARedeclaredGlobalReusesOnlyStorageLargeEnough)
{
    ASSERT_EQ(vynExecStr("extern Int32 e;"), 0) << last();
    auto* small = reinterpret_cast<WordRecord*>(ident("e", 226)->value);
    ASSERT_NE(small, nullptr);
    // For an extern global the word's value is the size in bytes.
    EXPECT_EQ(small->value, 4u);
    ASSERT_EQ(vynExecStr("#pragma can_redef(2)\nextern Double e;"), 0) << last();
    auto* large = reinterpret_cast<WordRecord*>(ident("e", 226)->value);
    // A Double needs 8 bytes and the old word offers 4, so a new word is made. Going back to Int32
    // needs only 4 of the 8, and the larger word is kept.
    EXPECT_NE(large, small);
    EXPECT_EQ(small->value, 4u);   // the old word keeps its size
    EXPECT_EQ(large->value, 8u);
    ASSERT_EQ(vynExecStr("#pragma can_redef(2)\nextern Int32 e;"), 0) << last();
    EXPECT_EQ(reinterpret_cast<WordRecord*>(ident("e", 226)->value), large);
}

TEST_F(TypeRecords, RenamedGlobalsShareStorage)
{
    ASSERT_EQ(vynExecStr("glob first : Int32; glob second : Int32 new first; glob fixed : Int32 new 4096;"), 0) << last();
    auto word = [&](const char* name) { return reinterpret_cast<WordRecord*>(ident(name, 226)->value); };
    // Reads what the global's data cell contains, not the address of the cell, which is
    // word_data_cell itself.
    auto cell = [&](const char* name) {
        WordRecord* w = word(name);
        return w ? *reinterpret_cast<const std::uint32_t*>(word_data_cell(w)) : 0u;
    };
    // A plain global starts at 0; a name bound to it holds the address of its cell.
    EXPECT_EQ(cell("first"), 0u);
    EXPECT_EQ(cell("second"), word_data_cell(reinterpret_cast<WordRecord*>(ident("first", 226)->value)));
    // A number after new is taken as the address itself, so 4096 lands in the cell unchanged.
    EXPECT_EQ(cell("fixed"), 4096u);
    EXPECT_EQ(vynExecStr("glob third : Int32 new nowhere;"), -101);
    EXPECT_HAS(last(), "old name \"nowhere\" of renamed variable \"third\" not found");
}

TEST_F(TypeRecords, DeclarationsJoinTheirNamespace)
{
    // Outside N its names are found once N is imported.
    ASSERT_EQ(vynExecStr("namespace N { typedef Double Real; array A[2] of Int32; Int32 v; } using N;"), 0) << last();
    // Entering the alias in N must leave the built-in Double without an owner. The typedef
    // therefore gets a copy that has the owner and points back through origin, and it prints as
    // N::Real.
    EXPECT_EQ(builtin_type(KIND_DOUBLE)->owner, 0u);   // the alias has a copy of its own
    IdentRecord* real = ident("Real", TK_TY_ID);
    ASSERT_NE(real, nullptr);
    TypeRecord* copy = type_record(real->data);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, builtin_type(KIND_DOUBLE));
    EXPECT_EQ(copy->origin, builtin_type_address(KIND_DOUBLE));
    EXPECT_NE(copy->owner, 0u);
    EXPECT_FALSE(copy->flags & TYPE_DECLARED_PRIVATE);
    EXPECT_EQ(printed(real->data), "N::Real");
    EXPECT_EQ(printed(a(type("A"))), "N::A");
}

TEST_F(TypeRecords, TypedefsShareTheRecordOfTheirType)
{
    ASSERT_EQ(vynExecStr("typedef Int32 MyInt; MyInt z; typedef Int32[4] Four;"), 0) << last();
    // Outside a namespace a plain typedef only adds a name, so z ends up with the address of Int32
    // itself.
    EXPECT_EQ(type("MyInt"), type("Int32"));
    EXPECT_EQ(ident("z", 226)->data, builtin_type_address(KIND_INT32));
    EXPECT_EQ(type("Four")->size, 16u);
    ASSERT_EQ(vynExecStr("typedef extern Int32 XInt;"), 0) << last();
    // Here extern changes the type's flags, which would alter Int32 for everyone if the record
    // were shared, so a derived copy is made.
    ASSERT_NE(type("XInt"), type("Int32"));
    EXPECT_EQ(type("XInt")->flags & (TYPE_EXTERN | TYPE_DERIVED), TYPE_EXTERN | TYPE_DERIVED);
    EXPECT_EQ(type("XInt")->origin, builtin_type_address(KIND_INT32));
    EXPECT_EQ(vynExecStr("private array PA[] of Int32;"), 0) << last();
    EXPECT_TRUE(type("PA")->flags & TYPE_DECLARED_PRIVATE);
    EXPECT_FALSE(type("Double")->flags & TYPE_DECLARED_PRIVATE);
}

}  // namespace
}  // namespace vyn::test

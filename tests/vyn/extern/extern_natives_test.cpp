// Native entries: name forms, lookup (registered entries, the program's exports, a script
// module's exports, never a system library), the choice of call thunk, jumps to stubs.
#include <cstring>
#include <string>

#include "tests/vyn/compiler/decl_fixture.h"
#include "vyn/compiler/declarations/compile_entry.h"
#include "vyn/compiler/externs/extern_natives.h"
#include "vyn/compiler/declarations/ident_records.h"
#include "vyn/compiler/source/token_kinds.h"
#include "vyn/compiler/words/emitter.h"
#include "vyn/runtime/name_tables.h"
#include "vyn/compiler/externs/extern_words.h"
#include "vyn/compiler/words/peephole.h"
#include "vyn/compiler/types/type_makers.h"
#include "vyn/runtime/machine/machine.h"
#include "vyn/runtime/machine/native_call_tables.h"
#include "vyn/runtime/startup/modules.h"
#include "vyn/runtime/startup/vyn_api.h"
#include "vyn/support/rx_search_list.h"

// Exported by this program (its symbols are exported).
extern "C" int ext_twice(int a) { return 2 * a; }

namespace vyn::test {

namespace {

class ExternBinding : public DeclTest {
protected:
    void SetUp() override
    {
        module_path_override(ORVEL_TEST_BIN "/bin/host");
        DeclTest::SetUp();
    }
    void TearDown() override
    {
        DeclTest::TearDown();
        module_path_override(nullptr);
    }
    static std::uint32_t address_(int (*f)(int)) { return std::uint32_t(reinterpret_cast<std::uintptr_t>(f)); }
    static TypeRecord* class_(const char* name)
    {
        return make_type_record(ident_make(name_intern(name), TK_TY_ID, IDENT_TYPE_FLAGS), KIND_CLASS, RECORD_CLASS);
    }
};

int native_one_(int) { return 1; }

TEST_F(ExternBinding, EntryNameForms)
{
    struct Case {
        const char* entry;
        const char* name;
        const char* cls;
        int         plain;    // match_native_name
        int         member;   // match_native_member
    } cases[] = {
        {"put", "put", nullptr, 0, 0},
        {"put", "putc", nullptr, -4, -4},
        {"put", "put", "Unit", -4, -4},          // a class asks for a class part
        {"$put$", "put", nullptr, 0, 0},
        {"$put$$Unit$", "put", "Unit", 0, 0},
        {"$put$$Unit$", "put", "Squad", -4, -4},
        {"$put$$Unit$", "put", nullptr, -4, -4},  // the entry's class part must be asked for
        {"$put$*", "put", "Squad", -4, 0},        // any class, for members only
        {"put", "$put$7", nullptr, 0, 0},         // "$f$..." compares f only
        {"$pu$$Unit$", "put", "Unit", -4, -4},
    };
    for (const Case& c : cases) {
        WordRecord* w = add_native_word(c.entry, NATIVE_RAW, 0);
        ASSERT_NE(w, nullptr);
        int length = int(std::strlen(c.name));
        EXPECT_EQ(match_native_name(w, c.name, length, c.cls), c.plain) << c.entry << " / " << c.name;
        EXPECT_EQ(match_native_member(w, c.name, length, c.cls), c.member) << c.entry << " / " << c.name;
        forget_word(w);
    }
}

TEST_F(ExternBinding, RegisteredEntryComesFirst)
{
    ASSERT_EQ(vynAddWords(nullptr, NATIVE_RAW, "ext_twice", address_(native_one_)), 0);
    WordRecord* w = find_native("ext_twice", 0, nullptr);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(native_entry_address(w), address_(native_one_));
}

// The search takes the given vocabulary first, then the others from the latest; within one the
// latest entry of the names that match. Names with one word, with several, a word forgotten.
TEST_F(ExternBinding, EntrySearchOrder)
{
    Vocabulary* user = static_vocabulary(VOC_USER);
    Vocabulary* system = static_vocabulary(VOC_SYSTEM);
    Vocabulary* compiler = static_vocabulary(VOC_COMPILER);
    Vocabulary* saved = current_vocabulary();
    auto make = [&](Vocabulary* v, const char* name) {
        set_current_vocabulary(v);
        WordRecord* w = add_native_word(name, NATIVE_RAW, 0);
        set_current_vocabulary(saved);
        return w;
    };
    WordRecord* a = make(system, "ord_a");
    WordRecord* b_system = make(system, "ord_b");
    WordRecord* b_user = make(user, "ord_b");
    WordRecord* c_plain = make(compiler, "ord_c");
    WordRecord* c_named = make(compiler, "$ord_c$");
    WordRecord* d_user = make(user, "ord_d");
    WordRecord* d_system = make(system, "$ord_d$");
    WordRecord* e_user = make(user, "ord_e");
    WordRecord* e_system = make(system, "ord_e");
    forget_word(e_user);
    struct Case {
        const char* name;
        Vocabulary* space;
        WordRecord* found;
    } cases[] = {
        {"ord_a", user, a},            // the one word, in another vocabulary
        {"ord_b", user, b_user},       // two words of the name: the given vocabulary's
        {"ord_b", system, b_system},
        {"ord_c", user, c_named},      // two names in one vocabulary: the latest
        {"ord_d", user, d_user},       // two names in two vocabularies
        {"ord_d", system, d_system},
        {"ord_e", user, e_system},     // the forgotten word is gone
        {"ord_none", user, nullptr},
    };
    for (const Case& c : cases) EXPECT_EQ(find_native(c.name, 0, c.space), c.found) << c.name;
    EXPECT_NE(c_plain, nullptr);
}

// Entries named "$f$..." are indexed by f; a restart drops the index with the table, so an entry
// of the earlier start is never found again and a new entry of the name is.
TEST_F(ExternBinding, IndexedEntriesGoWithARestart)
{
    Vocabulary* user = static_vocabulary(VOC_USER);
    Vocabulary* saved = current_vocabulary();
    set_current_vocabulary(user);
    WordRecord* before = add_native_word("$rs_f$", NATIVE_RAW, 0);
    set_current_vocabulary(saved);
    ASSERT_NE(before, nullptr);
    ASSERT_EQ(find_native("rs_f", 0, user), before);
    for (int start = 0; start < 2; ++start) {
        ASSERT_EQ(vynReinit(), 0);
        user = static_vocabulary(VOC_USER);
        EXPECT_EQ(find_native("rs_f", 0, user), nullptr) << start;
        saved = current_vocabulary();
        set_current_vocabulary(user);
        WordRecord* after = add_native_word("$rs_f$", NATIVE_RAW, 0);
        set_current_vocabulary(saved);
        ASSERT_NE(after, nullptr);
        EXPECT_EQ(find_native("rs_f", 0, user), after) << start;
    }
}

TEST_F(ExternBinding, ProgramExportBecomesRawEntry)
{
    WordRecord* w = find_native("ext_twice", 0, nullptr);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->flags & WORD_KIND_MASK, NATIVE_RAW);
    EXPECT_STREQ(word_name(w), "ext_twice");
    EXPECT_EQ(native_entry_address(w), address_(ext_twice));
    EXPECT_EQ(find_native("ext_twice", 0, nullptr), w);   // found as an entry from now on
}

TEST_F(ExternBinding, SystemLibrariesAndUnknownNamesAreNotBound)
{
    for (const char* name : {"puts", "malloc", "dlopen", "no_such_native"}) {
        EXPECT_EQ(native_symbol_find(name), 0u) << name;
        EXPECT_EQ(find_native(name, 0, nullptr), nullptr) << name;
    }
}

TEST_F(ExternBinding, ScriptModuleExportsAfterTheModuleIsLoaded)
{
    EXPECT_EQ(native_symbol_find("xmod_triple"), 0u);
    ASSERT_NE(dynamic_module_load("xmod", MODULE_REPORT_MISSING), nullptr);
    std::uint32_t address = native_symbol_find("xmod_triple");
    ASSERT_NE(address, 0u);
    EXPECT_EQ(reinterpret_cast<int (*)(int)>(address)(5), 15);
}

TEST_F(ExternBinding, ClassEntriesNeedTheClass)
{
    TypeRecord* base = class_("XBase");
    TypeRecord* derived = class_("XDerived");
    ASSERT_TRUE(base && derived && (base->flags & TYPE_CLASS));
    base_append(derived, reinterpret_cast<std::uint32_t>(base));
    ASSERT_EQ(vynAddWords("XBase", KIND_METHOD_REQUEST, "size", address_(native_one_)), 0);
    WordRecord* in_base = find_native("size", reinterpret_cast<std::uint32_t>(base), nullptr);
    ASSERT_NE(in_base, nullptr);
    EXPECT_STREQ(word_name(in_base), "$size$$XBase$");
    EXPECT_EQ(find_native("size", reinterpret_cast<std::uint32_t>(derived), nullptr), in_base);   // through the base
    EXPECT_EQ(find_native("size", 0, nullptr), nullptr);   // a member is no plain function
}

TEST_F(ExternBinding, ThunkChoice)
{
    std::uint32_t i32 = builtin_type_address(KIND_INT32), dbl = builtin_type_address(KIND_DOUBLE);
    std::uint32_t i64 = builtin_type_address(KIND_INT64), chr = builtin_type_address(KIND_CHAR);
    std::uint32_t flt = builtin_type_address(KIND_FLOAT), i16 = builtin_type_address(KIND_INT16);
    std::uint32_t vd = builtin_type_address(KIND_VOID);
    struct Case {
        std::uint32_t result;
        int           parameters, words;
        bool          method;
        const char*   thunk;
    } cases[] = {
        {0, 0, 0, false, "_vynRtCallCFnc0"},
        {vd, 2, 2, false, "_vynRtCallCFnc2"},
        {i32, 1, 1, false, "_vynRtCallUCFnc1"},
        {i32, 5, 5, false, "_vynRtCallUCFnc5"},
        {i32, 6, 6, false, "_vynRtCallUCFncN"},
        {i32, 7, 7, false, "_vynRtCallUCFncN"},      // seven parameters: the counted form
        {i32, 2, 3, false, "_vynRtCallUCFncN"},      // a 64-bit parameter among 32-bit ones
        {dbl, 1, 1, false, "_vynRtCallDCFncN"},      // Double result, one Int32 parameter
        {dbl, 1, 2, false, "_vynRtCallDCFnc1"},      // every parameter two words
        {i64, 2, 4, false, "_vynRtCallLCFnc2"},
        {chr, 1, 1, false, "_vynRtCallCCFnc1"},
        {i16, 0, 0, false, "_vynRtCallHCFnc0"},
        {flt, 3, 3, false, "_vynRtCallFCFnc3"},
        {i32, 1, 1, true, "_vynRtCallUCMeth1"},      // the object is the one parameter
        {i32, 0, 0, true, "_vynRtCallUCFnc0"},       // no object: the function form
        {vd, 7, 7, true, "_vynRtCallCMethN"},
    };
    for (const Case& c : cases) {
        CallThunk t = call_thunk_for(c.result, c.parameters, c.words, c.method);
        const PrimitiveDescriptor* d = primitive_find(c.thunk);
        ASSERT_NE(d, nullptr) << c.thunk;
        EXPECT_EQ(t.descriptor, d) << c.thunk;
        EXPECT_EQ(t.code, d->code) << c.thunk << ": the runtime's table and the name agree";
        EXPECT_STREQ(call_thunk_name(t.row, t.index, c.method), c.thunk);
    }
}

TEST_F(ExternBinding, RawEntryCallsThroughItsThunk)
{
    WordRecord* w = find_native("ext_twice", 0, nullptr);
    ASSERT_NE(w, nullptr);
    native_entry_set_thunk(w, call_thunk_for(builtin_type_address(KIND_INT32), 1, 1, false));
    push_cell(21);
    ASSERT_EQ(run_word(w->code), 0);
    EXPECT_EQ(pop_cell(), 42u);
    EXPECT_EQ(reinterpret_cast<const PrimitiveDescriptor*>(w->action), primitive_find("_vynRtCallUCFnc1"));
}

// A jump threaded past a stub's patchable slot would miss the body patched in later.
TEST_F(ExternBinding, StubsAreNeverThreadedThrough)
{
    ASSERT_EQ(vynExecStr("void later();"), 0);
    WordRecord* stub = word_lookup("later");
    ASSERT_NE(stub, nullptr);
    EXPECT_TRUE(forward_stub_code(stub->code));
    EXPECT_EQ(jump_final_target(stub->code), stub->code);
    WordRecord* via = emit_entry_jump("via", 0, stub, false);
    ASSERT_NE(via, nullptr);
    // Later the body comes: the stub's slot is patched to it.
    WordRecord* body = find_native("ext_twice", 0, nullptr);
    ASSERT_NE(body, nullptr);
    native_entry_set_thunk(body, call_thunk_for(builtin_type_address(KIND_INT32), 1, 1, false));
    write_near_at(stub->code, 0xE9, 0, body->code);
    stub->flags &= ~WORD_RAW_CODE;
    EXPECT_TRUE(forward_stub_code(stub->code));
    push_cell(4);
    ASSERT_EQ(run_word(via->code), 0);
    EXPECT_EQ(pop_cell(), 8u);
    // A word made now still goes through the stub, not past it.
    WordRecord* late = emit_entry_jump("late", 0, stub, false);
    const std::uint8_t* code = reinterpret_cast<const std::uint8_t*>(late->code);
    std::int32_t rel;
    std::memcpy(&rel, code + 1, 4);
    ASSERT_EQ(code[0], 0xE9);
    EXPECT_EQ(late->code + 5 + std::uint32_t(rel), stub->code);
}

}  // namespace

}  // namespace vyn::test

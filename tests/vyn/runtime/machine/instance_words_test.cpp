// Aggregate literal, member, result and debug entry words.
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "tests/vyn/runtime/machine/families_fixture.h"
#include "tests/vyn/runtime/record_builder.h"
#include "vyn/runtime/error_context.h"
#include "vyn/runtime/machine/member_words.h"
#include "vyn/runtime/object_areas.h"
#include "vyn/runtime/script_aggregates.h"

namespace vyn::test {
namespace {

// A name record as the member words receive it: {length, characters}.
struct Name {
    std::uint32_t length;
    char          chars[12];
};
// No lookup in Classes matches "zz", so g_none drives the cases where a member must not be found.
Name g_method{1, "m"}, g_data{1, "d"}, g_inherited{2, "id"}, g_static{1, "s"}, g_none{2, "zz"};

std::uint32_t g_static_cell = 0;

// Class lookups of one class: method "m", data "d" at offset 8, inherited data "id" at 12 (not
// the class's own), static data "s".
struct Classes final : BootCompilerServices {
    WordRecord    method{};
    // The overrides below hand this number out or ignore it and never read through it, so it need
    // not be the address of a type record.
    std::uint32_t cls = 0x123400;
    bool          real_types = false;   // the runtime's own type lookup instead of the one class
    std::map<std::uint32_t, std::uint32_t> table;   // the one table's keys and values
    std::uint32_t type_or_default(std::uint32_t object) override
    {
        return real_types ? BootCompilerServices::type_or_default(object) : object ? cls : 0;
    }
    // The handle is a fixed number. The rows go to the map above, so a test compares the handle
    // and the contents separately.
    std::uint32_t table_new(std::uint32_t) override { return 0x4000000; }
    bool          table_insert(std::uint32_t, const std::uint32_t key[3], const std::uint32_t value[3]) override
    {
        // The middle cell of each three-cell entry carries the value. emplace leaves an existing
        // key alone and returns false, which is how a repeated key is signalled to the caller.
        return table.emplace(key[1], value[1]).second;
    }
    WordRecord* member_word(std::uint32_t, const char* name, bool) override
    {
        return std::string(name) == "m" ? &method : nullptr;
    }
    // With own set, the inherited "id" is treated as missing, which separates the Own words from
    // the Has words. The offset is written only when the name is found.
    bool data_member(std::uint32_t, const char* name, bool own, std::uint32_t* offset) override
    {
        std::string n(name);
        if (n == "d") *offset = 8;
        else if (n == "id" && !own) *offset = 12;
        else return false;
        return true;
    }
    std::uint32_t class_member(std::uint32_t, const char* name) override
    {
        return std::string(name) == "s" ? CodeBuffer::address(&g_static_cell) : 0;
    }
};


class InstanceWords : public FamiliesTest {
protected:
    void SetUp() override
    {
        FamiliesTest::SetUp();
        saved_ = set_compiler_services(&classes_);
        CodeBuffer method;
        method.literal(77).ret();   // ( receiver -- receiver 77 )
        classes_.method.code = method.start();
        object_ = obj_alloc(24, 0) + 8;
        referred_ = obj_alloc(24, 0) + 8;
        holder_ = obj_alloc(24, 0) + 8;
        // This header bit goes with a reference in the first data cell: a member reached through
        // holder_ runs with referred_ as its receiver, as the second case of MembersByName
        // expects.
        obj_words(holder_ - 8)[0] |= 0x40000000;
        *reinterpret_cast<std::uint32_t*>(holder_) = referred_;
    }
    void TearDown() override
    {
        // The services must be put back before the fixture dies, because classes_ is one of its
        // members and the runtime would keep a dangling pointer.
        set_compiler_services(saved_);
        error_context().debugger_event = nullptr;
        FamiliesTest::TearDown();
    }
    // Runs the word on the cell with EAX = value.
    int with_eax(std::uint32_t cell, std::uint32_t value, const char* word)
    {
        CodeBuffer c;
        c.literal(cell).mov(EAX, value).call(code_of(word)).ret();
        // Resetting the saved data-stack pointer to the top gives each run an empty stack, so
        // stack() shows what this run alone has left.
        vyn_saved_dp = task_.dp_top;
        return run_word(c.start());
    }
    static std::uint32_t name(const Name& n) { return CodeBuffer::address(&n); }

    Classes            classes_;
    CompilerServicesI* saved_ = nullptr;
    std::uint32_t      object_ = 0, referred_ = 0, holder_ = 0;
};

TEST_F(InstanceWords, ListLiteralsKeepTheirSourceOrder)
{
    Cells list = eval("$_vynRtLstAggrBeg 10 0 $_vynRtLstAggrAddEl 20 0 $_vynRtLstAggrAddEl "
                      "30 0 $_vynRtLstAggrAddEl $_vynRtLstAggrEnd");
    ASSERT_EQ(list.size(), 1u);
    Cells values;
    // In a list cell, word 0 is the value and word 2 the address of the next cell, with 0 ending
    // the list.
    for (std::uint32_t cell = list[0]; cell; cell = reinterpret_cast<const std::uint32_t*>(cell)[2])
        values.push_back(*reinterpret_cast<const std::uint32_t*>(cell));
    EXPECT_EQ(values, (Cells{10, 20, 30}));
    // The second header word holds the type. The mask drops its top bit and its two lowest bits
    // before the comparison.
    EXPECT_EQ(obj_words(list[0] - 8)[1] & 0x7FFFFFFC, classes_.list_type());
    // A literal without elements gives the null list, a single 0 on the stack.
    EXPECT_EQ(eval("$_vynRtLstAggrBeg $_vynRtLstAggrEnd"), Cells{0});
}

TEST_F(InstanceWords, TableLiteralsRefuseARepeatedKey)
{
    EXPECT_EQ(eval("0 0 $_vynRtTblAggrBeg 1 0 10 0 $_vynRtTblAggrAddEl 2 0 20 0 $_vynRtTblAggrAddEl "
                   "$_vynRtTblAggrEnd"),
              Cells{0x4000000});
    EXPECT_EQ(classes_.table, (std::map<std::uint32_t, std::uint32_t>{{1, 10}, {2, 20}}));
    EXPECT_NE(run("0 0 $_vynRtTblAggrBeg 1 0 10 0 $_vynRtTblAggrAddEl 1 0 30 0 $_vynRtTblAggrAddEl"), 0);
    // back() on an empty vector is undefined, so the test has to stop here if nothing was
    // reported.
    ASSERT_FALSE(reports_.empty());
    EXPECT_NE(reports_.back().find("repeated key in table aggregate"), std::string::npos) << reports_.back();
}

TEST_F(InstanceWords, TypedLiteralsFillArraysAndInstances)
{
    // The literals below name real type records, so the fixed class number must not be returned
    // for them.
    classes_.real_types = true;
    names_init();
    TypeRecord* int32 = type_new(nullptr, KIND_INT32);
    TypeRecord* int8 = type_new(nullptr, KIND_INT8, 0, 1);
    TypeRecord* array = array_new(nullptr, int32, 3);
    TypeRecord* point = type_new(nullptr, KIND_CLASS, TYPE_CLASS, 8);
    // Turns a record's address into a decimal token, so the source text given to eval can push it.
    auto t = [](const TypeRecord* r) { return std::to_string(address(r)); };
    Cells made = eval(t(array) + " 0 $_vynRtTypedAggrBeg 5 " + t(int32) + " $_vynRtTypedAggrAddEl 6 " + t(int32) +
                      " $_vynRtTypedAggrAddEl $_vynRtTypedAggrEnd");
    ASSERT_EQ(made.size(), 1u);
    const auto* elements = reinterpret_cast<const std::uint32_t*>(aggregate_data(made[0]));
    EXPECT_EQ(elements[0], 5u);
    EXPECT_EQ(elements[1], 6u);
    // The end word is left out on purpose of seeing the running state: the aggregate on top and
    // the next offset under it. The int8 element takes 1 byte and the int32 follows at once
    // without padding, so the offset is 0 + 1 + 4 = 5. Of 0x201 only the low byte, 1, is stored.
    made = eval(t(point) + " 0 $_vynRtTypedAggrBeg 0x201 " + t(int8) + " $_vynRtTypedAggrAddEl 7 " + t(int32) +
                " $_vynRtTypedAggrAddEl");
    ASSERT_EQ(made.size(), 2u);
    EXPECT_EQ(made[1], 5u) << "the next byte offset";
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(aggregate_data(made[0]));
    EXPECT_EQ(bytes[0], 1u);
    EXPECT_EQ(bytes[1], 7u);
    // A fourth element of a three-element array is refused, the bytes after the array untouched.
    made = eval(t(array) + " 0 $_vynRtTypedAggrBeg 1 " + t(int32) + " $_vynRtTypedAggrAddEl 2 " + t(int32) +
                " $_vynRtTypedAggrAddEl 3 " + t(int32) + " $_vynRtTypedAggrAddEl");
    ASSERT_EQ(made.size(), 2u);
    std::uint32_t fixed = made[0];
    // The state is pushed again by hand: 3 elements done, the aggregate, then the value 4 and its
    // type. This would be element number 4, the number the message shows. The refused addition
    // leaves an empty stack.
    EXPECT_EQ(eval(std::to_string(3) + " " + std::to_string(fixed) + " 4 " + t(int32) + " $_vynRtTypedAggrAddEl"), Cells{});
    ASSERT_FALSE(reports_.empty());
    EXPECT_NE(reports_.back().find("too many elements (4) in aggregate of type"), std::string::npos) << reports_.back();
    names_free();
}

TEST_F(InstanceWords, MembersByName)
{
    struct Case {
        const char*   word;
        std::uint32_t object;
        const Name*   member;
        int           result;
        Cells         stack;
    };
    // DynP runs a method and leaves its receiver under the result, but for data it pushes the
    // address. AddrP pushes the method's code address without running it. Has and Own answer with
    // all bits set or 0, and differ on the inherited "id". The class form of DynP leaves no
    // receiver, so "m" gives just 77.
    const Case cases[] = {
        {"_vynRtInstDynP", object_, &g_method, 0, {77, object_}},
        {"_vynRtInstDynP", holder_, &g_method, 0, {77, referred_}},
        {"_vynRtInstDynP", object_, &g_data, 0, {object_ + 8}},
        {"_vynRtInstDynP", object_, &g_none, ERR_UNKNOWN_WORD, {}},
        {"_vynRtInstAddrP", object_, &g_method, 0, {classes_.method.code}},
        {"_vynRtInstAddrP", object_, &g_inherited, 0, {object_ + 12}},
        {"_vynRtInstHas", object_, &g_data, 0, {0xFFFFFFFF}},
        {"_vynRtInstHas", object_, &g_inherited, 0, {0xFFFFFFFF}},
        {"_vynRtInstHas", object_, &g_none, 0, {0}},
        {"_vynRtInstOwn", object_, &g_inherited, 0, {0}},
        {"_vynRtInstOwn", object_, &g_method, 0, {0xFFFFFFFF}},
        {"_vynRtClsDynP", classes_.cls, &g_method, 0, {77}},
        {"_vynRtClsDynP", classes_.cls, &g_static, 0, {CodeBuffer::address(&g_static_cell)}},
        {"_vynRtClsAddrP", classes_.cls, &g_none, ERR_UNKNOWN_WORD, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.word) + " " + c.member->chars);
        EXPECT_EQ(with_eax(c.object, name(*c.member), c.word), c.result);
        // After an error the stack is not part of the expectation, so it is compared for
        // successful runs only.
        if (!c.result) {
            EXPECT_EQ(stack(), c.stack);
        }
    }
    ASSERT_FALSE(reports_.empty());
    EXPECT_NE(reports_.back().find("zz"), std::string::npos) << reports_.back();
}

TEST_F(InstanceWords, DebugMemberWordsReportWhatTheyFound)
{
    hook_set(record_event);
    EXPECT_EQ(with_eax(object_, name(g_method), "_vynRtDebInstDynP"), 0);
    EXPECT_EQ(with_eax(object_, name(g_data), "_vynRtDebInstAddrP"), 0);
    EXPECT_EQ(with_eax(object_, name(g_data), "_vynRtDebInstHas"), 0);
    EXPECT_EQ(with_eax(object_, name(g_none), "_vynRtDebInstOwn"), 0);
    EXPECT_EQ(with_eax(object_, name(g_method), "_vynRtDebInstOwn"), 0);
    // The failed lookup adds no event: the list at the end has seven entries for the eight calls.
    EXPECT_EQ(with_eax(classes_.cls, name(g_none), "_vynRtDebClsAddrP"), ERR_UNKNOWN_WORD);
    // Here EAX is an offset, added to the object. In the global form below it is an absolute
    // address, pushed as it is whatever the object.
    EXPECT_EQ(with_eax(object_, 8, "_vynRtDebInstStatLocP"), 0);
    EXPECT_EQ(stack(), Cells{object_ + 8});
    EXPECT_EQ(with_eax(object_, 0x200000, "_vynRtDebInstStatGlobP"), 0);
    EXPECT_EQ(stack(), Cells{0x200000});
    EXPECT_EQ(vyn_debug_member_cells[1], 0x200000u);
    // The cells keep the last report: its argument in cell 1 and its event number, 27, in cell 2.
    EXPECT_EQ(vyn_debug_member_cells[2], 27u);
    std::uint32_t m = name(g_method), d = name(g_data), n = name(g_none);
    EXPECT_EQ(events, (Events{{90, m}, {29, d}, {52, d}, {92, n}, {91, m}, {26, 8}, {27, 0x200000}}));
}

TEST_F(InstanceWords, StaticAndTaskMembers)
{
    EXPECT_EQ(with_eax(object_, 0x200000, "_vynRtInstStatGlobP"), 0);
    EXPECT_EQ(stack(), Cells{0x200000});
    // The task form adds the offset to the task's ext_block, so 0x300000 + 16 gives 0x300010.
    task_.ext_block = 0x300000;
    EXPECT_EQ(with_eax(CodeBuffer::address(&task_), 16, "_vynRtInstTskLocP"), 0);
    EXPECT_EQ(stack(), Cells{0x300010});
    EXPECT_EQ(with_eax(0x1000, 16, "_vynRtDebInstTskLocP"), ERR_NULL_POINTER);
}

// The result check: a saved data-stack pointer and the count pushed on the machine stack first.
TEST_F(InstanceWords, ResultCheckInContext)
{
    const PrimitiveDescriptor* check = primitive_find("_vynRtChkRet");
    ASSERT_NE(check, nullptr);
    for (std::uint8_t count : {1, 2, 3}) {
        SCOPED_TRACE(count);
        CodeBuffer c;
        // The pointer is saved before the two literals, so the check can measure how many cells
        // were pushed after it.
        c.bytes({0x53, 0x6A, count}).literal(5).literal(6);   // push ebx; push count; two cells
        // The check's bytes are copied in place. A call would put a return address on the machine
        // stack above the pushed count.
        for (std::uint32_t i = 0; i < check->size; ++i)
            c.bytes({reinterpret_cast<const std::uint8_t*>(check->code)[i]});
        // The zero flag must be captured first, because the subtractions that make room for the
        // two result cells overwrite the flags.
        c.bytes({0x0F, 0x94, 0xC0, 0x0F, 0xB6, 0xC0})       // sete al; movzx eax, al
            .bytes({0x83, 0xEB, 0x04, 0x89, 0x13})           // the EDX cell
            .bytes({0x83, 0xEB, 0x04, 0x89, 0x03})           // the flag cell
            .ret();
        vyn_saved_dp = task_.dp_top;
        ASSERT_EQ(run_word(c.start()), 0);
        // EDX is the surplus in bytes: count 1 gives 4, count 2 gives 0 with the flag set, and
        // count 3 gives -4, which is 0xFFFFFFFC as a cell.
        EXPECT_EQ(stack(), (Cells{count == 2 ? 1u : 0u, std::uint32_t(4 * (2 - count)), 6, 5}));
    }
}

// The word owning a code address: any word whose code it is; a native method of a class on the
// compiler's list when no word has it.
TEST_F(InstanceWords, WordsByCodeAddress)
{
    std::uint32_t add = code_of("_vy_I_ADD");
    WordRecord* w = word_by_code(add);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->code, add);
    EXPECT_EQ(word_by_code(0x12345), nullptr);
    EXPECT_EQ(word_or_method_by_code(add), w);

    names_init();
    TypeRecord* cls = type_new(nullptr, KIND_CLASS, TYPE_CLASS, 4);
    WordRecord native{};
    native.code = 0x7654320;
    native.flags = WORD_FUNCTION;
    // The native record is linked to the class alone and not entered as a word, so it can be
    // reached only through the class's methods.
    cls->methods = heap_new<MethodEntry>();
    cls->methods->word = &native;
    struct NativeClasses final : BootCompilerServices {
        std::uint32_t classes[1];
        const std::uint32_t* native_classes(int* count) override
        {
            *count = 1;
            return classes;
        }
    } natives;
    natives.classes[0] = address(cls);
    CompilerServicesI* saved = set_compiler_services(&natives);
    EXPECT_EQ(word_or_method_by_code(0x7654320), &native);
    EXPECT_EQ(word_by_code(0x7654320), nullptr);
    // natives is a local object, so the earlier services have to return before it goes out of
    // scope.
    set_compiler_services(saved);
    names_free();
}

TEST_F(InstanceWords, FunctionEntryAndExitEvents)
{
    CodeBuffer c;
    // The literals 1 and 2 around the calls show that both words leave the data stack as they
    // found it. EAX supplies the argument of the event.
    c.literal(1).mov(EAX, 5).call(code_of("_vynRtDebEnter")).mov(EAX, 6).call(code_of("_vynRtDebExit")).literal(2).ret();
    vyn_saved_dp = task_.dp_top;
    EXPECT_EQ(run_word(c.start()), 0);   // no handler: the events are dropped
    EXPECT_EQ(stack(), (Cells{2, 1}));
    error_context().debugger_event = record_event;
    events.clear();
    vyn_saved_dp = task_.dp_top;
    EXPECT_EQ(run_word(c.start()), 0);
    EXPECT_EQ(stack(), (Cells{2, 1}));
    EXPECT_EQ(events, (Events{{16, 5}, {17, 6}}));
    // The location is the return address of the exit call: 9 bytes for the literal, then two pairs
    // of a 5-byte mov and a 5-byte call, 29 in all.
    EXPECT_EQ(vyn_current_location, c.start() + 9 + 5 + 5 + 5 + 5);
    event_answer = 1;   // abort at the entry
    events.clear();
    vyn_saved_dp = task_.dp_top;
    run_word(c.start());
    // The exit event is absent because the run ended at the entry word.
    EXPECT_EQ(events, (Events{{16, 5}}));
}

}  // namespace
}  // namespace vyn::test

/*
 * Assembles small machine words that throw, fault, rethrow or ask to exit, and checks what the
 * catch code, the caller and the error message receive. Most catching tests go through try_catch,
 * which wraps a body in a try frame; its catch code first copies the data stack and exception type
 * into file variables and then runs $EXCEPT, which takes the cells away. The type records at the
 * top decide whether an object travels with the code and how an uncaught exception is put into
 * words. The exception variables and the machine's request flags are global, so the fixture clears
 * them after each test.
 */
#include "tests/vyn/runtime/machine/machine_fixture.h"

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

#include "vyn/runtime/message_services.h"
#include "vyn/runtime/runtime_errors.h"
#include "vyn/runtime/script_heap.h"
#include "vyn/support/rx_format.h"

namespace vyn::test {
namespace {

using Cells = std::vector<std::uint32_t>;

// Type records laid out by hand: the first word holds the kind (low byte) and the flags.
std::uint32_t error_type_[4] = {0x10000};
// Same kind as the plain type below; only the flag differs. With it, a throw takes an object cell
// beneath the code.
std::uint32_t carrying_type_[4] = {31 | TYPE_EXCEPTION_OBJECT};
std::uint32_t plain_type_[4] = {31};
std::uint32_t c_string_type_[4] = {22};
std::uint32_t string_type_[4] = {23};

std::uint32_t addr(std::uint32_t* p) { return CodeBuffer::address(p); }

// Registers error_type_ as the built-in error type, which stands in for a thrown type of 0 and for
// the machine's own errors.
class ExceptionWords : public MachineTest {
protected:
    void SetUp() override
    {
        MachineTest::SetUp();
        vyn_error_type = addr(error_type_);
    }
    void TearDown() override
    {
        vyn_error_type = 0;
        vyn_exception_type = vyn_exception_code = vyn_exception_object = 0;
        // Exit and reinit requests stay set after the run that made them, so they are cleared
        // before another test enters the machine.
        machine().requests = 0;
        MachineTest::TearDown();
    }
};

// The data stack and exception type as the catch code saw them, top first.
Cells         caught_;
std::uint32_t caught_type_ = 0;
// Runs as a native call from the catch code, before $EXCEPT changes the stack. It reads global
// state only, since native calls of this form pass no arguments.
void catch_snapshot_()
{
    caught_.clear();
    const std::uint32_t bottom = reinterpret_cast<const Task*>(vyn_current_task)->dp_top;
    // The stack grows down: the top cell is at vyn_saved_dp and dp_top is the end of the deepest
    // one. Walking up in steps of four gives the top first, and nothing when the two are equal.
    for (std::uint32_t p = vyn_saved_dp; p < bottom; p += 4) caught_.push_back(*reinterpret_cast<const std::uint32_t*>(p));
    caught_type_ = vyn_exception_type;
}

// try { body } catch { snapshot; $EXCEPT }
std::uint32_t try_catch(const std::function<void(CodeBuffer&)>& body, CodeBuffer& c)
{
    // The buffer may already hold code, such as a marker push, so the operand to patch is found
    // from the current position and not from the start.
    std::uint32_t patch = c.here() + 1;
    c.mov(EAX, 0).call(&_vynRtTryBeg);
    body(c);
    // Reached only if the body does not throw. The 0xBAD then shows up on the stack and the
    // snapshot is not taken.
    c.literal(0xBAD).ret();
    std::uint32_t catch_at = c.here();
    // The snapshot must come before $EXCEPT, which removes the code and, for a carrying type, the
    // object.
    c.native(&vyn_native_call0, &catch_snapshot_).call(&_vy_EXCEPT).ret();
    std::memcpy(reinterpret_cast<void*>(patch), &catch_at, 4);
    // The start of the whole buffer, including anything the caller assembled before the try block.
    return c.start();
}

TEST_F(ExceptionWords, ThrownTypeDecidesWhetherAnObjectComesWithTheCode)
{
    struct Case {
        const char*   what;
        std::uint32_t type;
        Cells         thrown;          // pushed in order before the type
        Cells         at_catch;        // top first, the marker last
        std::uint32_t exception_type;
    };
    const std::uint32_t marker = 0x1111, object = 0x0B1EC7, code = 0x77;
    // In the carrying case the pushes are marker, object, code, type; the throw takes the type, so
    // the catch sees code, object, marker. Type 0 arrives as the built-in type. The unreadable
    // 0x10 is passed on as it is, but counts as a type without an object.
    const Case cases[] = {
        {"carrying", addr(carrying_type_), {object, code}, {code, object, marker}, addr(carrying_type_)},
        {"plain", addr(plain_type_), {code}, {code, marker}, addr(plain_type_)},
        {"plain code", 0, {code}, {code, marker}, addr(error_type_)},
        {"unreadable type", 0x10, {code}, {code, marker}, 0x10},
    };
    for (const Case& k : cases) {
        vyn_saved_dp = task_.dp_top;
        // Cleared for each case, so that the 0 expected without an object cannot be hidden by the
        // object of the case before.
        vyn_exception_object = 0;
        CodeBuffer c;
        c.literal(marker);
        try_catch([&](CodeBuffer& b) {
            for (std::uint32_t cell : k.thrown) b.literal(cell);
            b.literal(k.type).call(&_vy_THROW);
        }, c);
        EXPECT_EQ(run_word(c.start()), 0) << k.what;
        EXPECT_EQ(caught_, k.at_catch) << k.what;
        EXPECT_EQ(caught_type_, k.exception_type) << k.what;
        EXPECT_EQ(stack(), Cells{marker}) << k.what;   // $EXCEPT took code and object
        // Three cells at the catch means code, object and marker, so only the carrying case
        // expects an object.
        EXPECT_EQ(vyn_exception_object, k.at_catch.size() == 3 ? object : 0u) << k.what;
    }
}

TEST_F(ExceptionWords, MachineErrorsCarryTheBuiltInErrorType)
{
    error_type_[0] |= TYPE_EXCEPTION_OBJECT;   // the built-in type never carries an object
    CodeBuffer c;
    c.literal(0x2222);
    try_catch([](CodeBuffer& b) { b.literal(0x10).bytes({0x8B, 0x03, 0x8B, 0x00}); }, c);   // plain load
    EXPECT_EQ(run_word(c.start()), 0);
    // Put back before the checks, because the record is shared by all tests in the file.
    error_type_[0] &= ~TYPE_EXCEPTION_OBJECT;
    // The 0x10 pushed inside the try block is gone: the stack returns to its depth at the opening
    // of the block, and the error code goes on top of 0x2222.
    EXPECT_EQ(caught_, (Cells{std::uint32_t(ERR_ACCESS_VIOLATION), 0x2222}));
    EXPECT_EQ(caught_type_, addr(error_type_));
    EXPECT_EQ(stack(), Cells{0x2222});
}

TEST_F(ExceptionWords, RethrowKeepsTypeCodeAndObject)
{
    // try { try { throw object code carrying } catch { $EXCEPT; rethrow } } catch { snapshot }
    CodeBuffer inner;
    std::uint32_t patch = inner.here() + 1;
    // The object 0xAB goes below the code 0xCD, with the type on top for the throw to take.
    inner.mov(EAX, 0).call(&_vynRtTryBeg)
        .literal(0xAB).literal(0xCD).literal(addr(carrying_type_)).call(&_vy_THROW).ret();
    std::uint32_t inner_catch = inner.here();
    // Type -1 asks for a rethrow, and the code 0 under it is not used as a code. $EXCEPT has
    // already emptied the cells, so the outer catch gets 0xCD and 0xAB only if the machine kept
    // them.
    inner.call(&_vy_EXCEPT).literal(0).literal(std::uint32_t(-1)).call(&_vy_THROW).ret();
    std::memcpy(reinterpret_cast<void*>(patch), &inner_catch, 4);
    CodeBuffer c;
    try_catch([&](CodeBuffer& b) { b.call(inner.start()); }, c);
    EXPECT_EQ(run_word(c.start()), 0);
    EXPECT_EQ(caught_, (Cells{0xCD, 0xAB}));
    EXPECT_EQ(caught_type_, addr(carrying_type_));
}

TEST_F(ExceptionWords, UncaughtExceptionsReportTheirText)
{
    static const char c_text[] = "thrown as a C string";
    static const char s_text[] = "thrown as a String";
    // The first cell is the text's address, followed by 18, its length, and 19, the length with
    // the terminator.
    static std::uint32_t string_object[4] = {CodeBuffer::address(s_text), sizeof s_text - 1, sizeof s_text, 0};
    struct Case {
        std::uint32_t type, code;
        int           result;
        const char*   text;
    };
    // Exceptions of the two string types end the run with VYN_ERR_UNWOUND, since their code is an
    // address and no error number. For the plain type and type 0 the code itself is the result.
    // The last case has a string type whose address cannot be read.
    const Case cases[] = {
        {addr(c_string_type_), CodeBuffer::address(c_text), VYN_ERR_UNWOUND, c_text},
        {addr(string_type_), addr(string_object), VYN_ERR_UNWOUND, s_text},
        {addr(plain_type_), std::uint32_t(ERR_DIVISION_BY_ZERO), ERR_DIVISION_BY_ZERO, "division by zero"},
        {0, std::uint32_t(ERR_STACK_EMPTY), ERR_STACK_EMPTY, "stack empty"},
        {addr(c_string_type_), 0x10, VYN_ERR_UNWOUND, "unknown error"},   // no text to show
    };
    for (const Case& k : cases) {
        vyn_saved_dp = task_.dp_top;
        CodeBuffer c;
        c.literal(k.code).literal(k.type).call(&_vy_THROW).ret();
        EXPECT_EQ(run_word(c.start()), k.result) << k.text;
        EXPECT_NE(std::string(error_message_text()).find(k.text), std::string::npos)
            << k.text << " / " << error_message_text();
    }
}

// Names a class record in messages as "T" and its address.
class TypeNames final : public MessageServicesI {
public:
    // Prints the record's address, so the expected message can be built from cls without a real
    // class name.
    char* print_type(char* cursor, char* end, std::uint32_t type) override
    {
        return cursor + std::snprintf(cursor, std::size_t(end - cursor), "T%08X", type);
    }
};

TEST_F(ExceptionWords, UnknownMemberReportNamesTheClassItCanRead)
{
    // A counted name: the length 2 in the first cell, the text and its terminator in the second.
    static std::uint32_t name[2] = {2, 0};
    std::memcpy(&name[1], "nm", 3);
    std::uint32_t* cls = static_cast<std::uint32_t*>(mem_alloc_zero(16));   // messages name heap records
    cls[0] = 31;
    static std::uint32_t object[2] = {0, 0x5};
    static std::uint32_t deleted[2] = {0xDEADBEAF, 0x5};
    // The trap has to mask these bits off before it can use the word as an address; the message is
    // expected to show the bare address of cls.
    object[0] = addr(cls) | 0x80000003u;   // flag bits around the type record's address
    char in_class[64];
    std::snprintf(in_class, sizeof in_class, "unknown member \"nm\" in class \"T%08X\"", addr(cls));
    struct Case {
        void (*trap)();
        std::uint32_t context;
        const char*   message;
    };
    // The two traps read ECX differently. For an unknown member it is the class record itself; for
    // an unknown word it is an object's address, and the type word lies in the cell before it.
    // Where no class can be read, the message falls back to the plain form without a class.
    const Case cases[] = {
        {&vyn_trap_unknown_member, addr(cls), in_class},
        {&vyn_trap_unknown_member, 0, "unknown word \"nm\""},
        {&vyn_trap_unknown_word, addr(&object[1]), in_class},
        {&vyn_trap_unknown_word, addr(&deleted[1]), "unknown word \"nm\""},
        {&vyn_trap_unknown_word, 0x10, "unknown word \"nm\""},
    };
    TypeNames names;
    set_message_services(&names);
    for (const Case& k : cases) {
        vyn_saved_dp = task_.dp_top;
        CodeBuffer c;
        c.literal(addr(name)).mov(ECX, k.context).jmp(k.trap);
        EXPECT_EQ(run_word(c.start()), ERR_UNKNOWN_WORD) << k.message;
        EXPECT_NE(std::string(error_message_text()).find(k.message), std::string::npos)
            << k.message << " / " << error_message_text();
        // The class noted for the message must be gone once it is reported, or the next case
        // without a class would name it.
        EXPECT_EQ(machine().error_class, 0u);
    }
    // The services object is local to this test.
    set_message_services(nullptr);

    // no name: a NULL pointer; caught: the class is not kept for a later report
    CodeBuffer none;
    // The class is readable here, yet the missing name decides the error.
    none.literal(0).mov(ECX, addr(cls)).jmp(&vyn_trap_unknown_member);
    EXPECT_EQ(run_word(none.start()), ERR_NULL_POINTER);
    CodeBuffer caught;
    // When the error is caught no report is made, so the report cannot be what clears the class on
    // this path.
    try_catch([&](CodeBuffer& b) { b.literal(addr(name)).mov(ECX, addr(cls)).jmp(&vyn_trap_unknown_member); }, caught);
    EXPECT_EQ(run_word(caught.start()), 0);
    EXPECT_EQ(caught_.front(), std::uint32_t(ERR_UNKNOWN_WORD));
    EXPECT_EQ(machine().error_class, 0u);
    mem_free(cls);
}

TEST_F(ExceptionWords, ExitAndReinitEndTheRunWithTheirStepResult)
{
    struct Case {
        void (*word)();
        int           result;
        std::uint32_t request;
    };
    for (Case k : {Case{&_vy_EXIT, STEP_EXIT, REQUEST_EXIT}, Case{&_vy_REINIT, STEP_REINIT, REQUEST_REINIT}}) {
        // Unguarded means entering the machine directly and not through run_word; both ways must
        // give the same result and leave the entry level at 0.
        for (bool guarded : {true, false}) {
            vyn_saved_dp = task_.dp_top;
            machine().requests = 0;
            CodeBuffer c;
            c.literal(1).call(k.word).literal(0xBAD).ret();
            int result = guarded ? run_word(c.start()) : vyn_machine_enter(c.start(), ENTER_WORD);
            EXPECT_EQ(result, k.result) << guarded;
            EXPECT_EQ(machine().result, k.result);
            EXPECT_EQ(machine().requests, k.request);
            // The cell pushed before the request stays, and the code after it did not run.
            EXPECT_EQ(stack(), Cells{1});
            EXPECT_EQ(vyn_entry_level, 0u);
        }
    }
}

int           catches_ = 0;
std::uint32_t exiting_ = 0;
void          fail_null_() { vyn_fail(ERR_NULL_POINTER); }

// A catch function that itself runs a word with an exit request must end the failing run too, and
// must be usable again afterwards.
TEST_F(ExceptionWords, RequestMadeInACatchFunctionEndsItsHandling)
{
    CodeBuffer exiting;
    exiting.call(&_vy_EXIT).ret();
    exiting_ = exiting.start();
    HostMessageFunction old_error = set_error_function([](const char*) { return 1; });
    CatchFunction old_catch = set_catch_function([](int, std::uint32_t) {
        // Only the first call exits. The second just returns 0, which marks the error as handled.
        if (++catches_ == 1) vyn_machine_enter(exiting_, ENTER_WORD);   // the catch function exits
        return 0;
    });
    catches_ = 0;
    CodeBuffer failing;
    failing.native(&vyn_native_call0, &fail_null_).literal(5).ret();
    vyn_saved_dp = task_.dp_top;
    // The exit wins over the error: the result is not ERR_NULL_POINTER, and the 5 after the
    // failing call is never pushed.
    EXPECT_EQ(run_word(failing.start()), STEP_EXIT);
    EXPECT_EQ(catches_, 1);
    EXPECT_EQ(stack(), Cells{});
    // the next error of the kind is the catch function's again: handled, the word goes on
    machine().requests = 0;
    run_word(failing.start());
    EXPECT_EQ(catches_, 2);
    EXPECT_EQ(stack(), Cells{5});
    set_catch_function(old_catch);
    set_error_function(old_error);
    errors_shutdown();
}

}  // namespace
}  // namespace vyn::test

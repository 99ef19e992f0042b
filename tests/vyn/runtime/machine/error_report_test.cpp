// Errors reported while script functions run: the task, the last function and the trace of the
// functions on the return stack; the printing words from threaded code.
#include "tests/vyn/runtime/machine/machine_fixture.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "vyn/runtime/error_context.h"
#include "vyn/runtime/machine/machine_print_words.h"
#include "vyn/runtime/message_services.h"
#include "vyn/runtime/runtime_errors.h"
#include "vyn/runtime/runtime_logs.h"
#include "vyn/runtime/script_heap.h"

namespace vyn::test {
namespace {

using Cells = std::vector<std::uint32_t>;

// Function records are heap cells holding the function's name.
class Names final : public MessageServicesI {
public:
    // A function word is the address of a cell that holds a char pointer, hence the double
    // indirection. The returned cursor stands behind the text, so a cell for "f3" moves it by four
    // characters.
    char* print_function(char* cursor, char* end, std::uint32_t f) override
    {
        return cursor + std::snprintf(cursor, std::size_t(end - cursor), "%s()", *reinterpret_cast<const char**>(f));
    }
};

// Filled by the error function in place of a printed report, one entry for each call, so tests can
// check both the text and the number of reports.
std::vector<std::string> g_reports;

// Routes function names through names_ and error messages into g_reports for the length of a test.
class ErrorReport : public MachineTest {
protected:
    void SetUp() override
    {
        MachineTest::SetUp();
        g_reports.clear();
        set_message_services(&names_);
        set_error_function([](const char* message) {
            g_reports.push_back(message);
            return 1;
        });
    }
    void TearDown() override
    {
        // Both hooks go before the fixture does, since the message services pointer refers to its
        // member names_.
        set_error_function(nullptr);
        set_message_services(nullptr);
        errors_shutdown();
        MachineTest::TearDown();
    }
    // Builds the function record that Names can print: a four-byte cell from the script heap
    // holding the name's address. The text itself is not copied, so it must outlive the record;
    // the callers pass string literals.
    static std::uint32_t record_(const char* name)
    {
        auto* cell = static_cast<const char**>(mem_alloc_chk(4));
        *cell = name;
        return CodeBuffer::address(cell);
    }
    // One line of the trace, padded with blanks to 42 columns after the newline. For "f3()" the
    // text with its newline is 7 characters, so 42 - 7 + 1 = 36 blanks follow.
    static std::string line_(const char* function)
    {
        std::string text = std::string("\n  ") + function;
        return text + std::string(42 - text.size() + 1, ' ');
    }
    Names names_;
};

void fail_() { vyn_fail(-69); }

// Builds f1 calling f2 calling f3 and lets the innermost fail, so the trace has to list f3, f2,
// f1, the last entered first.
TEST_F(ErrorReport, ErrorsInScriptFunctionsNameTheTaskAndTraceTheCallers)
{
    struct Case { bool fault; int code; const char* text; };
    const Case cases[] = {
        {false, -69, "NULL pointer"},       // reported by native code the function called
        {true, -249, "access violation"},   // a fault in the function itself
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        g_reports.clear();
        CodeBuffer f3, f2, f1, caller;
        // EAX carries the function record, which is what the report prints. ECX -1 declares no
        // fixed number of results, so the exit does not check the count.
        f3.mov(EAX, record_("f3")).mov(ECX, std::uint32_t(-1)).call(&_vynRtFncEnter);
        // The fault pushes 0x10, loads that cell through EBX, the data stack pointer, and then
        // reads from address 0x10.
        if (c.fault) f3.literal(0x10).bytes({0x8B, 0x03, 0x8B, 0x00, 0x89, 0x03});
        else f3.native(&vyn_native_call0, &fail_);
        f3.jmp(&_vynRtFncExit);
        f2.mov(EAX, record_("f2")).mov(ECX, std::uint32_t(-1)).call(&_vynRtFncEnter).call(f3.start()).jmp(&_vynRtFncExit);
        f1.mov(EAX, record_("f1")).mov(ECX, std::uint32_t(-1)).call(&_vynRtFncEnter).call(f2.start()).jmp(&_vynRtFncExit);
        caller.call(f1.start()).ret();
        EXPECT_EQ(run_word(caller.start()), c.code);
        task_.fnc_word = 0;
        ASSERT_EQ(g_reports.size(), 1u);
        // The code is padded to three digits behind "R0": 69 gets one zero and becomes R0069, 249
        // gets none and becomes R0249.
        EXPECT_EQ(g_reports[0], "error R0" + std::to_string(-c.code).insert(0, 3 - std::to_string(-c.code).size(), '0') +
                                    ": current task main, last function called \"f3()\": " + c.text +
                                    "\nLast functions:" + line_("f3()") + line_("f2()") + line_("f1()"));
    }
    // Outside threaded code no function is executing.
    g_reports.clear();
    // The record is a readable one on purpose. If the function word alone decided, the report
    // would name "stale()"; the expected text has neither a function nor a task nor a trace.
    task_.fnc_word = record_("stale");
    run_guarded([] { vyn_fail(-71); });
    task_.fnc_word = 0;
    ASSERT_EQ(g_reports.size(), 1u);
    EXPECT_EQ(g_reports[0], "error R0071: division by zero");
}

void throw_seven_() { vyn_throw_code(-7); }

TEST_F(ErrorReport, ThrownCodesReachTheScriptsTryBlockAndAreReportedOutsideScripts)
{
    CodeBuffer c;
    // The catch address is known only after the body is assembled, so the MOV gets 0 first. Its
    // 32-bit operand starts one byte after the opcode, and the memcpy below fills it in before the
    // word runs.
    std::uint32_t patch = c.here() + 1;
    c.mov(EAX, 0).call(&_vynRtTryBeg).native(&vyn_native_call0, &throw_seven_).literal(0xBAD).ret();
    std::uint32_t catch_at = c.here();
    c.ret();
    std::memcpy(reinterpret_cast<void*>(patch), &catch_at, 4);
    EXPECT_EQ(run_word(c.start()), 0);
    EXPECT_EQ(stack(), Cells{std::uint32_t(-7)});
    // A code that a script's try block catches is no error to report; the same kind of throw under
    // run_guarded alone is reported and returned.
    EXPECT_TRUE(g_reports.empty());

    EXPECT_EQ(run_guarded([] { vyn_throw_code(-71); }), -71);
    ASSERT_EQ(g_reports.size(), 1u);
    EXPECT_EQ(g_reports[0], "error R0071: division by zero");
}

void throw_text_() { vyn_throw_fmt("bad %d", 5); }

TEST_F(ErrorReport, ThrownTextsAreStringExceptionsOnceTheirTypeIsKnown)
{
    static std::uint32_t c_string_type[4] = {22};
    // Assembles a word that throws the text inside a try block and returns its address. The buffer
    // is static because the code must still exist when the caller runs it; each call replaces the
    // earlier word.
    auto guarded = [] {
        static CodeBuffer c;
        c = CodeBuffer();
        std::uint32_t patch = c.here() + 1;
        c.mov(EAX, 0).call(&_vynRtTryBeg).native(&vyn_native_call0, &throw_text_).literal(0xBAD).ret();
        std::uint32_t catch_at = c.here();
        c.ret();
        std::memcpy(reinterpret_cast<void*>(patch), &catch_at, 4);
        return c.start();
    };
    // Not known: reported as a text error.
    EXPECT_EQ(run_word(guarded()), VYN_ERR_UNWOUND);
    // Without a registered type the throw passes the open try block: the run ends with
    // VYN_ERR_UNWOUND and one report.
    ASSERT_EQ(g_reports.size(), 1u);
    EXPECT_EQ(g_reports[0], "error R0101: bad 5");

    // From here the same throw is caught, and the code cell the catch receives is the address of
    // the formatted text.
    error_context().string_error_type = CodeBuffer::address(c_string_type);
    vyn_saved_dp = task_.dp_top;
    EXPECT_EQ(run_word(guarded()), 0);
    ASSERT_EQ(stack().size(), 1u);
    EXPECT_STREQ(reinterpret_cast<const char*>(stack()[0]), "bad 5");
    // Still one report, the one from the first run: the caught text added none.
    EXPECT_EQ(g_reports.size(), 1u);

    // Uncaught, the machine reports its text.
    CodeBuffer bare;
    bare.native(&vyn_native_call0, &throw_text_).ret();
    EXPECT_EQ(run_word(bare.start()), VYN_ERR_UNWOUND);
    ASSERT_EQ(g_reports.size(), 2u);
    EXPECT_NE(g_reports[1].find("bad 5"), std::string::npos);
    // The context outlives the test, so the type is made unknown again for the tests that follow.
    error_context().string_error_type = 0;
}

TEST_F(ErrorReport, PrintingWordsTakeTheirArgumentsFromTheDataStack)
{
    static const char format[] = "%d-%s|";
    CodeBuffer c;
    // Each printing word takes the format from the top, then the argument count, then that many
    // cells. Here 7 is on top of "ab", so %d gets 7 and %s gets "ab".
    c.literal(0x5E)                                        // stays
        .literal(CodeBuffer::address("ab")).literal(7)     // the first argument on top
        .literal(2).literal(CodeBuffer::address(format)).call(&_vy_printf)
        .literal(0).literal(CodeBuffer::address("sys\n")).call(&_vy_sys_printf)
        .literal(1).ret();
    testing::internal::CaptureStdout();
    EXPECT_EQ(run_word(c.start()), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "7-ab|");
    // Only the marker and the final 1 remain, which shows that both words dropped their format,
    // count and arguments. The text of the second word is not in the captured output.
    EXPECT_EQ(stack(), (Cells{1, 0x5E}));

    CodeBuffer bad;   // a format that is no text
    bad.literal(0).literal(0x20).call(&_vy_dbg_printf).ret();
    EXPECT_EQ(run_word(bad.start()), -69);
    CodeBuffer deep;   // more argument cells named than the stack holds
    deep.literal(5).literal(CodeBuffer::address(format)).call(&_vy_log_printf).ret();
    EXPECT_EQ(run_word(deep.start()), -253);
    // One report for the bad format and one for the missing arguments; the printing that worked
    // made none.
    ASSERT_EQ(g_reports.size(), 2u);
    EXPECT_EQ(g_reports[1], "error R0253: stack empty");
}

}  // namespace
}  // namespace vyn::test

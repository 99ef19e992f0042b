/*
 * Follows an error code from the tables to the finished report. message_lookup finds the text in
 * the context's tables, puts in a file name or device when the request asks for one, and converts
 * between code pages; rx_raise passes a code to report, which prints it, unwinds to a frame or
 * ends the program. Most tests run inside with_reporter, which sets the tables and the handler,
 * print and exit functions before anything is raised. Cases that end the process or need a fresh
 * program name run in a process of their own. Tests change fields of the context and set them back
 * where later steps depend on them.
 */
#include "vyn/support/error_reporter.h"

#include "tests/foundation/probe_runner.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

// Runs the body on a fresh thread whose context reports through the default tables, and leaves
// no default context behind for the other tests.
void with_reporter(const std::function<void(RxContext*)>& body)
{
    // Joining before the return keeps the body and the locals it captured by reference alive for
    // as long as the thread uses them.
    std::thread([&] {
        register_error_texts();
        RxContext* c = rx_context();
        c->message_tables = &io_error_table;
        c->handler = report;
        c->print_fn = report_print;
        c->exit_fn = report_exit;
        body(c);
    }).join();
    rx_set_default_context(nullptr);
}

// Looks a code up as a report with the given arguments would. A null file and device 255 both mean
// "none" and leave their request bit out. The context's two fields are reset afterwards so one
// lookup cannot colour the next. The result is a std::string because the text may lie in buf,
// which ends with this call.
std::string lookup(RxContext* c, int code, const char* file = nullptr, int device = 255)
{
    c->error_file = file;
    c->device_index = static_cast<uint8_t>(device);
    uint32_t request = (file ? MSG_FILE : 0) | (device != 255 ? MSG_DEVICE : 0);
    char buf[256];
    const char* text = message_lookup(buf, nullptr, code, request, nullptr);
    c->error_file = nullptr;
    c->device_index = 255;
    return text;
}

TEST(ErrorReporter, MessageTextsByCode)
{
    with_reporter([](RxContext* c) {
        EXPECT_EQ(lookup(c, -17, "x.vyn"), "Can't open file 'x.vyn'");
        EXPECT_EQ(lookup(c, -17), "Can't open file");
        // Device numbers count from 'A' at 0, so 2 prints as 'C'.
        EXPECT_EQ(lookup(c, -25, nullptr, 2), "Disk 'C' is full");
        EXPECT_EQ(lookup(c, -25), "Disk is full");
        EXPECT_EQ(lookup(c, -42, "a.img"), "File 'a.img' was not closed");
        // A code found in no table still gets a text, made from its number.
        EXPECT_EQ(lookup(c, -5000), "Error -5000");
        EXPECT_EQ(lookup(c, -2), "No memory");
        // The lookup leaves the kind of the entry it found in the context, so this reads the
        // result of the call just before.
        EXPECT_EQ(c->kind, MSG_FATAL);
        EXPECT_EQ(lookup(c, -70), "Number overflow");
        EXPECT_EQ(c->kind, MSG_NOT_FATAL);
        EXPECT_EQ(lookup(c, -255), "Program error (memory may be destroyed)");
        uint8_t kind = 0;
        // Without a buffer the plain text still comes back, and the kind is also handed out
        // through the last argument.
        EXPECT_STREQ(message_lookup(nullptr, nullptr, -63, 0, &kind), "Bad argument");
        EXPECT_EQ(kind, MSG_FATAL);
    });
}

// Every entry of both default tables: the text with its argument when the report has one, the
// plain text otherwise (also when the report holds only the other argument), and the kinds.
TEST(ErrorReporter, EveryDefaultTableEntry)
{
    enum Arg { none, file, device };
    // `with` is the text when the entry's own argument is given, and null for entries that take
    // none; the loop then expects `plain` even though a file and a device are both set.
    struct Case { int code; Arg arg; const char* with; const char* plain; uint8_t kind; };
    const Case cases[] = {
        {-2, none, nullptr, "No memory", 0x04},
        {-3, none, nullptr, "Array too large", 0x04},
        {-5, none, nullptr, "Data error", 0x04},
        {-6, none, nullptr, "Value not found", 0x04},
        {-8, none, nullptr, "Bad length", 0x04},
        {-9, none, nullptr, "Array overflow", 0x04},
        {-10, none, nullptr, "Array is empty", 0x04},
        {-60, none, nullptr, "Bad EXE-file", 0x04},
        {-61, none, nullptr, "Bad version", 0x04},
        {-62, none, nullptr, "Bad range", 0x04},
        {-63, none, nullptr, "Bad argument", 0x04},
        {-64, none, nullptr, "Function is not implemented", 0x04},
        {-65, none, nullptr, "String too long", 0x04},
        {-66, none, nullptr, "Object is not created", 0x04},
        {-67, none, nullptr, "Duplicate value", 0x04},
        {-68, none, nullptr, "Timer overflow", 0x04},
        {-69, none, nullptr, "Pointer is NULL", 0x04},
        {-70, none, nullptr, "Number overflow", 0x02},
        {-71, none, nullptr, "Division by zero", 0x04},
        {-72, none, nullptr, "Format error", 0x04},
        {-73, none, nullptr, "Unexpected end of data", 0x04},
        {-76, none, nullptr, "To many iterations", 0x04},
        {-77, none, nullptr, "Matrix is not positive", 0x04},
        {-78, none, nullptr, "Bad number", 0x04},
        {-79, none, nullptr, "Bad character", 0x04},
        {-249, none, nullptr, "Memory access violation", 0x04},
        {-250, none, nullptr, "Internal error", 0x04},
        {-251, none, nullptr, "Initialization error", 0x04},
        {-252, none, nullptr, "Unknown error", 0x04},
        {-253, none, nullptr, "Stack is empty", 0x04},
        {-254, none, nullptr, "Stack overflow", 0x04},
        {-255, none, nullptr, "Program error (memory may be destroyed)", 0x04},
        {-16, none, nullptr, "Input/output error", 0x04},
        {-17, file, "Can't open file 'x.vyn'", "Can't open file", 0x04},
        {-18, file, "Can't create file 'x.vyn'", "Can't create file", 0x04},
        {-19, file, "Can't read from file 'x.vyn'", "Can't read from file", 0x04},
        {-20, file, "Can't write to file 'x.vyn'", "Can't write to file", 0x04},
        {-21, file, "Can't read after end of file 'x.vyn'", "Can't read after end of file", 0x04},
        {-22, device, "Device 'C' is write protected", "Device is write protected", 0x04},
        {-23, none, nullptr, "Operation is aborted", 0x04},
        {-24, none, nullptr, "Unknown media type", 0x04},
        {-25, device, "Disk 'C' is full", "Disk is full", 0x04},
        {-26, file, "Bad file 'x.vyn' length", "Bad file length", 0x04},
        {-27, none, nullptr, "Path or device not found", 0x04},
        {-28, none, nullptr, "Access denied", 0x04},
        {-29, none, nullptr, "Device timeout", 0x04},
        {-30, none, nullptr, "Buffer overflow", 0x04},
        {-31, file, "Can't close file 'x.vyn'", "Can't close file", 0x04},
        {-32, none, nullptr, "Device is not a terminal", 0x04},
        {-33, none, nullptr, "Bad terminal", 0x04},
        {-34, device, "Disk 'C' is too big", "Disk is too big", 0x04},
        {-35, file, "File 'x.vyn' seek error", "File seek error", 0x04},
        {-36, none, nullptr, "Device is not ready", 0x04},
        {-37, none, nullptr, "Device is off", 0x04},
        {-38, file, "Bad object len in file 'x.vyn'", "Bad object len in file", 0x04},
        {-39, file, "Bad argument in file 'x.vyn'", "Bad argument in file", 0x04},
        {-40, file, "Incorrect version of file 'x.vyn'", "Incorrect version of file", 0x04},
        {-41, file, "Bad data in file 'x.vyn'", "Bad data in file", 0x04},
        {-42, file, "File 'x.vyn' was not closed", "File was not closed", 0x04},
        {-1, none, nullptr, "Error -1", 0x04},
        {-96, none, nullptr, "Error -96", 0x04},
        {1, none, nullptr, "Error 1", 0x04},
    };
    with_reporter([&](RxContext* c) {
        for (const Case& k : cases) {
            SCOPED_TRACE(k.code);
            // A file name and a device both set: each entry takes the argument it needs.
            EXPECT_EQ(lookup(c, k.code, "x.vyn", 2), k.with ? k.with : k.plain);
            // An argument that was used adds a bit to the kind: 0x04 becomes 0x14 with a file and
            // 0x24 with a device.
            EXPECT_EQ(c->kind, k.arg == file ? 0x14 : k.arg == device ? 0x24 : k.kind);
            EXPECT_EQ(lookup(c, k.code), k.plain);
            EXPECT_EQ(c->kind, k.kind);
            if (k.arg == file) {
                // Only the wrong argument is present here, so the entry falls back to its plain
                // text instead of naming the device.
                EXPECT_EQ(lookup(c, k.code, nullptr, 2), k.plain);
            } else if (k.arg == device) {
                EXPECT_EQ(lookup(c, k.code, "x.vyn"), k.plain);
            }
        }
    });
}

TEST(ErrorReporter, ConsoleReportsPrintAndReturnTheCode)
{
    with_reporter([](RxContext* c) {
        c->report_flags |= RX_REPORT_NO_EXIT;   // a fatal report then returns its code
        testing::internal::CaptureStderr();
        // The kind picks the stream: -2 is fatal and goes to standard error, while -70 below is
        // not and goes to standard output.
        EXPECT_EQ(rx_raise(-2), -2);
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(err, std::string(program_name()) + ": No memory\n");
        EXPECT_STREQ(program_name(), "vyn_support_tests");

        testing::internal::CaptureStdout();
        EXPECT_EQ(rx_raise(-70), -70);
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(out, "vyn_support_tests: Number overflow\n");

        testing::internal::CaptureStderr();
        rx_raise_file(-18, "out.bin");
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  "vyn_support_tests: Can't create file 'out.bin'\n");
        c->error_code = 0;
        c->report_flags &= ~RX_REPORT_NO_EXIT;
    });
}

// A console program reporting a fatal code prints it on the error stream and ends with -1; a code
// that is not fatal is printed and the program goes on.
TEST(ErrorReporterDeathTest, FatalReportEndsAConsoleProgramWithMinusOne)
{
    // Runs in the child process of EXPECT_EXIT, so it sets up the context itself and may end the
    // process. The exit codes tell the paths apart: 3 means rx_raise returned, 4 that standard
    // output could not be redirected.
    auto raise_and_return = [](int code) {
        register_error_texts();
        RxContext* c = rx_context();
        c->message_tables = &io_error_table;
        c->handler = report;
        c->print_fn = report_print;
        c->exit_fn = report_exit;
        // A code that is not fatal prints on standard output; only the error stream is compared.
        if (!std::freopen("/dev/null", "w", stdout)) std::_Exit(4);
        rx_raise(code);
        std::_Exit(3);
    };
    // An exit status keeps the low eight bits, so -1 is seen as 255.
    EXPECT_EXIT(raise_and_return(-2), testing::ExitedWithCode(255), "^vyn_support_tests: No memory\n$");
    EXPECT_EXIT(raise_and_return(-70), testing::ExitedWithCode(3), "^$");
}

TEST(ErrorReporter, ReportUnwindsToTheThreadsFrame)
{
    with_reporter([](RxContext* c) {
        testing::internal::CaptureStderr();
        RxErrorFrame frame;
        volatile int caught = 0;
        // RX_TRY gives 0 on the way in, so the else branch runs and raises. The raise comes back
        // here with -17 and the first branch runs; rx_frame_pop is reached just when nothing was
        // raised.
        if (int code = RX_TRY(c, frame)) {
            rx_catch(c, &frame);
            caught = code;
        } else {
            rx_raise_file(-17, "gone.txt");
            rx_frame_pop(c, &frame);
        }
        EXPECT_EQ(caught, -17);
        // With a frame to unwind to, nothing is printed, although the handler is report.
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        EXPECT_EQ(c->report_flags, 0);
    });
}

int g_asked = 0;
int hook_query(int what)
{
    g_asked = what;
    return 1;
}
int hook_swallow(int, const char*)
{
    return 0;
}

TEST(ErrorReporter, ErrorHookCanEndTheReport)
{
    with_reporter([](RxContext*) {
        // The 0 from hook_swallow ends the report: nothing is printed, and the program goes on
        // although -2 is fatal and RX_REPORT_NO_EXIT is not set.
        set_error_hook(hook_query, hook_swallow);
        testing::internal::CaptureStderr();
        rx_raise(-2);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        EXPECT_EQ(g_asked, 4);
        // The hooks are not tied to the context passed to the body, so they are removed for the
        // tests that follow.
        set_error_hook(nullptr, nullptr);
    });
}

// The bytes C0 C1 are the first two capital Cyrillic letters in code page 1251; in 866 the same
// letters are 80 81. The entry with code 0 ends the table.
const MessageEntry kCyrillic[] = {{-500, 0x04, "\xC0\xC1", nullptr}, {0, 0, nullptr, nullptr}};
const MessageShortEntry kShort[] = {{-17, "mine"}, {0, nullptr}};
int g_handled_code = 0;
// Returning 0 tells the lookup that the message is dealt with, and it then gives MESSAGE_HANDLED
// instead of a text.
int take_it(int, int code, const char*)
{
    g_handled_code = code;
    return 0;
}

TEST(ErrorReporter, CodePageVariantsExtraTablesAndHandlers)
{
    with_reporter([](RxContext* c) {
        // 0x2003 is language 3 with the 1251 bit. The request below is for language 3 in 866, so
        // the text has to be converted.
        MessageTable cp1251 = {nullptr, 0x2003, 0, kCyrillic, nullptr};
        c->extra_tables = &cp1251;
        c->language = 3 | RX_LANG_866;
        char buf[16];
        EXPECT_STREQ(message_lookup(buf, nullptr, -500, 0, nullptr), "\x80\x81");
        EXPECT_TRUE(c->language & RX_LANG_USED_1251);
        // The lookup has added RX_LANG_USED_1251 to the language, so the plain value is set again
        // before the next table is tried.
        c->language = 3;

        // MSG_TABLE_SHORT has to go with kShort, whose entries hold just a code and a text. The
        // default tables know -17 too, but the extra table is served first.
        MessageTable shorts = {nullptr, 0x0803, MSG_TABLE_SHORT | 0x4, kShort, take_it};
        c->extra_tables = &shorts;
        EXPECT_EQ(message_lookup(buf, nullptr, -17, 0, nullptr), MESSAGE_HANDLED);
        EXPECT_EQ(g_handled_code, -17);
        shorts.handler = nullptr;
        // With no handler the same entry gives its text. "mine" has no place for a file name, so
        // MSG_FILE changes nothing.
        EXPECT_STREQ(message_lookup(buf, nullptr, -17, MSG_FILE, nullptr), "mine");
        c->extra_tables = nullptr;
    });
}

TEST(ErrorReporter, WhichTablesServeALanguage)
{
    // Language 2 takes every table whatever its language and code page; other languages take
    // their own tables whose code page fits, then the fallback tables of other languages.
    struct Case { uint16_t language; uint16_t table_kind; const char* text; };
    // A table of language 3 without a code page (0x0003) does not serve language 3 in 866, so the
    // number text comes out. The 0x0800 bit marks a fallback table, which is why 0x0803 serves
    // language 4 and 0x0003 does not. Under language 2 a table without a code page is accepted,
    // but its bytes come back unconverted.
    const Case cases[] = {
        {3, 0x2003, "\xC0\xC1"},
        {3 | RX_LANG_866, 0x2003, "\x80\x81"},
        {3 | RX_LANG_866, 0x0003, "Error -500"},
        {4, 0x0003, "Error -500"},
        {4, 0x0803, "\xC0\xC1"},
        {2, 0x0005, "\xC0\xC1"},
        {2 | RX_LANG_866, 0x0005, "\xC0\xC1"},
        {2 | RX_LANG_866, 0x2005, "\x80\x81"},
    };
    with_reporter([&](RxContext* c) {
        uint16_t language = c->language;
        for (const Case& k : cases) {
            MessageTable table = {nullptr, k.table_kind, 0, kCyrillic, nullptr};
            c->extra_tables = &table;
            // Set anew for each case, since a lookup can add bits to the language.
            c->language = k.language;
            char buf[32];
            EXPECT_STREQ(message_lookup(buf, nullptr, -500, 0, nullptr), k.text)
                << std::hex << k.language << " " << k.table_kind;
        }
        c->extra_tables = nullptr;
        c->language = language;
    });
}

// The bytes A0 A1 are the first two small Cyrillic letters in 866; in 1251 they are E0 E1.
const MessageEntry kDos[] = {{-500, 0x04, "\xA0\xA1", nullptr}, {0, 0, nullptr, nullptr}};

TEST(ErrorReporter, TextOfTheOtherCodePageIsConvertedWhenFormatted)
{
    // A text is formatted, and so converted, into the caller's buffer, or into the text buffer
    // when a 1251 table serves a request for 866; otherwise the table's own text comes back.
    struct Case { uint16_t language; const MessageEntry* entries; bool buffer; const char* text; bool own; };
    // The last two cases differ only in the buffer: with one, the 866 text is converted to E0 E1;
    // without one, the table's A0 A1 comes back as it is. The first case needs no buffer from the
    // caller to be converted.
    const Case cases[] = {
        {3 | RX_LANG_866, kCyrillic, false, "\x80\x81", false},
        {3 | RX_LANG_866, kCyrillic, true, "\x80\x81", false},
        {3 | RX_LANG_1251, kDos, true, "\xE0\xE1", false},
        {3 | RX_LANG_1251, kDos, false, "\xA0\xA1", true},
    };
    with_reporter([&](RxContext* c) {
        uint16_t language = c->language;
        for (const Case& k : cases) {
            // The page bit must match the bytes in the entries, as it decides whether the lookup
            // converts them.
            uint16_t page = k.entries == kDos ? RX_LANG_866 : RX_LANG_1251;
            MessageTable table = {nullptr, static_cast<uint16_t>(page | 3), 0, k.entries, nullptr};
            c->extra_tables = &table;
            c->language = k.language;
            char buf[32];
            const char* text = message_lookup(k.buffer ? buf : nullptr, nullptr, -500, 0, nullptr);
            EXPECT_STREQ(text, k.text) << std::hex << k.language << " " << k.buffer;
            // Compares pointers, not characters: equal means the table's own string was handed
            // out, with no copy made.
            EXPECT_EQ(text == k.entries[0].text, k.own) << std::hex << k.language << " " << k.buffer;
        }
        c->extra_tables = nullptr;
        c->language = language;
    });
}

TEST(ErrorReporter, ProgramNameComesFromTheProgramPath)
{
    // Each case runs the probe afresh: the name is taken once per process. The path set for the
    // program stands in for the system's; the context's own name, when set, wins.
    const std::string long_name(40, 'n');
    struct Case { std::vector<std::string> args; std::string out; };
    // The name is what follows the last slash or backslash, less its last extension:
    // "archive.tar.gz" gives "archive.tar". A dot in a folder name does not count, and a leading
    // dot starts no extension, so ".hidden" stays whole. The name of 40 letters is cut to 31. With
    // no arguments the probe's own name is used.
    const Case cases[] = {
        {{}, "[program_name_probe] [program_name_probe]\n"},
        {{"path", "/games/bin/hero.exe"}, "[hero] [hero]\n"},
        {{"path", "C:\\Games\\Hero.EXE"}, "[Hero] [Hero]\n"},
        {{"path", "/x.d/archive.tar.gz"}, "[archive.tar] [archive.tar]\n"},
        {{"path", "/x.d/plain"}, "[plain] [plain]\n"},
        {{"path", "/opt/.hidden"}, "[.hidden] [.hidden]\n"},
        {{"path", "/opt/" + long_name + ".bin"}, "[" + long_name.substr(0, 31) + "] [" + long_name.substr(0, 31) + "]\n"},
        {{"context", "chosen"}, "[chosen] [chosen]\n"},
        // The first report asks for the name while its message sits in the shared text buffer.
        {{"report", "/games/bin/hero.exe"}, "hero: Number overflow\n"},
    };
    orvel::test::ProbeFolder probe(ORVEL_PROGRAM_NAME_PROBE);
    for (const Case& k : cases) {
        auto r = probe.run(k.args);
        std::string label = k.args.empty() ? "" : k.args[0] + " " + k.args[1];
        EXPECT_TRUE(r.exited(0)) << label;
        EXPECT_EQ(r.out, k.out) << label;
    }
}

}  // namespace

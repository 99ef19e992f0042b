/*
 * Checks the texts that exceptions and error descriptions produce, where they are cut, and which
 * classes the throwing functions throw. Error descriptions write into a buffer of limited size,
 * and an exception can be built from one. Tests of the last system error set errno immediately
 * before constructing the object, since calls in between could change it. The tests of the
 * throwing functions and of the dialog scope need report dialogs to be off when they start.
 */
#include "foundation/core/exception.h"

#include "foundation/core/error_info.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <sstream>
#include <stdexcept>

using namespace orvel;

namespace {

class Unnamed : public Exception {};

}  // namespace

TEST(Exception, EmptyMessageIsTheTypeNameEveryTime)
{
    Unnamed e;
    std::string first = e.what();
    // The type is in an unnamed namespace, which shows up in its full name, so only a part is
    // looked for.
    EXPECT_NE(first.find("Unnamed"), std::string::npos) << first;
    EXPECT_EQ(e.what(), first);
    Exception base("");
    EXPECT_STREQ(base.what(), "orvel::Exception");
    // The cast selects the constructor for C strings; a null text counts as an empty one and gives
    // the type name.
    Exception null_text(static_cast<const char*>(nullptr));
    EXPECT_STREQ(null_text.what(), "orvel::Exception");
}

TEST(Exception, LongMessagesAreCutTo2047)
{
    std::string long_text(3000, 'q');
    Exception from_c(long_text.c_str());
    Exception from_string(long_text);
    EXPECT_EQ(std::string(from_c.what()), long_text.substr(0, 2047));
    EXPECT_EQ(std::string(from_string.what()), long_text.substr(0, 2047));
    // A copy must carry the cut text as well.
    Exception copy(from_c);
    EXPECT_EQ(std::string(copy.what()), long_text.substr(0, 2047));
}

TEST(Exception, SystemExceptionTakesTheLastErrorAndItsText)
{
    errno = ENOENT;
    SystemException e;
    EXPECT_EQ(e.code(), ENOENT);
    EXPECT_STREQ(e.what(), "No such file or directory");
    // No system error has this number, and the exception's text is then empty, unlike
    // SystemErrorInfo, which names the number.
    SystemException unknown(987654);
    EXPECT_STREQ(unknown.what(), "");
}

TEST(ErrorInfo, TextThenInnerSystemTextThenAnnotation)
{
    SystemErrorInfo system(ENOENT);
    // `system` is passed by address, so it is declared first and outlives `info`.
    TextualErrorInfo info("Cannot load strings localization file", "data/strings.xml", &system);
    char buffer[256];
    size_t n = info.write(buffer, sizeof buffer);
    std::string expected =
        "Cannot load strings localization fileNo such file or directory ('data/strings.xml')";
    EXPECT_EQ(std::string(buffer), expected);
    // The returned length does not include the terminating zero.
    EXPECT_EQ(n, expected.size());
    Exception e(info);
    EXPECT_EQ(std::string(e.what()), expected);
}

TEST(ErrorInfo, CutsAtTheCapacity)
{
    TextualErrorInfo info("0123456789");
    // Room for six characters holds five and the terminating zero.
    char buffer[6] = "?????";
    EXPECT_EQ(info.write(buffer, sizeof buffer), 5u);
    EXPECT_STREQ(buffer, "01234");
    // A null buffer or a capacity of zero writes nothing and returns 0.
    EXPECT_EQ(info.write(nullptr, 10), 0u);
    EXPECT_EQ(info.write(buffer, 0), 0u);

    // An annotation that does not fit is cut at the end of the buffer.
    ErrorInfo annotated(nullptr, "abcdefgh");
    // Seven characters fit: a blank, "('" and "abcd". The closing quote and bracket are lost with
    // the rest.
    char small[8];
    EXPECT_EQ(annotated.write(small, sizeof small), 7u);
    EXPECT_STREQ(small, " ('abcd");
}

TEST(ErrorInfo, SystemCodeZeroTakesTheLastErrorAndTrailingLineEndsGo)
{
    errno = EACCES;
    SystemErrorInfo info;
    EXPECT_EQ(info.code(), EACCES);
    std::ostringstream out;
    write_system_error(out, info);
    EXPECT_EQ(out.str(), "Permission denied");
    SystemErrorInfo unknown(987654);
    char buffer[64];
    unknown.write(buffer, sizeof buffer);
    EXPECT_STREQ(buffer, "system error 987654");
}

TEST(Exception, WriteLocation)
{
    struct Case {
        SourceLocation where;
        const char*    expected;
    } cases[] = {
        {{"src/thread.cpp", 102, "orvel::Thread::resume"}, "src/thread.cpp(102) : orvel::Thread::resume : "},
        {{"", 7, ""}, ""},
        {{nullptr, 0, nullptr}, ""},
        {{"a.cpp", 0, nullptr}, "a.cpp(0) : "},
        {{nullptr, 3, "f"}, "f : "},
    };
    for (const Case& c : cases) {
        std::ostringstream out;
        write_location(out, c.where);
        EXPECT_EQ(out.str(), c.expected);
    }
}

TEST(Exception, ThrowingFunctionsThrowTheStandardClassesWithoutStopping)
{
    SourceLocation here = ORVEL_HERE;
    ASSERT_FALSE(set_report_dialogs(false));
    // EXPECT_THROW also accepts derived classes, and the next three classes derive from
    // std::logic_error, so each is checked against its own class.
    EXPECT_THROW(throw_logic_error(here, "l"), std::logic_error);
    EXPECT_THROW(throw_domain_error(here, "d"), std::domain_error);
    EXPECT_THROW(throw_invalid_argument(here, "i"), std::invalid_argument);
    EXPECT_THROW(throw_out_of_range(here, "o"), std::out_of_range);
    try {
        throw_runtime_error(here, std::string(3000, 'r'));
        // Reached only if nothing was thrown.
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), std::string(2047, 'r'));
    }
    try {
        throw_exception("NOT IMPLEMENTED");
        FAIL();
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "NOT IMPLEMENTED");
    }
}

TEST(Exception, ReportDialogsScopeRestoresAlsoWhenAnExceptionPasses)
{
    ASSERT_FALSE(report_dialogs());
    try {
        ReportDialogsScope scope(true);
        EXPECT_TRUE(report_dialogs());
        // Unwinding out of the block destroys the scope, which must put the setting back before
        // the handler runs.
        throw std::runtime_error("x");
    } catch (const std::runtime_error&) {
    }
    EXPECT_FALSE(report_dialogs());
}

// Exceptions of the library, and the functions that report a failure before it is thrown.
#pragma once

#include "foundation/core/source_location.h"

#include <cstddef>
#include <exception>
#include <iosfwd>
#include <string>

namespace orvel {

class ErrorInfo;

// The library's exception base. The message lives in a fixed buffer; an empty message is formed
// on demand by form_message (the class's run-time type name by default).
class Exception : public std::exception {
public:
    static constexpr size_t message_capacity = 2048;  // 2047 characters and a terminator

    Exception() = default;
    explicit Exception(const char* text);          // null or "" leave the message empty
    explicit Exception(const std::string& text);
    explicit Exception(const ErrorInfo& info);
    Exception(const Exception& other) noexcept;
    Exception& operator=(const Exception& other) noexcept;
    ~Exception() override = default;

    const char* what() const noexcept override;

protected:
    // Forms the default message into message(); called by what() while the message is empty.
    virtual void form_message() const;
    char*        message() const { return message_; }

private:
    mutable char message_[message_capacity] = {};
};

// A failed system call: the system's message text for its error code.
class SystemException : public Exception {
public:
    SystemException();                 // takes the calling thread's last system error
    explicit SystemException(int code);

    int code() const { return code_; }

protected:
    void form_message() const override;

private:
    int code_;
};

// The demangled run-time type name of an object's class.
std::string type_name_of(const std::exception& e);

// Writes "file(line) : " when the file is known, then "function : " when the function is.
void          write_location(std::ostream& out, const SourceLocation& where);
std::ostream& log_indent(std::ostream& out);  // four blanks
std::ostream& operator<<(std::ostream& out, const SourceLocation& where);  // write_location

// Reports a caught or about-to-be-thrown exception on the "exception" channel (and in the
// assertion box while report dialogs are on). True when the caller is to break into the debugger.
bool report_exception(SourceLocation where, const std::exception& e);
bool report_unknown_exception(SourceLocation where);
// Switches the process-wide permission for reports to open the assertion box; returns the
// previous value. Off at start-up.
bool set_report_dialogs(bool on);
bool report_dialogs();

// Restores the report-dialog switch when it leaves scope, also when an exception passes.
class ReportDialogsScope {
public:
    explicit ReportDialogsScope(bool on) : previous_(set_report_dialogs(on)) {}
    ~ReportDialogsScope() { set_report_dialogs(previous_); }
    ReportDialogsScope(const ReportDialogsScope&) = delete;
    ReportDialogsScope& operator=(const ReportDialogsScope&) = delete;

private:
    bool previous_;
};

// Report, then throw. Texts longer than 2047 characters are cut.
[[noreturn]] void throw_logic_error(SourceLocation where, const char* text);
[[noreturn]] void throw_domain_error(SourceLocation where, const char* text);
[[noreturn]] void throw_invalid_argument(SourceLocation where, const char* text);
[[noreturn]] void throw_out_of_range(SourceLocation where, const char* text);
[[noreturn]] void throw_runtime_error(SourceLocation where, const char* text);
[[noreturn]] void throw_logic_error(SourceLocation where, const std::string& text);
[[noreturn]] void throw_domain_error(SourceLocation where, const std::string& text);
[[noreturn]] void throw_invalid_argument(SourceLocation where, const std::string& text);
[[noreturn]] void throw_out_of_range(SourceLocation where, const std::string& text);
[[noreturn]] void throw_runtime_error(SourceLocation where, const std::string& text);
// Throws an Exception with the text, without a report ("NOT IMPLEMENTED" and the like).
[[noreturn]] void throw_exception(const char* text);

// Reports an exception object of any class, then throws it (the reported throw written out for
// the library's own classes).
template <class E>
[[noreturn]] void report_and_throw(SourceLocation where, const E& e);

// ---------------------------------------------------------------------------------------------

void break_into_debugger_();

template <class E>
[[noreturn]] void report_and_throw(SourceLocation where, const E& e)
{
    if (report_exception(where, e)) break_into_debugger_();
    throw e;
}

}  // namespace orvel

/*
 * Gives exceptions a fixed-size message and reports failures before they are thrown. The typed
 * throw functions cut the text, report a temporary exception and then throw a new one with the
 * same message. A report first gets an answer, from the assertion box while dialogs are on and
 * otherwise a fixed 1, then writes the log entry and only then acts on the answer. A message left
 * empty is formed when what() is called.
 */
#include "foundation/core/exception.h"

#include "foundation/core/assert_box.h"
#include "foundation/core/error_info.h"
#include "foundation/core/log_channel.h"
#include "platform/debug_output.h"
#include "platform/system_error.h"

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <cxxabi.h>
#include <ostream>
#include <stdexcept>
#include <typeinfo>

namespace orvel {

namespace {

std::atomic<bool> report_dialogs_{false};

// Copies text into a message buffer, cut to its capacity - 1.
void copy_cut_(char* message, const char* text, size_t length)
{
    // One byte is kept for the terminator: a text of 3000 characters is cut to 2047, and the 0
    // goes to index 2047.
    if (length > Exception::message_capacity - 1) length = Exception::message_capacity - 1;
    std::memcpy(message, text, length);
    message[length] = 0;
}

std::string demangle_(const char* mangled)
{
    // The demangler allocates the name with malloc, so it is copied and freed here. A name it
    // cannot decode is returned in its mangled form.
    int status = 0;
    char* name = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    if (status != 0 || !name) return mangled;
    std::string out(name);
    std::free(name);
    return out;
}

std::string cut_(const char* text)
{
    std::string s = text ? text : "";
    if (s.size() > Exception::message_capacity - 1) s.resize(Exception::message_capacity - 1);
    return s;
}

// The text is cut once, so the reported and the thrown object carry the same message. The reported
// object is destroyed at the end of the inner block, before a debugger break or the throw.
template <class E>
[[noreturn]] void reported_throw_(SourceLocation where, const char* text)
{
    std::string message = cut_(text);
    bool stop;
    {
        E e(message);
        stop = report_exception(where, e);
    }
    if (stop) break_into_debugger_();
    throw E(message);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Exception

Exception::Exception(const char* text)
{
    if (text) copy_cut_(message_, text, std::strlen(text));
}

Exception::Exception(const std::string& text)
{
    copy_cut_(message_, text.data(), text.size());
}

Exception::Exception(const ErrorInfo& info)
{
    // The text is composed right here, so the detail chain and the texts it points to need not
    // outlive the constructor.
    info.write(message_, message_capacity);
}

Exception::Exception(const Exception& other) noexcept
    : std::exception(other)
{
    // Copies the whole buffer without allocating, which keeps the noexcept promise. A message
    // already formed goes along; an empty one stays empty and is formed by the copy's own what().
    std::memcpy(message_, other.message_, message_capacity);
}

Exception& Exception::operator=(const Exception& other) noexcept
{
    std::exception::operator=(other);
    std::memcpy(message_, other.message_, message_capacity);
    return *this;
}

const char* Exception::what() const noexcept
{
    // A first byte of 0 means that there is no message yet. Forming one may allocate and throw,
    // which must not leave a noexcept function, so a failure yields an empty text.
    if (!message_[0]) {
        try {
            form_message();
        } catch (...) {
            message_[0] = 0;
        }
    }
    return message_;
}

void Exception::form_message() const
{
    std::string name = demangle_(typeid(*this).name());
    copy_cut_(message_, name.data(), name.size());
}

// Stores just the code; the text is looked up when what() first needs it. The virtual form_message
// could not be reached from the base constructor, which is another reason to form it late.
SystemException::SystemException()
    : code_(platform::last_system_error())
{
}

SystemException::SystemException(int code)
    : code_(code)
{
}

void SystemException::form_message() const
{
    // The text goes straight into the message buffer. Line ends at its tail are then stripped:
    // "Denied\r\n" becomes "Denied".
    size_t n = platform::system_error_text(code_, message(), message_capacity);
    char* m = message();
    while (n > 0 && (m[n - 1] == '\n' || m[n - 1] == '\r')) m[--n] = 0;
}

// ---------------------------------------------------------------------------------------------
// Reports

std::string type_name_of(const std::exception& e)
{
    return demangle_(typeid(e).name());
}

void write_location(std::ostream& out, const SourceLocation& where)
{
    if (where.file && *where.file) out << where.file << "(" << where.line << ") : ";
    if (where.function && *where.function) out << where.function << " : ";
}

std::ostream& log_indent(std::ostream& out)
{
    return out << "    ";
}

bool set_report_dialogs(bool on)
{
    // Setting and reading the old value are one atomic step, so a scope restores exactly the value
    // it replaced.
    return report_dialogs_.exchange(on);
}

bool report_dialogs()
{
    return report_dialogs_.load();
}

void break_into_debugger_()
{
    platform::debug_break();
}

namespace {

// Turns an answer into the caller's duty: 0 means break, 1 means carry on. Other answers end the
// process, with abort() for the case that raise() returns.
bool answer_to_result_(int answer)
{
    if (answer == 0) return true;
    if (answer == 1) return false;
    std::raise(SIGABRT);
    std::abort();
}

}  // namespace

bool report_exception(SourceLocation where, const std::exception& e)
{
    // The box is asked first, but its answer waits until the entry has been written and flushed,
    // so a stop does not skip the log call.
    int answer = report_dialogs() ? show_assertion_message(where, e.what()) : 1;
    exception_log().entry() << type_name_of(e) << "\n" << log_indent << where << "\n"
                            << log_indent << e.what() << std::endl;
    return answer_to_result_(answer);
}

bool report_unknown_exception(SourceLocation where)
{
    int answer = report_dialogs() ? show_assertion_message(where, "Unknown Exception") : 1;
    exception_log().entry() << "Unknown Exception: " << log_indent << where << "..." << std::endl;
    return answer_to_result_(answer);
}

std::ostream& operator<<(std::ostream& out, const SourceLocation& where)
{
    write_location(out, where);
    return out;
}

// ---------------------------------------------------------------------------------------------
// Throwing functions

void throw_logic_error(SourceLocation w, const char* t)      { reported_throw_<std::logic_error>(w, t); }
void throw_domain_error(SourceLocation w, const char* t)     { reported_throw_<std::domain_error>(w, t); }
void throw_invalid_argument(SourceLocation w, const char* t) { reported_throw_<std::invalid_argument>(w, t); }
void throw_out_of_range(SourceLocation w, const char* t)     { reported_throw_<std::out_of_range>(w, t); }
void throw_runtime_error(SourceLocation w, const char* t)    { reported_throw_<std::runtime_error>(w, t); }
// The string forms pass c_str(), so a text with an embedded null character ends there.
void throw_logic_error(SourceLocation w, const std::string& t)      { throw_logic_error(w, t.c_str()); }
void throw_domain_error(SourceLocation w, const std::string& t)     { throw_domain_error(w, t.c_str()); }
void throw_invalid_argument(SourceLocation w, const std::string& t) { throw_invalid_argument(w, t.c_str()); }
void throw_out_of_range(SourceLocation w, const std::string& t)     { throw_out_of_range(w, t.c_str()); }
void throw_runtime_error(SourceLocation w, const std::string& t)    { throw_runtime_error(w, t.c_str()); }

void throw_exception(const char* text)
{
    throw Exception(text);
}

}  // namespace orvel

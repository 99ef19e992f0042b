// Log channels and entries: where diagnostic output is written, entry by entry.
#pragma once

#include "foundation/core/log_file_buf.h"
#include "foundation/core/shared_ptr.h"
#include "foundation/core/log_selection.h"

#include <cstdint>
#include <ostream>

namespace orvel {

// One open entry. The stream is null when the entry is switched off: then text, numbers and
// manipulators are ignored. The last copy releases the log file buffer's lock.
class LogEntry {
public:
    LogEntry() = default;
    LogEntry(LogStream* stream, SharedPtr<LogStream::Sentry> lock)
        : stream_(stream), lock_(std::move(lock)) {}

    explicit operator bool() const { return stream_ != nullptr; }
    LogStream* stream() const { return stream_; }

    template <class T> LogEntry& operator<<(const T& value);
    LogEntry& apply(std::ostream& (*manipulator)(std::ostream&));
    LogEntry& operator<<(std::ostream& (*manipulator)(std::ostream&)) { return apply(manipulator); }
    LogEntry& operator<<(std::ios_base& (*manipulator)(std::ios_base&));

private:
    LogStream*                        stream_ = nullptr;
    SharedPtr<LogStream::Sentry> lock_;
};

using LogStreamGetter = LogStream* (*)();

// A channel: a name (the label and selection key of its entries), a level and a verbosity
// value. Program-wide objects, never copied; the name is a literal and is not owned.
class LogChannel {
public:
    // flags: bit 0 level error, else bit 1 level warning, else level message.
    LogChannel(const char* name, unsigned flags, int32_t value = 0);
    LogChannel(LogStream& stream, const char* name, unsigned flags, int32_t value = 0);
    LogChannel(LogStream& stream, unsigned flags, int32_t value = 0);
    LogChannel(LogStreamGetter getter, unsigned flags, int32_t value = 0);
    LogChannel(const LogChannel&) = delete;
    LogChannel& operator=(const LogChannel&) = delete;

    LogEntry    entry() const { return entry(value_); }
    LogEntry    entry(int32_t value) const;
    // An entry labelled with name, selected by name's registered selection (or the default one).
    LogEntry    begin_entry(const char* name) const { return begin_entry(name, value_); }
    LogEntry    begin_entry(const char* name, int32_t value) const;
    LogEntry    write_text(const char* text) const;
    // The file name of the channel's log file buffer; null while the channel has no stream.
    const char* log_file_name() const;
    // The path of the log file actually opened (the channel's stream is created when needed);
    // "" while none is open.
    std::string log_file_path() const;

    const char* name() const { return name_; }
    int         level() const { return level_; }
    int32_t     value() const { return value_; }

private:
    LogEntry   open_entry_(const char* label, int32_t value) const;
    LogStream* stream_for_entry_() const;

    mutable LogStream* stream_ = nullptr;
    LogStreamGetter    getter_ = nullptr;
    const char*        name_ = "";
    LogSelection*      selection_ = nullptr;
    int                level_ = log_level_message;
    int32_t            value_ = 0;
};

// The program-wide log stream over the log file "<executable>.log".
LogStream*  default_log_stream();
// "<executable base name>.log" and ".log.ini" ("_orvel" when the name cannot be had).
const char* log_file_name();
const char* log_ini_file_name();

// The library's channels (created on first use, never destroyed).
LogChannel& error_log();      // no name, error
LogChannel& warning_log();    // no name, warning
LogChannel& message_log();    // no name, message
LogChannel& exception_log();  // "exception", error
LogChannel& assertion_log();  // "assertion", error
namespace io {
LogChannel& error_log();      // "orvel.io", error
LogChannel& warning_log();    // "orvel.io", warning
LogChannel& message_log();    // "orvel.io", message
}  // namespace io

// ---------------------------------------------------------------------------------------------

template <class T>
LogEntry& LogEntry::operator<<(const T& value)
{
    if (stream_) *stream_ << value;
    return *this;
}

}  // namespace orvel

// The log file buffer: collects the text of entries, prefixes and indents it, and writes it to
// the log file (and errors and warnings to an attached debugger).
#pragma once

#include "foundation/io/file.h"
#include "platform/lock.h"

#include <cstdint>
#include <ostream>
#include <streambuf>
#include <string>
#include <vector>

namespace orvel {

// Layout of the text buffer: one file-layer page, of which page - 2 characters hold text; one
// place is kept for the character that overflowed and one for a terminator. The file is opened
// at the first flush that has text; a name that failed to open is emptied and never retried.
class LogFileBuf : public std::streambuf {
public:
    LogFileBuf();
    ~LogFileBuf() override;

    // Keeps name and mode (mode 0 when the name is empty); the file opens at the first flush.
    void        open(const char* name, uint32_t mode);
    const char* file_name() const { return name_.c_str(); }
    // The path of the file actually opened (through the fallbacks), or "" while none is open.
    std::string opened_path() const;
    // Starts an entry: flushes text of another label or level, then builds the prefix
    // "[label] " and "error: " or "warning: ".
    void        begin_entry(const char* label, int level, int32_t value);
    bool        flush_text();
    platform::RecursiveLock& lock() { return lock_; }

protected:
    int overflow(int c) override;
    int sync() override;

private:
    void make_prefix();

    platform::RecursiveLock lock_;
    bool                    debugger_attached_;
    io::File                file_;
    uint32_t                mode_ = 0;
    std::string             name_;
    std::string             opened_path_;
    std::vector<char>       text_;
    bool                    has_label_ = false;
    std::string             label_;
    int                     level_ = 2;
    int32_t                 value_ = 0;
    std::string             prefix_;
    bool                    new_entry_ = true;
    bool                    continuation_ = false;
};

// An output text stream over a LogFileBuf, fields adjusted to the left.
class LogStream : public std::ostream {
public:
    explicit LogStream(LogFileBuf& buffer);
    LogStream(LogFileBuf& buffer, const char* name, uint32_t mode);  // opens with mode | out

    LogFileBuf& buffer() const { return buffer_; }

    // Holds the buffer's lock while an entry is open; on release flushes a unit-buffered stream.
    class Sentry {
    public:
        explicit Sentry(LogStream& stream);
        ~Sentry();
        Sentry(const Sentry&) = delete;
        Sentry& operator=(const Sentry&) = delete;

    private:
        LogStream& stream_;
    };

private:
    LogFileBuf& buffer_;
};

}  // namespace orvel

/*
 * Collects the characters of a log stream in a page-sized buffer and turns them into prefixed,
 * indented lines for the log file and an attached debugger. begin_entry sets the label, level and
 * prefix; overflow and sync hand the collected text to flush_text, which opens the file when
 * needed, formats and writes. A Sentry holds the buffer's lock for an open entry, and the lock
 * must be recursive because flush_text takes it again on the same thread.
 */
#include "foundation/core/log_file_buf.h"

#include "foundation/core/log_selection.h"
#include "foundation/io/file_open.h"
#include "platform/debug_output.h"
#include "platform/process.h"

#include <cstring>

namespace orvel {

LogFileBuf::LogFileBuf()
    : debugger_attached_(platform::debugger_attached())
{
}

LogFileBuf::~LogFileBuf() = default;

void LogFileBuf::open(const char* name, uint32_t mode)
{
    platform::LockGuard guard(lock_);
    name_ = name ? name : "";
    mode_ = name_.empty() ? 0 : mode;
}

std::string LogFileBuf::opened_path() const
{
    return file_.is_open() ? opened_path_ : std::string();
}

void LogFileBuf::begin_entry(const char* label, int level, int32_t value)
{
    bool same_label = label ? has_label_ && label_ == label : !has_label_;
    // Pending text of the same label and level stays in the buffer and goes out with the new entry
    // under a single prefix.
    if (pptr() != pbase() && (level != level_ || !same_label)) flush_text();
    has_label_ = label != nullptr;
    label_ = label ? label : "";
    level_ = level;
    value_ = value;
    make_prefix();
    continuation_ = false;
    new_entry_ = true;
}

void LogFileBuf::make_prefix()
{
    prefix_.clear();
    if (has_label_) prefix_.append("[").append(label_).append("] ");
    if (level_ == 0) prefix_.append("error: ");
    else if (level_ == 1) prefix_.append("warning: ");
}

int LogFileBuf::overflow(int c)
{
    if (!(mode_ & io::mode_out)) return traits_type::eof();
    if (text_.empty()) {
        text_.resize(io::AbstractFile::page_size());
        setp(text_.data(), text_.data() + text_.size() - 2);
    } else if (c != traits_type::eof()) {
        *pptr() = static_cast<char>(c);  // the place kept for the overflowing character
        pbump(1);
        return flush_text() ? c : traits_type::eof();
    }
    if (c != traits_type::eof()) {
        *pptr() = static_cast<char>(c);
        pbump(1);
    }
    return traits_type::not_eof(c);
}

int LogFileBuf::sync()
{
    return flush_text() ? 0 : -1;
}

bool LogFileBuf::flush_text()
{
    platform::LockGuard guard(lock_);
    if (pptr() == pbase()) return true;
    if (!file_.is_open() && !name_.empty()) {
        LogSuppressionScope quiet;  // the file layer's own report of the opening stays out
        // Clearing the name stops further attempts, but mode_ stays, so errors and warnings still
        // reach a debugger.
        if (!io::open_with_fallbacks(file_, name_.c_str(), mode_, &opened_path_)) name_.clear();
    }
    std::string out;
    out.reserve(static_cast<size_t>(pptr() - pbase()) + prefix_.size() * 4);
    if (new_entry_) {
        out = prefix_;
        new_entry_ = false;
    } else if (continuation_) {
        // For the prefix "[orvel.io] error: " this is 18 spaces, which lines the text up with the
        // entry's first line.
        out.append(prefix_.size(), ' ');
        continuation_ = false;
    }
    for (const char* p = pbase(); p < pptr(); ++p) {
        out += *p;
        if (*p == '\n' && p + 1 < pptr()) out.append(prefix_.size(), ' ');
    }
    // A newline at the very end gets no indent yet; the next flush of the same entry adds it, so a
    // finished entry leaves no trailing spaces.
    if (pptr()[-1] == '\n') continuation_ = true;
    // The buffer is emptied before the writes, so text that reaches neither target is not kept for
    // another try; the false result reports it.
    setp(pbase(), epptr());

    bool written = false;
    if (debugger_attached_ && level_ <= 1) {
        platform::debug_output(out.c_str());
        written = true;
    }
    if (file_.is_open()) {
        LogSuppressionScope quiet;  // a failing write must not log into the log it fails on
        if (file_.write_text(out.data(), out.size()) == out.size()) written = true;
    }
    return written;
}

LogStream::LogStream(LogFileBuf& buffer)
    : std::ostream(&buffer), buffer_(buffer)
{
    setf(std::ios::left, std::ios::adjustfield);
}

LogStream::LogStream(LogFileBuf& buffer, const char* name, uint32_t mode)
    : LogStream(buffer)
{
    buffer.open(name, mode | io::mode_out);
}

LogStream::Sentry::Sentry(LogStream& stream)
    : stream_(stream)
{
    stream_.buffer().lock().lock();
}

LogStream::Sentry::~Sentry()
{
    // The flush comes before the unlock, so no other thread's entry can slip in between.
    if (stream_.flags() & std::ios::unitbuf) stream_.flush();
    stream_.buffer().lock().unlock();
}

}  // namespace orvel

/*
 * Decides whether a log entry may be written and opens it on the channel's stream. An entry has to
 * pass the master selection and then that of its channel or label; if either refuses, the caller
 * gets an entry without a stream. Streams given through a getter are fetched on first need and
 * remembered. The log lock guards that step, and is released before a buffer is touched for an
 * entry. The default stream and the channels are created on first use and shared by later calls.
 */
#include "foundation/core/log_channel.h"

#include "foundation/io/path_buffer.h"

namespace orvel {

// ---------------------------------------------------------------------------------------------
// LogEntry

LogEntry& LogEntry::apply(std::ostream& (*manipulator)(std::ostream&))
{
    // A refused entry has no stream; skipping the manipulator lets callers write std::endl and the
    // like without testing for that.
    if (stream_) manipulator(*stream_);
    return *this;
}

LogEntry& LogEntry::operator<<(std::ios_base& (*manipulator)(std::ios_base&))
{
    if (stream_) manipulator(*stream_);
    return *this;
}

// ---------------------------------------------------------------------------------------------
// LogChannel

namespace {

int level_of_(unsigned flags)
{
    // The more severe bit wins: with both the error and the warning bit set the level is error,
    // and with neither it is message.
    return (flags & log_error_bit) ? log_level_error
         : (flags & log_warning_bit) ? log_level_warning : log_level_message;
}

bool master_allows_(int level, int32_t value)
{
    // The "!" selection and an active suppression scope apply to every channel, ahead of the
    // channel's own selection.
    return !LogSuppressionScope::active() && log_selection("!")->allows(level, value);
}

}  // namespace

// The selection is looked up once by name and its address kept, so entry() needs no search by
// name. The stream comes from the default getter at the first entry.
LogChannel::LogChannel(const char* name, unsigned flags, int32_t value)
    : getter_(default_log_stream), name_(name ? name : ""),
      selection_(&log_selection_for(name_)), level_(level_of_(flags)), value_(value)
{
}

LogChannel::LogChannel(LogStream& stream, const char* name, unsigned flags, int32_t value)
    : stream_(&stream), name_(name ? name : ""), selection_(&log_selection_for(name_)),
      level_(level_of_(flags)), value_(value)
{
}

// Without a name there is no selection of its own, so entry() uses the "*" selection.
LogChannel::LogChannel(LogStream& stream, unsigned flags, int32_t value)
    : stream_(&stream), level_(level_of_(flags)), value_(value)
{
}

LogChannel::LogChannel(LogStreamGetter getter, unsigned flags, int32_t value)
    : getter_(getter), level_(level_of_(flags)), value_(value)
{
}

LogEntry LogChannel::entry(int32_t value) const
{
    // The ini settings must be loaded before the selections are asked, or the first entry would be
    // judged without them.
    load_log_ini();
    const LogSelection* s = selection_ ? selection_ : log_selection("*");
    if (!master_allows_(level_, value) || !s->allows(level_, value)) return {};
    return open_entry_(name_, value);
}

LogEntry LogChannel::begin_entry(const char* name, int32_t value) const
{
    load_log_ini();
    {
        // This block ends before open_entry_ is called, so the log lock is released by the time
        // the buffer is used. A label without a selection of its own falls back to "*", not to the
        // channel's selection.
        platform::LockGuard guard(log_lock());
        const LogSelection* s = log_selection(name ? name : "");
        if (!s) s = log_selection("*");
        if (!master_allows_(level_, value) || !s->allows(level_, value)) return {};
    }
    return open_entry_(name, value);
}

LogEntry LogChannel::write_text(const char* text) const
{
    LogEntry e = entry();
    if (text) e << text;
    return e;
}

LogStream* LogChannel::stream_for_entry_() const
{
    platform::LockGuard guard(log_lock());
    // The getter runs under the log lock, and default_log_stream takes that lock again, so the
    // lock must allow re-entry by the same thread. A getter that gives null is asked again next
    // time.
    if (!stream_ && getter_) stream_ = getter_();
    return stream_;
}

// The log lock is never held while a buffer's lock is being taken: a thread inside an entry may
// open another entry (and so take the log lock) without a lock-order inversion.
LogEntry LogChannel::open_entry_(const char* label, int32_t value) const
{
    LogStream* stream = stream_for_entry_();
    if (!stream) return {};
    // The sentry is made before the buffer starts the entry and then moves into the returned
    // LogEntry, so it stays in place while the caller is still writing.
    SharedPtr<LogStream::Sentry> sentry(new LogStream::Sentry(*stream));
    stream->buffer().begin_entry(label, level_, value);
    return LogEntry(stream, std::move(sentry));
}

const char* LogChannel::log_file_name() const
{
    platform::LockGuard guard(log_lock());
    // Does not fetch the stream: the name stays null until an entry or log_file_path() has done
    // so.
    return stream_ ? stream_->buffer().file_name() : nullptr;
}

std::string LogChannel::log_file_path() const
{
    // Unlike log_file_name(), this may create the stream. The log lock is already released when
    // the buffer's lock is taken, and the path is copied while that lock is held.
    LogStream* stream = stream_for_entry_();
    if (!stream) return {};
    platform::LockGuard guard(stream->buffer().lock());
    return stream->buffer().opened_path();
}

// ---------------------------------------------------------------------------------------------
// The default log and the library's channels. Never destroyed: static destructors that log at
// exit still find them.

const char* log_file_name()
{
    // The initializer of a local static runs once even when threads race for it, so the returned
    // pointer stays the same for the whole run.
    static io::PathBuffer* name = [] {
        auto* b = new io::PathBuffer;
        io::module_base_name_with(*b, ".log");
        return b;
    }();
    return name->c_str();
}

const char* log_ini_file_name()
{
    static io::PathBuffer* name = [] {
        auto* b = new io::PathBuffer;
        io::module_base_name_with(*b, ".log.ini");
        return b;
    }();
    return name->c_str();
}

LogStream* default_log_stream()
{
    platform::LockGuard guard(log_lock());
    // The log lock protects this pointer, so just one buffer and stream are made, and the log is
    // set to be truncated once per run rather than once per channel.
    static LogStream* stream = nullptr;
    if (!stream) {
        auto* buffer = new LogFileBuf;
        stream = new LogStream(*buffer, log_file_name(), io::mode_out | io::mode_trunc);
    }
    return stream;
}

// These three have no name and follow the "*" selection, while the named channels below can be
// selected separately; all of them write to the default stream.
LogChannel& error_log()     { static auto* c = new LogChannel(default_log_stream, log_error_bit); return *c; }
LogChannel& warning_log()   { static auto* c = new LogChannel(default_log_stream, log_warning_bit); return *c; }
LogChannel& message_log()   { static auto* c = new LogChannel(default_log_stream, log_message_bit); return *c; }
LogChannel& exception_log() { static auto* c = new LogChannel("exception", log_error_bit); return *c; }
LogChannel& assertion_log() { static auto* c = new LogChannel("assertion", log_error_bit); return *c; }

namespace io {
// The three io channels share one name and therefore one selection; they differ in level.
LogChannel& error_log()   { static auto* c = new LogChannel("orvel.io", log_error_bit); return *c; }
LogChannel& warning_log() { static auto* c = new LogChannel("orvel.io", log_warning_bit); return *c; }
LogChannel& message_log() { static auto* c = new LogChannel("orvel.io", log_message_bit); return *c; }
}  // namespace io

}  // namespace orvel

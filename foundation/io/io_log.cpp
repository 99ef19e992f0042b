// Log lines of the object streams and registries.
#include "foundation/io/io_log.h"

#include <ostream>

#include "foundation/core/log_channel.h"
#include "foundation/core/log_file_buf.h"

namespace orvel::io {

namespace {

void write_(const LogChannel& channel, std::string_view text)
{
    channel.entry() << text << std::endl;
}

// A trace channel writes to a log stream of its own whose buffer is never opened: the lines
// reach no file unless a caller opens it for diagnostics.
struct TraceLog {
    LogFileBuf buffer;
    LogStream  stream{buffer};
    LogChannel channel{stream, log_message_bit};
};

TraceLog& output_trace_()
{
    static TraceLog* log = new TraceLog;
    return *log;
}

TraceLog& input_trace_()
{
    static TraceLog* log = new TraceLog;
    return *log;
}

}  // namespace

void log_io_error_(std::string_view text) { write_(io::error_log(), text); }
void log_io_warning_(std::string_view text) { write_(io::warning_log(), text); }
void log_error_(std::string_view text) { write_(orvel::error_log(), text); }
void trace_output_(std::string_view line) { write_(output_trace_().channel, line); }
void trace_input_(std::string_view line) { write_(input_trace_().channel, line); }

}  // namespace orvel::io

// Log lines of the object streams and registries: the "orvel.io" channels, the unnamed error
// channel and the object traces.
#pragma once

#include <string_view>

namespace orvel::io {

void log_io_error_(std::string_view text);
void log_io_warning_(std::string_view text);
void log_error_(std::string_view text);  // the unnamed error channel
// The object traces of each side; they reach no file unless a stream is attached.
void trace_output_(std::string_view line);
void trace_input_(std::string_view line);

}  // namespace orvel::io

// The error box: an error text with the last lines of the log file, shown topmost.
#pragma once

#include <exception>
#include <string>
#include <vector>

namespace orvel {

// Answers of report_error.
enum ErrorBoxAnswer : int {
    error_box_other = 0,   // OK and every other result
    error_box_stop = 1,    // Cancel or Abort
    error_box_retry = 2,
    error_box_ignore = 4,
};

// Button sets of report_error.
enum ErrorBoxButtons : int {
    error_box_ok = 0,                   // any value but the two below
    error_box_retry_cancel = 3,
    error_box_abort_retry_ignore = 7,   // Retry is the default button
};

// Shows text (followed by a blank line), the recent log entries and the extra text. Text,
// caption and extra text may be null. Failures inside are logged and answer 1.
int report_error(const char* text, const char* caption, int buttons, void* owner = nullptr,
                 const char* extra = nullptr);
// report_error with the exception's what() as text and its type name as caption.
int report_error_for(const std::exception& e, int buttons = 0, void* owner = nullptr,
                     const char* extra = nullptr);

// The last `count` non-empty lines of a text file (CR LF or LF), oldest first, however long.
std::vector<std::string> read_recent_log_lines(const char* path, size_t count = 9);
// Appends each line followed by a line feed.
void                     write_recent_log_lines(std::string& out, const std::vector<std::string>& lines);
// "Recent log entries (\"path\"):\n", then the recent lines of the default log, each followed by
// a line feed, then one more line feed; nothing while the message channel has no stream yet or
// its log no file name. No lines while the log file has not been opened.
std::string recent_log_entries();

}  // namespace orvel

#include "foundation/core/error_box.h"

#include "foundation/core/exception.h"
#include "foundation/core/log_channel.h"
#include "foundation/io/file.h"
#include "platform/message_box.h"

#include <deque>
#include <sstream>

namespace orvel {

std::vector<std::string> read_recent_log_lines(const char* path, size_t count)
{
    std::vector<std::string> lines;
    io::File file;
    if (count == 0 || !path || !*path) return lines;
    {
        LogSuppressionScope quiet;  // reading the log must not write to it
        if (!file.open(path, io::mode_in)) return lines;
    }
    // Only the tail is read: far more than any 9 lines of the log take.
    constexpr int64_t tail = 256 * 1024;
    int64_t size = file.size();
    bool partial = false;
    if (size > tail) {
        file.seek(size - tail, io::seek_begin);
        partial = true;
    }
    std::deque<std::string> ring;
    std::string line;
    auto take = [&] {
        if (partial) partial = false;  // the first line was entered in its middle
        else if (!line.empty()) {
            ring.push_back(std::move(line));
            if (ring.size() > count) ring.pop_front();
        }
        line.clear();
    };
    char chunk[4096];
    while (size_t n = file.read(chunk, sizeof chunk)) {
        for (size_t i = 0; i < n; ++i) {
            if (chunk[i] == '\n') take();
            else line += chunk[i];
        }
    }
    if (!line.empty()) take();
    lines.assign(ring.begin(), ring.end());
    return lines;
}

void write_recent_log_lines(std::string& out, const std::vector<std::string>& lines)
{
    for (const std::string& line : lines) out.append(line).append("\n");
}

// Nothing while the message channel has no stream yet. The heading names the log by its file
// name; the lines are read from where the log was actually opened (the executable's folder, or a
// fallback), never from a file of that name that this run has not opened, such as the previous
// run's log.
std::string recent_log_entries()
{
    const LogChannel& channel = message_log();
    const char* name = channel.log_file_name();
    if (!name || !*name) return {};
    std::string out = "Recent log entries (\"" + std::string(name) + "\"):\n";
    std::string path = channel.log_file_path();
    if (!path.empty()) write_recent_log_lines(out, read_recent_log_lines(path.c_str()));
    out += "\n";
    return out;
}

namespace {

int answer_code_(platform::MessageAnswer answer)
{
    switch (answer) {
    case platform::MessageAnswer::cancel:
    case platform::MessageAnswer::abort:  return error_box_stop;
    case platform::MessageAnswer::retry:  return error_box_retry;
    case platform::MessageAnswer::ignore: return error_box_ignore;
    default:                              return error_box_other;
    }
}

}  // namespace

int report_error(const char* text, const char* caption, int buttons, void*, const char* extra)
{
    try {
        std::string box;
        if (text) box.append(text).append("\n\n");
        box += recent_log_entries();
        if (extra) box += extra;

        LogEntry e = error_log().entry();
        e << (caption ? caption : "") << ": " << (text ? text : "");
        if (extra) e << "\n" << extra;
        e << std::endl;

        platform::MessageBoxRequest request;
        request.text = box.c_str();
        request.caption = caption;
        request.icon = platform::MessageIcon::error;
        request.topmost = true;
        if (buttons == error_box_retry_cancel) {
            request.buttons = platform::MessageButtons::retry_cancel;
        } else if (buttons == error_box_abort_retry_ignore) {
            request.buttons = platform::MessageButtons::abort_retry_ignore;
            request.default_button = 1;
        }
        return answer_code_(platform::message_box(request));
    } catch (const std::exception& x) {
        error_log().entry() << "o::report_error() failed with std::exception: " << x.what()
                            << std::endl;
    } catch (...) {
        error_log().entry() << "o::report_error() failed" << std::endl;
    }
    return error_box_stop;
}

int report_error_for(const std::exception& e, int buttons, void* owner, const char* extra)
{
    std::string caption = type_name_of(e);
    return report_error(e.what(), caption.c_str(), buttons, owner, extra);
}

}  // namespace orvel

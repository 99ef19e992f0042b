// Report box and message box, shown through the platform's message box (headless without a
// display: caption and text go to standard error, the answer is Ignore, else OK).
#include "vyn/support/rx_context.h"
#include "vyn/support/rx_format.h"

#include "platform/message_box.h"
#include "platform/process.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

namespace {

// The report lock: the report box and the message box share it; a box open on one thread makes
// another thread's report wait.
std::recursive_mutex g_report_lock;
bool                 g_box_open = false;

int show_box_(const char* text, const char* caption, uint32_t flags)
{
    using namespace orvel::platform;
    MessageBoxRequest request;
    request.text = text;
    request.caption = caption;
    request.buttons = (flags & 0xF) == RX_MB_ABORTRETRYIGNORE ? MessageButtons::abort_retry_ignore
                                                              : MessageButtons::ok;
    request.icon = MessageIcon::error;
    request.topmost = (flags & RX_MB_SYSTEMMODAL) != 0;
    switch (message_box(request)) {
    case MessageAnswer::abort: return RX_IDABORT;
    case MessageAnswer::retry: return RX_IDRETRY;
    case MessageAnswer::ignore: return RX_IDIGNORE;
    case MessageAnswer::cancel: return RX_IDCANCEL;
    default: return RX_IDOK;
    }
}

// A path of more than 64 characters shows as its last 64 with the first three replaced by "...".
std::string short_path_(const std::string& path)
{
    if (path.size() <= 64) return path;
    return "..." + path.substr(path.size() - 61);
}

}  // namespace

extern "C" {

/*
==================
rx_message_box
==================
*/
int rx_message_box(const char* text, const char* caption, uint32_t flags)
{
    std::lock_guard<std::recursive_mutex> guard(g_report_lock);
    if (!(flags & RX_MB_MODALMASK)) flags |= RX_MB_SYSTEMMODAL;
    if (!(flags & RX_MB_ICONMASK)) flags |= RX_MB_ICONERROR;
    if (g_box_open)
        return show_box_(text, "Debug Message - SECOND CALL",
                         flags | RX_MB_SYSTEMMODAL | RX_MB_ICONERROR | RX_MB_SETFOREGROUND);
    g_box_open = true;
    int answer = show_box_(text, caption, flags | RX_MB_SETFOREGROUND);
    g_box_open = false;
    return answer;
}

/*
==================
rx_report_box
==================
*/
int rx_report_box(const char* format, const char* file, int line, int code, const void* args)
{
    RxContext* ctx = rx_context();
    char message[RX_MESSAGE_BUFFER_SIZE];
    RxTextSink sink{message, message + sizeof message, 0};
    message[0] = 0;
    if (format) rx_vformat(&sink, rx_buffer_putc, format, 0, args);

    std::string text = "Program     : ";
    std::string program = orvel::platform::executable_path();
    text += program.empty() ? "unknown" : short_path_(program);
    text += '\n';
    if (file) {
        text += "File        : " + short_path_(file) + "\n";
        if (line > 0) text += "Line        : " + std::to_string(line);
        text += '\n';
    }
    if (code != 0) {
        char row[64];
        std::snprintf(row, sizeof row, "Error Code  : 0x%08lX (%d)\n",
                      static_cast<unsigned long>(static_cast<uint32_t>(code)),
                      static_cast<int>(static_cast<int16_t>(code)));
        text += row;
    }
    if (message[0]) {
        text += '\n';
        text += message;
        if (sink.overflow) text += "\nUser message too long";
        text += '\n';
    }
    text += "\nPress Retry to debug the application";

    // Taken after formatting: a formatting hook may itself report.
    std::lock_guard<std::recursive_mutex> guard(g_report_lock);
    const char* caption = (ctx->kind & RX_KIND_ERROR)     ? "Error Message"
                          : (ctx->kind & RX_KIND_WARNING) ? "Warning Message"
                                                          : "Message";
    int box = rx_message_box(text.c_str(), caption, RX_MB_ABORTRETRYIGNORE);
    int answer = box == RX_IDRETRY ? RX_ANSWER_DEBUG : box == RX_IDABORT ? RX_ANSWER_ABORT
                                                                         : RX_ANSWER_IGNORE;
    ctx->answer = static_cast<int8_t>(answer);
    if (answer == RX_ANSWER_ABORT) {
        // Abort ends the process at once with the error code; what was written so far is kept.
        std::fflush(nullptr);
        std::_Exit(ctx->error_code);
    }
    return answer;
}

int rx_report(const char* file, int line, int code, const char* format, ...)
{
    va_list ap;
    va_start(ap, format);
    int answer = rx_report_box(format, file, line, code, RX_VA_WORDS(ap));
    va_end(ap);
    return answer;
}

int support_report_error(int kind, const char* format, ...)
{
    va_list ap;
    va_start(ap, format);
    char* text = rx_vformat_message(nullptr, format, RX_VA_WORDS(ap));
    va_end(ap);
    return rx_error(nullptr, kind, RX_ERR_MESSAGE, nullptr, text, nullptr, nullptr, -1);
}

}  // extern "C"

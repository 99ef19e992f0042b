/*
 * Routes a request to the handler held in one atomic pointer, or to the headless form while that
 * pointer is null. The overload that takes text and caption only fills a request and passes it on,
 * so both entry points follow the same path. The pointer is the only state kept between calls.
 */
#include "platform/message_box.h"

#include <atomic>
#include <string>
#include <unistd.h>

namespace orvel::platform {

namespace {

std::atomic<MessageBoxHandler> handler_{nullptr};

void write_all_(const std::string& text)
{
    const char* p = text.data();
    size_t left = text.size();
    // write may take only part of the text, so the loop goes on from where it stopped; an error or
    // a zero count drops the rest.
    while (left > 0) {
        ssize_t n = ::write(STDERR_FILENO, p, left);
        if (n <= 0) return;
        p += n;
        left -= static_cast<size_t>(n);
    }
}

}  // namespace

MessageAnswer headless_message_box(const MessageBoxRequest& request)
{
    std::string text;
    if (request.caption && *request.caption) text.append(request.caption).append(":\n");
    if (request.text) text.append(request.text);
    if (text.empty() || text.back() != '\n') text += '\n';
    write_all_(text);
    return request.buttons == MessageButtons::abort_retry_ignore ? MessageAnswer::ignore
                                                                 : MessageAnswer::ok;
}

MessageAnswer message_box(const MessageBoxRequest& request)
{
    // Loaded once: a handler removed between the test and the call cannot make this call go
    // through null.
    MessageBoxHandler handler = handler_.load();
    return handler ? handler(request) : headless_message_box(request);
}

MessageAnswer message_box(const char* text, const char* caption, MessageButtons buttons,
                          MessageIcon icon)
{
    MessageBoxRequest request;
    request.text = text;
    request.caption = caption;
    request.buttons = buttons;
    request.icon = icon;
    return message_box(request);
}

MessageBoxHandler set_message_box_handler(MessageBoxHandler handler)
{
    return handler_.exchange(handler);
}

}  // namespace orvel::platform

// Message boxes: a handler shows them; without a display the headless form answers at once.
#pragma once

namespace orvel::platform {

enum class MessageButtons { ok, ok_cancel, retry_cancel, abort_retry_ignore };
enum class MessageIcon { none, error, warning, information, question };
enum class MessageAnswer { ok, cancel, abort, retry, ignore };

struct MessageBoxRequest {
    const char*    text = nullptr;      // may be null
    const char*    caption = nullptr;   // may be null
    MessageButtons buttons = MessageButtons::ok;
    MessageIcon    icon = MessageIcon::none;
    int            default_button = 0;  // index of the default button, 0 = the first
    bool           topmost = false;
};

using MessageBoxHandler = MessageAnswer (*)(const MessageBoxRequest& request);

// Shows a box through the current handler and returns its answer.
MessageAnswer     message_box(const MessageBoxRequest& request);
MessageAnswer     message_box(const char* text, const char* caption,
                              MessageButtons buttons = MessageButtons::ok,
                              MessageIcon icon = MessageIcon::none);
// Installs a handler (the windowed form, or a test's); null restores the headless form.
// Returns the previous handler (null when it was the headless form).
MessageBoxHandler set_message_box_handler(MessageBoxHandler handler);

// The headless form: writes caption and text to standard error and returns the answer that
// continues without a debugger: Ignore for Abort/Retry/Ignore, OK otherwise.
MessageAnswer     headless_message_box(const MessageBoxRequest& request);

}  // namespace orvel::platform

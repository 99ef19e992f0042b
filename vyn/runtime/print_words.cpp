#include "vyn/runtime/print_words.h"

#include "platform/memory_probe.h"
#include "vyn/runtime/message_services.h"
#include "vyn/runtime/runtime_errors.h"
#include "vyn/runtime/runtime_logs.h"
#include "vyn/runtime/script_conversions.h"

namespace vyn {

namespace {

constexpr std::uint32_t kLowestText = 0x10000;

const char* format_text_(std::uint32_t format)
{
    const char* chars = nullptr;
    if (message_services().string_chars(format, &chars) >= 0 && chars) return chars;
    const char* text = reinterpret_cast<const char*>(format);
    if (format < kLowestText || !orvel::platform::memory_readable(text, 1)) vyn_fail(VYN_ERR_NULL);
    return text;
}

}  // namespace

std::uint32_t print_word(PrintTarget target, const std::uint32_t* cells, std::uint32_t depth)
{
    if (depth < 2 || cells[1] > depth - 2) vyn_fail(-253);
    std::uint32_t drop = cells[1] + 2;
    const char* format = format_text_(cells[0]);
    const void* args = cells + 2;
    if (target == PRINT_USER_LOG && !(output_options() & OUTPUT_USER_LOG)) return drop;
    conversions_install();
    RxFormatHook old = rx_format_set_string_hook(string_arg_hook);
    switch (target) {
    case PRINT_CONSOLE: console_vprint(format, args); break;
    case PRINT_DOS: console_vprint(format, args, OUT_MODE_DOS); break;
    case PRINT_DEBUG:
        console_vprint(format, args);
        user_log_vprintf(format, args);
        break;
    case PRINT_USER_LOG: user_log_vprintf(format, args); break;
    case PRINT_SYSTEM: syslog_vprintf(format, args); break;
    }
    rx_format_set_string_hook(old);
    return drop;
}

}  // namespace vyn

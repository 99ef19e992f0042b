/*
 * Sets the console title while remembering it, so that the previous title can be handed back, and
 * tests whether a point lies in a rectangle.
 */
#include "vyn/support/rx_console_title.h"

#include "vyn/support/console_backend.h"
#include "vyn/support/rx_format.h"
#include "vyn/support/text_routines.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace {

enum { kTitleFormatSize = 4096 };

std::mutex g_title_lock;
char       g_title[kTitleFormatSize];   // the title set last (the system keeps no readable one)

}  // namespace

extern "C" {

char* console_set_title(const char* format, ...)
{
    char formatted[kTitleFormatSize];
    const char* title = format ? format : "";
    // A title without "%" skips the formatter and is used as it stands; a null format gives an
    // empty title.
    if (std::strchr(title, '%')) {
        RxTextSink sink{formatted, formatted + sizeof formatted, 0};
        formatted[0] = 0;
        va_list ap;
        va_start(ap, format);
        rx_vformat(&sink, rx_buffer_putc, format, 0, RX_VA_WORDS(ap));
        va_end(ap);
        title = formatted;
    }
    char* previous = rx_text_buffer();
    // The lock covers both the copy of the old title and the change, so two threads cannot mix
    // their titles.
    std::lock_guard<std::mutex> guard(g_title_lock);
    std::strncpy(previous, g_title, TEXT_BUFFER_SIZE - 1);
    previous[TEXT_BUFFER_SIZE - 1] = 0;
    std::snprintf(g_title, sizeof g_title, "%s", title);
    // Pushes out buffered text first, so that it reaches the console ahead of the title change.
    std::fflush(stdout);
    vyn::console::console_backend().set_title(g_title);
    return previous;
}

int point_in_rect(int x, int y, int left, int top, int width, int height)
{
    // The right and bottom edges lie outside: left 10 with width 5 covers 10 to 14.
    return left <= x && x < left + width && top <= y && y < top + height;
}

}  // extern "C"

// Text windows: the geometry and drawing shared by the window operations.
#pragma once

#include "vyn/debugger/text_window.h"

#include <cstddef>
#include <cstdint>

namespace vyn::debugger {

uint8_t window_default_mark(const TextWindow* w);   // the border's left edge, or a blank
int32_t window_border(const TextWindow* w);         // 1 with a border, else 0
// The line as drawn (to its end, tabs expanded with WINDOW_TABS) into out (257 bytes): its length.
size_t  window_expand_line(const TextWindow* w, const char* text, char* out);
void    window_place(TextWindow* w);                // centred windows take the screen's middle
void    window_draw_frame(TextWindow* w);           // border, title and marks
void    window_draw_lines(TextWindow* w);           // every row of the client area

}  // namespace vyn::debugger

// The console window's title and the point-in-rectangle test of the console's mouse.
#pragma once

extern "C" {

// Formats the title through the output engine when it holds "%", sets it and returns the
// previous one (in the text buffer). The screen device shows it (a terminal by its escape
// sequence; without a terminal it is only remembered).
char* console_set_title(const char* format, ...);
int   point_in_rect(int x, int y, int left, int top, int width, int height);

}  // extern "C"

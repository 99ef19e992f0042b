// The screen drivers: the console driver (identifier -3) drawing cells on the screen device, and
// the plain driver writing to standard output.
#pragma once

#include "vyn/support/console_drivers.h"

#include <cstdint>

extern "C" {

const ScreenDriver* console_screen_driver(void);
const ScreenDriver* plain_screen_driver(void);   // identifier 0: set by the start-up

// Console driver flags.
enum : uint32_t {
    SCREEN_STARTED        = 0x02,
    SCREEN_CURSOR_VISIBLE = 0x200,
    SCREEN_CURSOR_BLOCK   = 0x400,
};

// The saved region record: a 12-byte head, then width x height cells, row by row.
struct SavedRegionHead {
    uint16_t kind;       // 15
    uint16_t width;      // what was saved
    uint16_t height;
    uint16_t reserved;   // left as it is
    uint32_t size;       // the record's size in bytes, from the size asked for
};
enum { SAVED_REGION_KIND = 15, SCREEN_LINE_CELLS = 256 };

void screen_driver_reset(void);   // the console driver's state as at program start (tests)

}  // extern "C"

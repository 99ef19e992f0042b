// Test fixture: the console drivers over a memory screen, every console state as at start.
#pragma once

#include "platform/terminal_backend.h"
#include "vyn/support/console_backend.h"
#include "vyn/support/console_debugger.h"
#include "vyn/support/console_host.h"
#include "vyn/support/console_keyboard.h"
#include "vyn/support/console_mouse.h"
#include "vyn/support/console_screen.h"
#include "vyn/support/console_words.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace orvel::test {

// Gives each test console drivers in their start state on an 80 by 25 terminal held in memory. The
// fixture owns the terminal and the drivers get a plain pointer to it, so a test can read the
// output and cells directly. A test that needs another size calls use_screen() again.
class ConsoleFixture : public ::testing::Test {
protected:
    void use_screen(int w, int h, int largest_w = 0, int largest_h = 0)
    {
        memory = std::make_unique<orvel::platform::MemoryTerminal>(w, h, largest_w, largest_h);
        vyn::console::console_set_backend(memory.get());
    }
    void SetUp() override
    {
        reset_();
        use_screen(80, 25);
    }
    void TearDown() override
    {
        reset_();
        // Takes the pointer away before the fixture destroys the terminal it refers to.
        vyn::console::console_set_backend(nullptr);
    }
    void reset_()
    {
        keyboard_reset();
        mouse_reset();
        screen_driver_reset();
        console_host_reset();
        console_words_reset();
        debugger_console_reset();
        keyboard_options = 0;
    }
    std::string row(int y) const   // the characters of one row
    {
        std::string out;
        // Cells are stored row by row: on an 80-column screen, column 5 of row 2 is cell 2 * 80 +
        // 5 = 165.
        for (int x = 0; x < memory->width(); ++x)
            out += static_cast<char>(memory->cells()[y * memory->width() + x].ch);
        return out;
    }
    std::unique_ptr<orvel::platform::MemoryTerminal> memory;
};

}  // namespace orvel::test

/*
 * Picks the screen device on first use: g_default owns the one made from standard output, while
 * g_current points at it or at a backend a caller put in place, which wins while it is set.
 */
#include "vyn/support/console_backend.h"

#include "platform/terminal.h"
#include "vyn/support/console_input.h"

#include <memory>
#include <unistd.h>

namespace vyn::console {

namespace {

namespace pf = orvel::platform;

std::unique_ptr<pf::TerminalBackend> g_default;
pf::TerminalBackend*                 g_current = nullptr;
bool                                 g_terminal = false;

}  // namespace

pf::TerminalBackend& console_backend()
{
    if (g_current) return *g_current;
    if (!g_default) {
        g_terminal = pf::is_terminal(STDOUT_FILENO);
        if (g_terminal) {
            g_default = std::make_unique<pf::TtyTerminal>(STDIN_FILENO, STDOUT_FILENO);
        } else {
            auto memory = std::make_unique<pf::MemoryTerminal>(80, 50);
            memory->set_recording(false);
            memory->close_input();
            g_default = std::move(memory);
        }
    }
    g_current = g_default.get();
    return *g_current;
}

void console_set_backend(pf::TerminalBackend* backend)
{
    g_current = backend;
    input_reset();
}

void console_backend_forget_default()
{
    // Only a pointer to the default is cleared, and before the object is freed; a backend put in
    // place by a caller stays current.
    if (g_current == g_default.get()) g_current = nullptr;
    g_default.reset();
    input_reset();
}

bool console_backend_is_terminal()
{
    // Runs for its effect: g_terminal is set only when the default is made.
    console_backend();
    return g_terminal && g_current == g_default.get();
}

}  // namespace vyn::console

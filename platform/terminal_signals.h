// Signals of a terminal session: the window-size change, the break (Ctrl+C, SIGINT) and the
// signals that end the process, which put every started terminal back first.
#pragma once

namespace orvel::platform {

// Installs, once, the SIGWINCH watch and, for SIGTERM, SIGHUP, SIGQUIT and SIGINT where no
// handler is set, a handler that restores the terminals and then dies by the signal; SIGTSTP
// (where no handler is set) gives the terminals back while the process is stopped. Also hands
// the restore to the crash handler and to program exit.
void terminal_watch_signals();

bool terminal_take_resize();     // a SIGWINCH came since the last call
void terminal_note_resize();     // as if one came (a device that reports resizes itself)

// The break: with a callback, SIGINT sets the break flag and calls it (in the signal handler, so
// it must be async-signal-safe); a nonzero result keeps the process, zero lets the signal end it.
// A null callback takes the handler away. Gives the previous callback.
using BreakCallback = int (*)(int event);
BreakCallback terminal_set_break_handler(BreakCallback callback);
bool terminal_break_pending();
void terminal_clear_break();

// A signal that a wait on input should wake for: a resize or a break is pending.
bool terminal_signal_pending();

// The process came back from a stop (Ctrl+Z): the terminal lost the cells, send them again.
bool terminal_take_repaint();

}  // namespace orvel::platform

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

// The break: while caught (a keyboard reads the terminal) or while a callback is set, SIGINT sets
// the break flag; a callback is then called (in the signal handler, so it must be
// async-signal-safe) and a zero result lets the signal end the process. Neither: SIGINT ends it.
// Gives the previous callback.
using BreakCallback = int (*)(int event);
BreakCallback terminal_set_break_handler(BreakCallback callback);
void          terminal_catch_break(bool on);
bool terminal_break_pending();
void terminal_clear_break();

// A signal that a wait on input should wake for: a resize or a break is pending.
bool terminal_signal_pending();

// The process came back from a stop (Ctrl+Z): the terminal lost the cells, send them again.
bool terminal_take_repaint();

}  // namespace orvel::platform

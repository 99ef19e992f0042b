// Terminals: what the console layers need of the descriptor they write to.
#pragma once

namespace orvel::platform {

bool descriptor_open(int fd);                              // a usable descriptor, of any kind
bool is_terminal(int fd);
bool terminal_size(int fd, int& columns, int& rows);       // false when fd is no terminal

// Output post-processing (line feeds become CR LF): 1 on, 0 off, -1 when fd is no terminal.
int  terminal_output_processed(int fd);
bool terminal_set_output_processed(int fd, bool on);

// The terminal's alternate screen, the second screen buffer that a full-screen view draws on
// while the main screen keeps the program's output.
bool terminal_select_alternate(int fd, bool alternate);

}  // namespace orvel::platform

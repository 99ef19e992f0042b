// Terminals: what the console layers need of the descriptor they write to.
#pragma once

namespace orvel::platform {

bool descriptor_open(int fd);                              // a usable descriptor, of any kind
bool is_terminal(int fd);
bool terminal_size(int fd, int& columns, int& rows);       // false when fd is no terminal

// Output post-processing (line feeds become CR LF): 1 on, 0 off, -1 when fd is no terminal.
// The screens, raw mode and the rest of a terminal session are terminal_backend.h's.
int  terminal_output_processed(int fd);

// Waits for one key press on a terminal, taken without line editing or echo (the interrupt key
// still interrupts); the mode is put back afterwards. The key's first byte (the bytes of a longer
// key sequence that came with it are taken too), -1 at the end of input or for no terminal.
int  terminal_wait_key(int fd);

}  // namespace orvel::platform

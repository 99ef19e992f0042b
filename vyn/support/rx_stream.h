// RXLIB buffered streams of the C library's fopen family, opened by mode bits.
#pragma once

#include <cstdint>
#include <cstdio>

extern "C" {

// Open-mode bits.
enum {
    RX_OPEN_STDIN   = 1,       // the low 4 bits select a standard stream instead of a file
    RX_OPEN_STDOUT  = 2,
    RX_OPEN_STDERR  = 3,
    RX_OPEN_STDMASK = 0xF,
    RX_OPEN_READ    = 0x10,
    RX_OPEN_WRITE   = 0x20,
    RX_OPEN_BINARY  = 0x40,
    RX_OPEN_APPEND  = 0x80,
    RX_OPEN_UPDATE  = 0x100,
    RX_OPEN_CREATE  = 0x400,
    RX_OPEN_DENY    = 0x8000,  // sharing denied to others
};

#define RX_BAD_STREAM (reinterpret_cast<FILE*>(-1))

void        rx_stream_set_defaults(uint32_t default_mode, bool binary_writes);
uint32_t    rx_stream_default_mode(void);
const char* rx_mode_string(uint32_t mode);   // one process-wide buffer
FILE*       rx_fopen(const char* name, uint32_t mode);        // RX_BAD_STREAM on failure
FILE*       rx_open(const char* name, uint32_t mode);         // raises -17 with the name
FILE*       rx_open_write(const char* name, uint32_t mode);   // empty or null name: standard output
int         rx_fclose(FILE* stream);
int         rx_close(FILE* stream);                           // raises -16 on failure
long long   rx_seek(FILE* stream, long long offset, int origin);

// Standard-stream names for rx_fopen: null is standard input.
#define RX_NAME_STDOUT (reinterpret_cast<const char*>(1))
#define RX_NAME_STDERR (reinterpret_cast<const char*>(2))

}  // extern "C"

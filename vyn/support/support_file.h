// Support library byte-level files: mode strings, buffered stream operations, the replaceable
// descriptor operations, mapped-file reads and the file and console source forms.
#pragma once

#include "vyn/support/rx_mapfile.h"

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>

extern "C" {

// Mode flags of files and streams. The low four bits select a stream kind (6 memory; 1..4 the
// standard streams and the user log).
enum : uint32_t {
    FILE_MODE_TEXT      = 0,
    FILE_MODE_MEM       = 6,
    FILE_MODE_KIND_MASK = 0xF,
    FILE_MODE_READ      = 0x10,
    FILE_MODE_WRITE     = 0x20,
    FILE_MODE_BIN       = 0x40,
    FILE_MODE_APPEND    = 0x80,
    FILE_MODE_UPDATE    = 0x100,
    FILE_MODE_CREATE    = 0x400,
    FILE_MODE_TRUNCATE  = 0x2000,
    FILE_MODE_SYS       = 0x4000,
    FILE_MODE_EXCLUSIVE = 0x8000,
    FILE_MODE_KEEP_BUF  = 0x40000,
};

// Result codes of this layer.
enum {
    FILE_EOF          = -1,
    FILE_NO_MEMORY    = -2,
    FILE_ERR_OPEN     = -17,
    FILE_ERR_CREATE   = -18,
    FILE_ERR_READ     = -19,
    FILE_ERR_WRITE    = -20,
    FILE_END_OF_MAP   = -21,
    FILE_ERR_CLOSE    = -31,
    FILE_ERR_SEEK     = -35,
    FILE_NOT_MAPPED   = -66,
    FILE_BAD_ARGUMENT = -63,
};

// The console pseudo-descriptor (and pseudo-stream).
enum { CONSOLE_DESCRIPTOR = -2 };
#define CONSOLE_STREAM (reinterpret_cast<FILE*>(-2))

// Low-level operations on system file descriptors, called through one process-wide table that is
// replaced as a whole.
struct DescriptorHooks {
    int (*open)(const char* name, uint32_t mode);
    int (*open_update)(const char* name);
    int (*close)(int fd);
    int (*read)(int fd, void* buffer, uint32_t count);
    int (*is_terminal)(int fd);
    int32_t (*tell)(int fd);
    int32_t (*seek)(int fd, int32_t offset, int whence);
    int (*read_byte)(int fd);
};

const DescriptorHooks* descriptor_hooks(void);              // the current table
const DescriptorHooks* default_descriptor_hooks(void);
void set_descriptor_hooks(const DescriptorHooks* hooks);    // copies all eight; null: defaults

// Five operations of one kind of compiler source. A handle is a record address or, from open, a
// negative code.
struct SourceOps {
    intptr_t (*open)(const char* name, uint32_t mode);
    int      (*close)(intptr_t handle);
    int      (*read)(intptr_t handle, void* buffer, uint32_t count);
    int32_t  (*tell)(intptr_t handle);
    int32_t  (*seek)(intptr_t handle, int32_t offset, int whence);
};

extern const SourceOps file_source_ops;      // plain files read through a read-only mapping
extern const SourceOps console_source_ops;   // the descriptor operations

uint32_t parse_mode_string(const char* text);
int      mode_to_open_flags(uint32_t mode);
bool     binary_by_default(void);

int     stream_read_bytes(FILE* stream, void* buffer, uint32_t count);
int     stream_write_bytes(FILE* stream, const void* buffer, uint32_t count);
int     stream_getc(FILE* stream);
int     stream_ungetc(FILE* stream, int ch);
int32_t stream_tell(FILE* stream);
int     stream_set_size(FILE* stream, uint32_t size);
int     stream_is_terminal(FILE* stream);
FILE*   stream_open_console(const char* name);
int     stream_printf(FILE* stream, const char* format, ...);
int     stream_vprintf(FILE* stream, const char* format, va_list args);   // the thread's error code
int     format_bounded(char* buffer, size_t size, const char* format, ...);

// Line reading: the length without the line end, -1 at end of input, -19 on a read error. A line
// longer than size-1 characters is cut: its rest is read and dropped, the line-complete flag stays
// clear and the count of dropped characters is kept for read_line_dropped.
int read_line_stdin(char* buffer, int size);
int read_line_stream(FILE* stream, char* buffer, int size);
int read_line_complete(void);    // 1 when the last line read ended with its line feed
int read_line_dropped(void);     // characters of the last line that did not fit

int getc_stdin(void);
int read_char_stdin(void);

int32_t file_size(const char* name);
int32_t file_attributes(const char* name);
bool    file_present(const char* name);

}  // extern "C"

/*
 * Works on files at byte level through three kinds of handle: system descriptors, C streams and
 * mapped records. A mode string becomes a flag word, and the flag word becomes open flags.
 * Descriptor work can be redirected by replacing the table in g_hooks, which the console source
 * looks up at each call, while the file source uses a mapped record's address as its handle.
 * Printing reports its result both as the return value and in the context. Line reading keeps its
 * outcome in two process-wide variables, so a caller must fetch them before the next line is read.
 */
#include "vyn/support/support_file.h"

#include "platform/file_share.h"
#include "platform/system_error.h"
#include "vyn/support/rx_context.h"
#include "vyn/support/rx_format.h"
#include "vyn/support/rx_stream.h"
#include "vyn/support/vyn_print.h"

#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

int open_default_(const char* name, uint32_t mode)
{
    if (!name) return FILE_ERR_OPEN;
    int flags = mode_to_open_flags(mode);
    // open needs the permission argument when O_CREAT is set; the process umask then trims 0666.
    int fd = (mode & FILE_MODE_CREATE) ? ::open(name, flags, 0666) : ::open(name, flags);
    if (fd < 0) return FILE_ERR_OPEN;
    // An exclusive open fails as a whole when sharing can't be denied; the descriptor is closed
    // first so that it doesn't leak.
    if ((mode & FILE_MODE_EXCLUSIVE) && !orvel::platform::deny_sharing(fd)) {
        ::close(fd);
        return FILE_ERR_OPEN;
    }
    return fd;
}

int open_update_default_(const char* name)
{
    int fd = name ? ::open(name, O_RDWR) : -1;
    return fd < 0 ? FILE_ERR_OPEN : fd;
}

int close_default_(int fd)
{
    // Negative descriptors, the console's -2 among them, are accepted, and closing them does
    // nothing.
    if (fd < 0) return 0;
    struct flock range {};
    // Releases this process's record locks from the start of the file before closing. The outcome
    // is ignored, so it doesn't affect the result.
    range.l_type = F_UNLCK;
    range.l_whence = SEEK_SET;
    range.l_start = 0;
    range.l_len = 0x7FFFFFFF;
    fcntl(fd, F_SETLK, &range);
    return ::close(fd) != 0 ? FILE_ERR_CLOSE : 0;
}

int read_default_(int fd, void* buffer, uint32_t count)
{
    return static_cast<int>(::read(fd, buffer, count));
}

int is_terminal_default_(int fd)
{
    if (fd == CONSOLE_DESCRIPTOR) return 1;
    return isatty(fd) ? 1 : 0;
}

int32_t tell_default_(int fd)
{
    return static_cast<int32_t>(lseek(fd, 0, SEEK_CUR));
}

int32_t seek_default_(int fd, int32_t offset, int whence)
{
    return static_cast<int32_t>(lseek(fd, offset, whence));
}

// End of input and a failed read are not told apart: both give FILE_ERR_READ. A byte comes back as
// 0 to 255.
int read_byte_default_(int fd)
{
    unsigned char c;
    return ::read(fd, &c, 1) == 1 ? int(c) : int(FILE_ERR_READ);
}

const DescriptorHooks g_default_hooks = {
    open_default_, open_update_default_, close_default_, read_default_,
    is_terminal_default_, tell_default_, seek_default_, read_byte_default_,
};

// Held by value, so a pointer from descriptor_hooks stays valid across set_descriptor_hooks but
// then shows the new functions.
DescriptorHooks g_hooks = g_default_hooks;

int g_line_complete = 0;
int g_line_dropped = 0;

// Stream printing: the first failed write is remembered, later characters are dropped.
struct StreamSink {
    FILE* stream;
    bool  failed;
};

void stream_putc_(void* destination, int ch)
{
    auto* sink = static_cast<StreamSink*>(destination);
    if (!sink->failed && std::fputc(ch, sink->stream) == EOF) sink->failed = true;
}

// The file source form: a record read through its read-only mapping.
RxMappedFile* record_(intptr_t handle)
{
    // Zero and the negative codes that open returns become null, which tell and seek answer with
    // FILE_NOT_MAPPED.
    return handle > 0 ? reinterpret_cast<RxMappedFile*>(handle) : nullptr;
}

intptr_t file_source_open_(const char* name, uint32_t mode)
{
    // Any of write, create or append selects the updatable mapping; the read and update flags
    // alone don't.
    RxMappedFile* f = (mode & (FILE_MODE_WRITE | FILE_MODE_CREATE | FILE_MODE_APPEND))
                          ? mapped_open_update(nullptr, name, 0, 0)
                          : rx_mapfile_open(nullptr, name);
    if (f) return reinterpret_cast<intptr_t>(f);
    // A context code that isn't negative is replaced by FILE_ERR_OPEN, so a failed open can't
    // return a value that record_ would take for an address.
    int code = rx_context()->error_code;
    return code < 0 ? code : FILE_ERR_OPEN;
}

int file_source_close_(intptr_t handle)
{
    rx_mapfile_close(record_(handle), 0);
    return orvel::platform::last_system_error();
}

int file_source_read_(intptr_t handle, void* buffer, uint32_t count)
{
    return mapped_read(record_(handle), -1, buffer, count);
}

int32_t file_source_tell_(intptr_t handle)
{
    RxMappedFile* f = record_(handle);
    return f ? static_cast<int32_t>(f->position) : FILE_NOT_MAPPED;
}

int32_t file_source_seek_(intptr_t handle, int32_t offset, int whence)
{
    RxMappedFile* f = record_(handle);
    if (!f) return FILE_NOT_MAPPED;
    // The offset is added in unsigned arithmetic, where a negative one wraps into a subtraction:
    // with 500 mapped bytes, whence 2 and offset -20 give position 480. The result is not limited
    // to the mapped size.
    uint32_t base = whence == 1 ? f->position : whence == 2 ? f->mapped : 0;
    f->position = base + static_cast<uint32_t>(offset);
    return static_cast<int32_t>(f->position);
}

// Handles here are plain descriptors. Replacing the hooks while a source is open sends its later
// reads and its close to the new functions.
intptr_t console_source_open_(const char* name, uint32_t mode)
{
    return g_hooks.open(name, mode);
}

int console_source_close_(intptr_t handle)
{
    return g_hooks.close(static_cast<int>(handle));
}

int console_source_read_(intptr_t handle, void* buffer, uint32_t count)
{
    return g_hooks.read(static_cast<int>(handle), buffer, count);
}

int32_t console_source_tell_(intptr_t handle)
{
    return g_hooks.tell(static_cast<int>(handle));
}

int32_t console_source_seek_(intptr_t handle, int32_t offset, int whence)
{
    return g_hooks.seek(static_cast<int>(handle), offset, whence);
}

}  // namespace

extern "C" {

const SourceOps file_source_ops = {
    file_source_open_, file_source_close_, file_source_read_, file_source_tell_, file_source_seek_,
};

const SourceOps console_source_ops = {
    console_source_open_, console_source_close_, console_source_read_, console_source_tell_,
    console_source_seek_,
};

const DescriptorHooks* descriptor_hooks(void)
{
    return &g_hooks;
}

const DescriptorHooks* default_descriptor_hooks(void)
{
    return &g_default_hooks;
}

void set_descriptor_hooks(const DescriptorHooks* hooks)
{
    g_hooks = hooks ? *hooks : g_default_hooks;
}

bool binary_by_default(void)
{
    return (rx_stream_default_mode() & FILE_MODE_BIN) != 0;
}

/*
==================
parse_mode_string

Every letter counts wherever it stands.
==================
*/
uint32_t parse_mode_string(const char* text)
{
    if (!text) return 0;
    uint32_t mode = 0;
    if (std::strchr(text, 'w'))
        mode = binary_by_default() ? FILE_MODE_WRITE | FILE_MODE_BIN : FILE_MODE_WRITE;
    if (std::strchr(text, 'r')) mode |= FILE_MODE_READ;
    // Append suppresses the create flag. With text as the default, "a" gives 0x80 and "wa" 0xA0,
    // while "wb+" gives 0x20, 0x400, 0x100 and 0x40, together 0x560.
    if (std::strchr(text, 'a')) mode |= FILE_MODE_APPEND;
    else if (mode & FILE_MODE_WRITE) mode |= FILE_MODE_CREATE;
    if (std::strchr(text, '+')) mode |= FILE_MODE_UPDATE;
    if (std::strchr(text, 's')) mode |= FILE_MODE_SYS;
    if (std::strchr(text, 'm')) mode |= FILE_MODE_MEM;
    if (std::strchr(text, 'b')) mode |= FILE_MODE_BIN;
    return mode;
}

int mode_to_open_flags(uint32_t mode)
{
    int flags = 0;
    // Append and create add the write bit before the access mode is chosen, so read with create
    // (0x410) opens as O_RDWR with O_CREAT. Append by itself gives no O_CREAT, so the file must
    // already exist.
    if (mode & FILE_MODE_APPEND) {
        mode |= FILE_MODE_WRITE;
        flags |= O_APPEND;
    }
    if (mode & FILE_MODE_CREATE) {
        mode |= FILE_MODE_WRITE;
        flags |= O_CREAT;
    }
    bool read = mode & FILE_MODE_READ;
    bool write = mode & FILE_MODE_WRITE;
    flags |= (write && !read) ? O_WRONLY : (read && !write) ? O_RDONLY : O_RDWR;
    if (mode & FILE_MODE_TRUNCATE) flags |= O_TRUNC;
    // Text and binary opens are the same on this platform.
    return flags;
}

int stream_read_bytes(FILE* stream, void* buffer, uint32_t count)
{
    // These three values don't point at real FILE objects and must be turned away before the C
    // library dereferences them.
    if (!stream || stream == RX_BAD_STREAM || stream == CONSOLE_STREAM) return FILE_ERR_READ;
    size_t n = std::fread(buffer, 1, count, stream);
    // A stream's error flag is sticky: one left by an earlier call gives FILE_ERR_READ even if
    // this read delivered bytes. Without an error, a short count means end of file.
    return std::ferror(stream) ? FILE_ERR_READ : static_cast<int>(n);
}

int stream_write_bytes(FILE* stream, const void* buffer, uint32_t count)
{
    if (!stream || stream == RX_BAD_STREAM || stream == CONSOLE_STREAM) return FILE_ERR_WRITE;
    size_t n = std::fwrite(buffer, 1, count, stream);
    return std::ferror(stream) ? FILE_ERR_WRITE : static_cast<int>(n);
}

int stream_getc(FILE* stream)
{
    if (!stream || stream == RX_BAD_STREAM || stream == CONSOLE_STREAM) return FILE_ERR_READ;
    int c = std::fgetc(stream);
    if (c != EOF) return c;
    return std::ferror(stream) ? FILE_ERR_READ : FILE_EOF;
}

int stream_ungetc(FILE* stream, int ch)
{
    if (!stream || stream == RX_BAD_STREAM || stream == CONSOLE_STREAM) return EOF;
    return std::ungetc(ch, stream);
}

int32_t stream_tell(FILE* stream)
{
    if (!stream || stream == RX_BAD_STREAM || stream == CONSOLE_STREAM) return -1;
    return static_cast<int32_t>(std::ftell(stream));
}

int stream_set_size(FILE* stream, uint32_t size)
{
    if (!stream || stream == RX_BAD_STREAM || stream == CONSOLE_STREAM) return -1;
    // Pending output goes out first; written after the cut, it could lengthen the file again.
    std::fflush(stream);
    return ftruncate(fileno(stream), static_cast<off_t>(size));
}

int stream_is_terminal(FILE* stream)
{
    // Tested first because the console value counts as a terminal but can't be passed to fileno.
    if (stream == CONSOLE_STREAM) return 1;
    if (!stream || stream == RX_BAD_STREAM) return 0;
    return isatty(fileno(stream)) ? 1 : 0;
}

FILE* stream_open_console(const char* name)
{
    return rx_open(name && *name ? name : nullptr, RX_OPEN_READ | RX_OPEN_UPDATE);
}

int stream_printf(FILE* stream, const char* format, ...)
{
    va_list ap;
    va_start(ap, format);
    int code = stream_vprintf(stream, format, ap);
    va_end(ap);
    return code;
}

int stream_vprintf(FILE* stream, const char* format, va_list args)
{
    RxContext* ctx = rx_context();
    // Cleared because it doubles as the return value: 0 means success, and no character count is
    // given.
    ctx->error_code = 0;
    if (!stream || stream == RX_BAD_STREAM || stream == CONSOLE_STREAM) {
        ctx->error_code = FILE_ERR_WRITE;
        return FILE_ERR_WRITE;
    }
    rx_format_set_float_hook(vyn_format_real);
    StreamSink sink{stream, false};
    rx_vformat(&sink, stream_putc_, format, 0, RX_VA_WORDS(args));
    if (sink.failed) ctx->error_code = FILE_ERR_WRITE;
    return ctx->error_code;
}

int format_bounded(char* buffer, size_t size, const char* format, ...)
{
    va_list ap;
    va_start(ap, format);
    int n = vyn_vsnprintf(buffer, size, format, RX_VA_WORDS(ap));
    va_end(ap);
    return n;
}

/*
==================
read_line_stream

An over-long line is never cut silently: the flag stays clear and the dropped count is kept.
==================
*/
int read_line_stream(FILE* stream, char* buffer, int size)
{
    g_line_complete = 0;
    g_line_dropped = 0;
    // Two bytes hold one character and the terminator. Both results are cleared before this check,
    // so a rejected call doesn't leave the previous line's values behind.
    if (!stream || stream == RX_BAD_STREAM || !buffer || size < 2) return FILE_BAD_ARGUMENT;
    if (!std::fgets(buffer, size, stream)) {
        buffer[0] = 0;
        return std::ferror(stream) ? FILE_ERR_READ : FILE_EOF;
    }
    int n = static_cast<int>(std::strlen(buffer));
    // "AB\r\n" arrives with length 4; removing the line feed leaves 3, and removing the carriage
    // return leaves the 2 that is returned.
    if (n > 0 && buffer[n - 1] == '\n') {
        buffer[--n] = 0;
        if (n > 0 && buffer[n - 1] == '\r') buffer[--n] = 0;   // text-mode line end
        g_line_complete = 1;
        return n;
    }
    // Reached when the line filled the buffer or the input ended without a line feed. With size 4,
    // "ABCDEF\n" leaves "ABC" and counts 3. "ABC\n" counts 0, since its line feed is consumed here
    // uncounted, yet the complete flag stays clear. Character 26 also stops the skipping.
    for (int c; (c = std::fgetc(stream)) != EOF && c != '\n' && c != 26;) ++g_line_dropped;
    return n;
}

int read_line_stdin(char* buffer, int size)
{
    return read_line_stream(stdin, buffer, size);
}

int read_line_complete(void)
{
    return g_line_complete;
}

int read_line_dropped(void)
{
    return g_line_dropped;
}

int getc_stdin(void)
{
    return stream_getc(stdin);
}

int read_char_stdin(void)
{
    unsigned char c;
    // Goes past the stdin buffer, so bytes already buffered by getc_stdin or read_line_stdin are
    // not seen here. End of input gives 0, the same as a zero byte, and an error gives -1.
    ssize_t n = ::read(0, &c, 1);
    return n == 1 ? c : static_cast<int>(n);
}

int32_t file_size(const char* name)
{
    struct stat st;
    if (!name || ::stat(name, &st) != 0) return -1;
    // Larger files are reported as 0x7FFFFFFF instead of wrapping to a negative size.
    return st.st_size > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int32_t>(st.st_size);
}

/*
==================
file_attributes

Read-only 0x01, hidden 0x02 (a name starting with a dot), directory 0x10, archive 0x20 (every
other file); system 0x04 never occurs here.
==================
*/
int32_t file_attributes(const char* name)
{
    struct stat st;
    if (!name || ::stat(name, &st) != 0) return -1;
    int32_t attributes = S_ISDIR(st.st_mode) ? 0x10 : 0x20;
    // access asks on behalf of the calling process, so this bit can differ between users.
    if (access(name, W_OK) != 0) attributes |= 0x01;
    // Finds the last path component. The p[1] test ignores a separator at the very end, so
    // "a/.git/" gives ".git/" and not an empty name.
    const char* base = name;
    for (const char* p = name; *p; ++p)
        if ((*p == '/' || *p == '\\') && p[1]) base = p + 1;
    // "." and ".." are not hidden, with or without a separator after them, but "..x" is.
    if (base[0] == '.' && base[1] && base[1] != '/' && base[1] != '\\' &&
        !(base[1] == '.' && (!base[2] || base[2] == '/' || base[2] == '\\')))
        attributes |= 0x02;
    return attributes;
}

bool file_present(const char* name)
{
    // Directories count as present too.
    return file_attributes(name) != -1;
}

}  // extern "C"

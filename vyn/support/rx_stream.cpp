/*
 * Turns open-mode bits into C library streams. rx_fopen merges the process-wide defaults into the
 * caller's bits, picks a standard stream or builds a mode text, and opens the file; rx_open and
 * rx_close run the quiet calls and raise an error when they fail. The defaults and the mode text
 * are plain globals, so a change of defaults reaches the opens that come after it.
 */
#include "vyn/support/rx_stream.h"

#include "platform/file_share.h"
#include "vyn/support/rx_context.h"

#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace {

uint32_t g_default_mode = 0;
bool     g_binary_writes = false;
// Holds three characters and the terminator at most, as in "r+b"; the next rx_mode_string call
// overwrites them.
char     g_mode_text[8];

bool is_standard_(FILE* s)
{
    return s == stdin || s == stdout || s == stderr;
}

// An exclusive open that would truncate takes the lock first and empties the file only once it
// holds it, so a file someone else has open keeps its contents.
FILE* open_denied_truncating_(const char* name, const char* mode_text)
{
    int fd = ::open(name, O_RDWR | O_CREAT, 0666);
    if (fd < 0) return RX_BAD_STREAM;
    if (!orvel::platform::deny_sharing(fd) || ::ftruncate(fd, 0) != 0) {
        ::close(fd);
        return RX_BAD_STREAM;
    }
    // The stream owns the descriptor once fdopen succeeds; until then each failure has to close it
    // by hand.
    FILE* f = ::fdopen(fd, mode_text);
    if (!f) {
        ::close(fd);
        return RX_BAD_STREAM;
    }
    return f;
}

}  // namespace

extern "C" {

void rx_stream_set_defaults(uint32_t default_mode, bool binary_writes)
{
    g_default_mode = default_mode;
    g_binary_writes = binary_writes;
}

uint32_t rx_stream_default_mode(void)
{
    return g_default_mode;
}

/*
==================
rx_mode_string
==================
*/
const char* rx_mode_string(uint32_t mode)
{
    char* p = g_mode_text;
    // Reading together with writing means update: 0x30 gives "r+t", which keeps the contents,
    // while 0x20 alone gives "wt", which empties the file.
    bool writing = mode & (RX_OPEN_WRITE | RX_OPEN_CREATE);
    bool update = (mode & RX_OPEN_UPDATE) || ((mode & RX_OPEN_READ) && writing);
    if (mode & RX_OPEN_APPEND) *p++ = 'a';
    else if (writing && !(mode & RX_OPEN_READ)) *p++ = 'w';
    else *p++ = 'r';
    if (update) *p++ = '+';
    *p++ = (mode & RX_OPEN_BINARY) ? 'b' : 't';
    *p = 0;
    return g_mode_text;
}

FILE* rx_fopen(const char* name, uint32_t mode)
{
    // Defaults can add bits but not clear the caller's.
    mode |= g_default_mode;
    switch (mode & RX_OPEN_STDMASK) {
    case RX_OPEN_STDIN: return stdin;
    case RX_OPEN_STDOUT: return stdout;
    case RX_OPEN_STDERR: return stderr;
    }
    // The reserved names are the pointer values 0, 1 and 2, so they are compared before anything
    // reads the text.
    if (!name) return stdin;
    if (name == RX_NAME_STDOUT) return stdout;
    if (name == RX_NAME_STDERR) return stderr;
    if (g_binary_writes && (mode & (RX_OPEN_WRITE | RX_OPEN_CREATE | RX_OPEN_APPEND)))
        mode |= RX_OPEN_BINARY;
    const char* mode_text = rx_mode_string(mode);
    // fopen with "w" would empty the file before the lock is tried; "r" and "a" keep the contents,
    // so they lock afterwards.
    if ((mode & RX_OPEN_DENY) && mode_text[0] == 'w') return open_denied_truncating_(name, mode_text);
    FILE* f = std::fopen(name, mode_text);
    if (!f) return RX_BAD_STREAM;
    if ((mode & RX_OPEN_DENY) && !orvel::platform::deny_sharing(fileno(f))) {
        std::fclose(f);
        return RX_BAD_STREAM;
    }
    return f;
}

FILE* rx_open(const char* name, uint32_t mode)
{
    FILE* f = rx_fopen(name, mode);
    if (f == RX_BAD_STREAM && rx_raise_file(RX_ERR_OPEN, name) == RX_ANSWER_DEBUG) rx_debug_break();
    return f;
}

FILE* rx_open_write(const char* name, uint32_t mode)
{
    if (!name || !*name) return stdout;
    return rx_fopen(name, mode | 0x420);
}

int rx_fclose(FILE* stream)
{
    if (!stream || stream == RX_BAD_STREAM || is_standard_(stream)) return 0;
    return std::fclose(stream);
}

int rx_close(FILE* stream)
{
    if (rx_fclose(stream) != 0) {
        if (rx_raise(RX_ERR_CLOSE) == RX_ANSWER_DEBUG) rx_debug_break();
        return RX_ERR_CLOSE;
    }
    return 0;
}

long long rx_seek(FILE* stream, long long offset, int origin)
{
    if (!stream || stream == RX_BAD_STREAM) return RX_ERR_SEEK;
    int whence = origin == 1 ? SEEK_CUR : origin == 2 ? SEEK_END : SEEK_SET;
    if (fseeko(stream, static_cast<off_t>(offset), whence) != 0) return RX_ERR_SEEK;
    // From the start, the requested offset is already the new position; the other origins must ask
    // the stream.
    if (origin == 1 || origin == 2) return static_cast<long long>(ftello(stream));
    return offset;
}

}  // extern "C"

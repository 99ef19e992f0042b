/*
 * Turns open modes into platform calls and translates between LF in memory and CR LF on disk. A
 * file counts as open while mode_ is not 0: the base open stores the mode once do_open has
 * succeeded, and close clears it after do_close. The two directions differ: File::read delivers
 * text already translated, while File::write is raw and text output has to go through write_text.
 * Failures come back as short counts, false or -1, with fail_ keeping and logging the system error
 * for reads, writes and flushes.
 */
#include "foundation/io/file.h"

#include "foundation/core/log_channel.h"
#include "platform/system_error.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace orvel::io {

namespace {

std::atomic<uint32_t> page_size_{0};

}  // namespace

// ---------------------------------------------------------------------------------------------
// AbstractFile

AbstractFile::AbstractFile()
{
    // Relaxed order is enough because the value stands alone: threads that meet here at the same
    // time store the same page size.
    if (page_size_.load(std::memory_order_relaxed) == 0) {
        long page = ::sysconf(_SC_PAGESIZE);
        page_size_.store(page > 0 ? static_cast<uint32_t>(page) : 4096);
    }
}

uint32_t AbstractFile::page_size()
{
    // Never 0, even before the first file is constructed, so callers may divide by the result.
    uint32_t page = page_size_.load(std::memory_order_relaxed);
    return page ? page : 4096;
}

bool AbstractFile::open(const char* path, uint32_t mode)
{
    // A refused open leaves mode_ as it was, so a file that is already open keeps its mode.
    if (!do_open(path, mode)) return false;
    mode_ = mode;
    return true;
}

bool AbstractFile::close()
{
    if (!is_open() || !do_close()) return false;
    mode_ = 0;
    return true;
}

size_t AbstractFile::write_text(const char* buffer, size_t count)
{
    if (is_binary()) return write(buffer, count);
    // Chunks are filled to 8 file bytes, with room for a CR LF that crosses that mark.
    char chunk[8 + 2];
    size_t done = 0;
    while (done < count) {
        size_t used = 0, taken = 0;
        // At 7 used bytes an LF still enters and brings the chunk to 9, so a CR LF pair is not
        // split between two chunks.
        while (used < 8 && done + taken < count) {
            char c = buffer[done + taken++];
            if (c == '\n') chunk[used++] = '\r';
            chunk[used++] = c;
        }
        size_t written = write(chunk, used);
        // A short write can end inside a CR LF pair, so the chunk is walked again. For the source
        // "a\nb" with 2 of its 4 file bytes written, 'a' counts, the LF would need 3 bytes, and
        // done grows by 1.
        if (written < used) {
            // Count the source bytes whose translation reached the file whole.
            for (size_t out = 0; out < written; ++done) {
                out += buffer[done] == '\n' ? 2 : 1;
                if (out > written) break;
            }
            break;
        }
        done += taken;
    }
    return done;
}

size_t AbstractFile::text_length(const char* first, const char* last) const
{
    size_t n = static_cast<size_t>(last - first);
    if (!is_binary())
        for (const char* p = first; p < last; ++p)
            if (*p == '\n') ++n;
    return n;
}

// ---------------------------------------------------------------------------------------------
// File

File::~File()
{
    // Closing belongs here and not in the base destructor, where the call to do_close could no
    // longer reach this class.
    close();
}

bool File::do_open(const char* path, uint32_t mode)
{
    return open_with_attributes(path, mode, 0);
}

bool File::open_with_attributes(const char* path, uint32_t mode, uint32_t)
{
    // This function fills handle_ but not mode_, which open sets afterwards, so the handle is
    // tested as well to keep a second call from replacing it.
    if (is_open() || handle_ != platform::invalid_file_handle) return false;
    using platform::FileDisposition;
    unsigned access;
    FileDisposition disposition;
    bool cut = false;
    // ate and binary do not affect the choice of access: ate is applied after opening, binary
    // matters to read and write_text. app adds nothing here either, since write seeks to the end
    // by itself. Combinations outside the table, such as in|app, are refused without a log line or
    // a new code in error_.
    switch (mode & ~uint32_t(mode_ate | mode_binary)) {
    case mode_in:
        access = platform::file_read;
        disposition = FileDisposition::open_existing;
        break;
    case mode_out:
    case mode_out | mode_app:
        access = platform::file_write;
        disposition = FileDisposition::open_always;
        break;
    case mode_in | mode_out:
        access = platform::file_read | platform::file_write;
        disposition = FileDisposition::open_existing;
        break;
    case mode_out | mode_trunc:
        access = platform::file_write;
        disposition = FileDisposition::create_always;
        break;
    case mode_in | mode_out | mode_trunc:
        access = platform::file_read | platform::file_write;
        disposition = FileDisposition::open_always;
        cut = true;
        break;
    default:
        return false;
    }
    platform::FileHandle h = platform::open_file(path, access, disposition);
    bool ok = h != platform::invalid_file_handle;
    // A failed truncation or positioning counts as a failed open, and the new handle is closed
    // again below.
    if (ok && cut) ok = platform::truncate_file_here(h);
    if (ok && (mode & mode_ate)) ok = platform::seek_file(h, 0, platform::SeekOrigin::end) >= 0;
    if (!ok) {
        // The code is fetched before close_file, whose own system calls could replace it.
        int code = platform::last_system_error();
        if (h != platform::invalid_file_handle) platform::close_file(h);
        error_.set_code(code);
        LogChannel& channel = (mode & mode_in) ? io::warning_log() : io::error_log();
        LogEntry e = channel.entry();
        e << "'" << (path ? path : "") << "' open failed: ";
        if (e) write_system_error(*e.stream(), error_);
        e << std::endl;
        return false;
    }
    handle_ = h;
    owns_handle_ = true;
    io::message_log().entry() << "'" << path << "' file opened." << std::endl;
    return true;
}

bool File::attach(platform::FileHandle handle, uint32_t mode)
{
    if (is_open() || handle == platform::invalid_file_handle) return false;
    handle_ = handle;
    owns_handle_ = false;
    mode_ = mode;
    return true;
}

bool File::do_close()
{
    if (!is_open()) return false;
    bool ok = true;
    if (owns_handle_) {
        ok = platform::close_file(handle_);
        if (!ok) error_.set_code(platform::last_system_error());
    }
    // The handle is dropped even when close_file failed, so a later call cannot close the same
    // value twice. An attached handle is merely forgotten and stays open for its owner.
    handle_ = platform::invalid_file_handle;
    owns_handle_ = false;
    return ok;
}

int64_t File::size()
{
    int64_t n = is_open() ? platform::file_size(handle_) : -1;
    // No system call was made for a closed file, so there is no system code to fetch and EBADF is
    // set instead.
    if (n < 0) error_.set_code(is_open() ? platform::last_system_error() : EBADF);
    return n;
}

bool File::flush()
{
    if (!is_open()) return false;
    if (platform::flush_file(handle_)) return true;
    fail_("flush failed: ");
    return false;
}

int64_t File::seek(int64_t offset, int whence)
{
    if (!is_open()) return -1;
    platform::SeekOrigin origin;
    switch (whence) {
    case seek_begin:
        if (offset < 0) return -1;
        origin = platform::SeekOrigin::begin;
        break;
    case seek_current:
        origin = platform::SeekOrigin::current;
        break;
    case seek_end: {
        int64_t n = platform::file_size(handle_);
        // Refuses a target before the start of the file: with 10 bytes, an offset of -11 gives 10
        // < 11, while -10 is accepted and lands on byte 0.
        if (n < 0 || n < -offset) return -1;
        origin = platform::SeekOrigin::end;
        break;
    }
    default:
        return -1;
    }
    int64_t position = platform::seek_file(handle_, offset, origin);
    if (position < 0) error_.set_code(platform::last_system_error());
    return position;
}

// A failed read returns 0 just like the end of the file; the failure shows in the log and in
// error_.
size_t File::read_raw_(char* buffer, size_t count)
{
    int64_t n = platform::read_file(handle_, buffer, count);
    if (n < 0) {
        fail_("reading failed: ");
        return 0;
    }
    return static_cast<size_t>(n);
}

// Text is translated in place: out never passes i, so kept characters move down over the dropped
// CRs. A result shorter than count does not mean the end is near; only 0 stands for the end, a
// failed read, a closed file or an empty request.
size_t File::read(char* buffer, size_t count)
{
    if (!is_open() || count == 0) return 0;
    for (;;) {
        size_t n = read_raw_(buffer, count);
        if (n == 0 || is_binary()) return n;
        size_t out = 0;
        for (size_t i = 0; i < n; ++i) {
            char c = buffer[i];
            // With n = 10 and the byte 26 at i = 4, the position stands 10 bytes into the block
            // and moves back by 6.
            if (c == 26) {
                // The text ends here: leave the position on the byte 26 so that every later read
                // stops at it too.
                platform::seek_file(handle_, -static_cast<int64_t>(n - i), platform::SeekOrigin::current);
                return out;
            }
            if (c == '\r') {
                if (i + 1 < n) {
                    if (buffer[i + 1] == '\n') continue;
                } else {
                    // The CR is the last byte of the block, so one more byte is read to decide
                    // about it and then given back by seeking. Before an LF the CR is dropped and
                    // the LF arrives with the next read; at the end of the file the CR is kept.
                    char next;
                    if (read_raw_(&next, 1) == 1) {
                        platform::seek_file(handle_, -1, platform::SeekOrigin::current);
                        if (next == '\n') continue;
                    }
                }
            }
            buffer[out++] = c;
        }
        // A lone CR LF split at the end of the buffer can leave nothing to deliver; that is not
        // the end of the file.
        if (out > 0) return out;
    }
}

size_t File::write(const char* buffer, size_t count)
{
    if (!is_open()) return 0;
    size_t done = 0;
    while (done < count) {
        // Repeated on each pass, because a seek or another writer may have left the position
        // somewhere other than the end.
        if ((mode_ & mode_app) && platform::seek_file(handle_, 0, platform::SeekOrigin::end) < 0) {
            fail_("writing failed: ");
            break;
        }
        // A partial write is no failure: the loop goes on with the remaining bytes.
        int64_t n = platform::write_file(handle_, buffer + done, count - done);
        if (n < 0) {
            fail_("writing failed: ");
            break;
        }
        if (n == 0) {
            // No progress: stop instead of spinning.
            error_.set_code(EIO);
            io::error_log().entry() << "writing failed: no progress" << std::endl;
            break;
        }
        done += static_cast<size_t>(n);
    }
    return done;
}

void File::fail_(const char* what)
{
    // Fetched first, because the logging below may make system calls that replace the code.
    error_.set_code(platform::last_system_error());
    LogEntry e = io::error_log().entry();
    e << what;
    if (e) write_system_error(*e.stream(), error_);
    e << std::endl;
}

}  // namespace orvel::io

/*
 * Gives files a memory view that is read and written by position and grows on demand. Each way of
 * opening starts with prepare_, maps the file, and calls publish_ only once everything has worked;
 * a failure goes through rx_mapfile_close, which copes with a half-built record. In a record,
 * mapped is the size of the view and used the end of the real data, to which a writable file is
 * cut on closing. Two locks are involved: one for the list of open records, and an optional one in
 * each record for its view and position.
 */
#include "vyn/support/rx_mapfile.h"

#include "platform/file_mapping.h"
#include "platform/file_share.h"
#include "platform/files.h"
#include "platform/system_error.h"
#include "vyn/support/rx_context.h"
#include "vyn/support/rx_pool.h"
#include "vyn/support/rx_text.h"

#include <cstdlib>
#include <cstring>
#include <mutex>

namespace pf = orvel::platform;

namespace {

std::mutex    g_list_lock;   // guards g_open
// Linked through next, newest first; holds the records that rx_mapfile_close_all still has to
// close.
RxMappedFile* g_open = nullptr;

void register_exit_close_()
{
    static std::once_flag once;
    // Registered once, with the first record published, so files still open at normal program exit
    // are closed and cut to size.
    std::call_once(once, [] { std::atexit(rx_mapfile_close_all); });
}

void lock_(RxMappedFile* f)
{
    // Records made without a lock skip this, and their callers must keep threads apart themselves.
    if (f->flags & RX_MAP_LOCKED) pthread_mutex_lock(&f->lock);
}

void unlock_(RxMappedFile* f)
{
    if (f->flags & RX_MAP_LOCKED) pthread_mutex_unlock(&f->lock);
}

void set_code_(int code)
{
    rx_context()->error_code = code;
}

void unlink_(RxMappedFile* f)
{
    // A record that was never published is simply not found, so the failure paths may come through
    // here too.
    std::lock_guard<std::mutex> guard(g_list_lock);
    for (RxMappedFile** link = &g_open; *link; link = &(*link)->next)
        if (*link == f) {
            *link = f->next;
            break;
        }
    f->next = nullptr;
}

// A cleared or freshly allocated record with its name copied; null with the code set.
RxMappedFile* prepare_(RxMappedFile* record, const char* name)
{
    const RxAllocHooks* hooks = rx_alloc_hooks();
    uint32_t flags = 0;
    if (!record) {
        record = static_cast<RxMappedFile*>(hooks->alloc(sizeof(RxMappedFile)));
        if (!record) {
            set_code_(RX_ERR_MEMORY);
            return nullptr;
        }
        flags = RX_MAP_ALLOCATED;
    }
    // This wipes the view, descriptor and lock as well, so a record passed in must not be open.
    std::memset(record, 0, sizeof *record);
    record->flags = flags;
    // Zero is a valid descriptor; -1 tells the close that there is no file to cut or close.
    record->fd = -1;
    // Kept in the record so that the name and record are released by the hook that matches their
    // allocation, even if the hooks change while the file is open.
    record->free_fn = hooks->free;
    size_t n = name ? std::strlen(name) + 1 : 1;
    record->name = static_cast<char*>(hooks->alloc(n));
    if (!record->name) {
        if (flags & RX_MAP_ALLOCATED) hooks->free(record);
        set_code_(RX_ERR_MEMORY);
        return nullptr;
    }
    std::memcpy(record->name, name ? name : "", n);
    return record;
}

void publish_(RxMappedFile* f)
{
    register_exit_close_();
    std::lock_guard<std::mutex> guard(g_list_lock);
    f->next = g_open;
    g_open = f;
}

// Remaps with the mapping grown by extra bytes; 0, or the failure (system code, else -252). On
// failure the old size is mapped again.
int grow_locked_(RxMappedFile* f, uint32_t extra)
{
    // The sum is taken in 64 bits so it cannot wrap before the limit is checked.
    uint64_t size = uint64_t(f->mapped) + extra;
    if (size > 0x7FFFFFFFu) return RX_ERR_MAP_GROW;
    // The old view goes away before the new one exists, so pointers into the view must not be kept
    // across a growth.
    pf::unmap_view(f->view, f->mapped);
    f->view = static_cast<uint8_t*>(pf::map_view(f->fd, static_cast<size_t>(size), true));
    if (f->view) {
        f->mapped = static_cast<uint32_t>(size);
        return 0;
    }
    // Read at once, because the truncation and remapping below may change the system error.
    int code = pf::last_system_error();
    pf::map_file_truncate(f->fd, f->mapped);
    f->view = static_cast<uint8_t*>(pf::map_view(f->fd, f->mapped, true));
    return code ? code : RX_ERR_MAP_GROW;
}

// Grows as rx_mapfile_grow does (the caller holds the lock): a growth that works clears the
// thread's error code; a failure is left to the caller to raise once the lock is released.
int grow_and_note_(RxMappedFile* f, uint32_t extra)
{
    int code = grow_locked_(f, extra);
    if (code == 0) set_code_(0);
    return code;
}

void make_lock_(RxMappedFile* f)
{
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    // Recursive, so a thread already holding the lock can enter another call on the same record
    // without blocking itself.
    pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init(&f->lock, &attr);
    pthread_mutexattr_destroy(&attr);
    // Set last, since lock_, unlock_ and the close take this flag to mean that the mutex exists.
    f->flags |= RX_MAP_LOCKED;
}

int raise_(int code, const char* file)
{
    // Callers release the record's lock first, so it is not held while the error is being
    // answered. The code is handed back for them to return.
    if (rx_raise_file(code, file) == RX_ANSWER_DEBUG) rx_debug_break();
    return code;
}

}  // namespace

extern "C" {

/*
==================
rx_mapfile_create
==================
*/
RxMappedFile* rx_mapfile_create(RxMappedFile* record, const char* name, uint32_t size,
                                uint32_t step, int locked)
{
    RxMappedFile* f = prepare_(record, name);
    if (!f) return nullptr;
    // Only the value 1 asks for a lock here, while mapped_open_update accepts any nonzero value.
    if (locked == 1) make_lock_(f);
    f->flags |= RX_MAP_WRITABLE;
    f->step = step;
    f->fd = pf::map_file_create(f->name);
    if (f->fd >= 0) f->view = static_cast<uint8_t*>(pf::map_view(f->fd, size, true));
    // Catches a failed creation and a failed mapping alike. As used is still 0, the close leaves a
    // file that was created empty.
    if (!f->view) {
        rx_mapfile_close(f, 0);
        set_code_(RX_ERR_MAP_CREATE);
        return nullptr;
    }
    // used stays 0 until something is written: with a size of 65536 and 100 bytes written at 0,
    // closing with keep 0 leaves a file of 100 bytes.
    f->mapped = size;
    publish_(f);
    set_code_(0);
    return f;
}

/*
==================
rx_mapfile_open
==================
*/
RxMappedFile* rx_mapfile_open(RxMappedFile* record, const char* name)
{
    RxMappedFile* f = prepare_(record, name);
    if (!f) return nullptr;
    f->fd = pf::map_file_open_read(f->name);
    // A failed open becomes size -1, so the test below covers it. An empty file opens successfully
    // but has no view, and reading it gives RX_ERR_MISSING.
    int64_t size = f->fd >= 0 ? pf::map_file_size(f->fd) : -1;
    if (size > 0 && size <= 0x7FFFFFFF)
        f->view = static_cast<uint8_t*>(pf::map_view(f->fd, static_cast<size_t>(size), false));
    if (size < 0 || size > 0x7FFFFFFF || (size > 0 && !f->view)) {
        rx_mapfile_close(f, 0);
        set_code_(RX_ERR_OPEN);
        return nullptr;
    }
    f->mapped = f->used = static_cast<uint32_t>(size);
    publish_(f);
    set_code_(0);
    return f;
}

/*
==================
rx_mapfile_write

Every byte lands inside the mapping: a write past its end grows it first, and a position or
length that cannot be mapped is refused.
==================
*/
int rx_mapfile_write(RxMappedFile* f, int32_t position, const void* data, uint32_t length)
{
    if (!f) return RX_ERR_MISSING;
    lock_(f);
    if (!f->view) {
        unlock_(f);
        return RX_ERR_MISSING;
    }
    // On a read-only mapping nothing is stored, yet the call returns 0.
    if (!(f->flags & RX_MAP_WRITABLE)) {
        unlock_(f);
        return 0;
    }
    uint64_t start = position == -1 ? f->position : static_cast<uint64_t>(position);
    uint64_t end = start + length;
    // Positions below -1 need their own test because the 64-bit sum can wrap: -2 with length 10
    // would give an end of 8.
    if (position < -1 || end > 0x7FFFFFFFu) {   // positions are signed 32-bit
        unlock_(f);
        return -63;
    }
    if (end > f->mapped) {
        uint64_t missing = end - f->mapped;
        // Growing by at least step spares a remap for each small write. With 4096 mapped and a
        // step of 1024, an end of 4100 grows the view to 5120, while an end of 6000 grows it to
        // exactly 6000.
        uint32_t extra = static_cast<uint32_t>(missing > f->step ? missing : f->step);
        int code = grow_and_note_(f, extra);
        if (code != 0) {
            unlock_(f);
            return raise_(code, f->name);
        }
    }
    // f->view is read only now, as a growth may have moved it. Null data copies nothing but still
    // advances used and the position.
    if (data && length) std::memcpy(f->view + start, data, length);
    if (end > f->used) f->used = static_cast<uint32_t>(end);
    f->position = static_cast<uint32_t>(end);
    unlock_(f);
    return 0;
}

int rx_mapfile_grow(RxMappedFile* f, uint32_t extra)
{
    if (!f || f->fd < 0) return RX_ERR_MISSING;
    lock_(f);
    // Only the mapping grows; used is unchanged, so closing with keep 0 drops the extra room
    // again.
    int code = (f->flags & RX_MAP_WRITABLE) ? grow_and_note_(f, extra) : RX_ERR_MAP_GROW;
    unlock_(f);
    return code != 0 ? raise_(code, f->name) : 0;
}

/*
==================
rx_mapfile_close
==================
*/
void rx_mapfile_close(RxMappedFile* f, uint32_t keep)
{
    if (!rx_valid_pointer(f)) return;
    // Put back at the end, so a caller whose open failed still sees the system error that caused
    // it and not one from the cleanup.
    int saved = pf::last_system_error();
    // Taken off the list before anything is released, so rx_mapfile_close_all cannot pick up a
    // record that is being torn down.
    unlink_(f);
    lock_(f);
    pf::unmap_view(f->view, f->mapped);
    f->view = nullptr;
    if (f->fd >= 0) {
        // The view is already unmapped when the file is cut. A nonzero keep overrides used as the
        // final size.
        if (f->flags & RX_MAP_WRITABLE) pf::map_file_truncate(f->fd, keep ? keep : f->used);
        pf::map_file_close(f->fd);
        f->fd = -1;
    }
    int (*free_fn)(void*) = f->free_fn ? f->free_fn : rx_hook_free;
    if (f->name) free_fn(f->name);
    f->name = nullptr;
    unlock_(f);
    // The flags must last until here, since unlock_ and this line both test them; the copy below
    // outlives the record's own field.
    if (f->flags & RX_MAP_LOCKED) pthread_mutex_destroy(&f->lock);
    uint32_t flags = f->flags;
    f->flags = 0;
    if (flags & RX_MAP_ALLOCATED) free_fn(f);
    pf::set_last_system_error(saved);
}

/*
==================
mapped_read

The position may lie anywhere (seeks are not bounded): at or past the end nothing is copied.
==================
*/
int mapped_read(RxMappedFile* f, int32_t position, void* buffer, uint32_t count)
{
    if (!f) return RX_ERR_MISSING;
    lock_(f);
    int result;
    if (!f->view) {
        result = RX_ERR_MISSING;
    } else {
        uint32_t start = position == -1 ? f->position : static_cast<uint32_t>(position);
        // The limit is mapped, not used. With 100 bytes mapped, asking for 20 at 90 returns 10 and
        // moves the position to 100; the next read there returns -21.
        uint32_t left = start < f->mapped ? f->mapped - start : 0;
        if (count > left) count = left;
        // The count is returned as an int and must not turn negative, which would look like an
        // error.
        if (count > 0x7FFFFFFFu) count = 0x7FFFFFFFu;
        if (count == 0) {
            result = -21;
        } else {
            // A null buffer skips ahead: the position moves and the count is returned without a
            // copy.
            if (buffer) std::memcpy(buffer, f->view + start, count);
            f->position = start + count;
            result = static_cast<int>(count);
        }
    }
    unlock_(f);
    return result;
}

/*
==================
mapped_open_update
==================
*/
RxMappedFile* mapped_open_update(RxMappedFile* record, const char* name, uint32_t room, int locked)
{
    RxMappedFile* f = prepare_(record, name);
    if (!f) return nullptr;
    f->fd = pf::open_file(f->name, pf::file_read | pf::file_write, pf::FileDisposition::open_always);
    // Until the writable flag is set further down, a failing close does not truncate, so an
    // existing file keeps its contents.
    if (f->fd < 0 || !pf::deny_sharing(f->fd)) {
        rx_mapfile_close(f, 0);
        set_code_(RX_ERR_MAP_CREATE);
        return nullptr;
    }
    int64_t size = pf::seek_file(f->fd, 0, pf::SeekOrigin::end);
    if (size < 0 || pf::seek_file(f->fd, 0, pf::SeekOrigin::begin) != 0) {
        rx_mapfile_close(f, 0);
        set_code_(RX_ERR_SEEK);
        return nullptr;
    }
    uint64_t total = uint64_t(size) + room;
    if (total > 0x7FFFFFFFu) {   // beyond what a view may hold
        rx_mapfile_close(f, 0);
        set_code_(size > 0 ? RX_ERR_OPEN : RX_ERR_MAP_CREATE);
        return nullptr;
    }
    // From here a failure cuts the file back to the size it had.
    f->flags |= RX_MAP_WRITABLE;
    f->used = static_cast<uint32_t>(size);
    // An empty file with no room asked for has nothing to map, and so fails below with
    // RX_ERR_MAP_CREATE.
    if (total > 0)
        f->view = static_cast<uint8_t*>(pf::map_view(f->fd, static_cast<size_t>(total), true));
    if (!f->view) {
        rx_mapfile_close(f, 0);
        set_code_(size > 0 ? RX_ERR_OPEN : RX_ERR_MAP_CREATE);
        return nullptr;
    }
    f->mapped = static_cast<uint32_t>(total);
    // The room asked for at opening is also the least amount of each later growth by a write.
    f->step = room;
    if (locked) make_lock_(f);
    // A new file's first header word says it has not been written yet.
    if (size == 0 && total >= 64) f->view[20] |= 1;
    publish_(f);
    set_code_(0);
    return f;
}

void rx_mapfile_close_all(void)
{
    for (;;) {
        RxMappedFile* f;
        {
            // Held only while the head is looked at: rx_mapfile_close takes the same non-recursive
            // lock to unlink the record. That unlinking is also what moves the loop on.
            std::lock_guard<std::mutex> guard(g_list_lock);
            f = g_open;
            // A record that can no longer be read cannot be closed, and its link to the rest
            // of the list is lost with it: the list ends here.
            if (f && !rx_valid_pointer(f)) g_open = f = nullptr;
        }
        if (!f) return;
        rx_mapfile_close(f, 0);
    }
}

RxMappedFile* rx_mapfile_create_checked(RxMappedFile* record, const char* name, uint32_t size,
                                        uint32_t step, int locked)
{
    RxMappedFile* f = rx_mapfile_create(record, name, size, step, locked);
    // The caller's name is used because the record and its copy of the name have already been
    // released.
    if (!f) raise_(rx_context()->error_code, name);
    return f;
}

RxMappedFile* rx_mapfile_open_checked(RxMappedFile* record, const char* name)
{
    RxMappedFile* f = rx_mapfile_open(record, name);
    if (!f) raise_(rx_context()->error_code, name);
    return f;
}

int rx_mapfile_write_checked(RxMappedFile* f, int32_t position, const void* data, uint32_t length)
{
    int code = rx_mapfile_write(f, position, data, length);
    // Growth failures were raised already by the write.
    if (code < 0 && code != RX_ERR_MAP_GROW) raise_(code, f ? f->name : nullptr);
    return code;
}

}  // extern "C"

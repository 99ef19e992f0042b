#include "vyn/support/rx_services.h"

#include "platform/address_space.h"
#include "platform/file_share.h"
#include "platform/lock.h"
#include "vyn/support/rx_context.h"
#include "vyn/support/rx_pages.h"
#include "vyn/support/rx_path.h"
#include "vyn/support/rx_stream.h"

#include <cerrno>
#include <cstdarg>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace {

// Shared by every log write of every thread. Never destroyed: a thread may still be writing a
// log line while the process exits.
orvel::platform::RecursiveLock& log_lock_()
{
    static auto* lock = new orvel::platform::RecursiveLock;
    return *lock;
}

// Opens the name for writing without truncating, takes it exclusively, and only then empties it:
// a log that another holder is writing keeps its contents.
FILE* create_held_(const char* name)
{
    int fd;
    do fd = ::open(name, O_WRONLY | O_CREAT | O_CLOEXEC, 0666); while (fd < 0 && errno == EINTR);
    if (fd < 0) return nullptr;
    if (!orvel::platform::deny_sharing(fd) || ::ftruncate(fd, 0) != 0) {
        ::close(fd);
        return nullptr;
    }
    FILE* f = ::fdopen(fd, "w");
    if (!f) ::close(fd);
    return f;
}

// "dir/base.ext" as "dir/base<n>.ext" for n = 0 .. 8; a dot in a folder name is no extension.
FILE* create_numbered_(const char* name)
{
    std::string path = name;
    size_t extension = static_cast<size_t>(path_extension(path_file_name(name)) - name);
    std::string stem = path.substr(0, extension), tail = path.substr(extension);
    for (int n = 0; n < LOG_FILE_FALLBACKS; ++n)
        if (FILE* f = create_held_((stem + char('0' + n) + tail).c_str())) return f;
    return nullptr;
}

const DescriptorHooks* g_given_hooks = nullptr;
MemoryLimits           g_limits{};

}  // namespace

extern "C" {

/*
==================
log_file_open
==================
*/
FILE* log_file_open(const char* name)
{
    log_lock_();
    if (!name || !*name) return nullptr;
    if (FILE* f = create_held_(name)) return f;
    return create_numbered_(name);
}

int log_file_vwrite(FILE* file, const char* format, va_list args)
{
    if (!file || file == RX_BAD_STREAM) return FILE_BAD_ARGUMENT;
    orvel::platform::LockGuard guard(log_lock_());
    int code = stream_vprintf(file, format, args);
    if (std::fflush(file) != 0 && !code) code = rx_context()->error_code = FILE_ERR_WRITE;
    return code;
}

int log_file_write(FILE* file, const char* format, ...)
{
    va_list ap;
    va_start(ap, format);
    int code = log_file_vwrite(file, format, ap);
    va_end(ap);
    return code;
}

int set_io_hooks(const DescriptorHooks* hooks)
{
    if (hooks) {
        set_descriptor_hooks(hooks);
        g_given_hooks = hooks;
    }
    return 0;
}

const DescriptorHooks* io_hooks_given(void)
{
    return g_given_hooks;
}

/*
==================
memory_limits_init

Runs until the lowest address is known, then keeps what it found.
==================
*/
void memory_limits_init(void)
{
    if (g_limits.lowest_address) return;
    orvel::platform::AddressSpaceLimits space = orvel::platform::address_space_limits();
    g_limits.page_size = static_cast<uint32_t>(page_size());
    g_limits.allocation_granularity = static_cast<uint32_t>(space.granularity);
    g_limits.highest_end = space.highest_end;
    g_limits.process_heap = &rx_default_alloc_hooks;
    g_limits.lowest_heap = ~uintptr_t(0);
    g_limits.stack_top = stack_top();
    g_limits.lowest_address = space.lowest;
}

const MemoryLimits* memory_limits(void)
{
    return &g_limits;
}

}  // extern "C"

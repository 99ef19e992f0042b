#include "platform/memory_probe.h"

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <link.h>
#include <mutex>
#include <sys/syscall.h>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#endif

namespace orvel::platform {

namespace {

// The program's own loaded segments, read once: they stay mapped for the life of the process.
struct ImageRange {
    uintptr_t begin, end;
    bool      write;
};
constexpr int kMaxImageRanges = 16;
ImageRange g_image[kMaxImageRanges];
int        g_image_count = 0;

void image_read_()
{
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void*) {
            uintptr_t relro_begin = 0, relro_end = 0;
            for (int i = 0; i < info->dlpi_phnum; ++i)
                if (info->dlpi_phdr[i].p_type == PT_GNU_RELRO) {
                    relro_begin = info->dlpi_addr + info->dlpi_phdr[i].p_vaddr;
                    relro_end = relro_begin + info->dlpi_phdr[i].p_memsz;
                }
            for (int i = 0; i < info->dlpi_phnum && g_image_count < kMaxImageRanges; ++i) {
                const auto& h = info->dlpi_phdr[i];
                if (h.p_type != PT_LOAD || !(h.p_flags & PF_R)) continue;
                uintptr_t begin = info->dlpi_addr + h.p_vaddr, end = begin + h.p_memsz;
                bool write = (h.p_flags & PF_W) != 0;
                // Relocations made read-only afterwards: readable, never written.
                if (write && relro_end > begin && relro_begin < end) {
                    if (relro_begin > begin) g_image[g_image_count++] = {begin, relro_begin, false};
                    if (g_image_count < kMaxImageRanges) g_image[g_image_count++] = {relro_begin, relro_end, false};
                    begin = relro_end;
                    if (begin >= end) continue;
                }
                if (g_image_count < kMaxImageRanges) g_image[g_image_count++] = {begin, end, write};
            }
            return 1;   // the program itself comes first; libraries may be unloaded
        },
        nullptr);
}

constexpr int kMaxSources = 8;
std::atomic<KnownMemory> g_sources[kMaxSources];
std::atomic<int>         g_source_count{0};

// Whether the range lies wholly in known memory (writable memory when write is set).
bool known_(const void* address, size_t size, bool write)
{
    static std::once_flag once;
    std::call_once(once, image_read_);
    uintptr_t begin = reinterpret_cast<uintptr_t>(address);
    if (begin + size < begin) return false;
    for (int i = 0; i < g_image_count; ++i)
        if (begin >= g_image[i].begin && begin + size <= g_image[i].end && (!write || g_image[i].write)) return true;
    int n = g_source_count.load(std::memory_order_acquire);
    for (int i = 0; i < n; ++i)
        if (KnownMemory source = g_sources[i].load(std::memory_order_acquire); source && source(address, size, write))
            return true;
    return false;
}

}  // namespace

void memory_known_add(KnownMemory source)
{
    static std::mutex lock;
    std::lock_guard<std::mutex> guard(lock);
    int n = g_source_count.load();
    for (int i = 0; i < n; ++i)
        if (g_sources[i].load() == source) return;
    if (n == kMaxSources) return;   // the probe still answers for its ranges
    g_sources[n].store(source, std::memory_order_release);
    g_source_count.store(n + 1, std::memory_order_release);
}

// The kernel reads the bytes on our behalf when they are written into a pipe and answers EFAULT
// for an unreadable range, so no signal is ever raised. The pipe is drained at once, under a lock so that it never fills.
static int probe_pipe[2] = {-1, -1};

static std::mutex probe_lock;

// The system calls themselves, not the C library's wrappers: a sanitizer intercepts those and
// would check the range itself (reporting the very fault the probe is there to avoid).
static ssize_t probe_write(int fd, const void* from, size_t size)
{
    ssize_t n;
    do n = static_cast<ssize_t>(::syscall(SYS_write, fd, from, size)); while (n < 0 && errno == EINTR);
    return n;
}

static ssize_t probe_read(int fd, void* into, size_t size)
{
    ssize_t n;
    do n = static_cast<ssize_t>(::syscall(SYS_read, fd, into, size)); while (n < 0 && errno == EINTR);
    return n;
}

static bool probe_open()
{
    static std::once_flag once;
    std::call_once(once, [] {
        if (::pipe2(probe_pipe, O_CLOEXEC | O_NONBLOCK) != 0) probe_pipe[0] = probe_pipe[1] = -1;
    });
    return probe_pipe[1] >= 0;
}

// Whether the kernel can read the range: its bytes are written into the pipe, which is drained.
static bool kernel_readable(const void* address, size_t size)
{
    if (!probe_open()) return false;
    std::lock_guard<std::mutex> guard(probe_lock);
    int saved = errno;
    ssize_t n = probe_write(probe_pipe[1], address, size);
    if (n > 0) {
        char sink[512];
        ssize_t left = n;
        while (left > 0) {
            ssize_t r = probe_read(probe_pipe[0], sink, static_cast<size_t>(left));
            if (r <= 0) break;
            left -= r;
        }
    }
    errno = saved;
    return n == static_cast<ssize_t>(size);
}

// Under AddressSanitizer its shadow memory is readable but never the program's: instrumented code
// reads an address's shadow first, and the shadow of the shadow lies in an unmapped gap. How far
// the shadow reaches depends on where the address space ends (below 4 GB under qemu-i386 or a
// 3 GB split, where ordinary mappings follow the shadow), so the shadow of the range is probed.
static bool sanitizer_shadow(const void* address, size_t size)
{
#if defined(__SANITIZE_ADDRESS__)
    size_t scale = 0, offset = 0;
    __asan_get_shadow_mapping(&scale, &offset);
    uintptr_t begin = reinterpret_cast<uintptr_t>(address);
    uintptr_t shadow_limit = offset + ((UINTPTR_MAX >> scale) + 1);
    if (begin + size <= offset || begin >= shadow_limit) return false;
    uintptr_t first = (begin >> scale) + offset, last = ((begin + size - 1) >> scale) + offset;
    return !kernel_readable(reinterpret_cast<const void*>(first), last - first + 1);
#else
    (void)address;
    (void)size;
    return false;
#endif
}

bool memory_readable(const void* address, size_t size)
{
    if (size == 0 || size > 512) return false;
    if (known_(address, size, false)) return true;
    if (sanitizer_shadow(address, size)) return false;
    return kernel_readable(address, size);
}

// The range's own bytes go through the pipe and are read back into it: the kernel stores them
// on our behalf and answers EFAULT for a range it cannot write.
bool memory_writable(void* address, size_t size)
{
    if (size == 0 || size > 512) return false;
    if (known_(address, size, true)) return true;
    if (!memory_readable(address, size)) return false;
    std::lock_guard<std::mutex> guard(probe_lock);
    int saved = errno;
    char copy[512];
    std::memcpy(copy, address, size);
    ssize_t n = probe_write(probe_pipe[1], copy, size);
    ssize_t r = 0;
    if (n == static_cast<ssize_t>(size)) r = probe_read(probe_pipe[0], address, size);
    // Drain what a refused or partial read left in the pipe.
    for (ssize_t left = n - (r > 0 ? r : 0); left > 0;) {
        ssize_t d = probe_read(probe_pipe[0], copy, static_cast<size_t>(left));
        if (d <= 0) break;
        left -= d;
    }
    errno = saved;
    return n == static_cast<ssize_t>(size) && r == n;
}

}  // namespace orvel::platform

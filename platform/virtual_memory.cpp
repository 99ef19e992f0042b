#include "platform/virtual_memory.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <sys/mman.h>
#include <unistd.h>

namespace orvel::platform {

namespace {

// Every live reservation, base -> size in bytes (whole pages). Reservations never overlap; an
// extension is merged into the reservation it continues, so one release frees it all.
struct Reservations {
    std::mutex                               lock;
    std::map<std::uintptr_t, std::size_t>    spans;
};

// Never destroyed: owners of reservations (static arenas among them) may release them during exit.
Reservations& reservations_()
{
    static Reservations& r = *new Reservations;
    return r;
}

int protection_(PageAccess access)
{
    switch (access) {
    case PageAccess::none:               return PROT_NONE;
    case PageAccess::read:               return PROT_READ;
    case PageAccess::read_write:         return PROT_READ | PROT_WRITE;
    case PageAccess::read_write_execute: return PROT_READ | PROT_WRITE | PROT_EXEC;
    }
    return PROT_NONE;
}

// Maps exactly at address or not at all. Kernels (and emulators) that do not know
// MAP_FIXED_NOREPLACE take it as a hint and may place the mapping elsewhere: that counts as taken.
bool map_at_(std::uintptr_t address, std::size_t size)
{
    void* want = reinterpret_cast<void*>(address);
    void* got = mmap(want, size, PROT_NONE,
                     MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_FIXED_NOREPLACE, -1, 0);
    if (got == MAP_FAILED) return false;
    if (got != want) {
        munmap(got, size);
        return false;
    }
    return true;
}

std::size_t round_up_(std::size_t n)
{
    std::size_t p = page_size();
    return (n + p - 1) / p * p;
}

// The reservation holding [address, address + size), or spans.end().
std::map<std::uintptr_t, std::size_t>::iterator
containing_(Reservations& r, std::uintptr_t address, std::size_t size)
{
    auto it = r.spans.upper_bound(address);
    if (it == r.spans.begin()) return r.spans.end();
    --it;
    std::uint64_t end = std::uint64_t(it->first) + it->second;
    if (std::uint64_t(address) + size > end) return r.spans.end();
    return it;
}

// Whether [address, address + size) meets a reservation already made here; such a request
// fails without asking the kernel (under an emulator a refused fixed mapping is costly).
bool overlaps_(const Reservations& r, std::uintptr_t address, std::size_t size)
{
    std::uint64_t end = std::uint64_t(address) + size;
    auto it = r.spans.lower_bound(address);
    if (it != r.spans.end() && it->first < end) return true;
    if (it == r.spans.begin()) return false;
    --it;
    return std::uint64_t(it->first) + it->second > address;
}

bool change_protection_(void* address, std::size_t size, PageAccess access)
{
    if (size == 0) return true;
    std::uintptr_t p = page_size();
    std::uintptr_t from = reinterpret_cast<std::uintptr_t>(address) / p * p;
    std::uint64_t to = (std::uint64_t(reinterpret_cast<std::uintptr_t>(address)) + size + p - 1) / p * p;
    std::size_t length = static_cast<std::size_t>(to - from);
    Reservations& r = reservations_();
    std::lock_guard<std::mutex> hold(r.lock);
    if (containing_(r, from, length) == r.spans.end()) return false;
    return mprotect(reinterpret_cast<void*>(from), length, protection_(access)) == 0;
}

}  // namespace

std::size_t page_size()
{
    static const std::size_t size = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    return size;
}

void* reserve_pages(void* address, std::size_t size)
{
    std::uintptr_t at = reinterpret_cast<std::uintptr_t>(address);
    if (at == 0 || size == 0 || at % page_size() != 0) return nullptr;
    size = round_up_(size);
    if (std::uint64_t(at) + size > std::uint64_t(UINTPTR_MAX) + 1) return nullptr;
    Reservations& r = reservations_();
    std::lock_guard<std::mutex> hold(r.lock);
    if (overlaps_(r, at, size) || !map_at_(at, size)) return nullptr;
    r.spans[at] = size;
    return address;
}

bool extend_reservation(void* base, std::size_t extra)
{
    if (extra == 0) return true;
    extra = round_up_(extra);
    Reservations& r = reservations_();
    std::lock_guard<std::mutex> hold(r.lock);
    auto it = r.spans.find(reinterpret_cast<std::uintptr_t>(base));
    if (it == r.spans.end()) return false;
    std::uint64_t end = std::uint64_t(it->first) + it->second;
    if (end + extra > std::uint64_t(UINTPTR_MAX) + 1) return false;
    if (overlaps_(r, static_cast<std::uintptr_t>(end), extra) || !map_at_(static_cast<std::uintptr_t>(end), extra))
        return false;
    it->second += extra;
    return true;
}

bool commit_pages(void* address, std::size_t size, PageAccess access)
{
    return change_protection_(address, size, access);
}

bool protect_pages(void* address, std::size_t size, PageAccess access)
{
    return change_protection_(address, size, access);
}

bool release_pages(void* base)
{
    Reservations& r = reservations_();
    std::lock_guard<std::mutex> hold(r.lock);
    auto it = r.spans.find(reinterpret_cast<std::uintptr_t>(base));
    if (it == r.spans.end()) return false;
    if (munmap(base, it->second) != 0) return false;
    r.spans.erase(it);
    return true;
}

std::size_t reservation_size(const void* base)
{
    Reservations& r = reservations_();
    std::lock_guard<std::mutex> hold(r.lock);
    auto it = r.spans.find(reinterpret_cast<std::uintptr_t>(base));
    return it == r.spans.end() ? 0 : it->second;
}

}  // namespace orvel::platform

/*
 * Reserves, commits and releases page regions through the platform layer, and measures stacks
 * through their pthread attributes. Reserving and committing share one search for a place when the
 * caller names no address. The page size and stack top are worked out once per process, the stack
 * bounds once per thread.
 */
#include "vyn/support/rx_pages.h"

#include "platform/virtual_memory.h"

#include <pthread.h>

namespace vm = orvel::platform;

namespace {

// Where regions without a given address are placed: every address a script cell may hold lies
// below 2 GB, so the search stays there.
constexpr uintptr_t kFirstHint = 0x40000000;
constexpr uintptr_t kHintLimit = 0x7F000000;
constexpr uintptr_t kHintStep = 0x400000;

void* reserve_anywhere_(size_t size)
{
    // The test at + size > at rejects a size so large that the sum wraps round. With size 0x400000
    // the last hint tried is 0x7E800000, as the end must stay under 0x7F000000.
    for (uintptr_t at = kFirstHint; at + size < kHintLimit && at + size > at; at += kHintStep)
        if (void* p = vm::reserve_pages(reinterpret_cast<void*>(at), size)) return p;
    return nullptr;
}

}  // namespace

extern "C" {

void* pages_reserve(void* address, size_t size)
{
    if (!size) return nullptr;
    return address ? vm::reserve_pages(address, size) : reserve_anywhere_(size);
}

void* pages_commit(void* address, size_t size)
{
    if (!size) return nullptr;
    bool fresh = !address;
    if (fresh && !(address = reserve_anywhere_(size))) return nullptr;
    if (vm::commit_pages(address, size, vm::PageAccess::read_write)) return address;
    // Only a reservation made here is undone; a region the caller reserved stays reserved when the
    // commit fails.
    if (fresh) vm::release_pages(address);
    return nullptr;
}

int pages_release(void* address)
{
    return address && vm::release_pages(address) ? 1 : 0;
}

size_t page_size(void)
{
    static const size_t size = vm::page_size();
    return size;
}

uintptr_t stack_top(void)
{
    static const uintptr_t top = [] {
        int local = 0;
        // Fallback when pthread gives no bounds: the page holding local, found by clearing the
        // offset bits.
        auto page = reinterpret_cast<uintptr_t>(&local) & ~(uintptr_t(page_size()) - 1);
        pthread_attr_t attr;
        if (pthread_getattr_np(pthread_self(), &attr) != 0) return page;
        void* base = nullptr;
        size_t size = 0;
        uintptr_t result = page;
        if (pthread_attr_getstack(&attr, &base, &size) == 0 && base)
            result = reinterpret_cast<uintptr_t>(base) + size;
        pthread_attr_destroy(&attr);
        return result;
    }();
    return top;
}

size_t stack_room(void)
{
    // The calling thread's stack bounds, read once per thread.
    static thread_local uintptr_t low = 0, high = 0;
    // Zero in high means not read yet, so a failed query is tried again on the next call.
    if (!high) {
        pthread_attr_t attr;
        void* base = nullptr;
        size_t size = 0;
        if (pthread_getattr_np(pthread_self(), &attr) == 0) {
            if (pthread_attr_getstack(&attr, &base, &size) == 0 && base) {
                low = reinterpret_cast<uintptr_t>(base);
                high = low + size;
            }
            pthread_attr_destroy(&attr);
        }
        if (!high) return SIZE_MAX;
    }
    auto frame = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
    // Outside the bounds, the subtraction would give a meaningless or wrapped count.
    if (frame <= low || frame > high) return SIZE_MAX;
    return frame - low;
}

}  // extern "C"

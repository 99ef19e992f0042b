#include "vyn/arena/script_arena.h"

#include <algorithm>

#include "platform/memory_probe.h"
#include "platform/virtual_memory.h"

// Reservation, commit and release go straight to the platform's virtual memory layer, not through
// the support library's page services: those commit read-write pages, and code runs from these.

namespace vyn {

namespace vm = orvel::platform;

namespace {

void* ptr_(std::uintptr_t a) { return reinterpret_cast<void*>(a); }

}  // namespace

ScriptArena::~ScriptArena()
{
    release();
}

/*
================
ScriptArena::reserve_anywhere_

Never a hint-less mapping: the kernel would place it high, where bit 31 may be set.
================
*/
std::uintptr_t ScriptArena::reserve_anywhere_(std::uintptr_t size)
{
    for (std::uint64_t at = first_hint; at + size <= limit; at += region_step)
        if (vm::reserve_pages(ptr_(static_cast<std::uintptr_t>(at)), size)) return static_cast<std::uintptr_t>(at);
    return 0;
}

/*
================
ScriptArena::init
================
*/
bool ScriptArena::init(std::uintptr_t address)
{
    if (region_) return false;
    std::uintptr_t base = 0;
    if (address == 0) {
        base = reserve_anywhere_(region_step);
    } else {
        address -= address % vm::page_size();
        if (address >= lowest && std::uint64_t(address) + region_step <= limit &&
            vm::reserve_pages(ptr_(address), region_step))
            base = address;
    }
    if (!base) return false;
    region_ = first_ = base;
    brk_ = base + 4;
    size_ = region_step;
    previous_ = 0;
    fresh_ = true;
    extents_[0] = {base, region_step};
    count_ = 1;
    return true;
}

bool ScriptArena::committed(std::uintptr_t address, std::uintptr_t size) const
{
    for (int i = count_; i-- > 0;) {
        const Extent& e = extents_[i];
        if (address >= e.base && address - e.base <= e.committed && size <= e.committed - (address - e.base)) return true;
    }
    return false;
}

bool ScriptArena::contains(std::uintptr_t address) const
{
    for (int i = count_; i-- > 0;)
        if (address >= extents_[i].base && address - extents_[i].base < extents_[i].size) return true;
    return false;
}

/*
================
ScriptArena::commit_

Commits what the next n bytes need, a whole commit step at a time (untouched pages cost nothing,
each commit a system call); a fresh region is committed from its base, then linked.
================
*/
std::uintptr_t ScriptArena::commit_(std::uintptr_t n)
{
    if (fresh_) committed_ = region_;
    std::uint64_t want = std::uint64_t(brk_) + n;
    if (fresh_ || want > committed_) {
        std::uint64_t to = (want + commit_step - 1) / commit_step * commit_step;
        to = std::min<std::uint64_t>(to, std::uint64_t(region_) + size_);
        if (!vm::commit_pages(ptr_(committed_), static_cast<std::size_t>(to - committed_))) return failed;
        committed_ = static_cast<std::uintptr_t>(to);
        if (count_ && extents_[count_ - 1].base == region_) extents_[count_ - 1].committed = committed_ - region_;
    }
    if (fresh_) {
        *static_cast<std::uint32_t*>(ptr_(region_)) = static_cast<std::uint32_t>(previous_);
        previous_ = 0;
        fresh_ = false;
    }
    std::uintptr_t old = brk_;
    brk_ += n;
    return old;
}

/*
================
ScriptArena::grow
================
*/
std::uintptr_t ScriptArena::grow(std::int32_t n)
{
    if (!region_ && !init(0)) return failed;
    if (n == 0) return brk_;
    if (n < 0) {
        std::int64_t back = std::int64_t(brk_) + n;
        brk_ = static_cast<std::uintptr_t>(std::max<std::int64_t>(back, std::int64_t(region_) + 4));
        return brk_;
    }
    std::uint64_t want = std::uint64_t(brk_) + std::uint64_t(n);
    std::uint64_t end = std::uint64_t(region_) + size_;
    if (want < end) return commit_(static_cast<std::uintptr_t>(n));

    std::uint64_t extension = region_step;
    while (end + extension <= want + 4) extension += region_step;

    if (fresh_ && commit_(0) == failed) return failed;
    if (end + extension <= limit && vm::extend_reservation(ptr_(region_), static_cast<std::size_t>(extension))) {
        size_ += static_cast<std::uintptr_t>(extension);
        extents_[count_ - 1].size = size_;
        return commit_(static_cast<std::uintptr_t>(n));
    }

    // The space after the region is taken: continue in a new region; the old one's tail is left.
    std::uint64_t new_size = extension;
    while (new_size < std::uint64_t(n) + 4) new_size += region_step;
    if (new_size > limit - first_hint) return failed;
    std::uintptr_t base = reserve_anywhere_(static_cast<std::uintptr_t>(new_size));
    if (!base) return failed;

    const std::uintptr_t old_region = region_, old_brk = brk_, old_size = size_, old_committed = committed_;
    previous_ = region_;
    region_ = base;
    size_ = static_cast<std::uintptr_t>(new_size);
    brk_ = base + 4;
    fresh_ = true;
    std::uintptr_t got = commit_(static_cast<std::uintptr_t>(n));
    if (got == failed) {
        vm::release_pages(ptr_(base));
        region_ = old_region;
        brk_ = old_brk;
        size_ = old_size;
        committed_ = old_committed;
        previous_ = 0;
        fresh_ = false;
    } else {
        extents_[count_] = {base, size_, committed_ - base};
        ++count_;
    }
    return got;
}

/*
================
ScriptArena::release
================
*/
void ScriptArena::release()
{
    count_ = 0;   // no longer known memory before any of it goes
    std::uintptr_t at = region_;
    std::uintptr_t link = fresh_ ? previous_ : 0;
    bool linked = !fresh_;
    while (at) {
        std::uintptr_t next = linked ? *static_cast<std::uint32_t*>(ptr_(at)) : link;
        vm::release_pages(ptr_(at));
        at = next;
        linked = true;
    }
    region_ = brk_ = size_ = previous_ = first_ = committed_ = 0;
    fresh_ = false;
    count_ = 0;
}

// Never destroyed: exit-time destructors may still read script memory; the process frees it.
ScriptArena& script_arena()
{
    static ScriptArena& arena = [] () -> ScriptArena& {
        // The committed pages are known memory: readability checks of heap addresses need no probe.
        orvel::platform::memory_known_add([](const void* address, std::size_t size, bool) {
            return script_arena().committed(reinterpret_cast<std::uintptr_t>(address), size);
        });
        return *new ScriptArena;
    }();
    return arena;
}

bool page_alloc_init(std::uintptr_t address) { return script_arena().init(address); }
std::uintptr_t page_alloc(std::int32_t n)    { return script_arena().grow(n); }
void page_alloc_release()                    { script_arena().release(); }

}  // namespace vyn

// Script heap arena: a break pointer over address space reserved in 4 MB regions at low addresses.
#pragma once

#include <cstdint>

namespace vyn {

// The memory the script heap cuts its blocks from; code runs from it, so its pages are readable,
// writable and executable. Every address handed out lies in [0x100000, 0x80000000): scripts use
// bit 31 of a cell to mark invalid or flagged addresses.
class ScriptArena {
public:
    static constexpr std::uintptr_t region_step = 0x400000;    // reservation granularity
    static constexpr std::uintptr_t lowest      = 0x100000;    // no region starts below
    static constexpr std::uintptr_t limit       = 0x80000000;  // no region reaches beyond
    static constexpr std::uintptr_t first_hint  = 0x10000000;  // where a search for free space starts
    static constexpr std::uintptr_t failed      = ~std::uintptr_t(0);
    static constexpr std::uintptr_t commit_step = 0x10000;     // pages are committed in these units

    ScriptArena() = default;
    ~ScriptArena();
    ScriptArena(const ScriptArena&) = delete;
    ScriptArena& operator=(const ScriptArena&) = delete;

    bool           init(std::uintptr_t address); // first region of 4 MB at address (0: the first free hint)
    std::uintptr_t grow(std::int32_t n);         // old break (n > 0), new break (n < 0), break (n = 0); failed
    void           release();                    // every region, back along the links

    std::uintptr_t region() const   { return region_; }
    std::uintptr_t brk() const      { return brk_; }
    std::uintptr_t size() const     { return size_; }
    std::uintptr_t previous() const { return previous_; }
    bool           fresh() const    { return fresh_; }
    std::uintptr_t first() const    { return first_; }

    // The region chain with every region's real extent (regions grow in place): the current
    // region last. Plain reads, so a fault handler may use them.
    struct Extent {
        std::uintptr_t base, size;
        std::uintptr_t committed = 0;   // [base, base + committed) is readable and writable
    };
    int            region_count() const   { return count_; }
    Extent         region_at(int i) const { return extents_[i]; }
    bool           contains(std::uintptr_t address) const;   // in any region's reservation
    bool           committed(std::uintptr_t address, std::uintptr_t size) const;   // wholly in committed pages

private:
    std::uintptr_t commit_(std::uintptr_t n);
    static std::uintptr_t reserve_anywhere_(std::uintptr_t size);

    // The first word of every region holds the region that was current before it (0 for the
    // first), so a region's break starts 4 bytes in. A fresh region has not been committed yet;
    // its link is still in previous_ and is written by its first commit. [region_, brk_) is
    // committed, and brk_ <= region_ + size_.
    std::uintptr_t region_   = 0;
    std::uintptr_t brk_      = 0;
    std::uintptr_t size_     = 0;
    std::uintptr_t previous_ = 0;
    bool           fresh_    = false;
    std::uintptr_t first_    = 0;
    std::uintptr_t committed_ = 0;   // end of the current region's committed pages
    // Regions of at least region_step in the space below limit: never more than max_regions_.
    static constexpr int max_regions_ = int(limit / region_step);
    Extent         extents_[max_regions_] = {};
    int            count_    = 0;
};

// The runtime's arena and the allocator's names for it.
ScriptArena&   script_arena();
bool           page_alloc_init(std::uintptr_t address);
std::uintptr_t page_alloc(std::int32_t n);
void           page_alloc_release();

}  // namespace vyn

/*
 * Makes the call sites that compiled Univ calls use as inline caches, and empties them all at
 * once: moving the generation and the heap stamp outdates what they keep without visiting a single
 * site.
 */
#include "vyn/runtime/univ_call_cache.h"

#include <algorithm>
#include <cstddef>
#include <deque>

#include "vyn/runtime/machine/machine_layout.h"
#include "vyn/runtime/script_heap.h"

std::uint32_t vyn_univ_generation = 1;

namespace vyn {

// A field moved without its US_ constant stops the build here.
static_assert(offsetof(UnivCallSite, cls) == US_CLS && offsetof(UnivCallSite, generation) == US_GENERATION &&
              offsetof(UnivCallSite, code) == US_CODE && offsetof(UnivCallSite, result_cells) == US_RESULT_CELLS &&
              offsetof(UnivCallSite, arguments) == US_ARGUMENTS && offsetof(UnivCallSite, object) == US_OBJECT &&
              offsetof(UnivCallSite, heap_stamp) == US_HEAP_STAMP && offsetof(UnivCallSite, type_word) == US_TYPE_WORD &&
              offsetof(UnivCallSite, entry) == US_ENTRY);

namespace {

std::deque<UnivCallSite>& sites_()
{
    static std::deque<UnivCallSite> sites;   // stable addresses: compiled code holds them
    return sites;
}

// univ_no_receiver gives the address of the second cell, so the cell before that address is
// readable too, and also 0.
const std::uint32_t no_receiver_cells_[2] = {0, 0};

}  // namespace

std::uint32_t univ_no_receiver() { return reinterpret_cast<std::uint32_t>(&no_receiver_cells_[1]); }

void univ_call_site_empty(UnivCallSite* site)
{
    site->cls = 0;
    site->generation = 0;
    site->code = 0;
    site->result_cells = -1;
    site->object = univ_no_receiver();
    site->heap_stamp = 0;
    site->type_word = OBJ_TYPE_DELETED;
    site->entry = 0;
}

UnivCallSite* univ_call_site_make(std::uint32_t key, int n, const std::uint32_t* types)
{
    UnivCallSite& site = sites_().emplace_back();
    site.key = key;
    site.arguments = n;
    // Two cells per argument, so 3 arguments copy 6 cells; n must not exceed
    // kUnivCallMaxArguments, as types has no more room.
    std::copy(types, types + 2 * n, site.types);
    univ_call_site_empty(&site);
    return &site;
}

void univ_calls_invalidate()
{
    ++vyn_univ_generation;
    ++vyn_heap_stamp;
}

}  // namespace vyn

#include "vyn/runtime/univ_call_cache.h"

#include <cstddef>
#include <deque>

#include "vyn/runtime/machine/machine_layout.h"

std::uint32_t vyn_univ_generation = 1;

namespace vyn {

static_assert(offsetof(UnivCallSite, cls) == US_CLS && offsetof(UnivCallSite, generation) == US_GENERATION &&
              offsetof(UnivCallSite, code) == US_CODE && offsetof(UnivCallSite, result_cells) == US_RESULT_CELLS &&
              offsetof(UnivCallSite, arguments) == US_ARGUMENTS && offsetof(UnivCallSite, object) == US_OBJECT &&
              offsetof(UnivCallSite, heap_stamp) == US_HEAP_STAMP);

namespace {

std::deque<UnivCallSite>& sites_()
{
    static std::deque<UnivCallSite> sites;   // stable addresses: compiled code holds them
    return sites;
}

}  // namespace

UnivCallSite* univ_call_site_make(std::uint32_t key) { return &sites_().emplace_back(UnivCallSite{key, 0, 0, 0, -1, 0, 0, 0}); }

void univ_calls_invalidate() { ++vyn_univ_generation; }

}  // namespace vyn

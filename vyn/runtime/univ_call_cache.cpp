#include "vyn/runtime/univ_call_cache.h"

#include <deque>

namespace vyn {

std::uint32_t univ_generation_ = 1;

namespace {

std::deque<UnivCallSite>& sites_()
{
    static std::deque<UnivCallSite> sites;   // stable addresses: compiled code holds them
    return sites;
}

}  // namespace

UnivCallSite* univ_call_site_make(std::uint32_t key) { return &sites_().emplace_back(UnivCallSite{key, 0, 0, 0, -1, 0}); }

void univ_calls_invalidate() { ++univ_generation_; }

}  // namespace vyn

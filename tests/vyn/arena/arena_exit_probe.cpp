// Takes arena memory before anything else reserves pages, then exits through the static destructors.
#include "vyn/arena/script_arena.h"

#include <cstring>

int main()
{
    vyn::ScriptArena local;
    if (!vyn::page_alloc_init(0) || !local.init(0)) return 2;
    std::memset(reinterpret_cast<void*>(vyn::page_alloc(64)), 1, 64);
    local.grow(64);
    return 0;
}

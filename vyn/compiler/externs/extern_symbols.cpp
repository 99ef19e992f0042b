// Exported functions as native entries: found with dlsym in the program and in the loaded script
// modules, and bound only when dladdr places them in one of those (never a system library).
#include <dlfcn.h>
#include <link.h>

#include "vyn/compiler/externs/extern_natives.h"
#include "vyn/runtime/startup/modules.h"

namespace vyn {

namespace {

const link_map* map_of_handle_(void* handle)
{
    link_map* map = nullptr;
    return handle && dlinfo(handle, RTLD_DI_LINKMAP, &map) == 0 ? map : nullptr;
}

const link_map* map_of_address_(void* address)
{
    Dl_info info;
    link_map* map = nullptr;
    return dladdr1(address, &info, reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP) ? map : nullptr;
}

// The symbol as the handle's lookup gives it, when it lies in the handle's own object (a lookup
// through a handle also reaches the libraries the object depends on).
std::uint32_t symbol_in_(void* handle, const char* name)
{
    const link_map* own = map_of_handle_(handle);
    void* address = own ? dlsym(handle, name) : nullptr;
    if (!address || map_of_address_(address) != own) return 0;
    return std::uint32_t(reinterpret_cast<std::uintptr_t>(address));
}

}  // namespace

std::uint32_t native_symbol_find(const char* name)
{
    if (!name || !*name) return 0;
    void* program = dlopen(nullptr, RTLD_LAZY);
    std::uint32_t address = symbol_in_(program, name);
    if (program) dlclose(program);
    for (int i = 0; !address; ++i) {
        void* module = dynamic_module_at(i);
        if (!module) break;
        address = symbol_in_(module, name);
    }
    return address;
}

}  // namespace vyn

#include "vyn/runtime/machine/native_thunks.h"

#include <new>
#include <vector>

#include "platform/virtual_memory.h"

extern "C" {
extern const std::uint8_t vyn_thunk_template[];
}

namespace orvel::runtime_compiler {

namespace {

constexpr std::uint32_t kDataMarker = 0xDEADC0DE;
constexpr std::uint32_t kSlot = 16;   // bytes given to each thunk

// The offset of the 4-byte marker in the template, or the length when it is absent.
std::uint32_t find_(const std::uint8_t* code, std::uint32_t length, std::uint32_t marker)
{
    for (std::uint32_t i = 0; i + 4 <= length; ++i)
        if (std::memcmp(code + i, &marker, 4) == 0) return i;
    return length;
}

// Executable slots: pages reserved below 2 GB (every address a script cell holds lies there),
// committed read-write-execute and cut into slots; freed slots are reused.
struct ThunkMemory {
    std::vector<std::uint8_t*> free;
    std::uint8_t*              page = nullptr;
    std::uint32_t              used = 0;

    std::uint8_t* page_new_()
    {
        using namespace orvel::platform;
        std::size_t size = page_size();
        for (std::uintptr_t at = 0x0C000000; at < 0x7FF00000; at += 0x100000) {
            void* p = reserve_pages(reinterpret_cast<void*>(at), size);
            if (!p) continue;
            if (commit_pages(p, size, PageAccess::read_write_execute)) return static_cast<std::uint8_t*>(p);
            release_pages(p);
        }
        return nullptr;
    }
    std::uint8_t* take()
    {
        if (!free.empty()) {
            std::uint8_t* slot = free.back();
            free.pop_back();
            return slot;
        }
        if (!page || used + kSlot > orvel::platform::page_size()) {
            page = page_new_();
            used = 0;
            if (!page) return nullptr;
        }
        std::uint8_t* slot = page + used;
        used += kSlot;
        return slot;
    }
};

ThunkMemory& memory_()
{
    static ThunkMemory m;
    return m;
}

std::vector<AbstractFunction*>& owned_()
{
    static auto* list = new std::vector<AbstractFunction*>;
    return *list;
}

}  // namespace

const ThunkTemplate& thunk_template()
{
    static const ThunkTemplate t = [] {
        ThunkTemplate d{};
        d.code = vyn_thunk_template;
        d.length = 12;
        d.entry = 0;
        d.data_offset = find_(d.code, d.length, kDataMarker);
        auto describe = std::uint32_t(reinterpret_cast<std::uintptr_t>(&vyn_thunk_template_describe));
        d.target_offset = find_(d.code, d.length, describe);
        return d;
    }();
    return t;
}

std::uint8_t* make_thunk()
{
    const ThunkTemplate& t = thunk_template();
    std::uint8_t* code = memory_().take();
    if (!code) throw std::bad_alloc();
    std::memcpy(code, t.code, t.length);
    return code;
}

void thunk_free(std::uint8_t* code)
{
    if (!code) return;
    std::memset(code, 0xCC, kSlot);   // a call through a stale entry traps
    memory_().free.push_back(code);
}

void keep_function(AbstractFunction* function) { owned_().push_back(function); }

void delete_functions()
{
    std::vector<AbstractFunction*> list;
    list.swap(owned_());
    for (AbstractFunction* f : list) delete f;
}

std::size_t kept_functions() { return owned_().size(); }

}  // namespace orvel::runtime_compiler

// The routine the template's target word names: it describes the template.
extern "C" const orvel::runtime_compiler::ThunkTemplate* vyn_thunk_template_describe()
{
    return &orvel::runtime_compiler::thunk_template();
}

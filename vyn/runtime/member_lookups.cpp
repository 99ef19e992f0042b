// The defaults of the compiler services behind the object and member words: lookups over the
// type records, the number reader, the recursive call.
#include <cstdlib>
#include <cstring>

#include "platform/memory_probe.h"
#include "vyn/runtime/code_space.h"
#include "vyn/runtime/compiler_services.h"
#include "vyn/runtime/object_areas.h"
#include "vyn/runtime/script_heap.h"
#include "vyn/runtime/type_records.h"

namespace vyn {

namespace {

constexpr int kMaxMembers = 4096;

bool readable_(std::uint32_t address, std::uint32_t size)
{
    return address > 0x100000 && orvel::platform::memory_readable(reinterpret_cast<const void*>(address), size);
}

const TypeRecord* class_record_(std::uint32_t cls)
{
    if (!readable_(cls, sizeof(TypeRecord))) return nullptr;
    const TypeRecord* t = reinterpret_cast<const TypeRecord*>(cls);
    return t->flags & TYPE_CLASS ? t : nullptr;
}

// Whether the class's name is the text up to a closing '$'.
bool named_owner_(const TypeRecord* c, const char* owner)
{
    if (!c || !readable_(reinterpret_cast<std::uint32_t>(c->name), 1)) return false;
    std::size_t k = std::strlen(c->name);
    return std::strncmp(owner, c->name, k) == 0 && owner[k] == '$' && owner[k + 1] == 0;
}

// A private member is stored as "$" name "$$" owner "$". A search at run time comes from no class's
// code, so it finds the member when its owner is the class searched or one of its bases.
bool private_name_(const TypeRecord* t, const char* stored, const char* name)
{
    std::size_t n = std::strlen(name);
    if (stored[0] != '$' || std::strncmp(stored + 1, name, n) != 0 || stored[1 + n] != '$' || stored[2 + n] != '$') return false;
    const char* owner = stored + 3 + n;
    if (named_owner_(t, owner)) return true;
    int k = 0;
    for (const BaseEntry* b = t->bases; b && k < kMaxMembers && readable_(reinterpret_cast<std::uint32_t>(b), sizeof *b); b = b->next, ++k)
        if (named_owner_(class_record_(b->base), owner)) return true;
    return false;
}

// The byte offset of the named member in the layout of t, when t declares it (own) or has it.
bool member_offset_(const TypeRecord* t, const char* name, bool own, std::uint32_t* offset, bool privates = false)
{
    std::uint32_t at = 0;
    bool owned = false;
    int n = 0;
    for (const MemberRecord* m = t->members; m && n < kMaxMembers; m = m->next, ++n) {
        if (!readable_(reinterpret_cast<std::uint32_t>(m), sizeof *m)) return false;
        if (m == t->own_members) owned = true;
        bool named = m->name && (privates ? private_name_(t, m->name, name) : std::strcmp(m->name, name) == 0);
        if (named && (owned || !own)) {
            *offset = at;
            return true;
        }
        at += m->size;
    }
    // A private member's name is looked for only after the plain name missed.
    return !privates && member_offset_(t, name, own, offset, true);
}

}  // namespace

std::uint32_t CompilerServicesI::type_or_default(std::uint32_t object) { return object_type(object); }

std::int32_t CompilerServicesI::read_number()
{
    char token[64];
    if (name_read(token, sizeof token) <= 0) return 0;
    return std::int32_t(std::strtol(token, nullptr, 10));
}

WordRecord* CompilerServicesI::member_word(std::uint32_t cls, const char* name, bool own)
{
    if (!class_record_(cls)) return nullptr;
    if (!own) return class_member_find(cls, name);
    struct Match { const char* name; std::uint32_t cls; } m{name, cls};
    return class_find_if(cls, [](WordRecord* w, void* c) {
        const Match* m = static_cast<const Match*>(c);
        const char* own = word_name(w);
        std::size_t n = std::strlen(m->name);
        bool mangled = own[0] == '$' && std::strncmp(own + 1, m->name, n) == 0 && own[1 + n] == '$' && own[2 + n] == '$';
        return mangled || std::strcmp(own, m->name) == 0 ? 0 : -4;
    }, &m, true);
}

bool CompilerServicesI::data_member(std::uint32_t cls, const char* name, bool own, std::uint32_t* offset)
{
    const TypeRecord* t = class_record_(cls);
    return t && member_offset_(t, name, own, offset);
}

std::uint32_t CompilerServicesI::class_member(std::uint32_t cls, const char* name)
{
    WordRecord* w = member_word(cls, name, false);
    return w ? w->code : 0;
}

std::uint32_t CompilerServicesI::first_base(std::uint32_t cls)
{
    if (!readable_(cls, sizeof(TypeRecord))) return 0;
    const BaseEntry* b = reinterpret_cast<const TypeRecord*>(cls)->bases;
    return b && readable_(reinterpret_cast<std::uint32_t>(b), sizeof *b) ? b->base : 0;
}

std::uint32_t CompilerServicesI::object_create(std::uint32_t type, std::uint32_t owner)
{
    std::uint32_t size = readable_(type, sizeof(TypeRecord)) ? reinterpret_cast<const TypeRecord*>(type)->size : 0;
    std::uint32_t area = owner & (TYPE_AREA_FUNCTION | TYPE_AREA_TASK);
    std::uint32_t payload = obj_alloc(8 + size, area ? area : area_for_new());
    std::uint32_t& word = obj_words(payload)[1];
    word = (type & TYPE_ADDRESS_MASK) | (word & ~TYPE_ADDRESS_MASK);
    return payload + 8;
}

void CompilerServicesI::recurse_compile()
{
    std::uint32_t f = current_function();
    if (!readable_(f, sizeof(FunctionRecord))) return;
    std::uint32_t start = reinterpret_cast<const FunctionRecord*>(f)->code;
    code_reserve(5);
    code_emit_byte(0xE8);
    code_emit_u32(start - (here() + 4));
    peephole_reset();
}

}  // namespace vyn

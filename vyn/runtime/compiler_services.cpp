#include "vyn/runtime/compiler_services.h"

#include "platform/memory_probe.h"
#include "vyn/runtime/code_space.h"
#include "vyn/runtime/dictionary.h"
#include "vyn/runtime/type_records.h"
#include "vyn/runtime/word_maker.h"

namespace vyn {

namespace {

BootCompilerServices g_boot;
CompilerServicesI*   g_current = &g_boot;
std::uint32_t        g_esi_record = ESI_NONE;

}  // namespace

std::uint32_t CompilerServicesI::word_compile(const PrimitiveDescriptor& given, std::uint32_t extra_flags)
{
    const PrimitiveDescriptor& primitive =
        given.flags & 1 ? *reinterpret_cast<const PrimitiveDescriptor*>(given.code) : given;
    std::uint32_t flags = primitive.flags | extra_flags;
    bool inline_copy = (flags & PRIM_INLINE_ALWAYS) || ((flags & PRIM_INLINE_FIT) && primitive.size <= inline_limit());
    code_reserve(16 + (inline_copy ? primitive.size : 0));
    if (inline_copy) {
        code_emit_bytes(reinterpret_cast<const void*>(primitive.code), primitive.size);
    } else {
        code_emit_byte(0xE8);
        code_emit_u32(primitive.code - (here() + 4));
    }
    if (!(flags & PRIM_KEEPS_ESI)) esi_record() = ESI_NONE;
    return flags;
}

std::uint32_t& CompilerServicesI::esi_record() { return g_esi_record; }

WordRecord* BootCompilerServices::word_make(const char* name, std::uint32_t flags, bool resolve_forward)
{
    return word_make_at_here(name, flags, resolve_forward);
}

const LocalSlot* CompilerServicesI::function_locals(std::uint32_t function)
{
    if (function <= 0x100000 || !orvel::platform::memory_readable(reinterpret_cast<const void*>(function), sizeof(FunctionRecord)))
        return nullptr;
    return reinterpret_cast<const FunctionRecord*>(function)->locals;
}

CompilerServicesI& compiler_services() { return *g_current; }

CompilerServicesI* set_compiler_services(CompilerServicesI* services)
{
    CompilerServicesI* old = g_current;
    g_current = services ? services : &g_boot;
    return old == &g_boot ? nullptr : old;
}

}  // namespace vyn

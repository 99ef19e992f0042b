#include "vyn/runtime/compiler_services.h"

#include "platform/memory_probe.h"
#include "vyn/runtime/type_records.h"
#include "vyn/runtime/word_maker.h"

namespace vyn {

namespace {

BootCompilerServices g_boot;
CompilerServicesI*   g_current = &g_boot;

}  // namespace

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

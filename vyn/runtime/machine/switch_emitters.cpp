/*
 * Emits the code pieces of a switch and runs the jump optimizer over finished functions. The
 * selector is first stored in a hidden local, and the slot returned for it is what the case
 * comparisons take. Both pieces set up the slot before compiling the primitive that uses it.
 */
#include "vyn/runtime/machine/switch_emitters.h"

#include <cstring>

#include "vyn/runtime/block_records.h"
#include "vyn/runtime/code_space.h"
#include "vyn/runtime/compiler_services.h"
#include "vyn/runtime/machine/code_emitters.h"
#include "vyn/runtime/type_records.h"
#include "vyn/runtime/word_maker.h"

namespace vyn {

namespace {

void compile_(const char* primitive)
{
    // A name without a descriptor compiles nothing.
    if (const PrimitiveDescriptor* d = primitive_find(primitive)) compiler_services().word_compile(*d, 0);
}

}  // namespace

std::int32_t switch_selector_store(const BlockRecord& block)
{
    // A block without a first name skips the lookup and gives slot -1.
    const char* name = block.name_count ? block.names[0] : nullptr;
    int slot = name ? compiler_services().local_find(name, int(std::strlen(name))) : -1;
    emit_esi_slot(slot);
    compile_("_vyRt_I_TO");
    return slot;
}

void switch_case_compare(std::int32_t slot)
{
    emit_esi_slot(slot);
    compile_("_vyRtCmpLoc32");
}

void jump_optimize_function(std::uint32_t function)
{
    CompilerServicesI& compiler = compiler_services();
    if (!(compiler.optimize_option() & OPTIMIZE_JUMPS)) return;
    std::uint32_t saved_here = here();
    compiler.peephole_reset();
    const FunctionRecord* f = reinterpret_cast<const FunctionRecord*>(function);
    std::uint32_t code = f ? f->code : 0;
    for (const CodeSegment* s = compiler.function_segments(function); s; s = s->next) {
        // The code of a segment starts right behind its CodeSegment header, hence s + 1.
        std::uint32_t start = std::uint32_t(reinterpret_cast<std::uintptr_t>(s + 1));
        compiler.jump_optimize(start, s->used_end, code);
    }
    here_set(saved_here);
}

}  // namespace vyn

// The runtime's code-generation services answered by the emitter: primitives compiled with the
// junction rules and variants, the pragmas, and the emission state's local cache as the ESI record.
#include "vyn/compiler/words/emitter.h"
#include "vyn/compiler/source/front_services.h"
#include "vyn/compiler/words/primitive_index.h"
#include "vyn/compiler/words/primitive_table.h"

namespace vyn {

std::uint32_t FrontCompilerServices::word_compile(const PrimitiveDescriptor& primitive, std::uint32_t extra_flags)
{
    Variants v;
    const PrimitiveDescriptor* d = variants_of(&primitive, &v) ? variant_choose(v) : &primitive;
    if (!d || is_omit(d)) return 0;
    return compile_primitive(d, extra_flags);
}

const char* FrontMessageServices::coded_name(int table, int index)
{
    return primitive_table_name((table - 1) * 256 + index);
}

std::uint32_t FrontCompilerServices::optimize_option() { return std::uint32_t(back_end_pragmas().optimize); }
std::uint32_t FrontCompilerServices::inline_limit() { return vyn::inline_limit(); }

void FrontCompilerServices::peephole_reset() { reg_state_reset(); }

// -1 (unknown) never equals a slot, as the runtime's "none" does not.
std::uint32_t& FrontCompilerServices::esi_record() { return reinterpret_cast<std::uint32_t&>(emission().local_cache); }

}  // namespace vyn

/*
 * Supplies default answers for the compiler services interface and keeps the one current
 * implementation that the runtime calls. Calls go through compiler_services(), which starts at the
 * boot object; an override replaces a default from here one method at a time. The code-writing
 * default emits at here and shares a single ESI record with whatever reads esi_record(). The data
 * defaults work on raw 32-bit addresses and read headers in front of, or fields inside, the
 * objects. Changing the current services also advances a state count, which makes the kept answers
 * be taken again on their next use.
 */
#include "vyn/runtime/compiler_services.h"

#include <cstring>
#include <string>

#include "platform/memory_probe.h"
#include "vyn/runtime/code_space.h"
#include "vyn/runtime/dictionary.h"
#include "vyn/runtime/runtime_errors.h"
#include "vyn/runtime/name_tables.h"
#include "vyn/runtime/object_areas.h"
#include "vyn/runtime/object_deletion.h"
#include "vyn/runtime/runtime_logs.h"
#include "vyn/runtime/runtime_errors.h"
#include "vyn/runtime/script_heap.h"
#include "vyn/runtime/table_objects.h"
#include "vyn/runtime/type_records.h"
#include "vyn/runtime/word_maker.h"

namespace vyn {

namespace {

BootCompilerServices g_boot;
// Not null at any time: it starts at the boot object, and set_compiler_services puts that object
// back when given none.
CompilerServicesI*   g_current = &g_boot;
std::uint32_t        g_esi_record = ESI_NONE;

}  // namespace

std::uint32_t CompilerServicesI::word_compile(const PrimitiveDescriptor& given, std::uint32_t extra_flags)
{
    // With flag bit 0 set, the given descriptor is only a reference: its code field holds the
    // address of the descriptor whose flags, size and code count.
    const PrimitiveDescriptor& primitive =
        given.flags & 1 ? *reinterpret_cast<const PrimitiveDescriptor*>(given.code) : given;
    std::uint32_t flags = primitive.flags | extra_flags;
    bool inline_copy = (flags & PRIM_INLINE_ALWAYS) || ((flags & PRIM_INLINE_FIT) && primitive.size <= inline_limit());
    // The reserve comes before the first byte, since the emit calls leave room to their caller.
    // The 16 bytes cover the 5-byte CALL; an inline copy of 40 bytes asks for 56.
    code_reserve(16 + (inline_copy ? primitive.size : 0));
    if (inline_copy) {
        code_emit_bytes(reinterpret_cast<const void*>(primitive.code), primitive.size);
    } else {
        code_emit_byte(0xE8);
        // The displacement counts from the end of the CALL. With the opcode at 0x1000, here() is
        // now 0x1001 and the next instruction 0x1005, so a target of 0x2000 gives 0xFFB.
        code_emit_u32(primitive.code - (here() + 4));
    }
    if (!(flags & PRIM_KEEPS_ESI)) esi_record() = ESI_NONE;
    return flags;
}

std::uint32_t& CompilerServicesI::esi_record() { return g_esi_record; }

// The built-in List: the type of every list cell {value, high word, next cell, value type}.
std::uint32_t CompilerServicesI::list_type()
{
    // One static record, built on the first call, so its address stays the same and can serve as
    // the type's identity.
    static TypeRecord list = [] {
        TypeRecord t{};
        t.flags = std::uint32_t(KIND_LIST) | TYPE_ARRAY | TYPE_OBJECT;
        t.size = 4;
        t.name = "List";
        return t;
    }();
    return reinterpret_cast<std::uint32_t>(&list);
}

WordRecord* BootCompilerServices::word_make(const char* name, std::uint32_t flags, bool resolve_forward)
{
    return word_make_at_here(name, flags, resolve_forward);
}

const LocalSlot* CompilerServicesI::function_locals(std::uint32_t function)
{
    // Low values are turned away before the costlier readability probe; a null result means there
    // is no record to read locals from.
    if (function <= 0x100000 || !orvel::platform::memory_readable(reinterpret_cast<const void*>(function), sizeof(FunctionRecord)))
        return nullptr;
    return reinterpret_cast<const FunctionRecord*>(function)->locals;
}

// Without a compiler, the runtime's own output option word.
std::uint32_t CompilerServicesI::print_option() { return output_options(); }

std::uint32_t CompilerServicesI::object_type(std::uint32_t object)
{
    if (object <= 0x100000 + 8) return 0;
    // One look at the block serves both: an interned name is a live block of the names pool.
    std::uint32_t pool = obj_pool_id(object - 8);
    if (pool == HEAP_NO_POOL) return 0;
    if (names_pool_is(pool)) return string_type();
    std::uint32_t word = reinterpret_cast<const std::uint32_t*>(object)[-1];
    // Tested on the whole header word, before the mask strips the bits that are not part of the
    // type address.
    if (word == TYPE_DELETED) return 0;
    std::uint32_t type = word & TYPE_ADDRESS_MASK;
    // The readability probe is a system call: the last record found readable is not probed again
    // (every element access of an array asks for its type).
    static std::uint32_t readable_type = 0;
    if (type == readable_type && type) return type;
    if (type <= 0x100000 || !orvel::platform::memory_readable(reinterpret_cast<const void*>(type), sizeof(TypeRecord))) return 0;
    readable_type = type;
    return type;
}

// A table's elements and bucket array (table_objects.h), then its block.
void CompilerServicesI::table_delete(std::uint32_t table)
{
    table_release(table);
    // The pool number is read from the block's own header, so this must come before the free; a
    // block that belongs to no pool is not freed.
    std::uint16_t pool = block_header(table - 8)->pool;
    if (pool != HEAP_NO_POOL) pool_free(pool, table - 8, pool != 0);
}

// Only the buffer address in body[0] is updated. The caller has to store the new capacity in
// body[2], because the next call takes it as the number of old bytes to keep. A size of 0 still
// allocates one byte.
std::uint32_t CompilerServicesI::arr_resize(std::uint32_t aggregate, std::uint32_t size)
{
    auto* body = reinterpret_cast<std::uint32_t*>(aggregate);
    std::uint32_t old = body[0];
    std::uint32_t had = old > 0x100000 ? body[2] : 0;
    bool global = body[3] & 0x2;
    std::uint32_t grown;
    // An inline buffer is part of the object's own block, so it is copied out but neither freed
    // nor reallocated.
    if (old > 0x100000 && aggregate_buffer_inline(aggregate, old)) {
        // The first move out of the object's block: a block of its own, where its flags say.
        grown = global ? pool_alloc(global_area(), size ? size : 1, false)
                       : reinterpret_cast<std::uint32_t>(mem_alloc_chk(size ? size : 1));
        if (!grown) vyn_no_memory();
        std::memcpy(reinterpret_cast<void*>(grown), reinterpret_cast<const void*>(old), had < size ? had : size);
    } else if (global) {
        grown = pool_alloc(global_area(), size ? size : 1, false);
        if (!grown) vyn_no_memory();
        if (had) std::memcpy(reinterpret_cast<void*>(grown), reinterpret_cast<const void*>(old), had < size ? had : size);
        if (old > 0x100000) pool_free(global_area(), old, false);
    } else {
        grown = reinterpret_cast<std::uint32_t>(old > 0x100000 ? mem_realloc(reinterpret_cast<void*>(old), size ? size : 1)
                                                              : mem_alloc_chk(size ? size : 1));
    }
    // Growing from 8 to 20 bytes clears bytes 8 to 19; shrinking clears nothing.
    if (size > had) std::memset(reinterpret_cast<void*>(grown + had), 0, size - had);
    body[0] = grown;
    return grown;
}

std::uint32_t CompilerServicesI::function_designator(const char* text)
{
    // A word that exists but is not a function counts as not found, so the search can go on to the
    // next spelling.
    auto code_of = [](const std::string& word) {
        WordRecord* w = word_lookup(word.c_str());
        return w && (w->flags & WORD_FUNCTION) ? w->code : 0u;
    };
    std::string name = text;
    if (name.rfind("::", 0) == 0) name.erase(0, 2);   // "::f": the global f
    std::size_t at = name.rfind("::");
    if (at == std::string::npos) return code_of(name);
    // A qualified name's word names its whole owner path ("$h$$N::M$" for N::M::h), or the
    // innermost owner alone.
    const std::string member = "$" + name.substr(at + 2) + "$$", owner = name.substr(0, at);
    if (std::uint32_t code = code_of(member + owner + "$")) return code;
    // The second try keeps only the last owner: "A::B::C::f" is looked up as "$f$$A::B::C$", then
    // "$f$$C$", but not with "B::C". A single owner has no second try.
    std::size_t outer = owner.rfind("::");
    return outer == std::string::npos ? 0 : code_of(member + owner.substr(outer + 2) + "$");
}

CompilerServicesI& compiler_services() { return *g_current; }

// Returns the previous services, or null for the boot ones, so the result can be passed back later
// to restore them. The object is not owned here and must outlive its use.
CompilerServicesI* set_compiler_services(CompilerServicesI* services)
{
    CompilerServicesI* old = g_current;
    g_current = services ? services : &g_boot;
    compiler_state_changed();
    return old == &g_boot ? nullptr : old;
}

// Starts at 1 while the kept answers start with count 0, so the first kept_answers() call takes
// them afresh.
std::uint32_t vyn_compiler_state_count = 1;
KeptAnswers   kept_answers_ = {};

const KeptAnswers& kept_answers_take_()
{
    CompilerServicesI& c = *g_current;
    int mode = c.allocation_mode();
    // Mode 2 selects the task area whether or not a function is active; mode 1 needs an active
    // function. The boot services answer mode 1 with none active, which gives 0.
    std::uint32_t area = mode == 2 ? TYPE_AREA_TASK : mode == 1 && c.function_active() ? TYPE_AREA_FUNCTION : 0u;
    // The braces evaluate left to right, so the count is read before string_type and darr_incr; if
    // either changes the state, the record is already out of date and is retaken next time.
    kept_answers_ = {vyn_compiler_state_count, area, c.string_type(), c.darr_incr()};
    return kept_answers_;
}

}  // namespace vyn

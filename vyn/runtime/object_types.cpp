/*
 * Reads and writes the type word just in front of a script object's handle. The lookups all rest
 * on obj_class and differ in what an address without a class gives: 0, an error or the Undef type.
 */
#include "vyn/runtime/object_types.h"

#include "vyn/runtime/compiler_services.h"
#include "vyn/runtime/name_tables.h"
#include "vyn/runtime/object_areas.h"
#include "vyn/runtime/runtime_errors.h"
#include "vyn/runtime/type_records.h"

namespace vyn {

namespace {

constexpr std::uint32_t kLow = 0x100000;
constexpr std::uint32_t kHeaderFlags = 0x80000003u;
constexpr std::uint32_t kSetAnyClass = 0x200;

std::uint32_t* header_(std::uint32_t object) { return reinterpret_cast<std::uint32_t*>(object) - 1; }

}  // namespace

std::uint32_t obj_class(std::uint32_t address)
{
    if (address <= kLow) return 0;
    if (name_is_interned(reinterpret_cast<const char*>(address))) return compiler_services().type_named("CString");
    return compiler_services().object_type(address);
}

std::uint32_t obj_class_checked(std::uint32_t address)
{
    if (std::uint32_t cls = obj_class(address)) return cls;
    if (address > kLow) vyn_error("incorrect type address (%08X) of object (%08X)", address - 4, address);
    else vyn_error("incorrect object address (%08X)", address);
    return 0;
}

std::uint32_t obj_class_or_undef(std::uint32_t address)
{
    std::uint32_t cls = obj_class(address);
    return cls ? cls : compiler_services().type_named("Undef");
}

void obj_set_class(std::uint32_t object, std::uint32_t source, std::uint32_t flags)
{
    const TypeRecord* t = type_record(source);
    // The source is tried as a type record first; only if it is none is it taken as an object
    // whose class is looked up.
    std::uint32_t cls = t ? source : obj_class(source);
    const TypeRecord* c = type_record(cls);
    if (!c || object <= kLow || !((c->flags & TYPE_OBJECT) || (flags & kSetAnyClass))) return;
    std::uint32_t& word = *header_(object);
    // Only the address bits change: 0x00A01002 given class 0x00B02000 becomes 0x00B02002, so the
    // object still counts as the task area's.
    word = (word & kHeaderFlags) | (cls & ~kHeaderFlags);
}

}  // namespace vyn

// The class records of script objects, read from and written to their headers.
#pragma once

#include <cstdint>

namespace vyn {

// The class (type record) of a script object: none for addresses up to 0x100000, outside the
// script heap, of deleted objects (0xDEADBEAF) or whose header names no type record; interned
// texts give the CString type.
std::uint32_t obj_class(std::uint32_t address);
// As obj_class, but a bad address is the fatal error "incorrect type address (%08X) of object
// (%08X)" (header word address, object) above 0x100000, else "incorrect object address (%08X)".
std::uint32_t obj_class_checked(std::uint32_t address);
// As obj_class, the Undef type for none.
std::uint32_t obj_class_or_undef(std::uint32_t address);
// Stores the class of the source (a type stands for itself) into the object's header, keeping the
// header's flag bits (top bit, low two bits), when the class's values are objects (type flag
// 0x10000) or the flags have 0x200, and the object lies above 0x100000.
void obj_set_class(std::uint32_t object, std::uint32_t source, std::uint32_t flags);

}  // namespace vyn

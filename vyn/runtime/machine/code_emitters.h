// Small code emitters shared by the compiler and the compile-time words of the machine: constants
// into registers, the local slot into ESI, uses of the local-variable words, literals.
#pragma once

#include <cstdint>

namespace vyn {

struct PrimitiveDescriptor;

enum Register : std::uint32_t { REG_EAX, REG_ECX, REG_EDX, REG_EBX, REG_ESP, REG_EBP, REG_ESI, REG_EDI };

// Loads the constant into the register in the shortest form: XOR r,r for 0, followed by one or
// two INC or DEC for 1, 2, -1, -2 (2 to 4 bytes); MOV r,imm32 otherwise (5 bytes). The caller
// reserves the room.
void vyn_emit_operand(Register reg, std::uint32_t value);
// Loads ESI with the slot, unless the register-reuse option is on and the ESI record holds it;
// the record then holds the slot.
void emit_esi_slot(std::int32_t slot);
// The "TO" and "T" compile-time words: reads the next name, finds it among the locals of the
// function being compiled and compiles the slot load and a use of the plain primitive, or of the
// debug primitive in debug mode. A name that is no local reports "undefined variable %'s in %s"
// and emits nothing.
void local_op_compile(const PrimitiveDescriptor& plain, const PrimitiveDescriptor& debug);
// While compiling: pops the top cell and compiles code that pushes it at run time. Does nothing
// while interpreting.
void compile_literal();
// Compiles code that pushes the value at run time (MOV EAX and the push word).
void literal_compile(std::uint32_t value);
// "&L" while compiling: the slot load of the named local and a use of the word that pushes its
// address (the debug word in debug mode); an unknown name is reported as by local_op_compile.
void local_address_compile(const char* name);

}  // namespace vyn

extern "C" {
// The compile-time words' entry (native_call2): the plain and the debug primitive by code address.
void vyn_local_op_compile(std::uint32_t plain, std::uint32_t debug);
}

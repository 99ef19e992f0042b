// IA-32 instruction decoder: length, control-transfer class, targets, address operands, the general
// registers used, Intel text.
#pragma once

#include <cstdint>

namespace vyn {

// Classification bits of `X86Decoder::flags`.
enum X86Flag : std::uint32_t {
    x86_jump          = 0x01,        // conditional or not
    x86_unconditional = 0x02,
    x86_call          = 0x04,
    x86_interrupt     = 0x08,
    x86_return        = 0x10,
    x86_relative      = 0x20,        // target given as a displacement from the next instruction
    x86_forward       = 0x40,        // set by the decoder: the displacement is not negative
    x86_far           = 0x80,
    x86_indirect      = 0x100,
    x86_short         = 0x200,       // 8-bit displacement
    x86_near_indirect = 0x400,       // target read through a register or memory operand
    x86_read_failed   = 0x80000000u, // set by the decoder
};

// Option bits of `X86Decoder::mode`.
enum X86Mode : std::uint16_t {
    x86_silent       = 0x08, // no text: operands are measured and reported to the address hook
    x86_show_address = 0x10, // fill address_text
    x86_show_bytes   = 0x40, // fill bytes_text
};

// Bits of `X86Decoder::registers`, by register number.
enum X86Register : std::uint8_t {
    x86_eax = 0x01, x86_ecx = 0x02, x86_edx = 0x04, x86_ebx = 0x08,
    x86_esp = 0x10, x86_ebp = 0x20, x86_esi = 0x40, x86_edi = 0x80,
};

// The ModRM memory operand of an instruction in 32-bit addressing: register numbers, -1 when none
// (both -1 for no such operand, an absolute address or 16-bit addressing).
struct X86Memory {
    std::int8_t   base  = -1;
    std::int8_t   index = -1;
    std::uint8_t  scale = 1;
    std::int32_t  disp  = 0;
};

// Decodes one 32-bit protected-mode instruction per call. Not re-entrant: the results stay in the
// instance until the next call. The caller sets mode and the hooks before decoding.
// Maps decoded: one-byte, 0F, the ModRM.reg groups, x87 (D8..DF), MMX and the SSE to SSE3 rows
// chosen by none/F3/66/F2, SSSE3 and SSE4.1 rows of 0F 38 and 0F 3A (other rows there get their
// length and "(bad)"). Not decoded: VEX, EVEX, XOP and 3DNow! encodings.
class X86Decoder {
public:
    // The texts start empty, only their first bytes set: an instance is cheap to make for each scan.
    X86Decoder() { address_text[0] = bytes_text[0] = text[0] = 0; }

    // Text mode: names an address, returning the name and *offset from it, or nullptr.
    // Silent mode: told of every address operand (far is the x86_far bit); the result is ignored.
    using AddressHook = const char* (*)(void* data, std::uint32_t address, std::uint32_t far,
                                        std::uint32_t* offset);
    // Copies n bytes at address into buffer; 0 on success.
    using ReadHook = int (*)(void* data, void* buffer, std::uint32_t address, std::uint32_t n);

    std::uint32_t decode(std::uint32_t address); // length in the low byte: 1 after a late read failure, 0xFF when nothing was read
    std::uint32_t decode(const void* code) { return decode(static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(code))); }

    std::uint16_t mode         = x86_silent;
    std::uint32_t flags        = 0;       // classification ORed with the decoder's own bits
    std::uint32_t target       = 0;       // last relative target, 0 when none
    AddressHook   address_hook = nullptr;
    ReadHook      read_hook    = nullptr; // nullptr: plain memory copy
    void*         hook_data    = nullptr; // handed to both hooks
    // The 32-bit fields of the last instruction (immediates, displacements, relative and far
    // targets) as offsets from its first byte, in the order read; none after a failed read or for
    // a lone prefix. Code that is moved relinks what they hold.
    std::uint8_t  wide_fields[4] = {};
    std::uint8_t  wide_count     = 0;
    // General registers the last instruction uses (X86Register bits), in every mode: those its
    // operands name (AX..DI as EAX..EDI, AH..BH as EAX..EBX), the registers of its memory operand,
    // and the implicit ones of string instructions (ESI, EDI; ECX under rep) and of stack ones
    // (ESP; pusha and popa all eight). Control transfers show their use of ESP in flags only; the
    // fixed registers of other instructions (mul, cdq, cpuid, ...) are not listed.
    std::uint8_t  registers = 0;
    X86Memory     memory;

    char address_text[12];  // "%08X" of the instruction's address
    char bytes_text[48];    // the instruction bytes, padded to 17 columns
    char text[192];         // prefixes, mnemonic and operands
};

X86Decoder&   x86_decoder();                    // the compiler's and the runtime's shared instance
std::uint32_t x86_decode(std::uint32_t address); // decodes with x86_decoder()

}  // namespace vyn

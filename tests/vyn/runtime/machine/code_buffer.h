// Machine code written at run time into the script arena, as the compiler would emit it.
#pragma once

#include <cstdint>
#include <cstring>
#include <initializer_list>

#include "vyn/arena/script_arena.h"

namespace vyn::test {

// The values are the processor's own register numbers; mov adds them to the opcode 0xB8.
enum Reg { EAX = 0, ECX = 1, EDX = 2, EBX = 3, ESP = 4, EBP = 5, ESI = 6, EDI = 7 };

// The writers append at at_ and return the buffer, so calls chain in execution order. The code
// must fit in the bytes requested from the constructor, and addresses are kept in 32 bits.
class CodeBuffer {
public:
    explicit CodeBuffer(std::uint32_t bytes = 512)
    {
        // The first buffer sets up the arena if nothing else has done so.
        if (!script_arena().region()) page_alloc_init(0);
        start_ = at_ = page_alloc(std::int32_t(bytes));
    }

    std::uint32_t here() const { return at_; }
    std::uint32_t start() const { return start_; }

    CodeBuffer& bytes(std::initializer_list<std::uint8_t> list)
    {
        for (std::uint8_t b : list) *reinterpret_cast<std::uint8_t*>(at_++) = b;
        return *this;
    }
    CodeBuffer& cell(std::uint32_t value)
    {
        std::memcpy(reinterpret_cast<void*>(at_), &value, 4);
        at_ += 4;
        return *this;
    }
    // The distance counts from the end of the instruction. The opcode has already moved at_, so
    // at_ + 4 is that end: a call at 0x1000 to 0x1100 stores 0x1100 - 0x1005 = 0xFB.
    CodeBuffer& call(std::uint32_t target) { bytes({0xE8}); return cell(target - (at_ + 4)); }
    CodeBuffer& call(void (*target)()) { return call(address(target)); }
    CodeBuffer& jmp(std::uint32_t target) { bytes({0xE9}); return cell(target - (at_ + 4)); }
    CodeBuffer& jmp(void (*target)()) { return jmp(address(target)); }
    CodeBuffer& mov(Reg reg, std::uint32_t value) { bytes({std::uint8_t(0xB8 + reg)}); return cell(value); }
    // ( -- value )
    CodeBuffer& literal(std::uint32_t value) { bytes({0x83, 0xEB, 0x04, 0xC7, 0x03}); return cell(value); }
    // ( value -- )
    CodeBuffer& drop() { return bytes({0x83, 0xC3, 0x04}); }
    CodeBuffer& ret() { return bytes({0xC3}); }
    // Calls a C function through a native-call helper.
    CodeBuffer& native(void (*helper)(), void (*function)())
    {
        // The helpers take the address of the C function in EDX.
        mov(EDX, address(function));
        return call(helper);
    }

    static std::uint32_t address(void (*f)()) { return std::uint32_t(reinterpret_cast<std::uintptr_t>(f)); }
    template <class T> static std::uint32_t address(T* p) { return std::uint32_t(reinterpret_cast<std::uintptr_t>(p)); }

private:
    std::uint32_t start_;
    std::uint32_t at_;
};

}  // namespace vyn::test

// Stubs of undefined functions and jump words to native entries.
#include "vyn/compiler/externs/extern_words.h"

#include <cstring>

#include "vyn/compiler/words/emitter.h"
#include "vyn/compiler/words/peephole.h"
#include "vyn/runtime/compiler_services.h"
#include "vyn/runtime/machine/machine.h"
#include "vyn/runtime/word_maker.h"

namespace vyn {

namespace {

constexpr std::uint32_t kStubBytes = 5 + 5 + 5;

// The code of a stub word begins E9 rel32, BA imm32, then a jump to the trap.
std::uint32_t trap_() { return std::uint32_t(reinterpret_cast<std::uintptr_t>(&vyn_trap_unresolved)); }

void jump_(std::uint32_t target, bool saveable)
{
    if (saveable) emit_jmp_near(target);
    else emit_jmp(target);
}

// A function word at here: the record, 4 zero bytes and the descriptor's address, then its entry.
WordRecord* function_word_at_here_(const char* name, std::uint32_t descriptor)
{
    code_reserve(sizeof(WordRecord) + 8 + kStubBytes + 3);
    WordRecord* w = compiler_services().word_make(name, FUNCTION_WORD, true);
    if (!w) return nullptr;
    code_emit_u32(0);
    code_emit_u32(descriptor);
    w->code = here();
    w->data = descriptor;
    code_word_register(w->code, w);
    return w;
}

}  // namespace

bool forward_stub_code(std::uint32_t code)
{
    if (code <= 0x100000) return false;
    const std::uint8_t* b = reinterpret_cast<const std::uint8_t*>(code);
    if (b[0] != 0xE9 || b[5] != 0xBA) return false;
    std::int32_t trap;
    if (b[10] == 0xE9) {
        std::memcpy(&trap, b + 11, 4);
        return code + 15 + std::uint32_t(trap) == trap_();
    }
    return b[10] == 0xEB && code + 12 + std::uint32_t(std::int8_t(b[11])) == trap_();
}

WordRecord* emit_entry_jump(const char* word_name, std::uint32_t descriptor, const WordRecord* entry, bool saveable)
{
    std::uint32_t target = entry->code;
    if (!(entry->flags & WORD_RAW_CODE) && !forward_stub_code(target)) target = jump_final_target(target);
    enter_definition_area();
    code_align(4);
    WordRecord* w = function_word_at_here_(word_name, descriptor);
    if (w) {
        jump_(target, saveable);
        code_align(4);
    }
    leave_definition_area();
    return w;
}

}  // namespace vyn

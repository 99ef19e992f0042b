/*
 * Turns constants, local slots and literals into x86 code for the function being compiled. Names
 * resolve through the compiler services to a slot, which goes into ESI ahead of the primitive that
 * uses it; literals go through EAX to the push primitive. The ESI record in the compiler services
 * is shared state: it lets a repeated slot load be left out, so it must match what the emitted
 * code leaves in ESI.
 */
#include "vyn/runtime/machine/code_emitters.h"

#include <cctype>
#include <cstring>

#include "vyn/runtime/code_space.h"
#include "vyn/runtime/compiler_services.h"
#include "vyn/runtime/dictionary.h"
#include "vyn/runtime/machine/machine.h"
#include "vyn/runtime/machine/primitive_words.h"
#include "vyn/runtime/runtime_errors.h"
#include "vyn/runtime/word_maker.h"

namespace vyn {

namespace {

constexpr std::uint32_t push_compile_flags_ = 0x786;
constexpr int           name_max_ = 256;

}  // namespace

void vyn_emit_operand(Register reg, std::uint32_t value)
{
    // Signed, so that 0xFFFFFFFE counts as -2 and takes the short form.
    std::int32_t v = std::int32_t(value);
    if (v < -2 || v > 2) {
        code_emit_byte(std::uint8_t(0xB8 + reg));
        code_emit_u32(value);
        return;
    }
    code_emit_byte(0x33);
    // 9 * reg puts the register in both operand fields of the ModRM byte: ESI (6) gives 0xC0 + 54
    // = 0xF6, so 33 F6 is XOR ESI,ESI.
    code_emit_byte(std::uint8_t(0xC0 + 9 * reg));
    // At most one of the two loops runs: 2 emits two INC, -1 one DEC, 0 neither.
    for (int i = 0; i < v; ++i) code_emit_byte(std::uint8_t(0x40 + reg));
    for (int i = 0; i > v; --i) code_emit_byte(std::uint8_t(0x48 + reg));
}

void emit_esi_slot(std::int32_t slot)
{
    CompilerServicesI& compiler = compiler_services();
    std::uint32_t& record = compiler.esi_record();
    if ((compiler.optimize_option() & OPTIMIZE_REUSE_ESI) && record == std::uint32_t(slot)) return;
    // Five bytes cover the longest form, MOV r,imm32.
    code_reserve(5);
    vyn_emit_operand(REG_ESI, std::uint32_t(slot));
    record = std::uint32_t(slot);
}

namespace {

// The primitives of the word list these emitters use, each found once.
enum NamedWord_ { NAMED_PUSH_, NAMED_LOC_P_, NAMED_DEB_LOC_P_, NAMED_WORDS_ };

const PrimitiveDescriptor* named_(NamedWord_ word)
{
    static const char* const names[NAMED_WORDS_] = {"_vynRtPush", "_vynRtLocP", "_vynRtDebLocP"};
    static const PrimitiveDescriptor* found[NAMED_WORDS_] = {};
    const PrimitiveDescriptor*& d = found[word];
    // Only a successful lookup is kept; a primitive not found is searched for again at the next
    // call.
    return d ? d : (d = primitive_find(names[word]));
}

// A local's name starts with a letter, "_", "`" or a byte from 0x80 on, and its second character
// is not "@".
bool local_name_(const char* name, int length)
{
    // Unsigned, because isalpha is undefined for negative char values and bytes from 0x80 on must
    // compare as such.
    auto first = static_cast<unsigned char>(name[0]);
    bool start = std::isalpha(first) || first == '_' || first == '`' || first >= 0x80;
    return length > 0 && start && !(length > 1 && name[1] == '@');
}

// The slot load of the named local and a use of the plain or, in debug mode, the debug primitive.
void local_use_compile_(const char* name, int length, const PrimitiveDescriptor& plain, const PrimitiveDescriptor& debug)
{
    CompilerServicesI& compiler = compiler_services();
    // A malformed name and an unknown one both end as -1 and share the error below.
    int slot = local_name_(name, length) ? compiler.local_find(name, length) : -1;
    if (slot == -1) {
        vyn_error("undefined variable %'s in %s", name, compiler.function_name());
        return;
    }
    bool debugging = machine().flags & MACHINE_DEBUG;
    // The compiler may handle the plain use itself, and then nothing more is emitted; debug mode
    // skips this so that the debug primitive is always compiled.
    if (!debugging && compiler.local_word_direct(plain, slot)) return;
    emit_esi_slot(slot);
    compiler.word_compile(debugging ? debug : plain, 0);
}

}  // namespace

void local_op_compile(const PrimitiveDescriptor& plain, const PrimitiveDescriptor& debug)
{
    char name[name_max_];
    int length = compiler_services().name_read(name, name_max_);
    local_use_compile_(name, length, plain, debug);
}

void local_address_compile(const char* name)
{
    const PrimitiveDescriptor* plain = named_(NAMED_LOC_P_);
    const PrimitiveDescriptor* debug = named_(NAMED_DEB_LOC_P_);
    if (plain && debug) local_use_compile_(name, int(std::strlen(name)), *plain, *debug);
}

void compile_literal()
{
    // While interpreting, the cell stays on the stack.
    if (vyn_compile_state) literal_compile(pop_cell());
}

void literal_compile(std::uint32_t value)
{
    const PrimitiveDescriptor* push = named_(NAMED_PUSH_);
    if (!push) return;
    // Reserved here because vyn_emit_operand does not reserve; the value itself takes at most 5 of
    // these bytes.
    code_reserve(16);
    vyn_emit_operand(REG_EAX, value);
    compiler_services().word_compile(*push, push_compile_flags_);
}

}  // namespace vyn

extern "C" void vyn_local_op_compile(std::uint32_t plain, std::uint32_t debug)
{
    const vyn::PrimitiveDescriptor* p = vyn::primitive_at(plain);
    const vyn::PrimitiveDescriptor* d = vyn::primitive_at(debug);
    // Both must resolve, even though only one of them gets compiled.
    if (!p || !d) {
        vyn::vyn_error("word without its action primitive");
        return;
    }
    vyn::local_op_compile(*p, *d);
}

#include "vyn/compiler/words/code_scan.h"

#include <cstring>
#include <initializer_list>

#include "vyn/x86/x86_decoder.h"

namespace vyn {

namespace {

// Bytes of a ModRM operand (ModRM, SIB, displacement) in 32-bit addressing, by its ModRM byte; a
// SIB without base under mod 0 adds a displacement of 4.
constexpr auto kModrm = [] {
    struct Table { std::uint8_t length[256] = {}; } t;
    for (int m = 0; m < 256; ++m) {
        int mod = m >> 6, rm = m & 7, n = 1;
        if (mod != 3) {
            if (rm == 4) ++n;
            else if (mod == 0 && rm == 5) n += 4;
            n += mod == 1 ? 1 : mod == 2 ? 4 : 0;
        }
        t.length[m] = std::uint8_t(n);
    }
    return t;
}();

inline std::uint32_t modrm_length_(const std::uint8_t* m)
{
    return kModrm.length[m[0]] + ((m[0] & 0xC7) == 0x04 && (m[1] & 7) == 5 ? 4u : 0u);
}

// By opcode: bytes after the opcode besides a ModRM operand (low nibble), whether a ModRM operand
// follows (MODRM_), or a form with a condition on its ModRM reg field (CHECK_); 0 for the decoder.
constexpr std::uint8_t MODRM_ = 0x10, CHECK_ = 0x20, KNOWN_ = 0x40;

constexpr auto kForms = [] {
    struct Table { std::uint8_t form[256] = {}; } t;
    for (int op = 0; op < 0x40; ++op)
        if ((op & 7) < 4) t.form[op] = KNOWN_ | MODRM_;   // ALU r/m forms
    for (int op : {0x04, 0x0C, 0x24, 0x2C}) t.form[op] = KNOWN_ | 1;
    for (int op : {0x05, 0x0D, 0x25, 0x2D, 0x35, 0x3D}) t.form[op] = KNOWN_ | 4;
    for (int op = 0x40; op <= 0x5F; ++op) t.form[op] = KNOWN_;   // inc, dec, push, pop
    for (int op = 0x90; op <= 0x97; ++op) t.form[op] = KNOWN_;   // nop, xchg
    for (int op = 0x84; op <= 0x8B; ++op) t.form[op] = KNOWN_ | MODRM_;   // test, xchg, mov
    t.form[0x8D] = KNOWN_ | MODRM_;                              // lea
    t.form[0x83] = t.form[0x6B] = KNOWN_ | MODRM_ | 1;
    t.form[0x81] = t.form[0x69] = KNOWN_ | MODRM_ | 4;
    t.form[0x6A] = KNOWN_ | 1;
    t.form[0x68] = KNOWN_ | 4;
    t.form[0xC3] = KNOWN_;
    for (int op = 0xB0; op <= 0xB7; ++op) t.form[op] = KNOWN_ | 1;
    for (int op = 0xB8; op <= 0xBF; ++op) t.form[op] = KNOWN_ | 4;
    // Shifts (not reg 6), mov r/m immediate (reg 0), the FF group (not its far forms).
    t.form[0xD1] = t.form[0xD3] = CHECK_ | MODRM_;
    t.form[0xC0] = t.form[0xC1] = t.form[0xC6] = CHECK_ | MODRM_ | 1;
    t.form[0xC7] = CHECK_ | MODRM_ | 4;
    t.form[0xFF] = CHECK_ | MODRM_;
    return t;
}();

// By an instruction's first two bytes (the first in the low byte): the length of a KNOWN_ form
// other than ret, 0 for every other form and where a SIB byte's base may add a displacement.
constexpr auto kPlainPairs = [] {
    struct Table { std::uint8_t length[0x10000] = {}; } t;
    for (int op = 0; op < 256; ++op) {
        std::uint8_t form = kForms.form[op];
        if (!(form & KNOWN_) || op == 0xC3) continue;
        for (int m = 0; m < 256; ++m) {
            if ((form & MODRM_) && (m & 0xC7) == 0x04) continue;
            t.length[op | m << 8] = std::uint8_t(1 + (form & 0x0F) + (form & MODRM_ ? kModrm.length[m] : 0));
        }
    }
    return t;
}();

// The length of a KNOWN_ or CHECK_ form at b.
inline std::uint32_t form_length_(const std::uint8_t* b, std::uint8_t form)
{
    return 1 + (form & 0x0F) + (form & MODRM_ ? modrm_length_(b + 1) : 0);
}

// Lengths of the commonest forms that are not relative transfers; 0 when the decoder must tell.
std::uint32_t plain_length_(const std::uint8_t* b)
{
    std::uint8_t op = b[0], form = kForms.form[op];
    if (form & CHECK_) {
        std::uint32_t reg = (b[1] >> 3) & 7;
        bool fits = op == 0xFF ? reg != 3 && reg != 5 && reg != 7 : op == 0xC6 || op == 0xC7 ? reg == 0 : reg != 6;
        if (!fits) return 0;
    } else if (!(form & KNOWN_)) {
        // The long nops.
        if (op == 0x0F && b[1] == 0x1F && (b[2] & 0x38) == 0) return 2 + modrm_length_(b + 2);
        if (op == 0x66 && b[1] == 0x0F && b[2] == 0x1F && (b[3] & 0x38) == 0) return 3 + modrm_length_(b + 3);
        return 0;
    }
    return form_length_(b, form);
}

std::int32_t rel32_(const std::uint8_t* p)
{
    std::int32_t d;
    std::memcpy(&d, p, 4);
    return d;
}

}  // namespace

bool quick_instruction(std::uint32_t at, QuickInstruction& out)
{
    const auto* b = reinterpret_cast<const std::uint8_t*>(at);
    // Most instructions of generated code: a form whose length its opcode and ModRM tell.
    if (std::uint8_t form = kForms.form[b[0]]; form & KNOWN_) {
        out.length = form_length_(b, form);
        out.flags = b[0] == 0xC3 ? std::uint32_t(x86_return) : 0u;
        out.target = 0;
        return true;
    }
    out = QuickInstruction{};
    std::int32_t d = 0;
    if (b[0] == 0xE8 || b[0] == 0xE9) {
        out.length = 5;
        out.flags = b[0] == 0xE8 ? x86_call | x86_relative : x86_jump | x86_unconditional | x86_relative;
        d = rel32_(b + 1);
    } else if (b[0] == 0xEB || (b[0] >= 0x70 && b[0] <= 0x7F)) {
        out.length = 2;
        out.flags = x86_jump | x86_relative | x86_short | (b[0] == 0xEB ? x86_unconditional : 0u);
        d = static_cast<std::int8_t>(b[1]);
    } else if (b[0] == 0x0F && b[1] >= 0x80 && b[1] <= 0x8F) {
        out.length = 6;
        out.flags = x86_jump | x86_relative;
        d = rel32_(b + 2);
    } else {
        out.length = plain_length_(b);
        if (b[0] == 0xC3) out.flags = x86_return;
        std::uint32_t reg = (b[1] >> 3) & 7;
        if (b[0] == 0xFF && reg == 2) out.flags = x86_call | x86_indirect | x86_near_indirect;
        if (b[0] == 0xFF && reg == 4) out.flags = x86_jump | x86_unconditional | x86_indirect | x86_near_indirect;
        return out.length != 0;
    }
    out.target = at + out.length + static_cast<std::uint32_t>(d);
    if (d >= 0) out.flags |= x86_forward;
    return true;
}

std::uint32_t quick_skip_plain(std::uint32_t at, std::uint32_t end)
{
    while (at < end) {
        const auto* b = reinterpret_cast<const std::uint8_t*>(at);
        std::uint16_t pair;
        std::memcpy(&pair, b, 2);
        if (std::uint32_t n = kPlainPairs.length[pair]) {
            at += n;
            continue;
        }
        // The forms without a condition, read here; ret ends the run.
        if (std::uint8_t form = kForms.form[b[0]]; form & KNOWN_) {
            if (b[0] == 0xC3) break;
            at += form_length_(b, form);
            continue;
        }
        std::uint32_t reg = (b[1] >> 3) & 7;
        if (b[0] == 0xFF && (reg == 2 || reg == 4)) break;   // call and jmp r/m
        std::uint32_t length = plain_length_(b);
        if (!length) break;
        at += length;
    }
    return at;
}

}  // namespace vyn

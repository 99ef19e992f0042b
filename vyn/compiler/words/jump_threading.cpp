#include <algorithm>
#include <cstring>

#include "vyn/compiler/words/code_scan.h"
#include "vyn/compiler/words/emission_state.h"
#include "vyn/compiler/words/emitter.h"
#include "vyn/compiler/words/peephole.h"
#include "vyn/runtime/code_space.h"
#include "vyn/x86/x86_decoder.h"

namespace vyn {

namespace {

// Longer chains are taken for loops (a chain that comes back to itself never ends).
constexpr int kMaxHops = 64;

const std::uint8_t* at_(std::uint32_t address) { return reinterpret_cast<const std::uint8_t*>(address); }

std::int32_t rel32_(std::uint32_t field)
{
    std::int32_t d;
    std::memcpy(&d, at_(field), 4);
    return d;
}

// Candidate kinds of the body pass.
enum Kind { K_OTHER, K_JMP, K_CALL, K_JE, K_JNE };

Kind kind_of_(const std::uint8_t* p)
{
    switch (p[0]) {
    case 0xEB: case 0xE9: return K_JMP;
    case 0xE8: return K_CALL;
    case 0x74: return K_JE;
    case 0x75: return K_JNE;
    case 0x0F: return p[1] == 0x84 ? K_JE : p[1] == 0x85 ? K_JNE : K_OTHER;
    default: return K_OTHER;
    }
}

// One step of a chain at a: the next address, or a itself when the walk ends there. An
// unconditional jump is always followed; je and jne only when the candidate is of the same kind.
// A jump to itself and a forward stub's unpatched E9 00000000 end the walk.
std::uint32_t chain_step_(std::uint32_t a, Kind candidate)
{
    const std::uint8_t* p = at_(a);
    std::uint32_t length = 0;
    std::int32_t d = 0;
    Kind k = kind_of_(p);
    if (p[0] == 0xEB || p[0] == 0x74 || p[0] == 0x75) {
        length = 2;
        d = static_cast<std::int8_t>(p[1]);
    } else if (p[0] == 0xE9) {
        length = 5;
        d = rel32_(a + 1);
        if (d == 0) return a;
    } else if (p[0] == 0x0F && (k == K_JE || k == K_JNE)) {
        length = 6;
        d = rel32_(a + 2);
    } else {
        return a;
    }
    if (k != K_JMP && k != candidate) return a;
    if (static_cast<std::int32_t>(length) + d == 0) return a;
    return a + length + d;
}

// The end of the chain from a; a when the chain does not end within kMaxHops.
std::uint32_t chain_walk_(std::uint32_t a, Kind candidate)
{
    std::uint32_t at = a;
    for (int hops = 0; hops < kMaxHops; ++hops) {
        std::uint32_t next = chain_step_(at, candidate);
        if (next == at) return at;
        if (next == a) return a;
        at = next;
    }
    return a;
}

// Rewrites the candidate at c (old length) to reach target: near forms when near_only, else the
// short form where it reaches and the near one elsewhere; a call stays a call. The bytes the new
// form no longer covers become nops (90). False when the new form would not fit in the old one.
bool rewrite_(std::uint32_t c, std::uint32_t length, Kind kind, std::uint32_t target, bool near_only)
{
    std::uint8_t short_opcode = kind == K_JE ? 0x74 : kind == K_JNE ? 0x75 : 0xEB;
    bool short_form = kind != K_CALL && !near_only && short_reach(c, target);
    std::uint32_t n = short_form ? 2 : kind == K_CALL || kind == K_JMP ? 5 : 6;
    if (n > length) return false;
    if (kind == K_CALL) write_near_at(c, 0xE8, 0, target);
    else if (short_form) write_jcc_at(c, short_opcode, target);   // EB too: in reach, the short form
    else if (kind == K_JMP) write_near_at(c, 0xE9, 0, target);
    else write_near_at(c, 0x0F, std::uint8_t(short_opcode + 0x10), target);
    std::memset(reinterpret_cast<void*>(c + n), 0x90, length - n);
    return true;
}

}  // namespace

std::uint32_t jump_final_target(std::uint32_t code)
{
    if (!(back_end_pragmas().optimize & OPT_JMP) || !code) return code;
    return follow_jumps(code);
}

/*
================
thread_jumps
================
*/
void thread_jumps(std::uint32_t start, std::uint32_t end, bool saveable, const CodeRange* skips, int skip_count)
{
    if (!(back_end_pragmas().optimize & OPT_BODY)) return;
    X86Decoder decoder;
    decoder.mode = x86_silent;
    int skip = 0;   // the first span not yet behind
    for (std::uint32_t p = start; p < end;) {
        while (skip < skip_count && skips[skip].end <= p) ++skip;
        // Past the jump at a span's start, the span's bytes are no instructions.
        if (skip < skip_count && p > skips[skip].start) {
            p = skips[skip].end;
            continue;
        }
        p = quick_skip_plain(p, skip < skip_count ? std::min(end, skips[skip].start + 1) : end);
        if (p >= end) break;
        if (skip < skip_count && p > skips[skip].start) continue;
        const std::uint8_t* b = at_(p);
        QuickInstruction quick;
        std::uint32_t length = 0, target = 0, f = 0;
        if (quick_instruction(p, quick)) {
            length = quick.length;
            f = quick.flags;
            target = quick.target;
        } else {
            std::uint32_t result = decoder.decode(p);
            length = result & 0xFF;
            if (length == 0 || length == 0xFF || (decoder.flags & x86_read_failed)) return;
            f = decoder.flags;
            target = decoder.target;
        }
        bool relative = (f & (x86_jump | x86_call)) && (f & x86_relative);
        bool forward = f & x86_forward;
        if (relative && (forward || length >= 5) && target >= start && target < end) {
            Kind kind = kind_of_(b);
            if (kind != K_OTHER) {
                std::uint32_t final = chain_walk_(target, kind);
                if (final != target) {
                    bool outside = final < start || final >= end;
                    rewrite_(p, length, kind, final, saveable && outside);
                }
            }
        }
        p += length;
    }
}

void function_jumps_thread(const CodeRange* ranges, int count, bool saveable, const CodeRange* skips, int skip_count)
{
    std::uint32_t saved = here();
    for (int i = 0; i < count; ++i) thread_jumps(ranges[i].start, ranges[i].end, saveable, skips, skip_count);
    here_set(saved);
}

}  // namespace vyn

#include <cstdio>
#include <cstring>
#include <vector>

#include "vyn/compiler/statements/body_state.h"
#include "vyn/compiler/words/emitter.h"
#include "vyn/compiler/words/pending_jumps.h"
#include "vyn/compiler/words/peephole.h"
#include "vyn/compiler/statements/statements.h"
#include "vyn/runtime/name_tables.h"

namespace vyn {

namespace {

bool conditional_(int kind) { return kind == 3 || kind == 4 || kind == 9 || kind == 11 || kind == 12; }

// The conditional form of a break (7) or continue (5), resolved with it.
int conditional_transfer_(int kind) { return kind == 7 ? 11 : kind == 5 ? 12 : 0; }

}  // namespace

std::uint32_t placeholder_length_at(std::uint32_t at)
{
    for (const PendingJump* p = pending_jumps(); p; p = p->next)
        if ((p->kind & ~0xFFu) == PJ_PLACEHOLDER && p->kind != PJ_LABEL && p->data == at) return conditional_(int(p->kind & 0xFF)) ? 6 : 5;
    return 0;
}

void emit_placeholder(int kind, const char* name)
{
    std::uint32_t size = conditional_(kind) ? 6 : 5;
    code_reserve(size);
    std::uint32_t at = here();
    for (std::uint32_t i = 0; i < size; ++i) code_emit_byte(0x90);
    pending_jump_add(name, PJ_PLACEHOLDER | std::uint32_t(kind), at);
}

// The last nop of a kind 4, 11 or 12 placeholder carries its jcc until the jump is written.
void emit_placeholder_jcc(std::uint8_t short_opcode, const char* name, int kind)
{
    emit_placeholder(kind, name);
    *reinterpret_cast<std::uint8_t*>(here() - 1) = short_opcode;
}

bool resolve_jumps(std::uint32_t target, int kind, const char* name)
{
    std::uint32_t end = here();
    if (target != end) target = jump_final_target(target);
    const char* interned = name ? name_intern(name) : nullptr;
    // Kept for its room: nothing below resolves jumps again.
    static std::vector<PendingJump*> found;
    found.clear();
    int alternative = conditional_transfer_(kind);
    // conf3: a resolve by name stops once it has met every placeholder of the name.
    std::int32_t named_left = name ? pending_placeholders_named(interned) : -1;
    for (PendingJump* r = pending_jumps(); r && named_left != 0; r = r->next) {
        bool kept = r->kind == (PJ_PLACEHOLDER | std::uint32_t(kind)) ||
                    (alternative && r->kind == (PJ_PLACEHOLDER | std::uint32_t(alternative)));
        if (kept && (!name || r->name == interned)) found.push_back(r);
        if (name && r->name == interned && (r->kind & ~0xFFu) == PJ_PLACEHOLDER && r->kind != PJ_LABEL) --named_left;
    }
    bool every = back_end_pragmas().optimize & OPT_BODY;
    // A return right before the function's exit falls through to it: its placeholder is taken
    // back and the other returns jump to where it stood (no label lies there: nothing else jumps to the end).
    if (kind == 6 && target == end && emission().label_at != end)
        for (PendingJump*& r : found)
            if (r->data + 5 == end) {
                target = end = r->data;
                pending_jump_drop(r, PJ_PLACEHOLDER);
                r = found.back();
                found.pop_back();
                break;
            }
    for (PendingJump* r : found) {
        std::uint32_t at = r->data;
        std::int32_t distance = std::int32_t(target - at);
        int k = int(r->kind & 0xFF);
        if (conditional_(k)) {
            std::uint8_t opcode = k == 3 || k == 9 ? 0x75 : 0x74;
            auto* mark = reinterpret_cast<std::uint8_t*>(at + 5);
            if ((k == 4 || k >= 11) && (*mark & 0xF0) == 0x70) {
                opcode = *mark;
                *mark = 0x90;
            }
            if (every || target < at || distance > 6) {
                // The near form fills the placeholder: no nop runs on the way through.
                write_near_at(at, 0x0F, std::uint8_t(opcode + 0x10), target);
                code_label();
            } else if (found.size() == 1 && at + 6 == end && target == end) {
                // A condition that jumps to the code right after it: the test goes with it.
                const BodyState& b = body();
                end = at == b.test_end && b.test_start <= b.test_end ? b.test_start : at;
                code_label();
                emission().last = nullptr;
            } else {
                write_nops_at(at, 6);
            }
        } else if (every || target < at || distance > 5) {
            write_near_at(at, 0xE9, 0, target);
            code_label();
        } else {
            write_nops_at(at, 5);
        }
        pending_jump_drop(r, PJ_PLACEHOLDER);
    }
    here_set(end);
    return !found.empty();
}

}  // namespace vyn

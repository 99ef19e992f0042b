/*
 * Copies a stretch of code out of the code space and writes it again at the current end. Taking
 * leaves the original in place and records each outward rel32 field with its absolute target,
 * since that displacement depends on position; branches within the piece move unchanged. Placing
 * appends the bytes, then relinks the recorded fields.
 */
#include "vyn/compiler/words/code_pieces.h"

#include <cstring>

#include "vyn/compiler/words/emitter.h"
#include "vyn/compiler/words/pending_jumps.h"
#include "vyn/runtime/code_space.h"
#include "vyn/x86/x86_decoder.h"

namespace vyn {

namespace {

bool inside_(std::uint32_t a, std::uint32_t start, std::uint32_t end) { return a >= start && a < end; }

}  // namespace

bool code_piece_take(std::uint32_t start, CodePiece& piece)
{
    // After a false return the fields may be partly filled while bytes is empty, so such a piece
    // must not be placed.
    piece = CodePiece{};
    std::uint32_t end = here();
    auto segment = reinterpret_cast<std::uint32_t>(code_state().current);
    if (start < segment + sizeof(CodeSegment) || start > end) return false;
    for (PendingJump* r = pending_jumps(); r; r = r->next)
        if (inside_(r->data, start, end)) return false;
    X86Decoder decoder;
    decoder.mode = x86_silent;
    for (std::uint32_t p = start; p < end;) {
        std::uint32_t length = decoder.decode(p) & 0xFF;
        if (length == 0 || length == 0xFF || (decoder.flags & x86_read_failed) || p + length > end) return false;
        const auto* b = reinterpret_cast<const std::uint8_t*>(p);
        bool relative = (decoder.flags & (x86_jump | x86_call)) && (decoder.flags & x86_relative);
        for (std::uint32_t i = 0; i < decoder.wide_count; ++i) {
            std::uint32_t at = decoder.wide_fields[i];
            std::uint32_t v;
            std::memcpy(&v, b + at, 4);
            // A trailing displacement is no absolute address; the target check below handles it.
            if (relative && at + 4 == length) continue;
            if (inside_(v, start, end + 1)) return false;
        }
        // A target equal to end counts as inside: it lands just behind the placed copy.
        if (relative && !inside_(decoder.target, start, end + 1)) {
            if (decoder.flags & x86_short) return false;
            // A 5-byte call at offset 10 has its field at 10 + 5 - 4 = 11.
            piece.fields.push_back(p + length - 4 - start);
            piece.targets.push_back(decoder.target);
        }
        p += length;
    }
    piece.bytes.assign(reinterpret_cast<const std::uint8_t*>(start), reinterpret_cast<const std::uint8_t*>(end));
    return true;
}

void code_piece_place(const CodePiece& piece)
{
    code_label();
    code_reserve(std::uint32_t(piece.bytes.size()) + 8);
    // Read after the reserve, which may move here.
    std::uint32_t at = here();
    if (!piece.bytes.empty()) code_emit_bytes(piece.bytes.data(), std::uint32_t(piece.bytes.size()));
    for (std::size_t i = 0; i < piece.fields.size(); ++i) patch_rel32(at + piece.fields[i], piece.targets[i]);
    code_label();
    EmissionState& s = emission();
    // Forgetting the last primitive and literal keeps later junction rules from taking back bytes
    // of the piece.
    s.last = nullptr;
    s.last_end = 0;
    s.literal_end = 0;
    s.push_before_last = 0;
}

}  // namespace vyn

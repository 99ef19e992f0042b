#include "vyn/compiler/words/primitive_index.h"

#include <cstdlib>
#include <initializer_list>

#include "vyn/runtime/machine/primitive_words.h"
#include "vyn/runtime/word_maker.h"

namespace vyn {

PrimitiveDescriptor primitive_omit = {0xFFFFFFFFu, 0, 0, 0, 0};

namespace {

const char* const kEmitterNames[EP_COUNT] = {
    "_vynRtPop", "_vynRtPush", "_vynRtDrop", "_vyRtChkAccZero",
    "_vy_LD_AX", "_vy_LD_CX", "_vy_LD_DX", "_vy_LD_SI", "_vy_ST_AX", "_vy_SUB_SP", "_vy_ADD_SP",
    "_vy_F_LD", "_vy_F_ST", "_vy_D_LD", "_vy_D_ST",
};

// A pattern as classify_primitive compares it: its bytes, their count, and (with two or more)
// its first and its last two bytes as 16-bit keys; a shorter pattern is compared in full.
struct Pattern {
    const std::uint8_t* bytes;
    std::uint32_t       size;
    std::uint32_t       head;
    std::uint32_t       tail;
};
constexpr std::uint32_t kNoKey = ~0u;   // the key of fewer than two bytes

std::uint32_t key_(const std::uint8_t* at, std::uint32_t room) { return room >= 2 ? at[0] | std::uint32_t(at[1]) << 8 : kNoKey; }

// The patterns, found once: every primitive the registry indexes is classified against them.
// Finding a pattern classifies it, which asks for the patterns again: the inner call fills them.
const Pattern* patterns_()
{
    static Pattern found[EP_COUNT] = {};
    static bool ready = false;
    if (!ready) {
        for (int i = 0; i < EP_COUNT; ++i) {
            const PrimitiveDescriptor& d = emitter_primitive(EmitterPrimitive(i));
            const auto* bytes = reinterpret_cast<const std::uint8_t*>(d.code);
            found[i] = {bytes, d.size, key_(bytes, d.size), d.size >= 2 ? key_(bytes + d.size - 2, 2) : kNoKey};
        }
        ready = true;
    }
    return found;
}

// The code of d holds the pattern at offset; key is the key of the code's two bytes there, which
// rules the pattern out at once where both have one and they differ.
bool holds_at_(const PrimitiveDescriptor* d, std::uint32_t offset, std::uint32_t key, std::uint32_t pattern_key,
               const Pattern& pattern)
{
    if (pattern_key != kNoKey && key != pattern_key) return false;
    if (d->size < offset + pattern.size) return false;
    const auto* code = reinterpret_cast<const std::uint8_t*>(d->code + offset);
    // Patterns are a few bytes: compared in place, without a library call per primitive and pattern.
    for (std::uint32_t i = 0; i < pattern.size; ++i)
        if (code[i] != pattern.bytes[i]) return false;
    return true;
}

// The registry classifies every descriptor of the word list as it indexes them.
struct ClassifierInstall {
    ClassifierInstall() { set_primitive_classifier(&classify_primitive); }
} g_install;

}  // namespace

bool Variants::contains(std::uint32_t code) const
{
    for (const PrimitiveDescriptor* d : {plain, debug, checked})
        if (d && (is_omit(d) || d->code == code)) return true;
    return false;
}

bool variants_of(const PrimitiveDescriptor* d, Variants* v)
{
    if (!d || is_omit(d)) return false;
    if (d->flags & PD_VARIANTS) {
        v->plain = reinterpret_cast<const PrimitiveDescriptor*>(d->code);
        v->debug = reinterpret_cast<const PrimitiveDescriptor*>(d->size);
        v->checked = reinterpret_cast<const PrimitiveDescriptor*>(d->reserved);
        return true;
    }
    if (const PrimitiveGroup* g = primitive_group_of(d)) {
        v->plain = g->member[VARIANT_PLAIN];
        v->debug = g->member[VARIANT_DEBUG];
        v->checked = g->member[VARIANT_CHECKED];
        return true;
    }
    return false;
}

/*
================
classify_primitive

A pattern counts only where the primitive is at least as long; a start with the ESI load also
clears "keeps the local cache".
================
*/
void classify_primitive(PrimitiveDescriptor* d)
{
    if (!d || is_omit(d) || (d->flags & PD_VARIANTS) || !d->code || !d->size) return;
    const Pattern* p = patterns_();
    // The first and the last two bytes of the code rule out most patterns before comparing bytes.
    const auto* code = reinterpret_cast<const std::uint8_t*>(d->code);
    std::uint32_t first = key_(code, d->size), last = d->size >= 2 ? key_(code + d->size - 2, 2) : kNoKey;
    auto starts = [&](EmitterPrimitive e) { return holds_at_(d, 0, first, p[e].head, p[e]); };
    auto ends = [&](EmitterPrimitive e) {
        return d->size >= p[e].size && holds_at_(d, d->size - p[e].size, last, p[e].tail, p[e]);
    };
    std::uint32_t bits = 0;
    if (starts(EP_LD_AX)) {
        bits |= PD_LD_AX_START;
        std::uint32_t after = p[EP_LD_AX].size;
        if (holds_at_(d, after, key_(code + after, d->size - after), p[EP_ADD_SP].head, p[EP_ADD_SP]))
            bits |= PD_ADD_SP_START;
    }
    if (starts(EP_LD_CX) || starts(EP_LD_DX)) bits |= PD_READS_TOP;
    if (starts(EP_LD_SI)) {
        bits |= PD_READS_TOP;
        d->flags &= ~PD_KEEP_CACHE;
    }
    if (starts(EP_SUB_SP)) bits |= PD_SUB_SP_START;
    if (starts(EP_ADD_SP)) bits |= PD_ADD_SP_START;
    if (starts(EP_F_LD)) bits |= PD_F_LD_START;
    if (starts(EP_D_LD)) bits |= PD_D_LD_START;
    if (ends(EP_ST_AX)) bits |= PD_ST_AX_END;
    if (ends(EP_F_ST)) bits |= PD_F_ST_END;
    if (ends(EP_D_ST)) bits |= PD_D_ST_END;
    d->flags |= bits;
}

void primitives_classify_all()
{
    static bool done = false;
    if (done) return;
    done = true;
    primitive_words_register();
    const PrimitiveWordList& list = primitive_word_list();
    for (int i = 0; i < list.named_count; ++i) classify_primitive(list.named[i].descriptor);
}

const PrimitiveDescriptor& emitter_primitive(EmitterPrimitive which)
{
    static PrimitiveDescriptor* found[EP_COUNT] = {};
    if (!found[which]) {
        primitive_words_register();
        found[which] = primitive_find(kEmitterNames[which]);
        if (!found[which]) std::abort();   // the word list always has them
        classify_primitive(found[which]);
    }
    return *found[which];
}

}  // namespace vyn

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

// The code at `at` holds the pattern's bytes.
bool holds_(std::uint32_t at, const PrimitiveDescriptor& pattern)
{
    const auto* code = reinterpret_cast<const std::uint8_t*>(at);
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(pattern.code);
    // Patterns are a few bytes: compared in place, without a library call per primitive and pattern.
    for (std::uint32_t i = 0; i < pattern.size; ++i)
        if (code[i] != bytes[i]) return false;
    return true;
}

// The patterns, found once: every primitive the registry indexes is classified against them.
// Finding a pattern classifies it, which asks for the patterns again: the inner call fills them.
const PrimitiveDescriptor* const* patterns_()
{
    static const PrimitiveDescriptor* found[EP_COUNT] = {};
    static bool ready = false;
    if (!ready) {
        for (int i = 0; i < EP_COUNT; ++i) found[i] = &emitter_primitive(EmitterPrimitive(i));
        ready = true;
    }
    return found;
}

bool starts_with_(const PrimitiveDescriptor* d, std::uint32_t offset, const PrimitiveDescriptor& pattern)
{
    return d->size >= offset + pattern.size && holds_(d->code + offset, pattern);
}

bool ends_with_(const PrimitiveDescriptor* d, const PrimitiveDescriptor& pattern)
{
    return d->size >= pattern.size && holds_(d->code + d->size - pattern.size, pattern);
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
    const PrimitiveDescriptor* const* p = patterns_();
    std::uint32_t bits = 0;
    if (starts_with_(d, 0, *p[EP_LD_AX])) {
        bits |= PD_LD_AX_START;
        if (starts_with_(d, p[EP_LD_AX]->size, *p[EP_ADD_SP])) bits |= PD_ADD_SP_START;
    }
    if (starts_with_(d, 0, *p[EP_LD_CX]) || starts_with_(d, 0, *p[EP_LD_DX])) bits |= PD_READS_TOP;
    if (starts_with_(d, 0, *p[EP_LD_SI])) {
        bits |= PD_READS_TOP;
        d->flags &= ~PD_KEEP_CACHE;
    }
    if (starts_with_(d, 0, *p[EP_SUB_SP])) bits |= PD_SUB_SP_START;
    if (starts_with_(d, 0, *p[EP_ADD_SP])) bits |= PD_ADD_SP_START;
    if (starts_with_(d, 0, *p[EP_F_LD])) bits |= PD_F_LD_START;
    if (starts_with_(d, 0, *p[EP_D_LD])) bits |= PD_D_LD_START;
    if (ends_with_(d, *p[EP_ST_AX])) bits |= PD_ST_AX_END;
    if (ends_with_(d, *p[EP_F_ST])) bits |= PD_F_ST_END;
    if (ends_with_(d, *p[EP_D_ST])) bits |= PD_D_ST_END;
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

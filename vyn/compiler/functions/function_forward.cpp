// Forward references: a name compiled in a body before it is defined calls a stub; a later
// definition redirects the stub's first jump, and a stub reached while undefined traps (-109).
#include <algorithm>
#include <cstring>
#include <unordered_map>

#include "vyn/compiler/statements/body_state.h"
#include "vyn/compiler/source/compiler_context.h"
#include "vyn/compiler/words/emitter.h"
#include "vyn/compiler/source/front_services.h"
#include "vyn/compiler/source/lexer.h"
#include "vyn/compiler/source/token_kinds.h"
#include "vyn/compiler/functions/function_internal.h"
#include "vyn/compiler/words/emission_state.h"
#include "vyn/compiler/words/peephole.h"
#include "vyn/compiler/declarations/ident_records.h"
#include "vyn/compiler/words/primitive_index.h"
#include "vyn/compiler/expressions/operators/short_circuit.h"
#include "vyn/compiler/words/word_interpreter.h"
#include "vyn/runtime/code_space.h"
#include "vyn/runtime/machine/code_emitters.h"
#include "vyn/runtime/machine/machine.h"
#include "vyn/runtime/machine/primitive_words.h"
#include "vyn/runtime/word_maker.h"
#include "vyn/runtime/machine_state.h"
#include "vyn/runtime/name_tables.h"
#include "vyn/runtime/runtime_errors.h"
#include "vyn/runtime/type_records.h"

namespace vyn {

namespace {

constexpr std::uint32_t kForward = 0x800, kResolved = 0x100;
enum : int { TK_FNC_TY_ID = 247 };

// The stub's record, written in the code space in front of its code.
struct ForwardStub {
    ForwardStub*   next;
    std::uint32_t  reserved;
    std::uint32_t  code;
    std::uint32_t  flags;
    const char*    name;       // interned
    std::uint32_t  link;
    std::uint32_t  spare;
    std::uint32_t  owner;      // the function record being compiled when it was made
};
static_assert(sizeof(ForwardStub) == 32);

// Where each stub's name was used first (the stub's record has no room for it), and the span of
// code that holds the stub, from the jump over it: the body pass of the function around it
// passes over the record, which is no code.
struct StubPosition {
    const char* file;
    int         line;
    CodeRange   span;
};
std::unordered_map<const ForwardStub*, StubPosition>& positions_()
{
    static std::unordered_map<const ForwardStub*, StubPosition> map;
    return map;
}

ForwardStub* g_stubs = nullptr;   // newest first

// "name", or "$name$..." for an internal name of that function.
bool name_matches_(const char* stored, const char* name, std::size_t length)
{
    if (std::strlen(stored) == length && std::strncmp(stored, name, length) == 0) return true;
    return stored[0] == '$' && std::strncmp(stored + 1, name, length) == 0 && stored[1 + length] == '$';
}

std::uint32_t stub_find_(const char* name, std::size_t length)
{
    for (ForwardStub* s = g_stubs; s; s = s->next)
        if ((s->flags & kForward) && name_matches_(s->name, name, length)) return s->code;
    return 0;
}

std::uint32_t stub_new_(const char* name, int length)
{
    const char* key = name_intern(name, length);
    FunctionState* f = current_function();
    if (cctx().pragmas.warn & 0x80) {
        if (f && f->descriptor) vyn_warning("forward reference to %'s without definition in %'M", key, reinterpret_cast<std::uint32_t>(f->descriptor));
        else vyn_warning("forward reference to %'s without definition", key);
    }
    std::uint32_t over = side_code_begin();
    code_reserve(51 + 8);
    code_align(4);
    auto* s = reinterpret_cast<ForwardStub*>(here());
    here_set(here() + sizeof(ForwardStub));
    *s = {g_stubs, 0, here(), kForward, key, 0, 0, f ? reinterpret_cast<std::uint32_t>(f->descriptor) : 0u};
    g_stubs = s;
    const char* file = nullptr;
    int line = 0;
    if (!compiler_services().position(&file, &line) || !file) file = nullptr;
    code_emit_byte(0xE9);
    code_emit_u32(0);
    code_emit_byte(0xBA);
    code_emit_u32(reinterpret_cast<std::uint32_t>(key));
    emit_jmp(reinterpret_cast<std::uint32_t>(&vyn_trap_unresolved));
    side_code_end(over);
    positions_()[s] = {file ? name_intern(file) : nullptr, line, {over ? over - 1 : 0, over ? here() : 0}};
    return s->code;
}

// A type's name is no word and never becomes one.
bool type_name_(const char* name, int length)
{
    const IdentRecord* r = ident_lookup(name_intern(name, length));
    return r && (r->kind == TK_TY_ID || r->kind == TK_FNC_TY_ID);
}

// Only code being compiled gets stubs; a name run at once stays the undefined-word error, and so
// does a type's name in a body.
std::uint32_t forward_hook_(const char* name, int length)
{
    if (!vyn_compile_state || !current_function() || length <= 0) return 0;
    if (std::uint32_t code = stub_find_(name, std::size_t(length))) return code;
    if (type_name_(name, length)) return 0;
    return stub_new_(name, length);
}

// A local of the function being compiled: a variable of its open blocks first, as "&L" finds it,
// else a parameter or local of its frame.
struct LocalValue_ {
    int          slot;
    int          words;
    IdentRecord* ident;
};

bool local_value_find_(const char* name, int length, LocalValue_* out)
{
    if (const BodyVariable* v = body_block_variable(name, length)) {
        *out = {v->slot, slot_words(v->type), v->word};
        return true;
    }
    const FunctionSlot* s = function_slot_find(name, length);
    if (!s) return false;
    *out = {s->slot, s->words, s->ident};
    return true;
}

// Plain local words copied inline address a local within 32 cells of EBP (block locals lie below) as
// [ebp+disp8] (a SIB byte without index: the same length as [ebp+esi*4+disp8]), so ESI is not
// loaded and keeps the slot it held. Only the local words whose copies address locals this way and
// hold no absolute address are rewritten (the dividing ones reach their trap through one).
bool local_direct_name_(const char* name)
{
    static const char* const words[] = {"_vynRtLoc32Val", "_vynRtLoc64Val", "_vynRtLocP", "_vy_LD_AX_LOC", "_vyRtCmpLocAcc", "_vyRtCmpLoc32"};
    for (const char* w : words)
        if (std::strcmp(name, w) == 0) return true;
    return std::strncmp(name, "_vyRt_", 6) == 0 && !std::strstr(name, "DIV") && !std::strstr(name, "MOD");
}

// The name test by the name's address: the word list's names are fixed strings.
bool local_direct_named_(const char* name)
{
    struct Entry {
        const char* name;
        bool        fits;
    };
    static Entry seen[64];
    Entry& e = seen[(reinterpret_cast<std::uintptr_t>(name) >> 2) & 63];
    if (e.name != name) e = {name, local_direct_name_(name)};
    return e.fits;
}

bool local_direct_fits_(const PrimitiveDescriptor* d, int slot)
{
    std::uint32_t flags = d->flags;
    bool inlined = (flags & PD_ALWAYS) || ((flags & PD_INLINE) && d->size <= inline_limit() && !(flags & PD_JUMP));
    if (!inlined || 4 * slot < -128 || 4 * slot + 4 > 127) return false;
    const char* name = primitive_name(d);
    return name && local_direct_named_(name);
}

// Each ModRM byte with mod 01 and a SIB byte [ebp+esi*4] (0xB5) gets the SIB of [ebp] without index
// (0x25) and its displacement moved by the slot's bytes.
bool local_direct_(std::uint32_t start, std::uint32_t end, int slot)
{
    if (!end) return false;
    std::uint8_t* p = reinterpret_cast<std::uint8_t*>(start);
    int n = int(end - start), patched = 0;
    for (int i = 1; i + 2 < n; ++i) {
        if ((p[i] & 0xC7) != 0x44 || p[i + 1] != 0xB5) continue;
        p[i + 1] = 0x25;
        p[i + 2] = static_cast<std::uint8_t>(p[i + 2] + 4 * slot);
        ++patched;
        i += 2;
    }
    return patched > 0;
}

// The word copied and rewritten; the ESI record kept when the word keeps it.
bool local_direct_compile_(const PrimitiveDescriptor* d, int slot)
{
    if (!local_direct_fits_(d, slot)) return false;
    std::int32_t esi = emission().local_cache;
    std::uint32_t flags = compile_primitive(d, 0);
    if (local_direct_(emission().last_start, emission().last_end, slot) && (flags & PD_KEEP_CACHE)) emission().local_cache = esi;
    number_into_local_update(emission().last_start);   // ploop: a number added to the local in place
    return true;
}

// A local named alone in compiled word text is a fetch of its value.
int local_word_(const char* name, int length)
{
    const FunctionState* f = current_function();
    if (!vyn_compile_state || !f) return 0;
    // Locals are named by words of the source ("$L" and "$SW" too): an operator's word names none.
    if (length <= 0 || (!lex_word_char(static_cast<unsigned char>(name[0])) && name[0] != '`')) return 0;
    if (short_circuit_call_word(name, length)) return 1;
    // A name whose bit neither the blocks nor the frame set is no local (the lookup would say so).
    if (!((body().name_bits | f->name_bits) & local_name_bit(name, std::uint32_t(length)))) return 0;
    LocalValue_ s{};
    if (!local_value_find_(name, length, &s)) return 0;
    bool debug = machine().flags & MACHINE_DEBUG;
    // By width and debug mode; the word list's descriptors stay where they are.
    static const PrimitiveDescriptor* const words[2][2] = {
        {primitive_find("_vynRtLoc32Val"), primitive_find("_vynRtDebLoc32Val")},
        {primitive_find("_vynRtLoc64Val"), primitive_find("_vynRtDebLoc64Val")}};
    const PrimitiveDescriptor* d = words[s.words == 2][debug];
    if (!d) return 0;
    code_reserve(16);
    if (!debug && local_direct_compile_(d, s.slot)) return 1;
    emit_esi_slot(s.slot);
    compile_primitive(d, 0);
    return 1;
}

}  // namespace

bool FrontCompilerServices::local_word_direct(const PrimitiveDescriptor& plain, std::int32_t slot)
{
    return vyn_compile_state && current_function() && local_direct_compile_(&plain, slot);
}

void forward_hook_install()
{
    set_forward_hook(&forward_hook_);
    set_local_word_hook(&local_word_);
}

bool local_value_text(IdentRecord* word, const char** text, bool wide)
{
    if (!word || !current_function() || !word->name) return false;
    LocalValue_ s{};
    if (!local_value_find_(word->name, int(std::strlen(word->name)), &s) || s.ident != word || (s.words == 2) != wide)
        return false;
    *text = word->name;
    return true;
}

void forward_stubs_resolve(const char* name, std::uint32_t entry)
{
    std::size_t length = std::strlen(name);
    for (ForwardStub* s = g_stubs; s; s = s->next) {
        if (!(s->flags & kForward) || !name_matches_(s->name, name, length)) continue;
        patch_rel32(s->code + 1, entry);
        s->flags = (s->flags & ~kForward) | kResolved;
    }
}

std::vector<CodeRange> forward_stub_spans(const CodeRange& range, const void* mark)
{
    std::vector<CodeRange> spans;
    const auto& notes = positions_();
    for (const ForwardStub* s = g_stubs; s && s != mark; s = s->next) {
        auto found = notes.find(s);
        if (found == notes.end()) continue;
        const CodeRange& span = found->second.span;
        if (span.end && span.start >= range.start && span.end <= range.end) spans.push_back(span);
    }
    std::sort(spans.begin(), spans.end(), [](const CodeRange& a, const CodeRange& b) { return a.start < b.start; });
    return spans;
}

const void* forward_stubs_mark() { return g_stubs; }

void forward_stubs_rewind(const void* mark)
{
    while (g_stubs && g_stubs != mark) {
        positions_().erase(g_stubs);
        g_stubs = g_stubs->next;
    }
}

void forward_stubs_reset()
{
    g_stubs = nullptr;
    positions_().clear();
}

int FrontMessageServices::unresolved_count()
{
    int n = 0;
    for (ForwardStub* s = g_stubs; s; s = s->next)
        if (s->flags & kForward) ++n;
    return n;
}

UnresolvedReference FrontMessageServices::unresolved(int index)
{
    for (ForwardStub* s = g_stubs; s; s = s->next) {
        if (!(s->flags & kForward)) continue;
        if (index-- != 0) continue;
        auto found = positions_().find(s);
        if (found == positions_().end() || !found->second.file) return {s->name, nullptr, 0, s->owner};
        return {s->name, found->second.file, found->second.line, s->owner};
    }
    return {};
}

}  // namespace vyn

#include "vyn/runtime/code_space.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "vyn/runtime/data_space.h"
#include "vyn/runtime/machine_state.h"
#include "vyn/runtime/runtime_errors.h"
#include "vyn/runtime/script_heap.h"
#include "vyn/runtime/word_maker.h"

namespace vyn {

CodeSpaceState  code_dictionary_ = {};
CodeSpaceState* code_active_ = &code_dictionary_;
std::uint32_t   code_flags_ = 0;

namespace {

CodeSpaceState& g_dictionary = code_dictionary_;
CodeSpaceState g_temporary = {};
CodeSpaceState g_saved_temporary = {};
CodeSpaceState*& g_active = code_active_;
std::uint32_t&  g_flags = code_flags_;
std::uint32_t  g_segment_size = 0x4000;
int            g_definition_depth = 0;
std::uint32_t  g_fixed_end = 0;
std::uint32_t  g_fixed_saved_here = 0;
std::uint32_t  g_fixed_saved_flags = 0;
std::uint32_t  g_heap_generation = 0;   // of the heap the segments come from

constexpr std::uint32_t page_ = 4096;

std::uint32_t pages_(std::uint32_t bytes) { return (bytes + page_ - 1) & ~(page_ - 1); }

// A segment occupies whole pages inside a heap block of pool 0: it starts at the block's first page
// boundary past one word, which holds the block's address, and its pages hold nothing but code and
// compile-time records. Cells that running code writes never share a page with it (data_space.h).
CodeSegment* new_segment_(std::uint32_t size)
{
    std::uint32_t bytes = pages_(size);
    std::uint32_t block = reinterpret_cast<std::uint32_t>(mem_alloc_chk(bytes + page_));
    g_heap_generation = heap_generation();
    CodeSegment* s = reinterpret_cast<CodeSegment*>(pages_(block + 4));
    reinterpret_cast<std::uint32_t*>(s)[-1] = block;
    s->next = nullptr;
    s->used_end = reinterpret_cast<std::uint32_t>(s + 1);
    return s;
}

std::uint32_t segment_block_(const CodeSegment* s) { return reinterpret_cast<const std::uint32_t*>(s)[-1]; }

// Whole pages from the segment's start to the end of its block.
std::uint32_t segment_capacity_(const CodeSegment* s)
{
    std::uint32_t block = segment_block_(s);
    std::uint32_t end = (block + block_payload_size(block)) & ~(page_ - 1);
    return end - reinterpret_cast<std::uint32_t>(s);
}

std::uint32_t code_start_(CodeSegment* s) { return reinterpret_cast<std::uint32_t>(s + 1); }

void set_here_(CodeSpaceState& st, std::uint32_t at)
{
    if (&st == g_active) vyn_here = at;
    else st.parked_here = at;
}

// Makes st the active state: the old one keeps its here, st's goes into the machine's cell.
void activate_(CodeSpaceState& st)
{
    if (&st == g_active) return;
    g_active->parked_here = vyn_here;
    g_active = &st;
    vyn_here = st.parked_here;
}

void enter_(CodeSpaceState& st, CodeSegment* s)
{
    st.current = s;
    set_here_(st, code_start_(s));
    st.capacity = segment_capacity_(s);
}

}  // namespace

void code_space_init(std::uint32_t segment_size)
{
    if (g_dictionary.first) return;
    g_segment_size = std::max<std::uint32_t>(segment_size, 2048);
    CodeSegment* s = new_segment_(g_segment_size);
    g_dictionary = {s, s, s, 0, 0, 0};
    g_active = &g_dictionary;
    enter_(g_dictionary, s);
    g_dictionary.definition = vyn_here;
    g_flags = 0;
    code_space_ready_ = true;
}

void segments_free(CodeSegment* list)
{
    while (list) {
        CodeSegment* next = list->next;
        mem_free(reinterpret_cast<void*>(segment_block_(list)));
        list = next;
    }
}

void code_space_free()
{
    code_words_free();
    data_space_free();
    if (g_heap_generation == heap_generation()) {   // else they went back with the heap
        segments_free(g_dictionary.first);
        segments_free(g_temporary.first);
    }
    g_dictionary = g_temporary = g_saved_temporary = {};
    code_space_ready_ = false;
    g_active = &g_dictionary;
    vyn_here = 0;
    g_flags = 0;
    g_definition_depth = 0;
}

CodeSpaceState& code_state() { return *g_active; }
CodeSpaceState& dictionary_code_state() { return g_dictionary; }
std::uint32_t&  code_flags() { return g_flags; }
bool code_space_ready_ = false;

void here_set(std::uint32_t at) { vyn_here = at; }

std::uint32_t code_state_here(const CodeSpaceState& state)
{
    return &state == g_active ? vyn_here : state.parked_here;
}

/*
================
code_reserve
================
*/
namespace {

// The end of the segment of the active state that holds here, or 0.
std::uint32_t segment_end_at_here_()
{
    for (CodeSegment* s = g_active->first; s; s = s->next) {
        std::uint32_t start = reinterpret_cast<std::uint32_t>(s), end = code_segment_end(s);
        if (vyn_here >= start && vyn_here < end) return end;
    }
    return 0;
}

[[noreturn]] void code_overflow_()
{
    vyn_fail(-108);
    abort_to_guard();
    std::abort();
}

// A buffer that never grows stops with "dictionary overflow" where a piece would pass its end: a
// fixed buffer at its given end, a word rebuilt in place at the end of its segment.
[[gnu::noinline]] void reserve_checked_(std::uint32_t n)
{
    if (g_flags & CODE_FIXED) {
        if (vyn_here + n > g_fixed_end) code_overflow_();
        return;
    }
    if (g_flags & CODE_IN_PLACE) {
        std::uint32_t end = segment_end_at_here_();
        if (end && vyn_here + n > end) code_overflow_();
        return;
    }
    if (!g_dictionary.first) code_space_init();
    CodeSpaceState& st = *g_active;
    if (vyn_here + n + 5 >= reinterpret_cast<std::uint32_t>(st.current) + st.capacity)
        code_space_grow(&st.first, &st.last, std::max(g_segment_size, n + 5 + 8), g_flags);
}

}  // namespace

void code_reserve_checked(std::uint32_t n) { reserve_checked_(n); }

/*
================
code_space_grow

The old segment ends in a jump to the new one, so code written across the change runs as one
sequence.
================
*/
std::uint32_t code_space_grow(CodeSegment** first, CodeSegment** last, std::uint32_t size, std::uint32_t flags)
{
    CodeSpaceState& st = *g_active;
    if (flags & CODE_SIDE) {
        CodeSegment* s = new_segment_(size + 13);
        s->next = *first;
        *first = s;
        if (!*last) *last = s;
        return vyn_here;
    }
    std::uint32_t old_here = vyn_here;
    CodeSegment* s = new_segment_(size + 1);
    std::uint32_t jump = emit_jump(old_here, code_start_(s));
    CodeSegment* old = st.current;
    old->used_end = old_here + jump;
    if (g_active == &g_temporary) {   // the tail goes back from the page after the code
        std::uint32_t block = segment_block_(old);
        pool_shrink(0, block, pages_(old->used_end) - block);
    }
    if (*last) (*last)->next = s;
    *last = s;
    if (!*first) *first = s;
    enter_(st, s);
    return old_here;
}

void code_fixed_begin(std::uint32_t start, std::uint32_t end)
{
    g_fixed_saved_here = vyn_here;
    g_fixed_saved_flags = g_flags;
    g_fixed_end = end;
    g_flags |= CODE_FIXED;
    vyn_here = start;
}

void code_fixed_end()
{
    vyn_here = g_fixed_saved_here;
    g_flags = g_fixed_saved_flags;
    g_fixed_end = 0;
}

std::uint32_t code_segment_end(const CodeSegment* segment)
{
    return reinterpret_cast<std::uint32_t>(segment) + segment_capacity_(segment);
}

void code_space_next_segment()
{
    CodeSpaceState& st = *g_active;
    code_space_grow(&st.first, &st.last, g_segment_size, g_flags & ~CODE_SIDE);
}

/*
================
Definition areas
================
*/
void enter_definition_area()
{
    if (g_flags & CODE_IN_PLACE) return;
    if (g_definition_depth++ == 0 && (g_flags & CODE_TEMPORARY)) {
        activate_(g_dictionary);
        g_saved_temporary = g_temporary;
    }
    g_active->definition = vyn_here;
}

namespace {

// Past the outermost area, code goes to the temporary state again where it went before.
void temporary_resume_()
{
    if (!(g_flags & CODE_TEMPORARY)) return;
    g_temporary = g_saved_temporary;
    activate_(g_temporary);
}

}  // namespace

void leave_definition_area()
{
    if (g_flags & CODE_IN_PLACE) return;
    if (g_definition_depth > 0 && --g_definition_depth == 0) {
        g_active->definition = vyn_here;   // the word is complete: a machine reset keeps it
        temporary_resume_();
    }
}

int definition_depth() { return g_definition_depth; }

void definition_areas_unwind(int depth)
{
    if (depth < 0 || depth >= g_definition_depth) return;
    g_definition_depth = depth;
    if (depth == 0) temporary_resume_();
}

void temporary_code_begin()
{
    CodeSegment* s = new_segment_(g_segment_size);
    g_active->parked_here = vyn_here;
    g_temporary = {s, s, s, 0, 0, 0};
    g_active = &g_temporary;
    enter_(g_temporary, s);
    g_temporary.definition = vyn_here;
    g_flags |= CODE_TEMPORARY;
}

void temporary_code_end()
{
    segments_free(g_temporary.first);
    g_temporary = {};
    g_active = &g_dictionary;
    vyn_here = g_dictionary.parked_here;
    g_flags &= ~CODE_TEMPORARY;
}

/*
================
Writing
================
*/
void code_emit_byte(std::uint8_t b)
{
    *reinterpret_cast<std::uint8_t*>(vyn_here) = b;
    vyn_here += 1;
}

void code_emit_u32(std::uint32_t v)
{
    std::memcpy(reinterpret_cast<void*>(vyn_here), &v, 4);
    vyn_here += 4;
}

// Most pieces are an instruction or two: up to 16 bytes go as four overlapping words (or single
// bytes below 4), cheaper than a library call.
void code_emit_bytes(const void* bytes, std::uint32_t n)
{
    auto* d = reinterpret_cast<std::uint8_t*>(vyn_here);
    const auto* s = static_cast<const std::uint8_t*>(bytes);
    if (n > 16) {
        std::memcpy(d, s, n);
    } else if (n >= 4) {
        std::uint32_t m = (n >> 3) << 2, w[4];   // m: 4 from 8 bytes up, so the four cover all n
        std::memcpy(&w[0], s, 4);
        std::memcpy(&w[1], s + m, 4);
        std::memcpy(&w[2], s + n - 4 - m, 4);
        std::memcpy(&w[3], s + n - 4, 4);
        std::memcpy(d, &w[0], 4);
        std::memcpy(d + m, &w[1], 4);
        std::memcpy(d + n - 4 - m, &w[2], 4);
        std::memcpy(d + n - 4, &w[3], 4);
    } else if (n) {
        d[0] = s[0];
        if (n > 1) d[1] = s[1];
        if (n > 2) d[2] = s[2];
    }
    vyn_here += n;
}

std::uint32_t code_align(std::uint32_t alignment)
{
    while (vyn_here % alignment) code_emit_byte(0x90);
    return vyn_here;
}

std::uint32_t emit_jump(std::uint32_t at, std::uint32_t target)
{
    std::uint8_t* p = reinterpret_cast<std::uint8_t*>(at);
    std::int32_t distance = static_cast<std::int32_t>(target - at);
    if (distance - 1 >= -126 && distance - 1 <= 126) {
        p[0] = 0xEB;
        p[1] = static_cast<std::uint8_t>(distance - 2);
        return 2;
    }
    p[0] = 0xE9;
    std::int32_t d = distance - 5;
    std::memcpy(p + 1, &d, 4);
    return 5;
}

}  // namespace vyn

// Code space: the chained segments that hold words and compiled code, written at "here".
#pragma once

#include <cstdint>

// The machine's saved code pointer (machine_state.h): the active state's here.
extern "C" std::uint32_t vyn_here;

namespace vyn {

// A segment: whole pages inside a block of pool 0, starting with {next segment, end of used code},
// then code. The word in front of a segment holds its block's address.
struct CodeSegment {
    CodeSegment*  next;
    std::uint32_t used_end;
};

// One code space. here lies in current, and here + 5 always fits before current + capacity, so
// that a jump to the next segment can be written wherever code stops. The active state's here is
// the machine's saved code pointer (vyn_here, EDI while threaded code runs); parked_here holds it
// while the state is not the active one.
struct CodeSpaceState {
    CodeSegment*  first;
    CodeSegment*  last;
    CodeSegment*  current;
    std::uint32_t parked_here;
    std::uint32_t definition;   // start of the current definition
    std::uint32_t capacity;     // of the current segment, counted from its start
};

enum : std::uint32_t {
    CODE_TEMPORARY = 0x1,   // the temporary state is active
    CODE_SIDE      = 0x2,   // new segments are only chained, never entered
    CODE_IN_PLACE  = 0x4,   // a word is rebuilt inside an existing record: no room checks
    CODE_FIXED     = 0x8,   // code goes into a fixed buffer that never grows
};

// A fixed buffer [start, end): here moves to start; code_reserve never grows it, and a piece that
// would pass its end is the error "dictionary overflow" (-108) instead of an overwrite.
// code_fixed_end puts here and the flags back.
void code_fixed_begin(std::uint32_t start, std::uint32_t end);
void code_fixed_end();

void            code_space_init(std::uint32_t segment_size = 0x4000);
void            code_space_free();
CodeSpaceState& code_state();             // the active state
CodeSpaceState& dictionary_code_state();
std::uint32_t&  code_flags();
// Whether code_space_init set the code space up (code_space_free clears it): here() checks it
// in line, the code pointer is read where it is wanted.
extern bool     code_space_ready_;
inline std::uint32_t here()
{
    if (!code_space_ready_) code_space_init();
    return vyn_here;
}
void            here_set(std::uint32_t at);
std::uint32_t   code_state_here(const CodeSpaceState& state);   // whether active or not

// Room for n more bytes at here: the usual case (a state that grows, with room left) in line.
extern CodeSpaceState  code_dictionary_;
extern CodeSpaceState* code_active_;
extern std::uint32_t   code_flags_;
void code_reserve_checked(std::uint32_t n);
inline void code_reserve(std::uint32_t n)
{
    const CodeSpaceState& st = *code_active_;
    if (!(code_flags_ & (CODE_FIXED | CODE_IN_PLACE)) && code_dictionary_.first &&
        vyn_here + n + 5 < reinterpret_cast<std::uint32_t>(st.current) + st.capacity)
        return;
    code_reserve_checked(n);
}
std::uint32_t code_space_grow(CodeSegment** first, CodeSegment** last, std::uint32_t size, std::uint32_t flags);
void          code_space_next_segment();
void          segments_free(CodeSegment* list);
std::uint32_t code_segment_end(const CodeSegment* segment);   // end of its whole pages

void enter_definition_area();
void leave_definition_area();
// The areas open now, and a return to a depth an error unwound to: the areas above it end without
// their leave, so the start of the innermost stays where a machine reset rewinds a half-made word.
int  definition_depth();
void definition_areas_unwind(int depth);

// The temporary state: code compiled for one execution and thrown away.
void temporary_code_begin();
void temporary_code_end();

// Writing at here (room is the caller's, through code_reserve).
void          code_emit_byte(std::uint8_t b);
void          code_emit_u32(std::uint32_t v);
void          code_emit_bytes(const void* bytes, std::uint32_t n);
std::uint32_t code_align(std::uint32_t alignment = 4);   // pads with NOPs; returns here
std::uint32_t emit_jump(std::uint32_t at, std::uint32_t target);   // length written

}  // namespace vyn

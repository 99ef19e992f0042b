// Peephole optimiser: junction rules between inlined primitives, jump-chain following, and the
// body pass that threads the jumps of a finished function.
#pragma once

#include <cstdint>

#include "vyn/runtime/dictionary.h"

namespace vyn {

// Junction rules, for a primitive about to be inlined with effective flags: may take back the
// last bytes at here; gives the number of bytes at the start of the new primitive not to copy.
// Rules apply only at a contiguous junction (nothing written after the last inlined copy), except
// that a known accumulator never reloads EAX.
std::uint32_t junction_apply(const PrimitiveDescriptor* d, std::uint32_t flags);
// The bytes before end are a push of EAX: sub ebx,4; mov [ebx],eax.
bool push_ends_at(std::uint32_t end);

// A call of a word that has an entry taking its one operand in EAX (the task exec word), right
// after the push of EAX that ends the last inlined copy: the push is taken back and that entry's
// address is given; 0 (nothing changed) otherwise.
std::uint32_t call_operand_in_eax(const PrimitiveDescriptor* d);

// An integer compare just inlined (flag := a cc b, the flag left on the stack) that a branch on its
// flag follows: its flag materialisation is taken back and replaced by a pop that keeps the
// processor flags (LEA). Gives the short opcode of the jump taken when the flag is 0 (the inverse
// condition), or 0 when the code at here is not such a compare, or a label lies at here.
std::uint8_t compare_branch_fuse();

// The code before end (at or before here): a number pushed (compile_number), then only a local's
// load into EAX (mov eax,[ebp+esi*4], its slot load before it), no label after the number. The
// number's load and push and the code from end on are taken back, the local's load stays; value
// is the number. False (nothing changed) when the code is not of that form.
bool number_under_local_load(std::uint32_t end, std::uint32_t* value);

// Final target of the jump chain at code (EB, E9) under "jmp"; code itself without it. A chain
// that loops, or a forward stub's unpatched E9 00000000, ends the walk where it stands (a loop:
// at code).
std::uint32_t jump_final_target(std::uint32_t code);

// A local's update copied inline at [copy_start, here), addressed directly, adds or subtracts EAX,
// and EAX was loaded with the last number right before it (its push gone): the number becomes the
// update's immediate operand. False when it does not apply.
bool number_into_local_update(std::uint32_t copy_start);

// A store word (8, 16 or 32 bits, plain or checked) right after the inline push of a local's
// address addressed directly ([ebp+disp]): the address is a frame slot, so the value is popped
// and stored there with no check. True when it applied (the store is compiled).
bool local_store_fuse(const PrimitiveDescriptor* store);

// Whether d is a word the local store and fetch rules, the double rules or the operand rules
// (global, unary, binary, division and update fuses) replace: for any other word they all decline
// and change nothing.
bool local_rule_word(const PrimitiveDescriptor* d);
bool double_rule_word(const PrimitiveDescriptor* d);
bool operand_rule_word(const PrimitiveDescriptor* d);

// Values pushed by simple code (operand_rules.cpp): numbers (compile_number), 32-bit locals loaded
// from [ebp+disp], values computed by binary_operands_fuse. Cleared wherever register states are.
void value_marks_clear();
void value_mark_number(std::uint32_t start, std::uint32_t value);
void value_mark_primitive(const PrimitiveDescriptor* d);   // after each compiled primitive
// The code from start to here computes a value in EAX (touching no other register) and pushes it.
void value_mark_computed(std::uint32_t start);
// A two-cell integer operator (+ - * & | ^ shifts compares, and / % by a number neither 0 nor, for
// signed ones, -1, which can neither fail nor overflow) whose operands are the last two marked
// values, at most one of them computed, contiguous and without a label between: their code is
// replaced by the result computed in EAX and pushed. True when it applied (the word is compiled).
bool binary_operands_fuse(const PrimitiveDescriptor* d);
// A one-cell integer word (negation, complement, 8/16-bit widening and narrowing) on the last marked
// value: computed in EAX with it and pushed. True when it applied (the word is compiled).
bool unary_operand_fuse(const PrimitiveDescriptor* d);
// A 32-bit fetch ("@", plain or checked) right after the call of a global's address word: the
// value is loaded from the global's data cell and pushed, a value the operand rules use. True when
// it applied (the fetch is compiled).
bool global_fetch_fuse(const PrimitiveDescriptor* d);
// A 32-bit store word right after the call of a global's address word, the value a marked one
// pushed right before the call: the value goes from EAX into the data cell, neither pushed nor
// popped. True when it applied (the store is compiled).
bool global_store_fuse(const PrimitiveDescriptor* d);
// A 32-bit variable's update through its address (+= -= &= |= ^=, plain or checked) whose value is
// a number or a variable and whose address is a marked value right after it (a pointer in a local,
// or computed from such values, as a member's address is): the address is computed in EAX, tested
// as the checked word tests it, and updated in place; nothing is pushed. True when it applied.
bool address_update_fuse(const PrimitiveDescriptor* d);
// A compare binary_operands_fuse computed ends at here: its flag and push are taken back; gives the
// short opcode of the jump taken when the compare is false, 0 when it does not apply.
std::uint8_t fused_compare_branch();

// The last two marked values are an array held in a frame slot or a global's cell (its load alone:
// mov eax,[ebp+disp] or mov eax,[cell]) and an index right after it, contiguous and without a
// label between: both are taken back and the
// index's code is written again at the array's place without its push, leaving the index in EAX.
// operand: the slot's ModRM, SIB and displacement (reg field 0), length its size; start: where the
// index's code begins now. False (nothing changed) when that is not the code before here.
// A store's value (stored not null) that is a marked number or frame local right before the array
// is taken back too: it is the store's operand, never pushed.
struct StoredValue {
    bool          number = false;
    bool          local = false;
    std::uint32_t value = 0;       // the number
    std::uint8_t  operand[6] = {};   // the local's ModRM (reg field 0), SIB and displacement
    std::uint32_t length = 0;
};
bool frame_array_index(std::uint8_t* operand, std::uint32_t* length, std::uint32_t* start, StoredValue* stored);

// The code from the push of an element fetch (EmissionState::pushed_at) to here is that push and
// then straight code that leaves EBX, EDX and memory alone, but for the refused ways of element
// code: the value goes into EDX instead (mov edx,eax) and each refused way keeps EDX on the data
// stack around its call, as the push kept it there. The code is moved and here set to its new
// end, where the caller reads the value from EDX, nothing pushed. room: the bytes reserved after
// here that the moved code may take. False (nothing changed) when the code is not of that form.
bool pushed_to_edx(std::uint32_t room);
// Whether a call's target is the refused way of element code: when it returns, ESI, EBP and the
// task it runs in are as they were at the call.
bool element_refused_call(std::uint32_t target);
// How many refused ways element code has compiled so far: code between two counts that are the
// same holds none.
std::uint32_t element_refused_ways();
// The refused way of element code of that size (1, 2, 4, 8; else 0) in a block that sets blk_lev
// and dyn_blk_hd there only: EDX the block's descriptor in place of the size.
std::uint32_t element_refused_in_block(std::uint32_t size);
// A two-cell integer word computed in EAX or in the cell (+ - * & | ^) whose operands are two
// element values, T just pushed and S pushed before straight code (pushed_to_edx): computed from
// EAX and EDX and pushed once. True when it applied (the word is compiled).
bool pushed_operand_fuse(const PrimitiveDescriptor* d);

// A fetch word (8, 16 or 32 bits, plain or checked) right after the inline push of a local's address
// addressed directly: the value is loaded from the frame slot with no check (zero-extended) and
// pushed, a computed value for the operand rules. True when it applied (the fetch is compiled).
bool local_fetch_fuse(const PrimitiveDescriptor* fetch);

// Doubles kept on the x87 stack between the words of one expression: the loads of double locals and
// of arrays' elements are marked (after each compiled primitive, after an element fetch of 8
// bytes), and a double word on marked values computes in ST(0) without their pushes and pops,
// pushing its result once. A store into a local then pops ST(0) into the slot.
void double_mark_primitive(const PrimitiveDescriptor* d);
// The element code's load and push of 8 bytes ends at here; origin: where the code of its index
// (a marked value) began, 0 when unknown.
void double_mark_element(std::uint32_t origin);
// A two-operand double word (+ - * /), a one-operand one (negation, absolute value, square root)
// or a double local's update (+= -= *= /=) whose top operand is a marked value or a number pair
// ending at here: compiled so. True when it applied.
bool double_operands_fuse(const PrimitiveDescriptor* d);
// A double the rules computed ends at end: its push is taken back, the value stays in ST(0), the
// code pointer is at its place. False (nothing changed) when there is none.
bool double_computed_to_st0(std::uint32_t end);

// A finished function's code: its segments in order, [start, end) each.
struct CodeRange {
    std::uint32_t start;
    std::uint32_t end;
};

// The body pass over [start, end) of one code segment under "body". The spans in skips (in
// address order, each entered by the jump at its start) hold data and are passed over.
void thread_jumps(std::uint32_t start, std::uint32_t end, bool saveable, const CodeRange* skips = nullptr, int skip_count = 0);

// Runs the body pass over each range with here saved and restored.
void function_jumps_thread(const CodeRange* ranges, int count, bool saveable, const CodeRange* skips = nullptr,
                           int skip_count = 0);

}  // namespace vyn

// The native side of the string words; operands come from the data stack, top first.
#include <cstdint>
#include <string>

#include "vyn/runtime/compiler_services.h"
#include "vyn/runtime/machine/machine.h"
#include "vyn/runtime/machine/string_exec.h"
#include "vyn/runtime/machine/task.h"
#include "vyn/runtime/name_tables.h"
#include "vyn/runtime/print_words.h"
#include "vyn/runtime/script_aggregates.h"
#include "vyn/runtime/script_strings.h"
#include "vyn/runtime/type_records.h"

namespace vyn {
namespace {

// -1 when the comparison result r satisfies the relation (GT, GE, LE, LT, EQ, NE), else 0.
std::uint32_t relation_(std::uint32_t relation, int r)
{
    bool holds = false;
    switch (relation) {
    case 0: holds = r > 0; break;
    case 1: holds = r >= 0; break;
    case 2: holds = r <= 0; break;
    case 3: holds = r < 0; break;
    case 4: holds = r == 0; break;
    // Relation 5 and every higher number test for "not equal".
    default: holds = r != 0; break;
    }
    return holds ? 0xFFFFFFFFu : 0;
}

// True for both string kinds, so the mixed comparison treats a C string and a String alike.
bool string_value_(std::uint32_t v)
{
    std::uint32_t kind = value_kind(v);
    return kind == KIND_CSTRING || kind == KIND_STRING;
}

}  // namespace
}  // namespace vyn

using namespace vyn;

extern "C" {

void vyn_s_add_(void)
{
    // The left operand is on top, so it has to be popped first: concatenation depends on the
    // order.
    std::uint32_t left = pop_cell();
    std::uint32_t right = pop_cell();
    push_cell(compiler_services().string_concat(left, right));
}

void vyn_s_copy_(void) { push_cell(string_copy(pop_cell())); }

void vyn_s_add_as_(std::uint32_t c_string)
{
    // The variable's address lies on top, the value to append beneath it.
    auto* variable = reinterpret_cast<std::uint32_t*>(pop_cell());
    std::uint32_t value = pop_cell();
    // A String variable is appended to through its address. A C string variable instead gets a new
    // pointer, to the interned text of the joined string.
    if (!c_string) {
        compiler_services().string_append(variable, value);
        return;
    }
    std::uint32_t joined = compiler_services().string_concat(*variable, value);
    // Without characters, or with a negative length, a text of length 0 is interned.
    const char* chars = nullptr;
    int n = string_chars(joined, &chars);
    *variable = reinterpret_cast<std::uint32_t>(name_intern(chars ? chars : "", n > 0 ? n : 0));
}

void vyn_str_case_(std::uint32_t upper)
{
    push_cell(compiler_services().string_case(pop_cell(), upper != 0));
}

void vyn_str_compare_(std::uint32_t relation)
{
    std::uint32_t left = pop_cell();
    std::uint32_t right = pop_cell();
    // The sign of the comparison becomes a flag: with relation 3 a result of -1 pushes 0xFFFFFFFF,
    // while 0 or 1 pushes 0.
    push_cell(relation_(relation, compiler_services().string_compare(left, right)));
}

// A string against a null value compares as a string.
void vyn_comp_compare_(std::uint32_t relation)
{
    std::uint32_t left = pop_cell();
    std::uint32_t right = pop_cell();
    // The string path needs one operand to be zero, so two non-null strings go through
    // aggregate_compare.
    int r = (string_value_(left) && !right) || (string_value_(right) && !left)
                ? compiler_services().string_compare(left, right)
                : aggregate_compare(left, right);
    push_cell(relation_(relation, r));
}

void vyn_str_hash_(void)
{
    // The string is on top, the size beneath it.
    std::uint32_t s = pop_cell();
    std::uint32_t size = pop_cell();
    push_cell(str_hash(s, size));
}

// The result code is not pushed; what stays on the stack is what the string itself left there.
void vyn_str_exec_(void) { string_exec(pop_cell()); }

void vyn_str_printf_(void)
{
    std::uint32_t depth = 0;
    const std::uint32_t* cells = stack_cells(&depth);
    std::uint32_t string = 0;
    // The printed cells stay in place until the String is made. With a drop of 3 the level rises
    // by 8 bytes and the String overwrites the third cell, two cells fewer in all.
    std::uint32_t drop = print_to_string(cells, depth, &string);
    // The String takes the last of the dropped cells.
    vyn_saved_dp += (drop - 1) * 4;
    *reinterpret_cast<std::uint32_t*>(std::uintptr_t(vyn_saved_dp)) = string;
}

}  // extern "C"

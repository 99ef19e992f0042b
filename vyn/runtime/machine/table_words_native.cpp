// The native side of the Table method words; operands come from the data stack, top first.
#include <cstdint>

#include "vyn/runtime/machine/machine.h"
#include "vyn/runtime/runtime_errors.h"
#include "vyn/runtime/table_objects.h"

using namespace vyn;

namespace {

enum TableMethod : std::uint32_t { STD_CTOR, LEN_CTOR, FIND, FIND_EL, ADD, N_ELS, EL_KEY, EL_VAL };

}  // namespace

extern "C" void vyn_table_method_(std::uint32_t method)
{
    // The operand is the table, or an element's position: a value that is neither is refused
    // before it is touched (scripts reach these words by their "$" names with any value); a
    // table that is none is an empty one.
    std::uint32_t operand = *reinterpret_cast<const std::uint32_t*>(vyn_saved_dp);
    // A null table has no elements: its count is 0, as a position of none has no key.
    bool known = method == EL_KEY || method == EL_VAL          ? !operand || table_position_valid(operand)
                 : method == N_ELS && !operand              ? true
                 : method == STD_CTOR || method == LEN_CTOR ? table_object(operand)
                                                            : !operand || table_object(operand);
    if (!known) {
        vyn_throw_code(VYN_ERR_NULL);
        return;
    }
    switch (method) {
    case STD_CTOR: table_init(pop_cell(), TABLE_STD_BUCKETS); return;
    case LEN_CTOR: {
        std::uint32_t table = pop_cell();
        table_init(table, table_bucket_count(std::int32_t(pop_cell())));
        return;
    }
    case FIND: {
        std::uint32_t table = pop_cell();
        const TableElement* e = table_find(table, pop_cell());
        if (table_wide_values(table)) push_cell(e ? e->high : 0);
        push_cell(e ? e->value : 0);
        return;
    }
    case FIND_EL: {
        std::uint32_t table = pop_cell();
        std::uint32_t key = pop_cell();
        std::uint32_t value = pop_cell();
        bool wide = table_wide_values(table);
        std::uint32_t high = wide ? pop_cell() : 0;
        const TableElement* e = table_find(table, key);
        push_cell(e && e->value == value && (!wide || e->high == high) ? 0xFFFFFFFFu : 0);
        return;
    }
    case ADD: {
        std::uint32_t table = pop_cell();
        std::uint32_t key = pop_cell();
        std::uint32_t value = pop_cell();
        std::uint32_t high = table_wide_values(table) ? pop_cell() : 0;
        push_cell(table_add_typed(table, key, 0, value, high) ? 0xFFFFFFFFu : 0);
        return;
    }
    case N_ELS: push_cell(table_size(pop_cell())); return;
    case EL_KEY: {
        std::uint32_t position = pop_cell();
        push_cell(table_position_value(position) ? table_position_key(position) : 0);
        return;
    }
    default: push_cell(table_position_value(pop_cell())); return;
    }
}

// Task records and the lists that hold them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "vyn/runtime/machine/machine_layout.h"

namespace vyn {

struct TaskList;

// Flags of a task (the low byte counts the prepared argument words).
enum : std::uint32_t {
    TASK_ARG_COUNT     = 0x000000FF,
    TASK_TO_START      = 0x00000100,
    TASK_TEMP          = 0x00000200,
    TASK_POOLED        = 0x00000400,
    TASK_ABORT_PENDING = 0x00000800,
    TASK_DEBUG_OFF     = 0x00001000,
    TASK_LOADED        = 0x00002000,
    TASK_SKIPED        = 0x01000000,
    TASK_THIS_ARG      = 0x02000000,
    TASK_SUSPENDED     = 0x04000000,
    TASK_REBASE        = 0x20000000,
    TASK_TERMINATED    = 0x40000000,
    TASK_C_SUSPENDED   = 0x80000000,
};

// A task record: what every task handle points to (behind the script object header). Layout is
// fixed: the primitives address the fields through the offsets of machine_layout.h. While the task
// is busy (rs_saved != 0) its return stack [rs_sp, rs_sp + rs_saved) is parked at the start of
// stack_block and saved_fp holds the frame pointer relative to rs_sp. The data stack grows down
// from dp_top = stack_block + D + C.
struct Task {
    Task*         next;
    Task*         prev;
    TaskList*     list;
    std::uint32_t stack_block;
    std::uint32_t dp_top;
    std::uint32_t ep;
    Task*         owner;
    std::uint32_t name_word;
    std::uint32_t fnc_word;
    std::uint32_t flags;
    std::uint32_t rs_base;
    std::uint32_t rs_saved;
    std::uint32_t rs_sp;
    std::uint32_t entry_sp;      // level of the entry the routine started under (by the host or a switch)
    std::int32_t  entry_shift;   // lowest entry level since, less entry_sp: the image lies below it
    std::uint32_t task_area;
    std::uint32_t fnc_area;
    std::uint32_t dyn_blk_hd;
    std::uint32_t saved_identity;
    std::uint32_t routine;
    std::uint32_t args[8];
    std::uint32_t running_routine;
    std::uint32_t saved_dp;
    std::uint32_t saved_fp;
    std::uint32_t saved_cp;
    std::uint32_t ext_block;
    std::int32_t  blk_lev;
    std::uint8_t  prior;
    std::uint8_t  countdown;
    std::uint8_t  suspend_count;
    std::uint8_t  reserved;
};

// A head/tail pair; tasks link through next and prev and name their list.
struct TaskList {
    Task* head;
    Task* tail;
};

static_assert(offsetof(Task, dp_top) == T_DP_TOP && offsetof(Task, ep) == T_EP);
static_assert(offsetof(Task, fnc_word) == T_FNC_WORD && offsetof(Task, flags) == T_FLAGS);
static_assert(offsetof(Task, rs_base) == T_RS_BASE && offsetof(Task, rs_sp) == T_RS_SP);
static_assert(offsetof(Task, entry_shift) == T_ENTRY_SHIFT && offsetof(Task, fnc_area) == T_FNC_AREA);
static_assert(offsetof(Task, dyn_blk_hd) == T_DYN_BLK_HD && offsetof(Task, routine) == T_ROUTINE);
static_assert(offsetof(Task, running_routine) == T_RUNNING_ROUTINE);
static_assert(offsetof(Task, saved_dp) == T_SAVED_DP && offsetof(Task, saved_cp) == T_SAVED_CP);
static_assert(offsetof(Task, blk_lev) == T_BLK_LEV && offsetof(Task, suspend_count) == T_SUSPEND_COUNT);
static_assert(sizeof(Task) == T_SIZE);
static_assert(TASK_ABORT_PENDING == TASK_FLAG_ABORT_PENDING && TASK_REBASE == TASK_FLAG_REBASE);
static_assert(TASK_TERMINATED == TASK_FLAG_TERMINATED && TASK_C_SUSPENDED == TASK_FLAG_C_SUSPENDED);
static_assert(TASK_SKIPED == TASK_FLAG_SKIPED);

}  // namespace vyn
